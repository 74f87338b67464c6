// MailMerge through the dispatch interface, on a fresh database seeded with a few recipients and
// merge fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mailmerge/mail_merge.h"
#include "support/browser.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using automation::errnum::DbConnection;
using automation::errnum::DbStatement;
using automation::errnum::InvalidUseOfNull;
using automation::errnum::KeyInUse;

// The page's object (the lead's class list registers brenmoor254.MailMerge).
ObjectRef mail_merge() { return create(u"brenmoor254.MailMerge"); }

const std::u16string kGroupFields =
    u"SELECT m.merge_field , m.merge_description FROM web_mailmerge m JOIN web_mailmerge_permission p ON "
    u"p.web_mailmerge_ref = m.web_mailmerge_ref AND web_mailmerge_group_ref = 1 ORDER BY m.merge_description";

class MailMergeTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Anne Smith (member 10), Bob Jones and Zoe Young (no member), Smith & Sons Ltd (member 20).
    exec(u"INSERT INTO individual (individual_ref, forenames, surname) VALUES (1, 'Anne', 'Smith'), (2, 'Bob', 'Jones'), "
         u"(3, 'Zoe', 'Young')");
    exec(u"INSERT INTO organisation (organisation_ref, company_name) VALUES (1, 'Smith & Sons Ltd')");
    exec(u"INSERT INTO member (member_ref, individual_ref, organisation_ref, account_name) VALUES "
         u"(10, 1, NULL, 'Ms A Smith'), (20, NULL, 1, 'Smith & Sons')");
    exec(u"INSERT INTO email (email_ref, individual_ref, organisation_ref, email_address, type) VALUES "
         u"(11, 1, NULL, 'anne@example.org', 20), (12, NULL, 1, 'info@sons.example', 20), "
         u"(13, 2, NULL, 'bob@localhost', 20), (14, 3, NULL, NULL, 20), (15, 2, 1, 'bob@sons.example', 20), "
         u"(5, 2, NULL, 'bob.jones@example.com', 20)");
    exec(u"INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES "
         u"(1, '[FIRST]', 'First name', 'SELECT i.forenames FROM member m JOIN individual i ON i.individual_ref = "
         u"m.individual_ref WHERE m.member_ref = [/MEM]'), "
         u"(2, '[MEMNO]', 'Member number', 'SELECT [/MEM]'), "
         u"(3, '[ACCOUNT]', 'Account', 'SELECT account_name FROM member WHERE member_ref = [/MEM]'), "
         u"(4, '[NOTHING]', 'Never found', 'SELECT account_name FROM member WHERE 1 = 0'), "
         u"(5, '[BLANK]', 'Blank', 'SELECT ''   '''), "
         u"(6, '[FALSE]', 'False text', 'SELECT ''False'''), "
         u"(7, '[NOSQL]', 'No query', NULL)");
    exec(u"INSERT INTO web_mailmerge_permission (web_mailmerge_ref, web_mailmerge_group_ref) VALUES "
         u"(1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 1), (3, 2), (7, 3)");
    exec(u"INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES "
         u"('MailMerge', '[FIRST]', 0, 'Forename <b>(site)</b>')");
  }

  void debug(bool on) { call(mm_, u"SysDebug", on); }
  std::u16string text_of(const Variant& v) { return automation::to_string(v); }
  std::u16string last_error() { return text_of(get(mm_, u"LastError")); }
  std::u16string last_sql() { return text_of(get(mm_, u"LastSql")); }
  std::u16string options() { return text_of(call(mm_, u"ReturnMergeOptionsList")); }

  // BuildEmailText with the body passed by reference; the merged body comes back in body.
  std::u16string build(std::u16string& body, int32_t emailRef, int32_t group, Variant failOnUnresolved = Variant::missing()) {
    std::vector<Variant> args{Variant(body), Variant(emailRef), Variant(group), failOnUnresolved};
    std::u16string result = text_of(call(mm_, u"BuildEmailText", args));
    body = text_of(args[0]);
    return result;
  }

  ObjectRef mm_ = mail_merge();
};

TEST_F(MailMergeTest, StartsWithBothSwitchesOnAndEmptyTexts) {
  EXPECT_EQ(get(mm_, u"clearSqlMergeObj").as_bool(), true);
  EXPECT_EQ(get(mm_, u"clearMergeObj").as_bool(), true);
  EXPECT_EQ(last_sql(), u"");
  EXPECT_EQ(last_error(), u"");
  put(mm_, u"clearMergeObj", Variant(false));
  put(mm_, u"LastSql", Variant(u"x"));
  EXPECT_EQ(get(mm_, u"clearMergeObj").as_bool(), false);
  EXPECT_EQ(last_sql(), u"x");
  EXPECT_EQ(options(), u"");
}

TEST_F(MailMergeTest, SettersFillTheThreadContext) {
  call(mm_, u"Connection", u"Driver=SQLite;Database=elsewhere.db");
  call(mm_, u"SysDebug", true);
  call(mm_, u"OnErrorOnly", true);
  call(mm_, u"RemoteHostIP", u"10.0.0.1");
  call(mm_, u"TextID", 3);
  const auto& ctx = frame::context();
  EXPECT_EQ(ctx.connection_string, u"Driver=SQLite;Database=elsewhere.db");
  EXPECT_TRUE(ctx.debug);
  EXPECT_TRUE(ctx.errors_only);
  EXPECT_EQ(ctx.remote_host_ip, u"10.0.0.1");
  EXPECT_EQ(ctx.text_id, 3);
  EXPECT_EQ(error_number([&] { call(mm_, u"appDictShowText", Variant()); }),
            automation::errnum::MemberNotSupported);  // the cache setters are the address class's only
}

TEST_F(MailMergeTest, HandFilledListsAreOrderedCaseSensitiveAndRefuseDuplicates) {
  call(mm_, u"addMergeField", u"Second", u"[B]");
  call(mm_, u"addMergeField", u"First", u"[A]");
  call(mm_, u"addMergeField", u"Lower", u"[a]");
  EXPECT_EQ(error_number([&] { call(mm_, u"addMergeField", u"Again", u"[B]"); }), KeyInUse);
  EXPECT_EQ(options(), u"<option value=\"[B]\">Second</option><option value=\"[A]\">First</option>"
                       u"<option value=\"[a]\">Lower</option>");
  call(mm_, u"ClearMergeList");
  EXPECT_EQ(options(), u"");
  call(mm_, u"addMergeField", u"Again", u"[B]");
  EXPECT_EQ(options(), u"<option value=\"[B]\">Again</option>");

  call(mm_, u"addSqlField", u"SELECT 1", u"[X]");
  EXPECT_EQ(error_number([&] { call(mm_, u"addSqlField", u"SELECT 2", u"[X]"); }), KeyInUse);
  call(mm_, u"ClearSqlList");
  call(mm_, u"addSqlField", u"SELECT 2", u"[X]");
  std::u16string body = u"[X]";
  put(mm_, u"clearSqlMergeObj", Variant(false));
  EXPECT_EQ(build(body, 11, 1), u"2");
}

TEST_F(MailMergeTest, FieldsAndDescriptionsAreEncodedAndLabelsComeFromTheSite) {
  call(mm_, u"addMergeField", u"Quoted <i>field</i>", u"<<\"Q\" & A>>");
  call(mm_, u"addMergeField", u"First name", u"[FIRST]");
  EXPECT_EQ(options(), u"<option value=\"&lt;&lt;&quot;Q&quot; &amp; A&gt;&gt;\">Quoted &lt;i&gt;field&lt;/i&gt;</option>"
                       u"<option value=\"[FIRST]\">Forename <b>(site)</b></option>");
}

TEST_F(MailMergeTest, StoredDescriptionsShowAsTextInTheBrowser) {
  // whoever maintains the merge fields may store markup in a description or a field
  const std::u16string script = u"Name</option></select><script>alert(1)</script>";
  const std::u16string quote = u"[A\" onmouseover=\"alert(2)\" x=\"&amp;]";
  exec(u"INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES "
       u"(8, '[NAME]', '" + script + u"', 'SELECT 1'), (9, '" + quote + u"', 'Tom &amp; Jos\u00e9', 'SELECT 1')");
  exec(u"INSERT INTO web_mailmerge_permission (web_mailmerge_ref, web_mailmerge_group_ref) VALUES (8, 4), (9, 4)");
  call(mm_, u"GetMergeFields", 4);
  const std::u16string list = options();
  EXPECT_FALSE(text::contains(list, u"<script>alert")) << u8(list);

  TempDir dir;
  const BrowserReport seen = run_in_browser(dir.path().string(), "<form><select name=\"field\">" + u8(list) + "</select></form>");
  ASSERT_TRUE(seen.loaded) << seen.raw;
  EXPECT_TRUE(seen.alerts.empty()) << seen.alerts.front();
  EXPECT_TRUE(seen.errors.empty()) << seen.errors.front();
  EXPECT_EQ(seen.options, (std::vector<std::string>{u8(script), "Tom &amp; Jos\u00e9"})) << seen.raw;
  EXPECT_EQ(seen.values, (std::vector<std::string>{"[NAME]", u8(quote)})) << seen.raw;
}

TEST_F(MailMergeTest, GetMergeFieldsLoadsTheGroupInDescriptionOrder) {
  call(mm_, u"GetMergeFields", 2);
  EXPECT_EQ(options(), u"<option value=\"[ACCOUNT]\">Account</option>");
  call(mm_, u"GetMergeFields", 1, true);
  EXPECT_EQ(options(), u"<option value=\"[ACCOUNT]\">Account</option><option value=\"[BLANK]\">Blank</option>"
                       u"<option value=\"[FALSE]\">False text</option>"
                       u"<option value=\"[FIRST]\">Forename <b>(site)</b></option>"
                       u"<option value=\"[MEMNO]\">Member number</option><option value=\"[NOTHING]\">Never found</option>");
  EXPECT_EQ(last_sql(), u"");  // only a failure leaves its statement
}

TEST_F(MailMergeTest, GetMergeFieldsTwiceWithoutClearFailsOnTheFirstRow) {
  call(mm_, u"GetMergeFields", 2);
  EXPECT_EQ(error_number([&] { call(mm_, u"GetMergeFields", 2); }), KeyInUse);
  EXPECT_EQ(last_error(), u"");

  debug(true);
  call(mm_, u"GetMergeFields", 1);
  EXPECT_TRUE(text::starts_with(last_error(), u"457: ")) << u8(last_error());
  EXPECT_EQ(last_sql(), kGroupFields);
  EXPECT_EQ(options(), u"<option value=\"[ACCOUNT]\">Account</option>");  // the row before the failure stays
}

TEST_F(MailMergeTest, ClearMergeObjFalseSkipsTheLoadUnlessToldToClear) {
  call(mm_, u"addMergeField", u"Mine", u"[MINE]");
  put(mm_, u"clearMergeObj", Variant(false));
  call(mm_, u"GetMergeFields", 2, false);
  EXPECT_EQ(options(), u"<option value=\"[MINE]\">Mine</option>");
  call(mm_, u"GetMergeFields", 2, true);
  EXPECT_EQ(options(), u"<option value=\"[ACCOUNT]\">Account</option>");
  EXPECT_EQ(get(mm_, u"clearMergeObj").as_bool(), true);
}

TEST_F(MailMergeTest, AConnectionStringArgumentReplacesTheThreadsOne) {
  frame::context().connection_string = u"Driver=SQLite;Database=/nonexistent/none.db";
  call(mm_, u"GetMergeFields", 2, false, connection_string_);
  EXPECT_EQ(frame::context().connection_string, connection_string_);
  EXPECT_EQ(options(), u"<option value=\"[ACCOUNT]\">Account</option>");
  call(mm_, u"GetMergeFields", 2, true, u"");
  EXPECT_EQ(frame::context().connection_string, connection_string_);

  frame::context().connection_string = u"Driver=SQLite;Database=/nonexistent/none.db";
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u"11", connection_string_)),
            u"<option>Anne Smith (anne@example.org)</option>");
  EXPECT_EQ(frame::context().connection_string, connection_string_);
}

TEST_F(MailMergeTest, GetEmailAddressesNeedsAtLeastTwoCharacters) {
  call(mm_, u"addMergeField", u"Mine", u"[MINE]");
  put(mm_, u"LastSql", Variant(u"earlier"));
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u"5")), u"");
  EXPECT_EQ(last_error(), u"No email refs entered");
  EXPECT_EQ(last_sql(), u"earlier");
  EXPECT_EQ(options(), u"");  // the merge-field list is emptied all the same

  put(mm_, u"LastError", Variant(u""));
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u"")), u"");
  EXPECT_EQ(last_error(), u"No email refs entered");
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u" 5")), u"<option>Bob Jones (bob.jones@example.com)</option>");
}

TEST_F(MailMergeTest, GetEmailAddressesListsTheRowsBySurnameOrCompany) {
  call(mm_, u"addMergeField", u"Mine", u"[MINE]");
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u"11")), u"<option>Anne Smith (anne@example.org)</option>");
  EXPECT_EQ(options(), u"");
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u"11, 12 ,15,999")),
            u"<option>Smith &amp; Sons Ltd Bob Jones (bob@sons.example)</option>"
            u"<option>Anne Smith (anne@example.org)</option>"
            u"<option>Smith &amp; Sons Ltd (info@sons.example)</option>");
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u"998,999")), u"");
}

TEST_F(MailMergeTest, GetEmailAddressesRefusesItemsThatAreNoWholeNumbers) {
  for (std::u16string refs : {u"11,,12", u"11,12,", u"11,abc", u"11; DELETE FROM email", u"1.5,12"}) {
    debug(false);
    EXPECT_EQ(error_number([&] { call(mm_, u"GetEmailAddresses", refs); }), DbStatement) << u8(refs);
    debug(true);
    EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", refs)), u"") << u8(refs);
    EXPECT_TRUE(text::starts_with(last_error(), u"-2147217900: ")) << u8(last_error());
    EXPECT_TRUE(text::contains(last_sql(), u"WHERE e.email_ref IN (")) << u8(last_sql());
  }
  EXPECT_EQ(scalar(u"SELECT count(*) FROM email"), u"6");
}

TEST_F(MailMergeTest, GetEmailAddressesKeepsTheOptionsBuiltBeforeANullAddress) {
  EXPECT_EQ(error_number([&] { call(mm_, u"GetEmailAddresses", u"14,12"); }), InvalidUseOfNull);
  debug(true);
  // Young's null address sorts after Smith & Sons Ltd.
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddresses", u"14,12")), u"<option>Smith &amp; Sons Ltd (info@sons.example)</option>");
  EXPECT_TRUE(text::starts_with(last_error(), u"94: ")) << u8(last_error());
  EXPECT_TRUE(text::contains(last_sql(), u"IN (14,12)")) << u8(last_sql());
}

TEST_F(MailMergeTest, CheckEmailAddressRules) {
  struct Case {
    std::u16string address;
    bool ok;
  };
  const std::vector<Case> cases = {
      {u"anne@example.org", true},  {u"a@b.uk", true},          {u"a.b@example.com", true},
      {u"a@b.c.de", true},          {u"a b@@x.com", true},      {u"first.last@host.info", false},
      {u"a@example.c", false},      {u"@example.org", false},   {u"", false},
      {u"anne.smith@localhost", false}, {u"no-at-sign.org", false}, {u"a@b.", false},
      {u"False", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(mm_, u"CheckEmailAddress", c.address).as_bool(), c.ok) << u8(c.address);
}

TEST_F(MailMergeTest, GetIndividualRefAndGetEmailAddress) {
  EXPECT_EQ(call(mm_, u"GetIndividualRef", 11).as_long(), 1);
  EXPECT_EQ(call(mm_, u"GetIndividualRef", 12).as_long(), 0);   // an organisation's address
  EXPECT_EQ(call(mm_, u"GetIndividualRef", 999).as_long(), 0);  // no row
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddress", 11)), u"anne@example.org");
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddress", 13)), u"");  // fails the check
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddress", 14)), u"");  // null address
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddress", 999)), u"");
}

TEST_F(MailMergeTest, GetEmailAddressFailureIsCaughtOnlyWithTheDebugSwitch) {
  call(mm_, u"Connection", u"Driver=SQLite;Database=/nonexistent/none.db");
  EXPECT_EQ(error_number([&] { call(mm_, u"GetEmailAddress", 11); }), DbConnection);
  EXPECT_EQ(last_error(), u"");
  EXPECT_EQ(error_number([&] { call(mm_, u"GetIndividualRef", 11); }), DbConnection);
  debug(true);
  EXPECT_EQ(text_of(call(mm_, u"GetEmailAddress", 11)), u"");
  EXPECT_TRUE(text::starts_with(last_error(), u"-2147467259: ")) << u8(last_error());
  EXPECT_EQ(error_number([&] { call(mm_, u"GetIndividualRef", 11); }), DbConnection);  // never caught
}

TEST_F(MailMergeTest, BodyWithoutMergeFieldsIsReturnedAndNoQueryRuns) {
  call(mm_, u"addSqlField", u"SELECT nothing FROM nowhere", u"[BROKEN]");
  std::u16string body = u"Dear member, no fields here.";
  EXPECT_EQ(build(body, 11, 1, Variant(true)), u"Dear member, no fields here.");
  EXPECT_EQ(body, u"Dear member, no fields here.");
}

TEST_F(MailMergeTest, FieldsAreReplacedEverywhereForTheIndividualsMember) {
  std::u16string body = u"[FIRST], [FIRST] and [FIRST]; member [MEMNO], account [ACCOUNT].";
  EXPECT_EQ(build(body, 11, 1), u"Anne, Anne and Anne; member 10, account Ms A Smith.");
  EXPECT_EQ(body, u"Anne, Anne and Anne; member 10, account Ms A Smith.");
  EXPECT_EQ(last_sql(), u"SELECT member_ref FROM member WHERE individual_ref = 1");
  // Keys are compared with case: "[first]" is no field.
  body = u"[first] [MEMNO]";
  EXPECT_EQ(build(body, 11, 1), u"[first] 10");
}

TEST_F(MailMergeTest, AnOrganisationsAddressFindsTheOrganisationsMember) {
  std::u16string body = u"[MEMNO] [ACCOUNT]";
  EXPECT_EQ(build(body, 12, 1), u"20 Smith & Sons");
  EXPECT_EQ(last_sql(), u"SELECT member_ref FROM member WHERE organisation_ref = 1");
}

TEST_F(MailMergeTest, NoMemberGivesMemberNumberZero) {
  put(mm_, u"LastSql", Variant(u"earlier"));
  std::u16string body = u"No. [MEMNO]";
  EXPECT_EQ(build(body, 999, 1), u"No. 0");  // no e-mail row: no member lookup
  EXPECT_EQ(last_sql(), u"earlier");
  body = u"No. [MEMNO][FIRST]";
  EXPECT_EQ(build(body, 5, 1), u"No. 0");  // an individual without a member account
  EXPECT_EQ(last_sql(), u"SELECT member_ref FROM member WHERE individual_ref = 2");
}

TEST_F(MailMergeTest, UnresolvedFieldsAreRemovedOrEmptyTheResult) {
  for (std::u16string field : {u"[NOTHING]", u"[BLANK]", u"[FALSE]"}) {
    const std::u16string text = u"Hello [FIRST]" + field + u"!";
    std::u16string body = text;
    EXPECT_EQ(build(body, 11, 1), u"Hello Anne!") << u8(field);  // left out: false
    body = text;
    EXPECT_EQ(build(body, 11, 1, Variant(false)), u"Hello Anne!") << u8(field);
    body = text;
    EXPECT_EQ(build(body, 11, 1, Variant(true)), u"") << u8(field);
    EXPECT_EQ(body, u"Hello Anne!") << u8(field);  // the caller's body is merged all the same
  }
}

TEST_F(MailMergeTest, AddSqlFieldWinsOverTheDatabase) {
  call(mm_, u"addSqlField", u"SELECT 'Dr A'", u"[FIRST]");
  std::u16string body = u"[FIRST] ([MEMNO])";
  EXPECT_EQ(build(body, 11, 1), u"Dr A (10)");
  // The first loaded query of a key stays while clearSqlMergeObj reloads the list.
  EXPECT_EQ(build(body = u"[FIRST] [ACCOUNT]", 12, 1), u"Dr A Smith & Sons");
}

TEST_F(MailMergeTest, AFieldInTwoRowsKeepsItsFirstLoadedQuery) {
  // Group 4 has [ACCOUNT] twice ("Account" sorts before "Account again"); group 5 has only the second.
  exec(u"INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES "
       u"(8, '[ACCOUNT]', 'Account again', 'SELECT ''second''')");
  exec(u"INSERT INTO web_mailmerge_permission (web_mailmerge_ref, web_mailmerge_group_ref) VALUES (3, 4), (8, 4), (8, 5)");
  std::u16string body = u"[ACCOUNT]";
  EXPECT_EQ(build(body, 11, 4), u"Ms A Smith");  // the later row is skipped, not a duplicate
  EXPECT_EQ(build(body = u"[ACCOUNT]", 11, 5), u"Ms A Smith");  // an earlier call's query stays
  call(mm_, u"ClearSqlList");
  EXPECT_EQ(build(body = u"[ACCOUNT]", 11, 5), u"second");
  EXPECT_EQ(last_error(), u"");

  // The merge-field list has no such test: the load fails at the second row.
  EXPECT_EQ(error_number([&] { call(mm_, u"GetMergeFields", 4); }), KeyInUse);
  debug(true);
  call(mm_, u"GetMergeFields", 4, true);
  EXPECT_TRUE(text::starts_with(last_error(), u"457: ")) << u8(last_error());
  EXPECT_EQ(options(), u"<option value=\"[ACCOUNT]\">Account</option>");
}

TEST_F(MailMergeTest, ClearSqlMergeObjFalseUsesOnlyTheListAsItIs) {
  put(mm_, u"clearSqlMergeObj", Variant(false));
  std::u16string body = u"[FIRST] [MEMNO]";
  EXPECT_EQ(build(body, 11, 1), u"[FIRST] [MEMNO]");
  call(mm_, u"addSqlField", u"SELECT 'member ' + '[/MEM]/[/MEM]'", u"[MEMNO]");
  EXPECT_EQ(build(body, 11, 1), u"[FIRST] member 10/10");
}

TEST_F(MailMergeTest, AValueHoldingALaterFieldIsReplacedAgain) {
  call(mm_, u"addSqlField", u"SELECT '[ACCOUNT] ([MEMNO])'", u"[WHO]");
  std::u16string body = u"To [WHO]";
  EXPECT_EQ(build(body, 11, 1), u"To Ms A Smith (10)");
}

TEST_F(MailMergeTest, FailedValueQueryKeepsEarlierReplacements) {
  put(mm_, u"clearSqlMergeObj", Variant(false));
  call(mm_, u"addSqlField", u"SELECT 'one'", u"[ONE]");
  call(mm_, u"addSqlField", u"SELECT nothing FROM nowhere", u"[BROKEN]");
  std::u16string body = u"[ONE] [BROKEN]";
  EXPECT_EQ(error_number([&] { build(body, 11, 1); }), DbStatement);
  EXPECT_EQ(last_error(), u"");

  debug(true);
  body = u"[ONE] [BROKEN]";
  EXPECT_EQ(build(body, 11, 1), u"");
  EXPECT_EQ(body, u"one [BROKEN]");
  EXPECT_TRUE(text::starts_with(last_error(), u"-2147217900: ")) << u8(last_error());
}

TEST_F(MailMergeTest, FailedLoadOfTheMergeQueriesDoesNotStopTheMerge) {
  // Group 3's only field has no query: loading it fails on the conversion of the null.
  call(mm_, u"addSqlField", u"SELECT 'hand'", u"[HAND]");
  std::u16string body = u"[HAND] [NOSQL]";
  EXPECT_EQ(error_number([&] { build(body, 11, 3); }), InvalidUseOfNull);

  debug(true);
  body = u"[HAND] [NOSQL]";
  EXPECT_EQ(build(body, 11, 3), u"hand [NOSQL]");
  EXPECT_TRUE(text::starts_with(last_error(), u"94: ")) << u8(last_error());
  EXPECT_EQ(last_sql(), text::replace_all(text::replace_all(kGroupFields, u"merge_description FROM", u"merge_sql FROM"),
                                          u"group_ref = 1", u"group_ref = 3"));
}

TEST_F(MailMergeTest, MissingConnectionFailsOrIsCaught) {
  std::u16string body = u"[FIRST]";
  frame::context().connection_string.clear();
  EXPECT_EQ(error_number([&] { build(body, 11, 1); }), DbConnection);
  debug(true);
  EXPECT_EQ(build(body, 11, 1), u"");
  EXPECT_TRUE(text::starts_with(last_error(), u"-2147467259: ")) << u8(last_error());
  // The connection-string argument serves this call and every later one.
  std::vector<Variant> args{Variant(body), Variant(11), Variant(1), Variant(false), Variant(connection_string_)};
  EXPECT_EQ(text_of(call(mm_, u"BuildEmailText", args)), u"Anne");
  EXPECT_EQ(frame::context().connection_string, connection_string_);
}

}  // namespace
}  // namespace brenmoor254::testing
