// Individuals, organisations and contacts with their member accounts.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

using People = ContactsTest;

// AddIndividual's fifteen arguments, every one given.
std::vector<Variant> individual(const char16_t* title, const char16_t* forenames, const char16_t* surname,
                                const char16_t* gender = u"", const char16_t* salutation = u"") {
  // The tests set further arguments by position: 4 is the birth date, 6 the status, 10 the direct
  // mail exclusion, 11 the type, 12 the NI number and 13 the connection string. The salutation
  // comes last, after the connection string.
  return args({Variant(title), Variant(forenames), Variant(surname), Variant(gender), Variant(u""), Variant(u""),
               Variant(0), Variant(u""), Variant(u""), Variant(u""), Variant(u""), Variant(0), Variant(u""),
               Variant(u""), Variant(salutation)});
}

// Two rows are written, and LastSql shows the later one, the member account. The row keeps the
// full forenames "Anne Marie" although the caller's argument is cut to "Anne". The account has no
// invoice location until an address is added.
TEST_F(People, AddIndividualBuildsTheNameFormsAndOpensTheAccount) {
  auto v = individual(u"Mrs", u"Anne Marie", u"O'Brien");
  EXPECT_EQ(run(u"AddIndividual", v).as_long(), 1);
  EXPECT_EQ(last_sql(), u"INSERT INTO member (individual_ref, account_name) VALUES (1,'Mrs O''Brien')");
  EXPECT_EQ(str(v[3]), u"F");     // gender from the title
  EXPECT_EQ(str(v[1]), u"Anne");  // forenames rewritten to the first word
  EXPECT_EQ(rows(u"SELECT title, forenames, initials, surname, honours, known_as, salutation, label_name, gender, "
                 u"type, ni_number FROM individual"),
            (std::vector<std::vector<std::u16string>>{{u"Mrs", u"Anne Marie", u"A M", u"O'Brien", u"NULL", u"Anne",
                                                       u"Mrs O'Brien", u"Mrs O'Brien", u"F", u"NULL", u"NULL"}}));
  EXPECT_EQ(rows(u"SELECT individual_ref, account_name, invoice_location FROM member"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"Mrs O'Brien", u"NULL"}}));
}

TEST_F(People, AddIndividualStatementText) {
  // A rejected individual insert (a birth date that is no date) returns 0 and shows its statement.
  auto v = individual(u"Mr", u"John", u"Smith");
  // The bad date makes the insert fail after its statement has been built. No account statement
  // follows, so LastSql still holds the individual's insert and its full text can be compared.
  v[4] = Variant(u"not a date");
  v[6] = Variant(3);
  v[10] = Variant(u"Y");
  v[11] = Variant(4);
  v[12] = Variant(u"AB123456C");
  EXPECT_EQ(run(u"AddIndividual", v).as_long(), 0);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO individual (individual_status, title, forenames, initials, surname, honours, known_as, "
            u"salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas, exclude_direct_m, "
            u"type, ni_number) VALUES (3, 'Mr', 'John', 'J', 'Smith', null, 'John', 'Mr Smith', 'Mr Smith', "
            u"'not a date', 'M', null, null, null, 'Y', 4, 'AB123456C')");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM individual"), u"0");
  // An account is not opened without its individual, so a result of 0 leaves both tables empty.
  EXPECT_EQ(scalar(u"SELECT count(*) FROM member"), u"0");
}

// With every argument omitted both rows are still created. Name forms that come out empty are
// stored as NULL, and so is the account name.
TEST_F(People, AddIndividualWithNothingGivenStoresNullNameForms) {
  std::vector<Variant> v;
  EXPECT_EQ(run(u"AddIndividual", v).as_long(), 1);
  EXPECT_EQ(last_sql(), u"INSERT INTO member (individual_ref, account_name) VALUES (1,null)");
  EXPECT_EQ(rows(u"SELECT known_as, salutation, label_name FROM individual"),
            (std::vector<std::vector<std::u16string>>{{u"NULL", u"NULL", u"NULL"}}));
  EXPECT_EQ(scalar(u"SELECT account_name FROM member"), u"NULL");
}

// The title is matched without regard to case or a closing full stop, and a gender that is given
// wins over it. A title that tells nothing, such as Dr, returns an empty text and stores NULL.
TEST_F(People, AddIndividualGenderFromTheTitle) {
  struct Case {
    const char16_t *title, *gender, *expected, *stored;
  } cases[] = {
      {u"mrs", u"", u"F", u"F"},  {u"Sir", u"", u"M", u"M"},  {u"Ms.", u"", u"F", u"F"},
      {u"Dr", u"", u"", u"NULL"}, {u"Mrs", u"M", u"M", u"M"}, {u"R", u"", u"M", u"M"},  // tail of "MR|"
  };
  for (const auto& c : cases) {
    auto v = individual(c.title, u"Pat", u"Jones", c.gender);
    // Rows from earlier cases stay in the table, so the returned number is needed to find the one
    // just added.
    int32_t k = run(u"AddIndividual", v).as_long();
    EXPECT_EQ(str(v[3]), c.expected) << u8(c.title);
    EXPECT_EQ(scalar(u"SELECT gender FROM individual WHERE individual_ref = " + text::decimal(k)), c.stored);
  }
}

// The order of the steps shows in the result. The known-as name is built first, from "Anne Marie"
// and "A M"; that call cuts the forenames to "Anne", and the salutation and label then use "Anne"
// and "A". Building them earlier would change the stored names.
TEST_F(People, AddIndividualBuildsLaterFormsFromTheFirstForename) {
  exec(
      u"INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Salutation', '<Forenames> "
      u"<Initials> <Surname>')");
  exec(u"INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Label', '<Initials> <Surname>')");
  exec(u"INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'KnownAs', '<Forenames>/<Initials>')");
  auto v = individual(u"Ms", u"Anne Marie", u"Lee");
  run(u"AddIndividual", v);
  EXPECT_EQ(
      rows(u"SELECT forenames, initials, known_as, salutation, label_name FROM individual"),
      (std::vector<std::vector<std::u16string>>{{u"Anne Marie", u"A M", u"Anne Marie/A M", u"Anne A Lee", u"A Lee"}}));
  // The account takes the label name, not the salutation "Anne A Lee".
  EXPECT_EQ(scalar(u"SELECT account_name FROM member"), u"A Lee");
  EXPECT_EQ(str(v[1]), u"Anne");
}

// A salutation that is given replaces the template's result, while the known-as and label names
// are still built.
TEST_F(People, AddIndividualKeepsAGivenSalutation) {
  auto v = individual(u"Mr", u"Tom", u"Ward", u"", u"Dear Tommy");
  run(u"AddIndividual", v);
  EXPECT_EQ(rows(u"SELECT known_as, salutation, label_name FROM individual"),
            (std::vector<std::vector<std::u16string>>{{u"Tom", u"Dear Tommy", u"Mr Ward"}}));
}

TEST_F(People, AddIndividualAppliesItsConnectionString) {
  // The context starts with an unusable connection, so the insert can succeed only if the string
  // at position 13 is applied first. It stays in the context afterwards.
  frame::context().connection_string = u"Driver=Nowhere;Database=x";
  auto v = individual(u"Mr", u"Tom", u"Ward");
  v[13] = Variant(connection_string_);
  EXPECT_EQ(run(u"AddIndividual", v).as_long(), 1);
  EXPECT_EQ(frame::context().connection_string, connection_string_);
}

// The company name also fills the trading and label names when they are missing, and it names the
// account. Omitted flags are stored as NULL.
TEST_F(People, AddOrganisationWithOnlyACompanyName) {
  EXPECT_EQ(call(a, u"AddOrganisation", u"Acme").as_long(), 1);
  EXPECT_EQ(last_sql(), u"INSERT INTO member (organisation_ref, account_name) VALUES (1, 'Acme')");
  EXPECT_EQ(rows(u"SELECT company_name, trading_as, label_name, overseas, head_office, exclude_direct_m FROM "
                 u"organisation"),
            (std::vector<std::vector<std::u16string>>{{u"Acme", u"Acme", u"Acme", u"NULL", u"NULL", u"NULL"}}));
  EXPECT_EQ(scalar(u"SELECT account_name FROM member WHERE organisation_ref = 1"), u"Acme");
}

TEST_F(People, AddOrganisationFlagsAreExactAndTheLabelNameNamesTheAccount) {
  // After the three names come type, status, comments, the overseas, head office and direct mail
  // flags, and the connection string. The lower case y for head office is stored as NULL, because
  // these flags accept just a capital Y.
  auto v = args({Variant(u"Acme"), Variant(u"Acme Trading"), Variant(u"Acme Ltd"), Variant(5), Variant(6),
                 Variant(u"it's fine"), Variant(u"Y"), Variant(u"y"), Variant(u"Y"), Variant(u"")});
  EXPECT_EQ(run(u"AddOrganisation", v).as_long(), 1);
  // With a label name given, the statement has a space before its closing bracket; without one, as
  // in the test above, it has none. The comparison is exact, so the two forms must stay distinct.
  EXPECT_EQ(last_sql(), u"INSERT INTO member (organisation_ref, account_name) VALUES (1, 'Acme Ltd' )");
  EXPECT_EQ(rows(u"SELECT type, trading_as, label_name, overseas, head_office, comments, status, exclude_direct_m "
                 u"FROM organisation"),
            (std::vector<std::vector<std::u16string>>{
                {u"5", u"Acme Trading", u"Acme Ltd", u"Y", u"NULL", u"it's fine", u"6", u"Y"}}));
}

// A refused organisation gives 0 and opens no account, which leaves its own statement in LastSql.
// The expected text ends with a space.
TEST_F(People, AddOrganisationRejectedShowsItsStatement) {
  raw("CREATE TRIGGER no_orgs BEFORE INSERT ON organisation BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_EQ(call(a, u"AddOrganisation", u"Acme").as_long(), 0);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO organisation (type, company_name, trading_as, label_name, overseas, head_office, comments, "
            u"status, exclude_direct_m) VALUES (null, 'Acme', 'Acme', 'Acme', null, null, null, null, null) ");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM member"), u"0");
}

// Two individuals and two organisations with no contact between them, so each test decides which
// contact is the first. The label names are there because AddContact uses them as display names.
class Contacts : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    exec(u"INSERT INTO individual (individual_ref, surname, label_name) VALUES (7, 'Smith', 'Mr Smith')");
    exec(u"INSERT INTO individual (individual_ref, surname, label_name) VALUES (8, 'Jones', 'Ms Jones')");
    exec(u"INSERT INTO organisation (organisation_ref, company_name) VALUES (5, 'Acme')");
    exec(u"INSERT INTO organisation (organisation_ref, company_name) VALUES (6, 'Bolt')");
  }
  // AddContact with organisation, individual and the given optional arguments.
  std::vector<Variant> contact(int32_t org, int32_t ind) {
    // The display name at 2 comes before the job title at 3, the reverse of their order in the
    // SQL. Positions 4 and 5 are status and type, 6 and 7 the dates, 8 and 9 the main flags, 10
    // the direct mail exclusion and 11 the rank.
    return args({Variant(org), Variant(ind), Variant(u""), Variant(u""), Variant(0), Variant(0), Variant(u""),
                 Variant(u""), Variant(u""), Variant(u""), Variant(u""), Variant(int16_t{0}), Variant(u"")});
  }
};

// The two marks are counted separately: main contact within the organisation, main organisation
// within the individual. The second call joins individual 8 to organisation 5, which already has a
// main contact, so it gets just the main organisation mark.
TEST_F(Contacts, TheFirstContactBecomesMainBothWays) {
  auto v = contact(5, 7);
  EXPECT_EQ(run(u"AddContact", v).as_long(), 1);
  // A status and type of 0 become null, but a rank of 0 is written as 0. The exclusion flag is
  // written as N when it is not set, where the main flags would be null.
  EXPECT_EQ(last_sql(),
            u"INSERT INTO contact (organisation_ref, individual_ref, job_title, display_name, contact_status, type, "
            u"valid_from, valid_to, main_contact, main_organisation, exclude_direct_m, rank) VALUES (5, 7, null, "
            u"'Mr Smith', null, null, null, null, 'Y', 'Y', 'N', 0) ");
  EXPECT_EQ(str(v[8]), u"Y");
  EXPECT_EQ(str(v[9]), u"Y");
  EXPECT_EQ(str(v[2]), u"Mr Smith");  // display name looked up
  // A second contact of the same organisation and individual is neither.
  auto w = contact(5, 8);
  run(u"AddContact", w);
  EXPECT_EQ(str(w[8]), u"");
  EXPECT_EQ(str(w[9]), u"Y");
  EXPECT_EQ(rows(u"SELECT contact_ref, main_contact, main_organisation FROM contact ORDER BY contact_ref"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"Y", u"Y"}, {u"2", u"NULL", u"Y"}}));
}

// Looking for a main contact skips ended rows, so the new contact gets the mark. Clearing the old
// mark does not skip them, which leaves one marked row for the organisation.
TEST_F(Contacts, AnEndedMainContactDoesNotCountButIsCleared) {
  exec(
      u"INSERT INTO contact (contact_ref, organisation_ref, individual_ref, main_contact, valid_to) VALUES (1, 5, 8, "
      u"'Y', '2001-01-01')");
  auto v = contact(5, 7);
  run(u"AddContact", v);
  EXPECT_EQ(str(v[8]), u"Y");
  EXPECT_EQ(rows(u"SELECT contact_ref, main_contact FROM contact ORDER BY contact_ref"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"NULL"}, {u"2", u"Y"}}));
}

// Individual 7 moves its main organisation from 5 to 6, so contact 1 loses that mark. It keeps its
// main contact mark, because that belongs to organisation 5, which the second call does not touch.
// A lower case y is stored as Y.
TEST_F(Contacts, MainFlagsIgnoreCaseAndMoveTheMark) {
  auto first = contact(5, 7);
  run(u"AddContact", first);
  auto v = contact(6, 7);
  v[8] = Variant(u"y");
  v[9] = Variant(u"y");
  v[10] = Variant(u"y");  // exclusion is exact: lower case counts as not "Y"
  run(u"AddContact", v);
  EXPECT_EQ(rows(u"SELECT contact_ref, main_contact, main_organisation, exclude_direct_m FROM contact ORDER BY "
                 u"contact_ref"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"Y", u"NULL", u"N"}, {u"2", u"Y", u"Y", u"N"}}));
}

TEST_F(Contacts, DatesRanksAndGivenTexts) {
  auto v = contact(5, 7);
  v[2] = Variant(u"Bob");
  v[3] = Variant(u"Chief");
  v[4] = Variant(3);
  v[5] = Variant(4);
  // GetDate() goes into the statement without quotes, so the database evaluates it; the end date
  // is quoted as ordinary text.
  v[6] = Variant(u"GetDate()");
  v[7] = Variant(u"2030-06-30");
  v[10] = Variant(u"Y");
  v[11] = Variant(int16_t{2});
  run(u"AddContact", v);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO contact (organisation_ref, individual_ref, job_title, display_name, contact_status, type, "
            u"valid_from, valid_to, main_contact, main_organisation, exclude_direct_m, rank) VALUES (5, 7, 'Chief', "
            u"'Bob', 3, 4, GetDate(), '2030-06-30', 'Y', 'Y', 'Y', 2) ");
  EXPECT_EQ(scalar(u"SELECT count(*) FROM contact WHERE valid_from <= getdate() AND valid_to > getdate()"), u"1");
}

// The missing label name is stored as NULL, while the caller's display name argument comes back as
// an empty text.
TEST_F(Contacts, AnIndividualWithoutLabelNameGivesANullDisplayName) {
  exec(u"INSERT INTO individual (individual_ref, surname) VALUES (9, 'Nobody')");
  auto v = contact(5, 9);
  run(u"AddContact", v);
  EXPECT_EQ(scalar(u"SELECT display_name FROM contact"), u"NULL");
  EXPECT_EQ(str(v[2]), u"");
}

// The contact table is read for the main flags before the insert statement is recorded, so with
// the table gone the error is raised while LastSql still holds its earlier text.
TEST_F(Contacts, AFailingCountReachesThePageWithNothingWritten) {
  put(a, u"LastSql", Variant(u"earlier"));
  frame::context().debug = true;  // pattern 1: the debug switch changes nothing
  raw("DROP TABLE contact;");
  EXPECT_EQ(error_number([&] { call(a, u"AddContact", 5, 7); }), automation::errnum::DbStatement);
  EXPECT_EQ(last_sql(), u"earlier");
}

}  // namespace
}  // namespace brenmoor254::testing
