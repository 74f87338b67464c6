// The lookup drop-down list, the e-mail rows and the telephone table.
#include "forms_fixture.h"

namespace brenmoor254::testing {
namespace {

using automation::VarType;
namespace errnum = automation::errnum;

class DropDown : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
  }
  Variant list(const std::u16string& types, int32_t selected, const std::u16string& id, bool contains = false,
               const std::u16string& prefix = u"") {
    return call(a, u"AddressDropDownList", types, selected, id, contains, prefix, u"");
  }
};
FORMS_TEST_SUITE(DropDown);

TEST_P(DropDown, ListsTheLookupsInDescriptionOrderWithTheDefaultSelected) {
  EXPECT_EQ(to_string(list(u"21,20", 21, u"LocType")),
            crlf(u"<select class=\"AnswerText\" id=\"LocType\" name=\"LocType\">\n"
                 u"\t<option value=\"20\">Home</option>\n"
                 u"\t<option value=\"21\" selected>Work</option>\n"
                 u"</select>"));
  // Items are read as numbers: spaces around them do not matter.
  EXPECT_EQ(to_string(list(u" 20 , 21", 0, u"x")), to_string(list(u"20,21", 0, u"x")));
  EXPECT_FALSE(text::contains(to_string(list(u"20,21", 0, u"x")), u"selected"));
}

TEST_P(DropDown, CodePrefixFilterLeavesOutOrKeepsOnlyThoseCodes) {
  const std::u16string without = to_string(list(u"40,41,42", 41, u"EmailType", false, u"WWW"));
  EXPECT_EQ(without, crlf(u"<select class=\"AnswerText\" id=\"EmailType\" name=\"EmailType\">\n"
                          u"\t<option value=\"40\">E-mail</option>\n</select>"));
  const std::u16string only = to_string(list(u"40,41,42", 41, u"EmailType", true, u"www"));
  EXPECT_EQ(only, crlf(u"<select class=\"AnswerText\" id=\"EmailType\" name=\"EmailType\">\n"
                       u"\t<option value=\"42\">Blog</option>\n"
                       u"\t<option value=\"41\" selected>Web site</option>\n</select>"));
  // An apostrophe in the prefix is quoted, not run.
  EXPECT_TRUE(list(u"40,41", 0, u"x", true, u"O'X").is_empty());
}

TEST_P(DropDown, SiteLabelReplacesTheDescription) {
  label(u"Lookup", u"21", u"Place of <b>work</b>");
  EXPECT_TRUE(text::contains(to_string(list(u"20,21", 0, u"LocType")),
                             u"\t<option value=\"21\">Place of <b>work</b></option>\r\n"));
}

TEST_P(DropDown, NoMatchingLookupGivesEmpty) {
  EXPECT_EQ(list(u"99", 0, u"x").type(), VarType::Empty);
  EXPECT_EQ(list(u"20", 0, u"x", true, u"ZZ").type(), VarType::Empty);
}

TEST_P(DropDown, SelectIdIsEncoded) {
  EXPECT_TRUE(text::starts_with(to_string(list(u"20", 0, u"a\"b<c")),
                                u"<select class=\"AnswerText\" id=\"a&quot;b&lt;c\" name=\"a&quot;b&lt;c\">"));
}

TEST_P(DropDown, ItemThatIsNoNumberFails) {
  EXPECT_EQ(error_number([&] { list(u"20,abc", 0, u"x"); }), errnum::TypeMismatch);
  EXPECT_EQ(error_number([&] { list(u"20;21", 0, u"x"); }), errnum::TypeMismatch);
  EXPECT_EQ(error_number([&] { list(u"99999999999", 0, u"x"); }), errnum::Overflow);
  EXPECT_EQ(to_string(get(a, u"LastError")), u"");  // debug off: nothing caught

  call(a, u"SysDebug", true);
  Variant r = list(u"20,abc", 0, u"x", false, u"WWW");
  EXPECT_TRUE(r.is_empty());
  EXPECT_EQ(to_string(get(a, u"LastError")), u"13: Type mismatch\r\nQuery:<br>Contains:WWW<br>Contains Bool:False");
}

TEST_P(DropDown, DiagnosticTextWithTheDebugSwitch) {
  call(a, u"SysDebug", true);
  list(u"40,41,42", 0, u"x", false, u"WWW");
  EXPECT_EQ(to_string(get(a, u"LastError")),
            u"Query:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (40,41,42)  AND NOT  "
            u"lookup_code LIKE 'WWW%' ORDER BY lookup_full_desc<br>Contains:WWW<br>Contains Bool:False");
  list(u"20", 0, u"x", true);
  EXPECT_EQ(to_string(get(a, u"LastError")),
            u"Query:SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (20)  ORDER BY "
            u"lookup_full_desc<br>Contains:<br>Contains Bool:True");
  // With the errors-only switch a clean run leaves LastError alone.
  put(a, u"LastError", u"kept");
  call(a, u"OnErrorOnly", true);
  list(u"20", 0, u"x");
  EXPECT_EQ(to_string(get(a, u"LastError")), u"kept");
}

// ---- e-mail

class Email : public DropDown {};
FORMS_TEST_SUITE(Email);

TEST_P(Email, PlainRowsWithHiddenTypeAndTickBox) {
  EXPECT_EQ(named(u"BuildEmail").with(u"sfEmail", u"ann@example.org").text(),
            crlf(u"<tr>\n"
                 u"   <td class=\"Text\">Email:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" "
                 u"maxlength=200 size=40 value=\"ann@example.org\">   </td>\n"
                 u"</tr>\n"
                 u"<input type=\"hidden\" id=\"EmailType\" name=\"EmailType\" value=\"0\"> \n"
                 u"<tr>\n"
                 u" <td class=\"Text\" align=left>Default Email:&nbsp;&nbsp;</td>\n"
                 u" <td class=\"Text\" align=left>\n"
                 u" <input type=\"checkbox\" id=\"main\" name=\"main\" value=\"Y\">\n"
                 u"   </td>\n"
                 u"</tr>\n"));
}

TEST_P(Email, LockedMainAddressWithTypeList) {
  label(u"General", u"Email", u"E-mail address:");
  auto c = named(u"BuildEmail")
               .with(u"sfEmail", u"ann@example.org")
               .with(u"Main", true)
               .with(u"readOnly", true)
               .with(u"sfEmailType", 40)
               .with(u"sfEmailTypeList", u"40,41")
               .with(u"sfContainsBoolean", false)
               .with(u"sfContainsLookupType", u"WWW");
  EXPECT_EQ(c.text(),
            crlf(u"<tr>\n"
                 u"   <td class=\"Text\"><img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\"> "
                 u"E-mail address:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" "
                 u"maxlength=200 size=40 value=\"ann@example.org\" readonly>   </td>\n"
                 u"</tr>\n"
                 u"<tr>\n"
                 u"   <td class=\"Text\">Email Type&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"EmailType\" name=\"EmailType\">\n"
                 u"\t<option value=\"40\" selected>E-mail</option>\n"
                 u"</select>   </td>\n"
                 u"  </tr>\n"
                 u"<tr>\n"
                 u" <td class=\"Text\" align=left>Default Email:&nbsp;&nbsp;</td>\n"
                 u" <td class=\"Text\" align=left>\n"
                 u" <img src=\"../custom/tickbox_on.gif\" border=0>\n"
                 u" <input type=\"hidden\" id=\"main\" name=\"main\" value=\"Y\">\n"
                 u"   </td>\n"
                 u"</tr>\n"));
}

TEST_P(Email, NoMainWritesTheHiddenN) {
  const std::u16string html = named(u"BuildEmail").with(u"NoMain", true).with(u"Main", true).text();
  EXPECT_TRUE(
      html.ends_with(u"</tr>\r\n<input type=\"hidden\" id=\"EmailType\" name=\"EmailType\" "
                     u"value=\"0\"> \r\n <input type=\"hidden\" id=\"main\" name=\"main\" value=\"N\">\r\n"))
      << u8(html);
  EXPECT_FALSE(text::contains(html, u"Default Email"));
  EXPECT_FALSE(text::contains(html, u"tickbox"));
}

TEST_P(Email, TraceAndCaughtFailureWithTheDebugSwitch) {
  call(a, u"SysDebug", true);
  named(u"BuildEmail")
      .with(u"sfEmail", u"ann@example.org")
      .with(u"Main", true)
      .with(u"sfEmailType", 40)
      .with(u"sfEmailTypeList", u"40,41")
      .with(u"sfContainsLookupType", u"WWW")
      .with(u"connectionString", connection_string_)
      .run();
  EXPECT_EQ(to_string(get(a, u"LastError")),
            u"sfEmail: ann@example.org\r\nMain: True\r\nReadOnly: False\r\nsfEmailType: 40\r\n"
            u"sfEmailTypeList: 40,41\r\nNoMain: False\r\nsfContainsBoolean: False\r\nsfContainsLookupType: WWW");

  // An address too long to encode: the rows as far as they were built, and the error described.
  const std::u16string too_long(40000, u'a');
  Variant partial = named(u"BuildEmail").with(u"sfEmail", too_long).run();
  EXPECT_EQ(to_string(partial), u"<tr>\r\n   <td class=\"Text\">Email:&nbsp;&nbsp;   </td>\r\n");
  const std::u16string error = to_string(get(a, u"LastError"));
  EXPECT_TRUE(text::starts_with(error, u"6: Overflow\r\nsfEmail: aaa")) << u8(error.substr(0, 40));

  call(a, u"SysDebug", false);
  EXPECT_EQ(error_number([&] { named(u"BuildEmail").with(u"sfEmail", too_long).run(); }), errnum::Overflow);
}

// ---- telephone

class Telephone : public DropDown {};
FORMS_TEST_SUITE(Telephone);

TEST_P(Telephone, NewMainNumberWithTypeList) {
  auto c = named(u"BuildTelephone")
               .with(u"TelephoneRef", 0)
               .with(u"IsNew", true)
               .with(u"AddType", 30)
               .with(u"IsMain", u"Y")
               .with(u"sfEmailTypeList", u"30,31,32");
  EXPECT_EQ(c.text(),
            crlf(u"<table>\n"
                 u"<tr>\n"
                 u"   <td class=\"Text\">Telephone:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\">        <table border=0 cellpadding=0 cellspacing=0 width=100%>\n"
                 u"            <tr>\n"
                 u"                <td class=\"Text\" align=left><input class=\"AnswerDateTime\" type=\"text\" "
                 u"id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"\"></td>\n"
                 u"                <td class=\"Text\" align=center>&nbsp;Ext:&nbsp;</td>\n"
                 u"                <td class=\"Text\" align=right><input class=\"AnswerYesNo\" type=\"text\" "
                 u"id=\"TelephoneExt\" name=\"TelephoneExt\" maxlength=10 size=40  value=\"\"></td>\n"
                 u"            </tr>\n"
                 u"        </table>   </td>\n"
                 u"</tr>\n"
                 u"<tr>\n"
                 u"<td class=\"Text\" align=left>Default Number:&nbsp;&nbsp;</td>\n"
                 u" <td class=\"Text\" align=left>\n"
                 u" <img src=\"../custom/tickbox_on.gif\" border=0>\n"
                 u" <input type=\"hidden\" id=\"main\" name=\"main\" value=\"Y\">\n"
                 u" </td>\n"
                 u"<tr>\n"
                 u"   <td class=\"Text\">Telephone Type&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"TelType\" name=\"TelType\">\n"
                 u"\t<option value=\"31\">Fax</option>\n"
                 u"\t<option value=\"32\">Mobile</option>\n"
                 u"\t<option value=\"30\" selected>Telephone</option>\n"
                 u"</select>   </td>\n"
                 u"  </tr>\n"
                 u"</tr>\n"
                 u"</table>\n"));
}

TEST_P(Telephone, NewNumberTakesItsKindFromTheTypesCode) {
  lookup(33, 3, u"faxh", u"Home fax");
  auto label_of = [&](int type) {
    const std::u16string html =
        named(u"BuildTelephone").with(u"TelephoneRef", 0).with(u"IsNew", true).with(u"AddType", type).text();
    return html.substr(0, html.find(u"&nbsp;&nbsp;"));
  };
  const std::u16string start = u"<table>\r\n<tr>\r\n   <td class=\"Text\">";
  EXPECT_EQ(label_of(31), start + u"Fax:");
  EXPECT_EQ(label_of(33), start + u"Fax:");  // the code is compared in capitals
  EXPECT_EQ(label_of(32), start + u"Telephone:");
  EXPECT_EQ(label_of(99), start + u"Telephone:");  // no such type
}

TEST_P(Telephone, StoredFaxInTwoCellsWithSuffixAndHiddenMain) {
  setting(u"globalTelNoDisp", u"1");
  telephone(5, 31, u"01234", u"567890", u"12", u"N");
  auto c = named(u"BuildTelephone")
               .with(u"TelephoneRef", 5)
               .with(u"AddType", 31)
               .with(u"HTMLNameDifferentiator", u"2")
               .with(u"mainTurnOffTickBoxOption", true);
  EXPECT_EQ(c.text(),
            crlf(u"<table>\n"
                 u"<tr>\n"
                 u"   <td class=\"Text\">Fax STD/Number:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\">\n"
                 u"        <table border=0 cellpadding=0 cellspacing=0 width=100%>\n"
                 u"            <tr>\n"
                 u"                <td class=\"Text\" align=left><input class=\"AnswerYesNo\" type=\"text\" "
                 u"id=\"TelephoneStd2\" name=\"TelephoneStd2\" maxlength=10 size=40  value=\"01234\"></td>\n"
                 u"                <td class=\"Text\" align=left><input class=\"AnswerDateTime\" type=\"text\" "
                 u"id=\"Telephone2\" name=\"Telephone2\" maxlength=18 size=40  value=\"567890\"></td>\n"
                 u"                <td class=\"Text\" align=center>&nbsp;Ext:&nbsp;</td>\n"
                 u"                <td class=\"Text\" align=right><input class=\"AnswerYesNo\" type=\"text\" "
                 u"id=\"TelephoneExt2\" name=\"TelephoneExt2\" maxlength=10 size=40  value=\"12\"></td>\n"
                 u"            </tr>\n"
                 u"        </table>\n"
                 u"   </td>\n"
                 u"</tr>\n"
                 u"<input type=\"hidden\" id=\"main2\" name=\"main2\" value=\"Y\">\n"
                 u"<input type=\"hidden\" id=\"TelType2\" name=\"TelType2\" value=\"31\"> \n"
                 u"</table>\n"));
}

TEST_P(Telephone, SuffixLeavesTheMainRowNamesAloneUnlessTheTickBoxIsTurnedOff) {
  telephone(6, 30, u"020", u"7946 0000", u"", u"y");
  auto c = named(u"BuildTelephone").with(u"TelephoneRef", 6).with(u"HTMLNameDifferentiator", u"2");
  const std::u16string html = c.text();
  EXPECT_TRUE(
      text::contains(html, u"id=\"Telephone2\" name=\"Telephone2\" maxlength=18 size=40  value=\"020 7946 0000\""));
  EXPECT_TRUE(text::contains(html, u"id=\"TelephoneExt2\""));
  // The stored main flag "y" counts as "Y": the tick and the hidden "Y", without the suffix.
  EXPECT_TRUE(text::contains(html,
                             u" <img src=\"../custom/tickbox_on.gif\" border=0>\r\n"
                             u" <input type=\"hidden\" id=\"main\" name=\"main\" value=\"Y\">\r\n"));
  EXPECT_TRUE(text::contains(html, u"<input type=\"hidden\" id=\"TelType\" name=\"TelType\" value=\"0\"> \r\n"));
  EXPECT_TRUE(text::contains(html, u"Telephone:&nbsp;&nbsp;"));

  telephone(7, 30, u"", u"555", u"", u"N");
  const std::u16string other = named(u"BuildTelephone").with(u"TelephoneRef", 7).text();
  EXPECT_TRUE(text::contains(other, u"value=\"555\""));  // no leading space without a dialling code
  EXPECT_TRUE(text::contains(other, u" <input type=\"checkbox\" id=\"main\" name=\"main\" value=\"Y\">\r\n"));
}

TEST_P(Telephone, SuffixIsEncoded) {
  auto c = named(u"BuildTelephone")
               .with(u"TelephoneRef", 0)
               .with(u"IsNew", true)
               .with(u"HTMLNameDifferentiator", u"\"x")
               .with(u"mainTurnOffTickBoxOption", true);
  const std::u16string html = c.text();
  EXPECT_TRUE(text::contains(html, u"id=\"Telephone&quot;x\""));
  EXPECT_TRUE(text::contains(html, u"id=\"main&quot;x\" name=\"main&quot;x\""));
  EXPECT_FALSE(text::contains(html, u"\"\"x"));
}

TEST_P(Telephone, MissingRowFailsWithTheIndexError) {
  EXPECT_EQ(error_number([&] { named(u"BuildTelephone").with(u"TelephoneRef", 404).run(); }),
            errnum::SubscriptOutOfRange);
  call(a, u"SysDebug", true);  // pattern 1: the debug switch catches nothing here
  EXPECT_EQ(error_number([&] { named(u"BuildTelephone").with(u"TelephoneRef", 404).run(); }),
            errnum::SubscriptOutOfRange);
}

}  // namespace
}  // namespace brenmoor254::testing
