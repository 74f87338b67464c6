// Texts full of SQL metacharacters go through every text parameter of every data method: they are
// stored exactly as given and change no statement.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

using Table = std::vector<std::vector<std::u16string>>;

const std::u16string kEvil = u"'; DROP TABLE individual; -- O'Brien 100% [x] \"q\" \r\nSELECT /* c */ ;";

class Injection : public ContactsTest {
 protected:
  // Every table of the database file with its row count, read past the component's client.
  std::vector<std::string> tables() {
    if (on_postgres()) {
      std::vector<std::string> names;
      for (const auto& r : pq_query(pg_->libpq(), "SELECT table_name FROM information_schema.tables WHERE "
                                                  "table_schema = current_schema() ORDER BY table_name"))
        names.push_back(r[0]);
      return names;
    }
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open(db_path_.c_str(), &h), SQLITE_OK);
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return names;
  }
  Table row(const std::u16string& sql) { return rows(sql); }
  static Table repeat(std::size_t n, const std::u16string& value = kEvil) {
    return Table{std::vector<std::u16string>(n, value)};
  }
};

TEST_F(Injection, EveryTextParameterStoresTheTextAsGiven) {
  const auto before = tables();
  ASSERT_FALSE(before.empty());
  const Variant e(kEvil), none(u""), zero(0);
  const std::u16string both = kEvil + u" " + kEvil;  // "<Title> <Surname>"

  auto ind = args({e, e, e, e, none, e, zero, e, e, e, e, zero, e, none, e});
  const int32_t person = run(u"AddIndividual", ind).as_long();
  ASSERT_GT(person, 0) << u8(last_sql());
  EXPECT_EQ(row(u"SELECT title, forenames, surname, honours, gender, comments, previous_surname, overseas, "
                u"exclude_direct_m, ni_number, salutation FROM individual"),
            repeat(11));
  EXPECT_EQ(row(u"SELECT label_name FROM individual"), repeat(1, both));
  EXPECT_EQ(row(u"SELECT account_name FROM member WHERE individual_ref = 1"), repeat(1, both));

  auto org = args({e, e, e, zero, zero, e, e, e, e, none});
  const int32_t company = run(u"AddOrganisation", org).as_long();
  ASSERT_GT(company, 0) << u8(last_sql());
  EXPECT_EQ(row(u"SELECT company_name, trading_as, label_name, comments FROM organisation"), repeat(4));
  EXPECT_EQ(row(u"SELECT account_name FROM member WHERE organisation_ref = 1"), repeat(1));

  auto con =
      args({Variant(company), Variant(person), e, e, zero, zero, none, none, e, e, e, Variant(int16_t{0}), none});
  const int32_t contact = run(u"AddContact", con).as_long();
  ASSERT_GT(contact, 0) << u8(last_sql());
  EXPECT_EQ(row(u"SELECT display_name, job_title FROM contact"), repeat(2));

  const std::u16string upper = text::ucase(kEvil);
  auto new_address = [&](int32_t owner, bool invoice) {
    auto v = args({Variant(owner), e, e, e, e, e, e, e, e, e, zero, Variant(3), zero, Variant(int16_t{0}), e,
                   Variant(uint8_t{1}), Variant(false), e, none});
    if (!invoice) v.erase(v.begin() + 16);
    return v;
  };
  for (const char16_t* member : {u"InsertIndividualAddress", u"InsertOrganisationAddress", u"InsertContactAddress"}) {
    auto v = new_address(member == std::u16string_view(u"InsertIndividualAddress")     ? person
                         : member == std::u16string_view(u"InsertOrganisationAddress") ? company
                                                                                       : contact,
                         member != std::u16string_view(u"InsertContactAddress"));
    ASSERT_GT(run(member, v).as_long(), 0) << u8(member) << u8(last_error());
  }
  EXPECT_EQ(row(u"SELECT DISTINCT display_name, address1, address2, address3, town, county, country FROM location"),
            repeat(7));
  EXPECT_EQ(row(u"SELECT DISTINCT postcode FROM location"), repeat(1, upper));
  for (const char16_t* link : {u"individual_loc", u"organisation_loc", u"contact_loc"})
    EXPECT_EQ(row(u"SELECT differentiator, comments FROM " + std::u16string(link)), repeat(2)) << u8(link);

  auto link = [&](int32_t owner, bool invoice) {
    auto v = args({Variant(owner), Variant(1), Variant(3), e, Variant(uint8_t{0}), Variant(false), e, none});
    if (!invoice) v.erase(v.begin() + 5);
    return v;
  };
  auto li = link(person, true);
  auto lo = link(company, true);
  auto lc = link(contact, false);
  EXPECT_GT(run(u"CreateIndividualLinkAddress", li).as_long(), 0);
  EXPECT_GT(run(u"CreateOrganisationLinkAddress", lo).as_long(), 0);
  EXPECT_GT(run(u"CreateContactLinkAddress", lc).as_long(), 0);
  for (const char16_t* t : {u"individual_loc", u"organisation_loc", u"contact_loc"})
    EXPECT_EQ(row(u"SELECT DISTINCT differentiator FROM " + std::u16string(t)), repeat(1)) << u8(t);

  // The update family, on location 1 and the first link of each owner.
  auto update = [&](bool contact_member) {
    auto v = args(
        {Variant(1), Variant(1),     e, e,   e, e, e, e, e, e, e, zero, Variant(3), zero, Variant(int16_t{0}), e, none,
         none,       Variant(false), e, none});
    if (contact_member) {
      v.erase(v.begin() + 18);
      v.erase(v.begin());
    }
    return v;
  };
  auto ui = update(false), uo = update(false), uc = update(true);
  run(u"UpdateIndividualAddress", ui);
  run(u"UpdateOrganisationAddress", uo);
  run(u"UpdateContactAddress", uc);
  EXPECT_EQ(row(u"SELECT display_name, address1, address2, address3, town, county, country FROM location WHERE "
                u"location_ref = 1"),
            repeat(7));

  auto owner = args({Variant(1), Variant(1), e});
  EXPECT_FALSE(run(u"ChangeLocationOwner", owner).as_bool());

  auto tel = args({Variant(kTel), Variant(person), zero, e, e, e, e, none, none, e, none, zero});
  const std::u16string telephone = str(run(u"InsertTelephoneNumber", tel));
  ASSERT_NE(telephone, u"False") << u8(last_sql());
  auto retel =
      args({Variant(std::stoi(u8(telephone))), Variant(kTel), Variant(person), zero, e, e, e, e, none, none, e, none});
  run(u"UpdateTelephoneNumber", retel);
  EXPECT_EQ(row(u"SELECT std_code, number, extension, comments FROM telephone"), repeat(4));
  EXPECT_EQ(row(u"SELECT main_number FROM telephone"), (Table{{u"N"}}));

  // The form: an unknown entity type first, then a new address and an edit of it.
  auto form = [&](const Variant& entity, int32_t loc) {
    return args({entity, Variant(person), Variant(loc),   e,    e,    e,    e,    e, e,   e, e, e, zero, e, Variant(3),
                 e,      Variant(false),  Variant(false), zero, zero, zero, zero, e, none});
  };
  auto unknown = form(e, 0);
  EXPECT_EQ(run(u"AmmendLocation", unknown).as_long(), 0);
  setting(u"globalDisplayAsReadOnly", u"1");
  auto fresh = form(Variant(u"INDIVIDUAL"), 0);
  const int32_t key = run(u"AmmendLocation", fresh).as_long();
  ASSERT_GT(key, 0) << u8(last_error());
  auto again = form(Variant(u"INDIVIDUAL"), key);
  again[9] = Variant(u"changed");  // county
  again[21] = Variant(1);          // in place
  EXPECT_EQ(run(u"AmmendLocation", again).as_long(), key) << u8(last_error());
  EXPECT_EQ(row(u"SELECT l.display_name, l.address1, l.town, l.country, ll.differentiator, ll.comments FROM "
                u"location l JOIN individual_loc ll ON ll.location_ref = l.location_ref WHERE ll.ind_loc_ref = " +
                text::decimal(key)),
            repeat(6));

  auto names = args({e, e, e, e, e, none});
  EXPECT_EQ(str(run(u"GetLabelName", names)), both);

  EXPECT_EQ(tables(), before);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual"), u"1");
}

TEST_F(Injection, DateParametersAreRejectedByTheDatabaseAndChangeNothingElse) {
  const auto before = tables();
  const Variant e(kEvil), none(u""), zero(0);
  exec(u"INSERT INTO individual (individual_ref, surname) VALUES (1, 'Smith')");
  exec(u"INSERT INTO organisation (organisation_ref, company_name) VALUES (5, 'Acme')");
  exec(u"INSERT INTO location (location_ref, address1) VALUES (1, 'One')");
  exec(u"INSERT INTO individual_loc (ind_loc_ref, individual_ref, location_ref) VALUES (1, 1, 1)");
  exec(u"INSERT INTO telephone (telephone_ref, individual_ref, type) VALUES (1, 1, 20)");

  // Each call with the text in one date parameter: a rejected insert returns its "nothing"
  // value, a rejected update fails to the page.
  struct Case {
    const char16_t* member;
    std::vector<Variant> args;
    std::vector<std::size_t> dates;
    const char16_t* rejected;  // the result, or nullptr when the call fails
  };
  const Case cases[] = {
      {u"AddIndividual", {Variant(u"Mr"), none, Variant(u"Brown"), none, none}, {4}, u"0"},
      {u"AddContact", {Variant(5), Variant(1), none, none, zero, zero, none, none}, {6, 7}, u"0"},
      {u"InsertTelephoneNumber",
       {Variant(kTel), Variant(1), zero, none, none, none, none, none, none},
       {7, 8},
       u"False"},
      {u"UpdateTelephoneNumber",
       {Variant(1), Variant(kTel), Variant(1), zero, none, none, none, none, none, none},
       {8, 9},
       nullptr},
      {u"UpdateIndividualAddress",
       {Variant(1), Variant(1), none, none, Variant(u"One"), none, none, none, none, none, none, zero, zero, zero,
        Variant(int16_t{0}), none, none, none},
       {16, 17},
       nullptr},
  };
  for (const auto& c : cases) {
    for (std::size_t position : c.dates) {
      auto v = c.args;
      v[position] = e;
      if (c.rejected)
        EXPECT_EQ(str(run(c.member, v)), c.rejected) << u8(c.member) << position;
      else
        EXPECT_EQ(error_number([&] { run(c.member, v); }), automation::errnum::DbStatement) << u8(c.member);
    }
  }

  EXPECT_EQ(tables(), before);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual"), u"1");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM contact"), u"0");
  EXPECT_EQ(scalar(u"SELECT valid_to FROM individual_loc"), u"NULL");
}

}  // namespace
}  // namespace brenmoor254::testing
