// New locations with their first link, and links from further owners to an existing location.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

using Table = std::vector<std::vector<std::u16string>>;

// The arguments of the insert family; positions as the interface lists them.
enum Arg {
  // Positions start at 0 and must follow the argument order exactly, because the tests use them to
  // index the vector: Town is 6, Main is 14 and Connection is 18.
  Owner,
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
  EditLink,
  IsInvoice,
  Comments,
  Connection
};

// The values stand in the order of Arg, nineteen in all, so a change to one needs the same change
// to the other. Unless a test overrides them, the address type is 3, the edit link is 1 and the
// invoice flag is false; the remaining texts are empty and the remaining numbers 0.
std::vector<Variant> new_address(int32_t owner, const char16_t* address1, const char16_t* town = u"Leeds") {
  return args({Variant(owner), Variant(u""), Variant(u""), Variant(address1), Variant(u""), Variant(u""), Variant(town),
               Variant(u""), Variant(u""), Variant(u""), Variant(0), Variant(3), Variant(0), Variant(int16_t{0}),
               Variant(u""), Variant(uint8_t{1}), Variant(false), Variant(u""), Variant(u"")});
}
// The contact member has no IsInvoiceAddress.
std::vector<Variant> without_invoice(std::vector<Variant> v) {
  // Removing position 16 moves Comments to 16 and Connection to 17, so those two Arg names no
  // longer fit the result. Positions up to EditLink stay valid. The vector is taken by value,
  // which leaves the caller's copy whole.
  v.erase(v.begin() + IsInvoice);
  return v;
}

// Gives the tests owners that have no address yet: individuals 1 and 2, organisation 5 and contact
// 9, which joins organisation 5 to individual 1. An owner's first link behaves differently from
// later ones, so a location link added here would change many expected results.
class Locations : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    exec(u"INSERT INTO individual (individual_ref, surname) VALUES (1, 'Smith')");
    exec(u"INSERT INTO individual (individual_ref, surname) VALUES (2, 'Jones')");
    // The member rows start without a receipt or invoice location. That gap is what lets a first
    // address become the invoice address even when the flag is passed as false.
    exec(u"INSERT INTO member (individual_ref) VALUES (1)");
    exec(u"INSERT INTO member (individual_ref) VALUES (2)");
    exec(u"INSERT INTO organisation (organisation_ref, company_name) VALUES (5, 'Acme')");
    exec(u"INSERT INTO member (organisation_ref) VALUES (5)");
    exec(u"INSERT INTO contact (contact_ref, organisation_ref, individual_ref) VALUES (9, 5, 1)");
  }
};

// Main is passed empty and IsInvoice false, yet both come back set because individual 1 has no
// address. The test also separates what is written back into the arguments from what is stored in
// the tables.
TEST_F(Locations, TheFirstAddressOfAnIndividualIsMainAndTheInvoiceAddress) {
  auto v = new_address(1, u"  12 High Street ");
  v[County] = Variant(u"west yorkshire");
  v[Postcode] = Variant(u" ls1 4ab ");
  v[CountryRef] = Variant(kUK);
  // The edit link is reduced to 0 or 1: the 5 given here is 1 in the statement, in the returned
  // argument and in the table.
  v[EditLink] = Variant(uint8_t{5});
  v[Comments] = Variant(u"round the back, it's green");
  EXPECT_EQ(run(u"InsertIndividualAddress", v).as_long(), 1);
  // LastSql holds the insert of the link, although the member row is changed as well, so the
  // account update must not replace it. The apostrophe in the comment is doubled for SQL and is
  // single again in the stored row.
  EXPECT_EQ(last_sql(),
            u"INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, "
            u"main_location, edit_link, comments) VALUES (1, '', 3, 1, getdate(), 'Y', 1, 'round the back, it''s "
            u"green')");
  EXPECT_EQ(str(v[Display]), u"12 High Street, Leeds, WEST YORKSHIRE");
  EXPECT_EQ(str(v[Country]), u"United Kingdom");
  // Main comes back as a piece of SQL with its quotes, 'Y', while the column holds the bare
  // letter.
  EXPECT_EQ(str(v[Main]), u"'Y'");
  EXPECT_EQ(v[EditLink].as_byte(), 1);
  EXPECT_TRUE(v[IsInvoice].as_bool());
  // The county is in capitals in the display name alone; its own column keeps the text as typed.
  // The postcode is both trimmed and put in capitals. Empty texts and regions of 0 are stored as
  // NULL, and the country name comes from the reference, not from the empty Country argument.
  EXPECT_EQ(rows(u"SELECT display_name, address1, address2, town, county, postcode, country, country_ref, region1, "
                 u"region2 FROM location"),
            (Table{{u"12 High Street, Leeds, WEST YORKSHIRE", u"12 High Street", u"NULL", u"Leeds", u"west yorkshire",
                    u"LS1 4AB", u"United Kingdom", u"10", u"NULL", u"NULL"}}));
  EXPECT_EQ(rows(u"SELECT individual_ref, location_ref, type, main_location, edit_link, valid_to, comments FROM "
                 u"individual_loc"),
            (Table{{u"1", u"1", u"3", u"Y", u"1", u"NULL", u"round the back, it's green"}}));
  // The start is taken from the database clock, so the test checks that it has passed instead of
  // comparing an exact time.
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc WHERE valid_from <= getdate()"), u"1");
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE individual_ref = 1"),
            (Table{{u"1", u"1"}}));
}

// Three inserts for one individual: the first is main by default, the second asks with a lower
// case y and is refused, the third asks with Y and takes the mark from the first.
TEST_F(Locations, ASecondMainAddressMovesTheMarkAndLowerCaseYDoesNot) {
  auto first = new_address(1, u"1 First Road");
  run(u"InsertIndividualAddress", first);
  auto lower = new_address(1, u"2 Second Road");
  lower[Main] = Variant(u"y");
  run(u"InsertIndividualAddress", lower);
  // Without the mark the argument holds the unquoted SQL word Null, as opposed to an empty text.
  EXPECT_EQ(str(lower[Main]), u"Null");
  auto second = new_address(1, u"3 Third Road");
  second[Main] = Variant(u"Y");
  run(u"InsertIndividualAddress", second);
  EXPECT_EQ(str(second[Main]), u"'Y'");
  // Links without the mark hold NULL and not N. One row at most carries Y here, because the third
  // insert clears the first before or as it sets its own.
  EXPECT_EQ(rows(u"SELECT location_ref, main_location FROM individual_loc ORDER BY ind_loc_ref"),
            (Table{{u"1", u"NULL"}, {u"2", u"NULL"}, {u"3", u"Y"}}));
}

// The check for an existing main link ignores valid_to, so a link that ended in the past still
// keeps a new address from becoming main. Contacts treat an ended main contact differently.
TEST_F(Locations, AnEndedMainLinkStillCountsAsMain) {
  exec(u"INSERT INTO location (location_ref, address1) VALUES (40, 'Old')");
  exec(
      u"INSERT INTO individual_loc (individual_ref, location_ref, main_location, valid_to) VALUES (1, 40, 'Y', "
      u"'2001-01-01')");
  auto v = new_address(1, u"New");
  run(u"InsertIndividualAddress", v);
  EXPECT_EQ(str(v[Main]), u"Null");
}

TEST_F(Locations, AnAccountWithAnInvoiceAddressIsLeftAlone) {
  // Location 77 needs no row of its own; the account merely has to hold a value for the new
  // address to leave it alone.
  exec(u"UPDATE member SET receipt_location = 77, invoice_location = 77 WHERE individual_ref = 1");
  auto v = new_address(1, u"1 Road");
  run(u"InsertIndividualAddress", v);
  EXPECT_FALSE(v[IsInvoice].as_bool());
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE individual_ref = 1"),
            (Table{{u"77", u"77"}}));
  // Asked for explicitly, the new address becomes both.
  auto w = new_address(1, u"2 Road");
  // An explicit true overrides the check for an existing invoice address and replaces the receipt
  // location too, so both move from 77 to 2.
  w[IsInvoice] = Variant(true);
  run(u"InsertIndividualAddress", w);
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE individual_ref = 1"),
            (Table{{u"2", u"2"}}));
}

// Whether a text counts as missing is decided before trimming: three spaces in Address2 are stored
// as an empty text, while the empty Address3 is stored as NULL.
TEST_F(Locations, BlankArgumentsAreEmptyTextsAndRegionsCloseTheList) {
  auto v = new_address(1, u"1 Road");
  v[Display] = Variant(u" Home ");
  v[Address2] = Variant(u"   ");
  v[Differentiator] = Variant(u" side ");
  v[Region1] = Variant(4);
  v[Region2] = Variant(int16_t{5});
  v[CountryRef] = Variant(99);  // no such lookup: the country stays empty
  // The caller's country name is discarded in favour of the lookup. With no match for 99 the
  // argument comes back empty and the name is stored as NULL, but the reference 99 is kept.
  v[Country] = Variant(u"Narnia");
  v[EditLink] = Variant(uint8_t{0});
  run(u"InsertIndividualAddress", v);
  EXPECT_EQ(str(v[Country]), u"");
  // A display name that is given is trimmed and used as it is, in place of the one joined from
  // address, town and county.
  EXPECT_EQ(rows(u"SELECT display_name, address2, address3, country, country_ref, region1, region2 FROM location"),
            (Table{{u"Home", u"", u"NULL", u"NULL", u"99", u"4", u"5"}}));
  EXPECT_EQ(rows(u"SELECT differentiator, edit_link, comments FROM individual_loc"), (Table{{u"side", u"0", u"NULL"}}));
}

// Both members follow the individual one, but their statements have no space after the first comma
// and the comparison is exact. The result is the location's number: the contact gets 2 although
// its link is the first row in contact_loc.
TEST_F(Locations, OrganisationAndContactMembersOfTheFamily) {
  auto org = new_address(5, u"1 Works Road");
  EXPECT_EQ(run(u"InsertOrganisationAddress", org).as_long(), 1);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO organisation_loc (organisation_ref,differentiator, type, location_ref, valid_from, "
            u"main_location, edit_link, comments) VALUES (5, '', 3, 1, getdate(), 'Y', 1, NULL)");
  EXPECT_TRUE(org[IsInvoice].as_bool());
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE organisation_ref = 5"),
            (Table{{u"1", u"1"}}));

  auto cont = without_invoice(new_address(9, u"1 Works Road"));
  EXPECT_EQ(run(u"InsertContactAddress", cont).as_long(), 2);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO contact_loc (contact_ref,differentiator, type, location_ref, valid_from, main_location, "
            u"edit_link, comments) VALUES (9, '', 3, 2, getdate(), 'Y', 1, NULL)");
  EXPECT_EQ(str(cont[Display]), u"1 Works Road, Leeds");
  EXPECT_EQ(rows(u"SELECT contact_ref, location_ref, main_location FROM contact_loc"), (Table{{u"9", u"2", u"Y"}}));
}

// A refused location gives 0 instead of an error, and the link and account steps are skipped. Main
// and IsInvoice keep the values passed in, and LastSql shows the refused statement.
TEST_F(Locations, ARejectedLocationStopsTheInsert) {
  raw("CREATE TRIGGER no_locations BEFORE INSERT ON location BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  for (const char16_t* member : {u"InsertIndividualAddress", u"InsertOrganisationAddress"}) {
    auto v = new_address(member[6] == u'I' ? 1 : 5, u"1 Road");
    EXPECT_EQ(run(member, v).as_long(), 0);
    EXPECT_EQ(str(v[Main]), u"");
    EXPECT_FALSE(v[IsInvoice].as_bool());
  }
  EXPECT_EQ(last_sql(),
            u"INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, country, "
            u"country_ref, region1, region2) VALUES ('1 Road, Leeds', '1 Road', null, null, 'Leeds', null, null, "
            u"null, null, null, null)");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc"), u"0");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM organisation_loc"), u"0");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM member WHERE invoice_location IS NOT NULL"), u"0");
}

// The trigger sits on the link table, so the location insert passes and the failure comes at step
// 4. With the switch off the error is raised and LastError stays empty; with it on the result is 0
// and LastError holds the description.
TEST_F(Locations, DebugSwitchCatchesWithStepMarkersOfSix) {
  raw("CREATE TRIGGER no_links BEFORE INSERT ON individual_loc BEGIN SELECT RAISE(ABORT, 'no links here'); END;");
  // The preset text shows that a failing link insert leaves LastSql as it was in both modes.
  put(a, u"LastSql", Variant(u"earlier"));
  auto v = new_address(1, u"1 Road");
  // Switch off: the failure reaches the page.
  EXPECT_EQ(error_number([&] { run(u"InsertIndividualAddress", v); }), automation::errnum::DbConstraint);
  EXPECT_EQ(last_error(), u"");

  frame::context().debug = true;
  auto w = new_address(1, u"1 Road");
  EXPECT_EQ(run(u"InsertIndividualAddress", w).as_long(), 0);
  EXPECT_EQ(last_error(), u"Description: no links here<br>Source: brenmoor254<br>Step: 4 of 6");
  EXPECT_EQ(last_sql(), u"earlier");
}

// Without the member table the link is still written and the account step fails. The result is
// then the location's number, 1, so a caller that needs to know whether the account step worked
// must look at LastError.
TEST_F(Locations, AFailureFromStepFiveOnReturnsTheLocation) {
  raw("DROP TABLE member;");
  frame::context().debug = true;
  auto v = new_address(1, u"1 Road");
  EXPECT_EQ(run(u"InsertIndividualAddress", v).as_long(), 1);
  EXPECT_EQ(last_error(), u"Description: Invalid object name 'member'.<br>Source: brenmoor254<br>Step: 5 of 6");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc"), u"1");
}

// The debug switch affects InsertIndividualAddress but not these two members, which raise the
// error and leave LastError empty. A missing table is reported as DbStatement, where a trigger's
// refusal above gave DbConstraint.
TEST_F(Locations, TheOtherInsertsAndTheLinksDoNotCatch) {
  raw("DROP TABLE organisation_loc;");
  frame::context().debug = true;
  auto v = new_address(5, u"1 Road");
  EXPECT_EQ(error_number([&] { run(u"InsertOrganisationAddress", v); }), automation::errnum::DbStatement);
  std::vector<Variant> w = args({Variant(5), Variant(1)});
  EXPECT_EQ(error_number([&] { run(u"CreateOrganisationLinkAddress", w); }), automation::errnum::DbStatement);
  EXPECT_EQ(last_error(), u"");
}

// The link family's arguments: owner, location, type, main, edit right, invoice, differentiator.
std::vector<Variant> link(int32_t owner, int32_t location, const char16_t* main, bool invoice = false) {
  // The spaces around the differentiator are deliberate test data: links store it untrimmed,
  // unlike the insert family. An eighth, empty argument follows the seven listed.
  return args({Variant(owner), Variant(location), Variant(3), Variant(main), Variant(uint8_t{0}), Variant(invoice),
               Variant(u" side door "), Variant(u"")});
}

TEST_F(Locations, LinkingAnExistingLocation) {
  auto first = new_address(1, u"1 Shared Road");
  run(u"InsertIndividualAddress", first);
  auto v = link(2, 1, u"N");
  // The result is the number of the new link and not of the location: this is the second row in
  // individual_loc, pointing at location 1.
  EXPECT_EQ(run(u"CreateIndividualLinkAddress", v).as_long(), 2);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO individual_loc (individual_ref, type, location_ref, valid_from, main_location, "
            u"differentiator, edit_link) VALUES (2, 3, 1, getdate(), 'Y', ' side door ', 0)");
  EXPECT_EQ(str(v[3]), u"'Y'");  // the individual's first link is main
  EXPECT_TRUE(v[5].as_bool());
  // Only the invoice address is set by a link.
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE individual_ref = 2"),
            (Table{{u"NULL", u"1"}}));

  // By now individual 2 has a main link and an invoice address, so the same call gets neither. The
  // N passed in comes back as Null.
  auto again = link(2, 1, u"N");
  run(u"CreateIndividualLinkAddress", again);
  EXPECT_EQ(str(again[3]), u"Null");
  EXPECT_FALSE(again[5].as_bool());
}

TEST_F(Locations, OrganisationAndContactLinks) {
  exec(u"INSERT INTO location (location_ref, address1) VALUES (30, 'Depot')");
  auto org = link(5, 30, u"");
  EXPECT_EQ(run(u"CreateOrganisationLinkAddress", org).as_long(), 1);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO organisation_loc (organisation_ref, type, location_ref, valid_from, main_location, "
            u"differentiator, edit_link) VALUES (5, 3, 30, getdate(), 'Y', ' side door ', 0)");
  EXPECT_EQ(scalar(u"SELECT invoice_location FROM member WHERE organisation_ref = 5"), u"30");

  auto cont = link(9, 30, u"Y");
  // Position 5 is the invoice flag, which the contact member does not take. Leaving it in would
  // shift the arguments after it by one.
  cont.erase(cont.begin() + 5);
  EXPECT_EQ(run(u"CreateContactLinkAddress", cont).as_long(), 1);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO contact_loc (contact_ref, type, location_ref, valid_from, main_location, differentiator, "
            u"edit_link) VALUES (9, 3, 30, getdate(), 'Y', ' side door ', 0)");
}

// The invoice address is filled even when the link row is refused, so a result of 0 does not mean
// that nothing was written. The refusal raises no error here, unlike in InsertIndividualAddress.
TEST_F(Locations, ARejectedLinkStillFillsTheInvoiceAddress) {
  raw("CREATE TRIGGER no_links BEFORE INSERT ON individual_loc BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto v = link(2, 30, u"");
  EXPECT_EQ(run(u"CreateIndividualLinkAddress", v).as_long(), 0);
  EXPECT_EQ(scalar(u"SELECT invoice_location FROM member WHERE individual_ref = 2"), u"30");
}

}  // namespace
}  // namespace brenmoor254::testing
