// Display names of locations, initials, the site's name templates and first words.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

using NameFormatting = ContactsTest;

// Blank parts drop out together with their comma: "1 Mill Lane ", an empty town and " kent " give
// "1 Mill Lane, KENT".
TEST_F(NameFormatting, DisplayAddressNameJoinsTheTrimmedPartsWithTheCountyInCapitals) {
  struct Case {
    const char16_t *address1, *town, *county, *expected;
  } cases[] = {
      {u"  12 High Street", u"Leeds", u"west yorkshire", u"12 High Street, Leeds, WEST YORKSHIRE"},
      {u"", u"York", u"", u"York"},
      {u"", u"", u"", u""},
      {u"   ", u" ", u"  ", u""},
      {u"1 Mill Lane ", u"", u" kent ", u"1 Mill Lane, KENT"},
  };
  // The preset error text shows that a successful call does not clear LastError.
  put(a, u"LastError", Variant(u"earlier"));
  for (const auto& c : cases) {
    auto v = args({Variant(c.address1), Variant(c.town), Variant(c.county)});
    EXPECT_EQ(str(run(u"DisplayAddressName", v)), c.expected) << u8(c.address1);
    EXPECT_EQ(str(v[0]), c.address1);  // the parts are not rewritten
  }
  EXPECT_EQ(last_error(), u"earlier");
}

// Separators are kept, even at the end: "Ann " gives "A " with its space. Capitals are applied
// where there is a separator, so "john paul" gives "J P" while the single word "anne" gives a
// lower case "a".
TEST_F(NameFormatting, GetInitialsTakesTheLetterAfterEachSeparator) {
  struct Case {
    const char16_t *input, *expected;
  } cases[] = {
      {u"john paul", u"J P"}, {u"Mary-Jane", u"M-J"}, {u"J.R.", u"J.R."}, {u"anne", u"a"}, {u"Ann ", u"A "}, {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(str(call(a, u"GetInitials", c.input)), c.expected) << u8(c.input);
}

// The length has to fit a signed 16-bit integer, whose largest value is 32767. One character more
// raises error 6, overflow.
TEST_F(NameFormatting, GetInitialsOfATextBeyond32767CharactersOverflows) {
  EXPECT_EQ(str(call(a, u"GetInitials", std::u16string(32767, u'a'))), u"a");
  EXPECT_EQ(error_number([&] { call(a, u"GetInitials", std::u16string(32768, u'a')); }), 6);
}

TEST_F(NameFormatting, NameFormsUseTheirDefaultTemplatesWithoutAProfileRow) {
  // The order is title, surname, forenames, honours, initials, connection string. GetKnownAsName
  // has to run last because it shortens the forenames in this same vector.
  auto v =
      args({Variant(u"Dr"), Variant(u"Smith"), Variant(u"Anne Marie"), Variant(u""), Variant(u"A M"), Variant(u"")});
  EXPECT_EQ(str(run(u"GetSalutationName", v)), u"Dr Smith");
  EXPECT_EQ(str(run(u"GetLabelName", v)), u"Dr Smith");
  EXPECT_EQ(str(v[2]), u"Anne Marie");
  EXPECT_EQ(str(run(u"GetKnownAsName", v)), u"Anne");
  EXPECT_EQ(str(v[2]), u"Anne");  // the caller's forenames become the first word
}

// Only the ends of the result are trimmed, so an empty title leaves two spaces after "Dear".
// Placeholders are case-sensitive: <title> stays in the label as plain text.
TEST_F(NameFormatting, TemplatesAreFilledInOrderAndTrimmedOutside) {
  exec(
      u"INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Salutation', 'Dear <Title> "
      u"<Initials> <Surname>')");
  exec(
      u"INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Label', ' <Forenames> <Surname> "
      u"<Honours> <title>')");
  exec(
      u"INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'KnownAs', '<Forename1> "
      u"(<Surname>)')");
  auto v = args({Variant(u""), Variant(u"Smith"), Variant(u"Anne Marie"), Variant(u"OBE"), Variant(u"A M")});
  EXPECT_EQ(str(run(u"GetSalutationName", v)), u"Dear  A M Smith");
  EXPECT_EQ(str(run(u"GetLabelName", v)), u"Anne Marie Smith OBE <title>");
  EXPECT_EQ(str(run(u"GetKnownAsName", v)), u"Anne (Smith)");
}

// An empty value counts the same as a missing row; otherwise the salutation would come out empty.
TEST_F(NameFormatting, AnEmptyTemplateValueFallsBackToTheDefault) {
  exec(u"INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Salutation', '')");
  EXPECT_EQ(str(call(a, u"GetSalutationName", u"Mr", u"Jones")), u"Mr Jones");
}

// The first call uses the context's unusable connection and its error is raised. The second passes
// a working string, which replaces the one in the shared context and stays there for later calls.
TEST_F(NameFormatting, NameFormsApplyTheConnectionStringAndLetDatabaseFailuresThrough) {
  frame::context().connection_string = u"Driver=Nowhere;Database=x";
  EXPECT_EQ(error_number([&] { call(a, u"GetLabelName", u"Mr", u"Jones"); }), automation::errnum::DbConnection);
  EXPECT_EQ(str(call(a, u"GetLabelName", u"Mr", u"Jones", u"", u"", u"", connection_string_)), u"Mr Jones");
  EXPECT_EQ(frame::context().connection_string, connection_string_);
}

// The text is cut at its first space without trimming, so " John" gives an empty word. Null gives
// an empty text as well.
TEST_F(NameFormatting, GetFirstWordRewritesItsArgument) {
  struct Case {
    Variant input;
    const char16_t* expected;
  } cases[] = {
      {Variant(u"John Paul"), u"John"}, {Variant(u"John"), u"John"},
      {Variant(u" John"), u""},         {Variant(u""), u""},
      {Variant::null(), u""},           {Variant(u"Anne  Marie Louise"), u"Anne"},
  };
  for (const auto& c : cases) {
    auto v = args({c.input});
    EXPECT_EQ(str(run(u"GetFirstWord", v)), c.expected);
    // The argument is overwritten with the result, so a caller who still needs the full text must
    // copy it first.
    EXPECT_EQ(str(v[0]), c.expected);
  }
}

}  // namespace
}  // namespace brenmoor254::testing
