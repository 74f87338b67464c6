// A posted address form: validation, change counting and the choice between updating the shared
// location in place and ending the link for a new location.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

using Table = std::vector<std::vector<std::u16string>>;

// Positions of the arguments the tests read back.
enum { kEntLocRef = 2, kDisplay = 3, kCountry = 11, kMain = 13, kInvoice = 17 };

// Defaults describe a complete new address for individual 1: loc 0 means there is no link yet, and
// the other link and override keys are 0 as well. A test therefore changes just the fields it is
// about, and a plain Form passes validation.
struct Form {
  std::u16string entity = u"INDIVIDUAL";
  int32_t sys = 1, loc = 0;
  std::u16string display, differentiator, add1 = u"1 Road", add2, add3, town = u"Leeds", county, postcode = u"LS1 1AA",
                                          country;
  int32_t cref = kUK;
  std::u16string main;
  int32_t type = 3;
  // Entries are divided by bars, and the first comma in an entry divides the key from the label
  // shown to the user. The closing bar leaves an empty entry, which validation skips.
  std::u16string validator = u"Add1,Address:|";
  bool check_only = false, invoice = false;
  int32_t link_ind = 0, link_org = 0, link_cont = 0, override_action = 0;
  std::u16string comments, connection;

  // The method takes its arguments by position, so this order must match its parameter list and
  // the index constants above. Counting from 0, loc is at 2, display at 3, country at 11, main at
  // 13 and invoice at 17. A field inserted in the middle shifts every later index.
  std::vector<Variant> args() const {
    return {Variant(entity),
            Variant(sys),
            Variant(loc),
            Variant(display),
            Variant(differentiator),
            Variant(add1),
            Variant(add2),
            Variant(add3),
            Variant(town),
            Variant(county),
            Variant(postcode),
            Variant(country),
            Variant(cref),
            Variant(main),
            Variant(type),
            Variant(validator),
            Variant(check_only),
            Variant(invoice),
            Variant(link_ind),
            Variant(link_org),
            Variant(link_cont),
            Variant(override_action),
            Variant(comments),
            Variant(connection)};
  }
};

class Submission : public ContactsTest {
 protected:
  // Creates the owners but no address: individuals 1 and 2, organisation 5, and contact 9 who
  // belongs to both organisation 5 and individual 1. The tables of locations and links start
  // empty, so the first address a test posts gets location 1 and link 1, which many expectations
  // rely on. The member rows are there to receive the receipt and invoice locations.
  void SetUp() override {
    ContactsTest::SetUp();
    exec(u"INSERT INTO individual (individual_ref, surname) VALUES (1, 'Smith')");
    exec(u"INSERT INTO individual (individual_ref, surname) VALUES (2, 'Jones')");
    exec(u"INSERT INTO member (individual_ref) VALUES (1)");
    exec(u"INSERT INTO member (individual_ref) VALUES (2)");
    exec(u"INSERT INTO organisation (organisation_ref, company_name) VALUES (5, 'Acme')");
    exec(u"INSERT INTO member (organisation_ref) VALUES (5)");
    exec(u"INSERT INTO contact (contact_ref, organisation_ref, individual_ref) VALUES (9, 5, 1)");
  }

  // Kept after the call because the method writes results back into its arguments; the tests read
  // them here. The next post replaces them.
  std::vector<Variant> posted;
  // The result is a link key when something was saved, 0 when nothing was, and -1 when validation
  // failed. With an unknown entity type the posted link key comes back as it was.
  int32_t post(const Form& f) {
    posted = f.args();
    return run(u"AmmendLocation", posted).as_long();
  }

  // Makes the owner's address through the form and returns the form as the edit page would post it
  // back unchanged.
  Form existing(Form f) {
    // The first post runs with loc 0 and creates the link; its key then goes into loc, so the next
    // post is taken as an edit. The main flag must be set to Y here because the first post stored
    // Y for an owner without a main location, and an empty flag would count as a change.
    const int32_t key = post(f);
    EXPECT_GT(key, 0);
    f.loc = key;
    f.main = u"Y";
    f.country = u"United Kingdom";
    return f;
  }

  // The argument is pasted behind FROM, so it may carry a WHERE clause as well as a table name.
  int count(const std::u16string& table) { return std::stoi(u8(scalar(u"SELECT count(*) FROM " + table))); }
};

TEST_F(Submission, MissingMandatoryFieldsAreListedWithTheirLabels) {
  Form f;
  f.add1.clear();
  f.town.clear();
  f.validator = u"Add1,Address:|Town,Town:|";
  EXPECT_EQ(post(f), -1);
  EXPECT_EQ(last_error(), u"|Address: is a mandatory field.|Town: is a mandatory field.");
  // A check-only post must give the same verdict and the same text as a real one.
  f.check_only = true;
  // Emptied so that the second expectation cannot be met by the message left over from the first
  // post.
  put(a, u"LastError", Variant(u""));
  EXPECT_EQ(post(f), -1);
  EXPECT_EQ(last_error(), u"|Address: is a mandatory field.|Town: is a mandatory field.");
  EXPECT_EQ(count(u"location"), 0);
}

TEST_F(Submission, ValidationKeysAndTheirTests) {
  struct Case {
    const char16_t* validator;
    // A pointer to member lets one loop blank or fill whichever text field the case is about,
    // while the rest of the form keeps its valid defaults.
    std::u16string Form::*field;
    const char16_t* value;
    const char16_t* message;  // "" when the entry passes
  } cases[] = {
      {u"add1,Line one", &Form::add1, u"", u"|Line one is a mandatory field."},
      {u"ADD1", &Form::add1, u"", u"|ADD1 is a mandatory field."},  // no comma: the whole entry is the label
      {u"Add1,Line one", &Form::add1, u"  ", u""},                  // spaces are not empty
      {u"Add2,A,B", &Form::add2, u"", u"|A,B is a mandatory field."},
      {u"Add3,Three", &Form::add3, u"", u"|Three is a mandatory field."},
      {u"County,County", &Form::county, u"", u"|County is a mandatory field."},
      {u"Postcode,PostCode", &Form::postcode, u"", u"|PostCode is a mandatory field."},
      {u"Country,Country", &Form::country, u"", u"|Country is a mandatory field."},
      {u"Differentiator,Which", &Form::differentiator, u"", u"|Which is a mandatory field."},
      {u"Comm,Comments:", &Form::comments, u"", u"|Comments: is a mandatory field."},
      {u"DisplayName,Display Name:", &Form::display, u"", u""},  // only when the display name is editable
      {u"Foo,Foo:||", &Form::add1, u"", u""},                    // unknown keys and empty entries
  };
  for (const auto& c : cases) {
    Form f;
    f.check_only = true;
    f.validator = c.validator;
    f.*c.field = c.value;
    // The whole of LastError is compared, so text from the previous case has to go first.
    put(a, u"LastError", Variant(u""));
    // An empty message has the terminating zero as its first character, so the dereference is
    // false and the expected result is 0; a non-empty message expects -1.
    EXPECT_EQ(post(f), *c.message ? -1 : 0) << u8(c.validator);
    EXPECT_EQ(last_error(), c.message) << u8(c.validator);
  }
  Form f;
  f.check_only = true;
  // The country key is a number and does not fit the table's text pointers, so it is tested apart.
  // For this key 0 counts as missing.
  f.validator = u"Cref,Country";
  f.cref = 0;
  EXPECT_EQ(post(f), -1);
  EXPECT_EQ(last_error(), u"|Country is a mandatory field.");
  // With the value 1 the display name is editable, which is the reverse of what the setting's name
  // suggests. Its DisplayName entry now takes effect, although the same entry passed in the table
  // above.
  setting(u"globalDisplayAsReadOnly", u"1");
  // A fresh form brings back the valid country key, so the empty display name is the one thing
  // left to report.
  f = Form();
  f.check_only = true;
  f.validator = u"DisplayName,Display Name:";
  EXPECT_EQ(post(f), -1);
  EXPECT_EQ(last_error(), u"|Display Name: is a mandatory field.");
}

TEST_F(Submission, CheckOnlyWritesNothing) {
  Form f;
  f.check_only = true;
  // A marker value: if the post recorded a statement, the text would no longer read earlier.
  put(a, u"LastSql", Variant(u"earlier"));
  EXPECT_EQ(post(f), 0);
  EXPECT_EQ(count(u"location"), 0);
  EXPECT_EQ(last_sql(), u"earlier");
}

TEST_F(Submission, ANewAddressForAnIndividualWithoutMainBecomesMain) {
  Form f;
  f.display = u"Posted name";  // ignored: the display name is read-only on this site
  // Individual 1 has no main location, so the empty posted flag turns into Y. The display name is
  // built from the address line and the town, and the country text is looked up from the key.
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(posted[kEntLocRef].as_long(), 1);
  // The flag comes back as an SQL literal with its quotes, while the column holds the bare letter.
  EXPECT_EQ(str(posted[kMain]), u"'Y'");
  EXPECT_EQ(str(posted[kDisplay]), u"1 Road, Leeds");
  EXPECT_EQ(str(posted[kCountry]), u"United Kingdom");
  // The form posted false; the flag is set on the way because the new address became the main one
  // and is now the invoice location too.
  EXPECT_TRUE(posted[kInvoice].as_bool());
  EXPECT_EQ(last_sql(),
            u"INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, "
            u"main_location, edit_link, comments) VALUES (1, '', 3, 1, getdate(), 'Y', 1, NULL)");
  // The stored row holds the computed name, not the posted one.
  EXPECT_EQ(rows(u"SELECT display_name, postcode, country FROM location"),
            (Table{{u"1 Road, Leeds", u"LS1 1AA", u"United Kingdom"}}));
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE individual_ref = 1"),
            (Table{{u"1", u"1"}}));
}

TEST_F(Submission, AnEditableDisplayNameIsKept) {
  // Switches editing of the display name on, so the posted Home wins over the computed 1 Road,
  // Leeds.
  setting(u"globalDisplayAsReadOnly", u"1");
  Form f;
  f.display = u"Home";
  post(f);
  EXPECT_EQ(scalar(u"SELECT display_name FROM location"), u"Home");
}

TEST_F(Submission, AFormIdenticalToTheStoredAddressChangesNothing) {
  Form f = existing(Form());
  // No field differs, so the result is 0 although link 1 exists. The last recorded statement is
  // the one that reads the stored address for comparison, which means no recorded write came after
  // it.
  EXPECT_EQ(post(f), 0);
  EXPECT_EQ(last_sql(),
            u"SELECT l.location_ref, isNull(ll.Differentiator, '') AS differentiator, isNull(l.display_name, '') AS "
            u"display_name, isNull(ll.main_location, '') AS main_location, isNull(ll.type, '') AS type, "
            u"isNull(l.address1, '') AS address1, isNull(l.address2, '') AS address2, isNull(l.address3, '') AS "
            u"address3, isNull(l.town, '') AS town, isNull(l.county, '') AS county, isNull(l.postcode, '') AS "
            u"postcode, isNull(l.country, '') AS country, isNull(l.country_ref, 0) AS country_ref, "
            u"isNull(ll.comments, '') AS comments FROM individual_loc ll JOIN location l ON l.location_ref = "
            u"ll.location_ref  WHERE ll.ind_loc_ref = 1");
  // Another text for the country of the same key is no change either.
  f.country = u"Blighty";
  // The country is compared by its key; the text may differ freely.
  EXPECT_EQ(post(f), 0);
  EXPECT_EQ(count(u"location"), 1);
  EXPECT_EQ(count(u"individual_loc WHERE valid_to IS NULL"), 1);
}

TEST_F(Submission, ANewCountryKeyAloneIsAChange) {
  // One change is below 3, so the location is updated in place and its key stays the same.
  setting(u"globalNewUpdate", u"3");
  Form f = existing(Form());
  f.cref = kFrance;  // the posted country text still reads United Kingdom
  // The 1 is the key of the link, not the number of changes. The country text is taken from the
  // new key, and the posted text is overruled.
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(str(posted[kCountry]), u"France");
  EXPECT_EQ(rows(u"SELECT country, country_ref FROM location"), (Table{{u"France", u"11"}}));
}

TEST_F(Submission, TheExistingLinkQueriesOfOrganisationsAndContacts) {
  // The column list shared by both statements. The comparison is exact, so the differences in the
  // tails matter: the spelling of As and the double space before WHERE in the organisation's
  // statement.
  const std::u16string head =
      u"SELECT l.location_ref, isNull(ll.Differentiator, '') AS differentiator, isNull(l.display_name, '') AS "
      u"display_name, isNull(ll.main_location, '') AS main_location, isNull(ll.type, '') AS type, "
      u"isNull(l.address1, '') AS address1, isNull(l.address2, '') AS address2, isNull(l.address3, '') AS "
      u"address3, isNull(l.town, '') AS town, isNull(l.county, '') AS county, isNull(l.postcode, '') AS "
      u"postcode, isNull(l.country, '') AS country, isNull(l.country_ref, 0) AS country_ref, ";
  Form org;
  org.entity = u"ORGANISATION";
  org.sys = 5;
  EXPECT_EQ(post(existing(org)), 0);
  EXPECT_EQ(last_sql(), head +
                            u"isNull(ll.comments, '') As comments FROM organisation_loc ll JOIN location l ON "
                            u"l.location_ref = ll.location_ref  WHERE ll.org_loc_ref = 1");
  Form con;
  con.entity = u"CONTACT";
  con.sys = 9;
  // Link keys count separately in each link table, so the contact's first link is 1 just like the
  // organisation's.
  EXPECT_EQ(post(existing(con)), 0);
  EXPECT_EQ(last_sql(), head +
                            u"isNull(ll.comments, '') AS comments FROM contact_loc ll JOIN location l ON "
                            u"l.location_ref = ll.location_ref WHERE ll.cont_loc_ref = 1");
  // One location per owner from the first posts; the unchanged second posts added none.
  EXPECT_EQ(count(u"location"), 2);
}

// Town and county make two changes, and 2 is below the setting of 3. The recomputed display name
// differs as well but is not counted, as a third change would have reached the limit.
TEST_F(Submission, AChangeCountBelowTheSettingUpdatesInPlace) {
  setting(u"globalNewUpdate", u"3");
  Form f = existing(Form());
  f.town = u"York";
  f.county = u"North Yorkshire";
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(count(u"location"), 1);
  // The county is in capitals inside the display name but is stored as it was typed.
  EXPECT_EQ(rows(u"SELECT display_name, town, county FROM location"),
            (Table{{u"1 Road, York, NORTH YORKSHIRE", u"York", u"North Yorkshire"}}));
  EXPECT_EQ(str(posted[kMain]), u"'Y'");
  EXPECT_TRUE(text::starts_with(last_sql(), u"UPDATE location SET display_name = '1 Road, York, NORTH YORKSHIRE'"));
}

// Town, county and postcode make three changes. The limit itself already counts as too many: 3 is
// not below 3, so location 1 stays as it was and location 2 is created.
TEST_F(Submission, AChangeCountAtTheSettingEndsTheLinkForANewLocation) {
  setting(u"globalNewUpdate", u"3");
  Form f = existing(Form());
  f.town = u"York";
  f.county = u"North Yorkshire";
  f.postcode = u"yo1 1aa";  // lower case counts as a change
  EXPECT_EQ(post(f), 1);    // still the posted, now ended, link
  // The argument keeps the old link key too, so a caller that needs the new link has to look it
  // up.
  EXPECT_EQ(posted[kEntLocRef].as_long(), 1);
  EXPECT_EQ(rows(u"SELECT location_ref, town, postcode FROM location ORDER BY location_ref"),
            (Table{{u"1", u"Leeds", u"LS1 1AA"}, {u"2", u"York", u"YO1 1AA"}}));
  // The last column is 1 for a current link and 0 for an ended one. Link 1 loses its main flag
  // when it ends, and link 2 takes it over, so the owner keeps one main address.
  EXPECT_EQ(rows(u"SELECT ind_loc_ref, location_ref, main_location, edit_link, valid_to IS NULL FROM individual_loc "
                 u"ORDER BY ind_loc_ref"),
            (Table{{u"1", u"1", u"NULL", u"1", u"0"}, {u"2", u"2", u"Y", u"1", u"1"}}));
}

TEST_F(Submission, WithoutANewUpdateSettingEveryChangeMakesANewLocation) {
  Form f = existing(Form());
  // The comment is stored on the link and not on the location, yet changing it alone is enough for
  // a new location here.
  f.comments = u"gate";
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(count(u"location"), 2);
}

// The setting for type 3 overrules the change count in both directions. With 2, a single change
// makes a new location although 1 is below 3; with 1, the four changes further down are written in
// place although 4 is above 3.
TEST_F(Submission, TheSettingOfTheAddressTypeDecides) {
  setting(u"globalNewUpdate", u"3");
  setting(u"globalLocationUpdate_3", u"2");
  Form f = existing(Form());
  f.town = u"York";
  post(f);
  EXPECT_EQ(count(u"location"), 2);

  exec(u"UPDATE web_config SET setting = '1' WHERE global_config = 'globalLocationUpdate_3'");
  // Individual 2 starts without an address. The first half left locations 1 and 2, so this one
  // becomes location 3.
  Form second;
  second.sys = 2;
  Form g = existing(second);
  g.town = u"Hull";
  g.county = u"East";
  g.postcode = u"HU1 1AA";
  g.add2 = u"Flat 2";
  EXPECT_EQ(post(g), g.loc);
  // Still three: the third came from creating the address, and the edit added none.
  EXPECT_EQ(count(u"location"), 3);
  EXPECT_EQ(scalar(u"SELECT town FROM location WHERE location_ref = 3"), u"Hull");
}

TEST_F(Submission, ALinkWithoutTheEditRightIsNeverUpdatedInPlaceUnlessOverridden) {
  setting(u"globalNewUpdate", u"3");
  Form f = existing(Form());
  // Takes away the right to edit. One change below the limit of 3 would otherwise be written in
  // place, and Leeds would be lost from location 1.
  exec(u"UPDATE individual_loc SET edit_link = 0");
  f.town = u"York";
  post(f);
  EXPECT_EQ(count(u"location"), 2);
  EXPECT_EQ(scalar(u"SELECT town FROM location WHERE location_ref = 1"), u"Leeds");

  Form g = f;
  // Goes on from link 2, which the previous post created; link 1 has ended.
  g.loc = 2;
  g.town = u"Ripon";
  // The replacement link was made with the edit right, so it has to be taken away again for the
  // override to have anything to overcome.
  exec(u"UPDATE individual_loc SET edit_link = 0");
  g.override_action = 1;
  EXPECT_EQ(post(g), 2);
  EXPECT_EQ(count(u"location"), 2);
  EXPECT_EQ(scalar(u"SELECT town FROM location WHERE location_ref = 2"), u"Ripon");
}

TEST_F(Submission, ANewLocationIsLinkedToTheFurtherParties) {
  // An existing location 50 makes the next one 51, which sets the new rows apart. The
  // organisation's link to it gives organisation 5 a main location beforehand.
  exec(u"INSERT INTO location (location_ref, address1) VALUES (50, 'Elsewhere')");
  exec(u"INSERT INTO organisation_loc (organisation_ref, location_ref, main_location) VALUES (5, 50, 'Y')");
  Form f;
  f.differentiator = u"office";
  f.link_ind = 2;
  f.link_org = 5;
  f.link_cont = 9;
  EXPECT_EQ(post(f), 1);
  // The owner's link gets the edit right and the further party's does not. Individual 2 had no
  // main location, so the new one becomes main there as well, and the differentiator is copied.
  EXPECT_EQ(rows(u"SELECT individual_ref, main_location, edit_link, differentiator FROM individual_loc WHERE "
                 u"location_ref = 51 ORDER BY ind_loc_ref"),
            (Table{{u"1", u"Y", u"1", u"office"}, {u"2", u"Y", u"0", u"office"}}));
  // Organisation 5 keeps its main location at 50, so the flag on this link stays NULL. Contact 9
  // has none and gets Y.
  EXPECT_EQ(rows(u"SELECT organisation_ref, main_location, edit_link FROM organisation_loc WHERE location_ref = 51"),
            (Table{{u"5", u"NULL", u"0"}}));
  EXPECT_EQ(rows(u"SELECT contact_ref, main_location, edit_link FROM contact_loc WHERE location_ref = 51"),
            (Table{{u"9", u"Y", u"0"}}));
  EXPECT_EQ(scalar(u"SELECT invoice_location FROM member WHERE individual_ref = 2"), u"51");
}

TEST_F(Submission, AnUpdateInPlaceMakesNoFurtherLinks) {
  setting(u"globalNewUpdate", u"3");
  Form f = existing(Form());
  f.town = u"York";
  // The further party is acted on when a new location is made; one change below 3 keeps the old
  // location, so the contact gets no link.
  f.link_cont = 9;
  post(f);
  EXPECT_EQ(count(u"contact_loc"), 0);
}

TEST_F(Submission, TheOrganisationBranch) {
  // Makes the display name editable for individuals; the organisation branch ignores both this and
  // the posted name.
  setting(u"globalDisplayAsReadOnly", u"1");
  setting(u"globalNewUpdate", u"5");
  Form f;
  f.entity = u"organisation";
  f.sys = 5;
  f.display = u"Not used";
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(scalar(u"SELECT display_name FROM location"), u"1 Road, Leeds");  // always computed
  EXPECT_EQ(rows(u"SELECT organisation_ref, main_location, edit_link FROM organisation_loc"),
            (Table{{u"5", u"Y", u"1"}}));
  EXPECT_EQ(rows(u"SELECT receipt_location, invoice_location FROM member WHERE organisation_ref = 5"),
            (Table{{u"1", u"1"}}));

  f.loc = 1;
  f.display = u"1 Road, Leeds";
  f.main = u"";  // the owner has a main location, so the posted flag stands: one change
  f.country = u"United Kingdom";
  EXPECT_EQ(post(f), 1);
  // An empty flag is normalised to N. One change is below 5, so the existing link is updated, and
  // the owner ends up without a main address.
  EXPECT_EQ(str(posted[kMain]), u"'N'");
  EXPECT_EQ(scalar(u"SELECT main_location FROM organisation_loc"), u"N");
  EXPECT_EQ(count(u"location"), 1);
}

TEST_F(Submission, TheContactBranch) {
  setting(u"globalNewUpdate", u"5");
  Form f;
  // The entity type is matched without regard to case, here and with the lower-case organisation
  // above.
  f.entity = u"Contact";
  f.sys = 9;
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(rows(u"SELECT contact_ref, location_ref, main_location FROM contact_loc"), (Table{{u"9", u"1", u"Y"}}));
  // With the switch on, even a successful contact update leaves its diagnostic text in LastError,
  // which is what the last expectation looks for.
  frame::context().debug = true;
  f.loc = 1;
  f.main = u"Y";
  f.country = u"United Kingdom";
  f.town = u"York";
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(scalar(u"SELECT town FROM location"), u"York");
  EXPECT_EQ(last_error(), u"0: ");  // written by the contact update, which diagnoses
}

TEST_F(Submission, OrganisationsAndContactsEndTheirOwnLinkForANewLocation) {
  // Individual 1 has a link 1 too: only the link of the form's owner may end.
  exec(u"INSERT INTO location (location_ref, address1) VALUES (90, 'Elsewhere')");
  // Uses key 1 on purpose, the same number the organisation's and the contact's first links get.
  // Ending link 1 in the wrong table would close this row.
  exec(u"INSERT INTO individual_loc (ind_loc_ref, individual_ref, location_ref, main_location) VALUES (1, 1, 90, 'Y')");
  const struct {
    const char16_t* entity;
    int32_t sys;
    const char16_t* links;  // the owner's link table, its key and owner columns
  } cases[] = {{u"ORGANISATION", 5, u"org_loc_ref, organisation_ref, location_ref, main_location, edit_link, valid_to "
                                    u"IS NULL FROM organisation_loc"},
               {u"CONTACT", 9, u"cont_loc_ref, contact_ref, location_ref, main_location, edit_link, valid_to IS NULL "
                               u"FROM contact_loc"}};
  // Each round creates two locations, the original and its replacement: 91 and 92 for the
  // organisation, 93 and 94 for the contact. After the addition, location is the replacement and
  // location - 1 the original.
  int32_t location = 90;
  for (const auto& c : cases) {
    Form f;
    f.entity = c.entity;
    f.sys = c.sys;
    Form g = existing(f);
    g.town = u"York";
    g.link_ind = 2;
    EXPECT_EQ(post(g), 1) << u8(c.entity);  // the posted, now ended, link
    location += 2;
    const std::u16string owner = text::decimal(c.sys);
    EXPECT_EQ(rows(u"SELECT " + std::u16string(c.links) + u" ORDER BY 1"),
              (Table{{u"1", owner, text::decimal(location - 1), u"NULL", u"1", u"0"},
                     {u"2", owner, text::decimal(location), u"Y", u"1", u"1"}}))
        << u8(c.entity);
    EXPECT_EQ(scalar(u"SELECT town FROM location WHERE location_ref = " + text::decimal(location)), u"York");
    // The further party is linked to the new location only.
    EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc WHERE individual_ref = 2 AND location_ref = " +
                     text::decimal(location)),
              u"1");
  }
  // One link from each round, made when the replacement location was created.
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual_loc WHERE individual_ref = 2"), u"2");
  EXPECT_EQ(rows(u"SELECT location_ref, valid_to IS NULL FROM individual_loc WHERE ind_loc_ref = 1"),
            (Table{{u"90", u"1"}}));
}

TEST_F(Submission, AReplacementTheDatabaseRefusesLeavesTheCurrentAddress) {
  Form o;
  o.entity = u"ORGANISATION";
  o.sys = 5;
  struct Case {
    Form form;
    const char* refusal;  // a trigger that makes the database refuse one statement
    bool debug;
    const char16_t* error_end;  // how LastError ends; "" when it stays empty
  } cases[] = {
      {existing(Form()), "BEFORE INSERT ON location", false, u""},
      {existing(o), "BEFORE INSERT ON location", false, u""},
      {existing(Form()), "BEFORE INSERT ON individual_loc", true, u"<br>Step: 4 of 6"},
      {existing(o), "BEFORE INSERT ON organisation_loc", true, u"<br>Step: 3"},
  };
  for (auto& c : cases) {
    // The trigger makes a single kind of insert fail. It is dropped at the end of the round, as
    // the next one reuses its name and should meet one refusal at a time.
    raw(std::string("CREATE TRIGGER refuse ") + c.refusal + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    frame::context().debug = c.debug;
    put(a, u"LastError", Variant(u""));
    c.form.town = u"York";
    c.form.link_ind = 2;
    // Lists the current links of both tables. The letters i and o keep rows apart where the two
    // tables use the same key numbers.
    const std::u16string current =
        u"SELECT 'i', ind_loc_ref, location_ref FROM individual_loc WHERE valid_to IS NULL UNION ALL SELECT 'o', "
        u"org_loc_ref, location_ref FROM organisation_loc WHERE valid_to IS NULL ORDER BY 1, 2";
    const Table before = rows(current);
    const int locations = count(u"location");
    EXPECT_EQ(post(c.form), 0) << c.refusal;  // nothing was saved
    if (*c.error_end)
      EXPECT_TRUE(ends_with(last_error(), c.error_end)) << u8(last_error());
    else
      EXPECT_EQ(last_error(), u"");
    // The owner's addresses are still current, and no further party was linked.
    EXPECT_EQ(rows(current), before) << c.refusal;
    // The location is inserted before its link, so when the link is refused a location row without
    // a link may remain.
    EXPECT_LE(count(u"location"), locations + 1) << c.refusal;  // at most an unlinked location row
    EXPECT_EQ(count(u"location WHERE town = 'York' AND location_ref IN (SELECT location_ref FROM individual_loc "
                    u"UNION SELECT location_ref FROM organisation_loc)"),
              0)
        << c.refusal;
    raw("DROP TRIGGER refuse;");
  }
}

TEST_F(Submission, AnUnknownEntityTypeWritesNothing) {
  Form f;
  f.entity = u"PERSON";
  // No link 7 exists. The posted key is handed back without being looked up, since no branch
  // matches the entity type.
  f.loc = 7;
  EXPECT_EQ(post(f), 7);
  EXPECT_EQ(count(u"location"), 0);
}

TEST_F(Submission, FailuresCarryTheStepMarkerWhenTheDebugSwitchIsOn) {
  Form f;
  f.loc = 99;  // no such link
  // With the debug switch off, the error from reading an empty result reaches the caller and
  // LastError stays empty.
  EXPECT_EQ(error_number([&] { post(f); }), automation::errnum::NoCurrentRecord);
  EXPECT_EQ(last_error(), u"");

  frame::context().debug = true;
  // With the switch on, the same error is caught: the result is 0 and the details go to LastError
  // with the step reached. The organisation branch counts its own steps, hence 3 instead of 6.
  EXPECT_EQ(post(f), 0);
  EXPECT_EQ(last_error(),
            u"Description: Either BOF or EOF is True, or the current record has been deleted. Requested operation "
            u"requires a current record.<br>Source: brenmoor254<br>Step: 6");

  f.entity = u"ORGANISATION";
  f.sys = 5;
  EXPECT_EQ(post(f), 0);
  EXPECT_TRUE(ends_with(last_error(), u"<br>Step: 3")) << u8(last_error());
}

TEST_F(Submission, AFailureInsideTheInsertIsReportedByTheInsertAndTheFormGoesOn) {
  raw("CREATE TRIGGER no_links BEFORE INSERT ON individual_loc BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  frame::context().debug = true;
  Form f;
  // The insert's own handler writes the step text with its total, 4 of 6, unlike the form's plain
  // Step: 6. The form then carries on, finds no new link and returns 0.
  EXPECT_EQ(post(f), 0);  // the new link key cannot be found
  EXPECT_TRUE(ends_with(last_error(), u"<br>Step: 4 of 6")) << u8(last_error());
}

TEST_F(Submission, TheConnectionStringArgumentIsApplied) {
  // An unusable value is put in the context first, so the post can succeed only by applying the
  // posted string. The string also remains in the context after the call.
  frame::context().connection_string = u"Driver=Nowhere;Database=x";
  Form f;
  f.connection = connection_string_;
  EXPECT_EQ(post(f), 1);
  EXPECT_EQ(frame::context().connection_string, connection_string_);
}

}  // namespace
}  // namespace brenmoor254::testing
