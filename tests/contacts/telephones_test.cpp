// Telephone and fax numbers with one main number of each kind per owner.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

using Table = std::vector<std::vector<std::u16string>>;

// Four numbers with fixed keys, so the next insert gets 5. They cover both kinds of number and
// both kinds of owner, which shows whether a reset of main flags reaches too far.
class Telephones : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    // Individual 1: a main voice number, a main fax and a second voice number; organisation 5: a
    // main voice number.
    exec(
        u"INSERT INTO telephone (telephone_ref, individual_ref, type, number, main_number) VALUES (1, 1, 20, '1', "
        u"'Y')");
    exec(
        u"INSERT INTO telephone (telephone_ref, individual_ref, type, number, main_number) VALUES (2, 1, 21, '2', "
        u"'Y')");
    exec(
        u"INSERT INTO telephone (telephone_ref, individual_ref, type, number, main_number) VALUES (3, 1, 22, '3', "
        u"'N')");
    exec(
        u"INSERT INTO telephone (telephone_ref, organisation_ref, type, number, main_number) VALUES (4, 5, 20, "
        u"'4', 'Y')");
  }
  // Ordered by key, so a test can compare the flags of all numbers at once and notice a row that
  // should not have changed.
  Table marks() { return rows(u"SELECT telephone_ref, main_number FROM telephone ORDER BY telephone_ref"); }
};

// InsertTelephoneNumber(type, individual, organisation, std, number, extension, main, from, to,
// comments, connection, contact)
std::vector<Variant> insert(int32_t type, int32_t ind, int32_t org, const char16_t* main) {
  // The padded dialling code shows that texts are trimmed before they are stored. Tests overwrite
  // single positions afterwards: 5 is the extension, 7 and 8 the dates, 9 the comments and 11 the
  // contact, where 0 is stored as NULL.
  return args({Variant(type), Variant(ind), Variant(org), Variant(u" 0113 "), Variant(u"496 0000"), Variant(u""),
               Variant(main), Variant(u""), Variant(u""), Variant(u""), Variant(u""), Variant(0)});
}

TEST_F(Telephones, AMainVoiceNumberClearsTheOwnersOtherVoiceNumbers) {
  // Both owners are given, and the reset follows the individual: number 1 loses its flag, while
  // number 4 of organisation 5 keeps it. The lower-case y is stored as Y.
  auto v = insert(kMobile, 1, 5, u"y");
  EXPECT_EQ(str(run(u"InsertTelephoneNumber", v)), u"5");
  EXPECT_EQ(last_sql(),
            u"INSERT INTO telephone (individual_ref, organisation_ref, type, std_code, number, extension, main_number, "
            u"comments, valid_from, valid_to, Contact_Ref) VALUES (1, 5, 22, '0113', '496 0000', Null, 'Y', Null, "
            u"Null, Null,Null )");
  // The fax and the organisation's number are untouched.
  EXPECT_EQ(marks(), (Table{{u"1", u"N"}, {u"2", u"Y"}, {u"3", u"N"}, {u"4", u"Y"}, {u"5", u"Y"}}));
}

TEST_F(Telephones, AMainFaxClearsOnlyFaxes) {
  // A second fax of another type. Types 21 and 23 are both reset by the new main fax, while voice
  // number 1 keeps its flag.
  exec(
      u"INSERT INTO telephone (telephone_ref, individual_ref, type, number, main_number) VALUES (9, 1, 23, '9', "
      u"'Y')");
  auto v = insert(kFax, 1, 0, u"Y");
  run(u"InsertTelephoneNumber", v);
  EXPECT_EQ(marks(), (Table{{u"1", u"Y"}, {u"2", u"N"}, {u"3", u"N"}, {u"4", u"Y"}, {u"9", u"N"}, {u"10", u"Y"}}));
}

TEST_F(Telephones, AnOrganisationNumberIsResetAmongTheOrganisations) {
  // With no individual given, the reset goes by the organisation: number 4 is cleared, and numbers
  // 1 and 2 of the individual stay main.
  auto v = insert(kTel, 0, 5, u"Y");
  run(u"InsertTelephoneNumber", v);
  EXPECT_EQ(marks(), (Table{{u"1", u"Y"}, {u"2", u"Y"}, {u"3", u"N"}, {u"4", u"N"}, {u"5", u"Y"}}));
}

TEST_F(Telephones, MainFlagDatesAndContactOfAnInsert) {
  auto n = insert(kTel, 1, 0, u"n");
  // The text getdate() goes into the statement as a function call without quotes, unlike the date
  // after it, which is quoted as a literal.
  n[7] = Variant(u"getdate()");
  n[8] = Variant(u"2031-01-31");
  n[9] = Variant(u" desk ");
  n[11] = Variant(9);
  run(u"InsertTelephoneNumber", n);
  EXPECT_EQ(last_sql(),
            u"INSERT INTO telephone (individual_ref, organisation_ref, type, std_code, number, extension, main_number, "
            u"comments, valid_from, valid_to, Contact_Ref) VALUES (1, Null, 20, '0113', '496 0000', Null, 'N', "
            u"'desk', GetDate(), '2031-01-31',9 )");
  // An empty flag is stored as NULL, while the n above became N. Type and owners of 0 are accepted
  // too.
  auto e = insert(0, 0, 0, u"");
  e[5] = Variant(u"12");
  run(u"InsertTelephoneNumber", e);
  EXPECT_EQ(rows(u"SELECT Contact_Ref, main_number, comments, std_code, extension FROM telephone WHERE "
                 u"telephone_ref > 4 ORDER BY telephone_ref"),
            (Table{{u"9", u"N", u"desk", u"0113", u"NULL"}, {u"NULL", u"NULL", u"NULL", u"0113", u"12"}}));
  EXPECT_EQ(marks()[0][1], u"Y");  // no reset for a number that is not main
}

TEST_F(Telephones, ARejectedInsertGivesFalse) {
  auto v = insert(kTel, 1, 0, u"");
  // The text is passed on as a quoted literal and the database refuses it. The result is False
  // instead of an error, and LastSql still holds the refused statement.
  v[7] = Variant(u"no date at all");
  EXPECT_EQ(str(run(u"InsertTelephoneNumber", v)), u"False");
  EXPECT_TRUE(text::contains(last_sql(), u"'no date at all'"));
  EXPECT_EQ(scalar(u"SELECT count(*) FROM telephone"), u"4");
}

// UpdateTelephoneNumber(ref, type, individual, organisation, std, number, extension, main, from,
// to, comments, connection)
std::vector<Variant> update(int32_t ref, int32_t type, int32_t ind, int32_t org, const char16_t* main) {
  // The leading key moves everything up by one compared with the insert: the dates are at 8 and 9,
  // the comments at 10.
  return args({Variant(ref), Variant(type), Variant(ind), Variant(org), Variant(u" 0113 "), Variant(u"1"), Variant(u""),
               Variant(main), Variant(u""), Variant(u""), Variant(u""), Variant(u"")});
}

TEST_F(Telephones, AnUpdateWritesEveryColumnNotKept) {
  auto v = update(3, kMobile, 1, 0, u"Y");
  v[8] = Variant(u"GetDate()");
  run(u"UpdateTelephoneNumber", v);
  // Empty texts and an owner of 0 are written as Null. The end date is the exception: left empty,
  // it does not appear in the statement at all.
  EXPECT_EQ(last_sql(),
            u"UPDATE telephone SET  individual_ref = 1,  organisation_ref = Null, type = 22, std_code = '0113', "
            u"number = '1', extension = Null, main_number = 'Y', comments = Null,  valid_from = GetDate() WHERE "
            u"telephone_ref = 3");
  // Number 3 becomes main and number 1, the same individual's other voice number, gives up its
  // flag.
  EXPECT_EQ(marks(), (Table{{u"1", u"N"}, {u"2", u"Y"}, {u"3", u"Y"}, {u"4", u"Y"}}));
  EXPECT_EQ(scalar(u"SELECT count(*) FROM telephone WHERE telephone_ref = 3 AND valid_from <= getdate()"), u"1");
}

TEST_F(Telephones, KeepMarkersLeaveTheirColumns) {
  // Numbers are kept with -1 and texts with Blank, so the statement sets just the flag and the end
  // date.
  auto v =
      args({Variant(2), Variant(-1), Variant(-1), Variant(-1), Variant(u"Blank"), Variant(u"Blank"), Variant(u"Blank"),
            Variant(u"n"), Variant(u"Blank"), Variant(u"2030-01-01"), Variant(u"Blank"), Variant(u"")});
  run(u"UpdateTelephoneNumber", v);
  EXPECT_EQ(last_sql(), u"UPDATE telephone SET main_number = 'N',  valid_to = '2030-01-01' WHERE telephone_ref = 2");
  EXPECT_EQ(rows(u"SELECT individual_ref, type, number, main_number FROM telephone WHERE telephone_ref = 2"),
            (Table{{u"1", u"21", u"2", u"N"}}));
  // "blank" in lower case is a value, an empty text clears.
  auto w = args({Variant(2), Variant(-1), Variant(-1), Variant(-1), Variant(u""), Variant(u"blank")});
  run(u"UpdateTelephoneNumber", w);
  EXPECT_EQ(rows(u"SELECT std_code, number, extension, comments, main_number FROM telephone WHERE telephone_ref = 2"),
            (Table{{u"NULL", u"blank", u"NULL", u"NULL", u"N"}}));
}

TEST_F(Telephones, AnUpdateKeepingEveryColumnSendsNothing) {
  put(a, u"LastSql", Variant(u"earlier"));
  // The empty flag and the empty start date also count as kept. With no column left to set, the
  // update ends quietly without a statement.
  auto v = args({Variant(2), Variant(-1), Variant(-1), Variant(-1), Variant(u"Blank"), Variant(u"Blank"),
                 Variant(u"Blank"), Variant(u""), Variant(u""), Variant(u"Blank"), Variant(u"Blank"), Variant(u"")});
  EXPECT_EQ(error_number([&] { run(u"UpdateTelephoneNumber", v); }), 0);
  EXPECT_EQ(last_sql(), u"earlier");
  EXPECT_EQ(marks(), (Table{{u"1", u"Y"}, {u"2", u"Y"}, {u"3", u"N"}, {u"4", u"Y"}}));
}

TEST_F(Telephones, AnUpdatedFaxMadeMainClearsTheOtherFaxes) {
  // The fax starts without the flag, so its Y can only come from the update. The reset clears fax
  // 2 but must not clear number 9 itself.
  exec(
      u"INSERT INTO telephone (telephone_ref, individual_ref, type, number, main_number) VALUES (9, 1, 23, '9', "
      u"'N')");
  auto v = update(9, kFax2, 1, 0, u"Y");
  run(u"UpdateTelephoneNumber", v);
  EXPECT_EQ(marks(), (Table{{u"1", u"Y"}, {u"2", u"N"}, {u"3", u"N"}, {u"4", u"Y"}, {u"9", u"Y"}}));
}

TEST_F(Telephones, FailuresReachThePage) {
  frame::context().debug = true;
  // Without the table both statements fail. The insert turns that into False, while the update
  // raises the error to the caller; even with the debug switch on, neither writes to LastError.
  raw("DROP TABLE telephone;");
  auto v = insert(kTel, 1, 0, u"");
  EXPECT_EQ(str(run(u"InsertTelephoneNumber", v)), u"False");  // a rejected insert is no failure
  auto w = update(1, kTel, 1, 0, u"");
  EXPECT_EQ(error_number([&] { run(u"UpdateTelephoneNumber", w); }), automation::errnum::DbStatement);
  EXPECT_EQ(last_error(), u"");
}

}  // namespace
}  // namespace brenmoor254::testing
