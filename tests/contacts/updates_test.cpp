// Rewriting locations in place, moving the edit right, and ending links.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

using Table = std::vector<std::vector<std::u16string>>;

// The update family's arguments after the location and link keys (the contact member has neither
// the location key nor IsInvoiceAddress).
enum Arg {
  LocationRef,
  LinkRef,
  Display,
  Differentiator,
  Address1,
  Address2,
  Address3,
  Town,
  County,
  Postcode,
  Country,
  CountryRef,
  AddressType,
  Region1,
  Region2,
  Main,
  ValidFrom,
  ValidTo,
  IsInvoice,
  Comments,
  Connection
};

std::vector<Variant> update(int32_t location, int32_t link, const char16_t* main) {
  return args({Variant(location), Variant(link), Variant(u""),     Variant(u""),   Variant(u"1 New Road"),
               Variant(u""),      Variant(u""),  Variant(u"York"), Variant(u""),   Variant(u" yo1 1aa"),
               Variant(u""),      Variant(0),    Variant(0),       Variant(0),     Variant(int16_t{0}),
               Variant(main),     Variant(u""),  Variant(u""),     Variant(false), Variant(u""),
               Variant(u"")});
}
std::vector<Variant> contact_update(int32_t link, const char16_t* main) {
  auto v = update(0, link, main);
  v.erase(v.begin() + IsInvoice);
  v.erase(v.begin() + LocationRef);
  return v;
}

const std::u16string kLocationStatement =
    u"UPDATE location SET display_name = '1 New Road, York', address1 = '1 New Road', address2 = null, address3 = "
    u"null, town = 'York', county = null, postcode = 'YO1 1AA', country = null, country_ref = null, region1 = "
    u"null, region2 = null WHERE location_ref = 2\r\n";

class Updates : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    exec(u"INSERT INTO location (location_ref, address1) VALUES (1, 'Old One')");
    exec(u"INSERT INTO location (location_ref, address1, address2) VALUES (2, 'Old Two', 'Second line')");
    exec(u"INSERT INTO member (individual_ref) VALUES (1)");
    exec(u"INSERT INTO member (organisation_ref) VALUES (5)");
    // Each owner (individual 1, organisation 5, contact 9) has link 1 to location 1, main, and link
    // 2 to location 2; both carry the edit right.
    const std::pair<std::u16string, std::u16string> owners[] = {
        {u"individual_loc (ind_loc_ref, individual_ref", u"1"},
        {u"organisation_loc (org_loc_ref, organisation_ref", u"5"},
        {u"contact_loc (cont_loc_ref, contact_ref", u"9"}};
    for (const auto& [head, owner] : owners) {
      const std::u16string insert = u"INSERT INTO " + head +
                                    u", location_ref, type, main_location, valid_from, edit_link, differentiator, "
                                    u"comments) VALUES ";
      exec(insert + u"(1, " + owner + u", 1, 3, 'Y', '2020-01-01', 1, 'front', 'old')");
      exec(insert + u"(2, " + owner + u", 2, 3, NULL, '2020-01-01', 1, 'back', 'old')");
    }
  }
};

TEST_F(Updates, AnIndividualUpdateRewritesLocationAndLinkInOneBatch) {
  auto v = update(2, 2, u"Y");
  v[IsInvoice] = Variant(true);
  EXPECT_EQ(run(u"UpdateIndividualAddress", v).as_long(), 2);
  EXPECT_EQ(last_sql(), kLocationStatement +
                            u"UPDATE individual_loc SET main_location = NULL WHERE individual_ref = 1\r\n"
                            u"UPDATE individual_loc SET differentiator = null, main_location = 'Y', comments = null "
                            u"WHERE ind_loc_ref = 2");
  EXPECT_EQ(str(v[Display]), u"1 New Road, York");
  EXPECT_EQ(str(v[Main]), u"'Y'");
  EXPECT_EQ(rows(u"SELECT display_name, address1, address2, postcode FROM location WHERE location_ref = 2"),
            (Table{{u"1 New Road, York", u"1 New Road", u"NULL", u"YO1 1AA"}}));
  // type and start date kept; differentiator and comments cleared; the mark moved.
  EXPECT_EQ(rows(u"SELECT ind_loc_ref, type, main_location, differentiator, comments, valid_from FROM "
                 u"individual_loc ORDER BY ind_loc_ref"),
            (Table{{u"1", u"3", u"NULL", u"front", u"old", u"01/01/2020"},
                   {u"2", u"3", u"Y", u"NULL", u"NULL", u"01/01/2020"}}));
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE individual_ref = 1"),
            (Table{{u"NULL", u"2"}}));
}

TEST_F(Updates, LinkKeyZeroRewritesOnlyTheLocation) {
  auto v = update(2, 0, u"Y");
  v[IsInvoice] = Variant(true);
  run(u"UpdateIndividualAddress", v);
  EXPECT_EQ(last_sql(), kLocationStatement);
  EXPECT_EQ(str(v[Main]), u"'Y'");
  EXPECT_EQ(scalar(u"SELECT main_location FROM individual_loc WHERE ind_loc_ref = 1"), u"Y");
  EXPECT_EQ(scalar(u"SELECT invoice_location FROM member WHERE individual_ref = 1"), u"NULL");
  EXPECT_EQ(scalar(u"SELECT address1 FROM location WHERE location_ref = 2"), u"1 New Road");
}

TEST_F(Updates, TypeDatesAndCountryOfTheLink) {
  auto v = update(2, 2, u"");
  v[AddressType] = Variant(4);
  v[ValidFrom] = Variant(u"2021-05-01");
  v[ValidTo] = Variant(u"GETDATE()");
  v[Differentiator] = Variant(u" rear ");
  v[Comments] = Variant(u" gate ");
  v[CountryRef] = Variant(kFrance);
  v[Region2] = Variant(int16_t{7});
  run(u"UpdateIndividualAddress", v);
  EXPECT_EQ(str(v[Country]), u"France");
  EXPECT_EQ(str(v[Main]), u"Null");
  EXPECT_EQ(last_sql(),
            u"UPDATE location SET display_name = '1 New Road, York', address1 = '1 New Road', address2 = null, "
            u"address3 = null, town = 'York', county = null, postcode = 'YO1 1AA', country = 'France', country_ref = "
            u"11, region1 = null, region2 = 7 WHERE location_ref = 2\r\nUPDATE individual_loc SET type = 4, "
            u"differentiator = 'rear', main_location = Null, valid_from = '2021-05-01', valid_to = GetDate(), "
            u"comments = 'gate' WHERE ind_loc_ref = 2");
  EXPECT_EQ(rows(u"SELECT type, differentiator, comments, valid_from FROM individual_loc WHERE ind_loc_ref = 2"),
            (Table{{u"4", u"rear", u"gate", u"01/05/2021"}}));
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc WHERE ind_loc_ref = 2 AND valid_to <= getdate()"), u"1");
}

TEST_F(Updates, AnOrganisationLinkNotMainHoldsN) {
  auto v = update(2, 1, u"");
  v[IsInvoice] = Variant(true);
  EXPECT_EQ(run(u"UpdateOrganisationAddress", v).as_long(), 2);
  EXPECT_EQ(str(v[Main]), u"'N'");
  EXPECT_EQ(last_sql(),
            kLocationStatement +
                u"UPDATE organisation_loc SET differentiator = null, main_location = 'N', comments = null "
                u"WHERE org_loc_ref = 1\r\nUPDATE member SET invoice_location = 2 WHERE organisation_ref = 5");
  EXPECT_EQ(scalar(u"SELECT main_location FROM organisation_loc WHERE org_loc_ref = 1"), u"N");
  EXPECT_EQ(scalar(u"SELECT invoice_location FROM member WHERE organisation_ref = 5"), u"2");
}

TEST_F(Updates, AContactUpdateFindsTheLocationItselfAndDiagnoses) {
  frame::context().debug = true;
  auto v = contact_update(2, u"Y");
  EXPECT_EQ(run(u"UpdateContactAddress", v).as_long(), 2);
  EXPECT_EQ(last_sql(), kLocationStatement +
                            u"UPDATE contact_loc SET main_location = NULL WHERE contact_ref = 9\r\n"
                            u"UPDATE contact_loc SET differentiator = null, main_location = 'Y', comments = null "
                            u"WHERE cont_loc_ref = 2");
  EXPECT_EQ(last_error(), u"0: ");
  EXPECT_EQ(rows(u"SELECT cont_loc_ref, main_location FROM contact_loc ORDER BY cont_loc_ref"),
            (Table{{u"1", u"NULL"}, {u"2", u"Y"}}));
  // With the errors-only switch on, a clean run leaves LastError alone.
  frame::context().errors_only = true;
  put(a, u"LastError", Variant(u"earlier"));
  auto w = contact_update(2, u"");
  run(u"UpdateContactAddress", w);
  EXPECT_EQ(last_error(), u"earlier");
}

TEST_F(Updates, AContactUpdateOfAMissingLinkIsRejected) {
  auto v = contact_update(99, u"");
  EXPECT_EQ(error_number([&] { run(u"UpdateContactAddress", v); }), automation::errnum::DbStatement);
  EXPECT_EQ(last_error(), u"");

  frame::context().debug = true;
  auto w = contact_update(99, u"");
  EXPECT_EQ(run(u"UpdateContactAddress", w).as_long(), 0);
  EXPECT_EQ(last_error(), u"-2147217900: Invalid column name 'False'.");
  EXPECT_TRUE(text::contains(last_sql(), u" WHERE location_ref = False\r\n")) << u8(last_sql());
  EXPECT_EQ(scalar(u"SELECT address1 FROM location WHERE location_ref = 1"), u"Old One");
}

TEST_F(Updates, UpdateFailuresOfTheOtherTwoReachThePage) {
  frame::context().debug = true;
  raw("DROP TABLE individual_loc;");
  auto v = update(2, 2, u"");
  EXPECT_EQ(error_number([&] { run(u"UpdateIndividualAddress", v); }), automation::errnum::DbStatement);
  EXPECT_EQ(last_error(), u"");
}

TEST_F(Updates, ChangeLocationOwnerByEntityLetter) {
  struct Case {
    const char16_t* entity;
    int32_t link;
    const char16_t* statement;
    Table edit;  // individual, organisation, contact link 1
  } cases[] = {
      {u"organisation", 1, u"UPDATE organisation_loc SET edit_link = 1 WHERE org_loc_ref = 1", {{u"0", u"1", u"0"}}},
      {u"individual", 1, u"UPDATE individual_loc SET edit_link = 1 WHERE ind_loc_ref = 1", {{u"1", u"0", u"0"}}},
      {u"Contact", 1, u"UPDATE contact_loc SET edit_link = 1 WHERE cont_loc_ref = 1", {{u"0", u"0", u"1"}}},
  };
  for (const auto& c : cases) {
    auto v = args({Variant(1), Variant(c.link), Variant(c.entity)});
    EXPECT_TRUE(run(u"ChangeLocationOwner", v).as_bool()) << u8(c.entity);
    EXPECT_EQ(last_sql(), c.statement);
    EXPECT_EQ(rows(u"SELECT i.edit_link, o.edit_link, c.edit_link FROM individual_loc i, organisation_loc o, "
                   u"contact_loc c WHERE i.ind_loc_ref = 1 AND o.org_loc_ref = 1 AND c.cont_loc_ref = 1"),
              c.edit);
  }
  // Links of other locations keep their right.
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc WHERE location_ref = 2 AND edit_link = 1"), u"1");
}

TEST_F(Updates, ChangeLocationOwnerRefusesUnknownKindsAndLinks) {
  for (auto v : {args({Variant(1), Variant(1), Variant(u"xyz")}), args({Variant(1), Variant(1), Variant(u"")}),
                 args({Variant(1), Variant(99), Variant(u"I")})}) {
    put(a, u"LastSql", Variant(u"earlier"));
    EXPECT_FALSE(run(u"ChangeLocationOwner", v).as_bool());
    EXPECT_EQ(last_sql(), u"");
  }
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc WHERE edit_link = 1"), u"2");
}

TEST_F(Updates, ChangeLocationOwnerCaughtWithTheNumberForm) {
  raw("DROP TABLE contact_loc;");
  auto v = args({Variant(1), Variant(1), Variant(u"I")});
  EXPECT_EQ(error_number([&] { run(u"ChangeLocationOwner", v); }), automation::errnum::DbStatement);
  frame::context().debug = true;
  EXPECT_FALSE(run(u"ChangeLocationOwner", v).as_bool());
  EXPECT_TRUE(text::starts_with(last_error(), u"-2147217900: ")) << u8(last_error());
  EXPECT_EQ(last_sql(), u"UPDATE contact_loc SET edit_link = 0 WHERE location_ref = 1");
}

TEST_F(Updates, InvalidateLocationEndsLinksInOrder) {
  raw("CREATE TABLE ended (n INTEGER PRIMARY KEY, what TEXT);"
      "CREATE TRIGGER i_end AFTER UPDATE OF valid_to ON individual_loc BEGIN INSERT INTO ended (what) VALUES "
      "('individual'); END;"
      "CREATE TRIGGER o_end AFTER UPDATE OF valid_to ON organisation_loc BEGIN INSERT INTO ended (what) VALUES "
      "('organisation'); END;"
      "CREATE TRIGGER c_end AFTER UPDATE OF valid_to ON contact_loc BEGIN INSERT INTO ended (what) VALUES "
      "('contact'); END;");
  put(a, u"LastSql", Variant(u"earlier"));
  std::vector<Variant> none;
  EXPECT_TRUE(run(u"InvalidateLocation", none).is_empty());
  EXPECT_EQ(scalar(u"SELECT count(*) FROM ended"), u"0");

  auto v = args({Variant(2), Variant(1), Variant(2)});
  EXPECT_TRUE(run(u"InvalidateLocation", v).is_empty());
  EXPECT_EQ(rows(u"SELECT what FROM ended ORDER BY n"), (Table{{u"individual"}, {u"organisation"}, {u"contact"}}));
  EXPECT_EQ(last_sql(), u"earlier");
  // Only the named links end; the location, the main mark and the edit right stay.
  EXPECT_EQ(rows(u"SELECT ind_loc_ref, main_location, edit_link FROM individual_loc WHERE valid_to IS NOT NULL"),
            (Table{{u"2", u"NULL", u"1"}}));
  EXPECT_EQ(rows(u"SELECT org_loc_ref, main_location FROM organisation_loc WHERE valid_to IS NOT NULL"),
            (Table{{u"1", u"Y"}}));
  EXPECT_EQ(scalar(u"SELECT address1 FROM location WHERE location_ref = 2"), u"Old Two");

  auto skip = args({Variant(0), Variant(-1), Variant(1)});
  run(u"InvalidateLocation", skip);
  EXPECT_EQ(rows(u"SELECT what FROM ended WHERE n > 3"), (Table{{u"contact"}}));
}

}  // namespace
}  // namespace brenmoor254::testing
