// The address form: whole fragments, the country list, the validation list and the finder script.
#include <thread>

#include "forms_fixture.h"
#include "platform/db/client.h"

namespace brenmoor254::testing {
namespace {

namespace errnum = automation::errnum;

class AddressForm : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
  }
  NamedCall form(int details, int mandatory) { return form_of(a, details, mandatory); }
  NamedCall form_of(ObjectRef obj, int details, int mandatory) {
    return NamedCall(std::move(obj), u"BuildAddress")
        .with(u"detailsbitwise", details)
        .with(u"mandatorybitwise", mandatory)
        .with(u"sfDisplayName", u"Home")
        .with(u"sfDifferentiator", u"Main")
        .with(u"sfAdd1", u"1 High St")
        .with(u"sfAdd2", u"Flat 2")
        .with(u"sfAdd3", u"Old Town")
        .with(u"sfTown", u"Leeds")
        .with(u"sfCounty", u"West Yorkshire")
        .with(u"sfPostcode", u"LS1 1AA")
        .with(u"sfCountry", u"England")
        .with(u"sfMain", u"N")
        .with(u"sfEntityType", u"INDIVIDUAL")
        .with(u"sfSysRef", 7)
        .with(u"sfLocRef", 9);
  }
};
FORMS_TEST_SUITE(AddressForm);

TEST_P(AddressForm, AllBitsClear) {
  EXPECT_EQ(form(0, 0).with(u"sfCountryRef", u"").with(u"sfShowMain", false).text(),
            crlf(u"<input type=\"hidden\" id=\"DisplayName\" name=\"DisplayName\" value=\"Home\">"
                 u"<input type=\"hidden\" id=\"Differentiator\" name=\"Differentiator\" value=\"Main\">"
                 u"<tr>\n"
                 u"   <td class=\"Text\">*</td>\n"
                 u"   <td class=\"Text\">Address:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Add1\" name=\"Add1\" "
                 u"maxlength=40 size=40 value=\"1 High St\">   </td>\n"
                 u"  </tr>\n"
                 u"<input type=\"hidden\" id=\"Add2\" name=\"Add2\" value=\"Flat 2\">"
                 u"<input type=\"hidden\" id=\"Add3\" name=\"Add3\" value=\"Old Town\">"
                 u"<input type=\"hidden\" id=\"LocType\" name=\"LocType\" value=\"0\"> \n"
                 u"     <input type=\"hidden\" id=\"main_loc\" name=\"main_loc\" value=\"N\">\n"
                 u"<input type=\"hidden\" id=\"EntityType\" name=\"EntityType\" value=\"INDIVIDUAL\"> \n"
                 u"<input type=\"hidden\" id=\"SysRef\" name=\"SysRef\" value=\"7\"> \n"
                 u"<input type=\"hidden\" id=\"LocRef\" name=\"LocRef\" value=\"9\"> \n"
                 u"<input type=\"hidden\" id=\"AddValidate\" name=\"AddValidate\" value=\"Add1,Address:|\"> \n"));
}

TEST_P(AddressForm, EveryRowWithTheFinder) {
  setting(u"globalEnablePaf", u"True");
  label(u"Lookup", u"11", u"France (FR)");
  label(u"General", u"Town", u"Town/City");
  auto c = form(4092, 4 | 64 | 512 | 1024 | 2048)
               .with(u"sfCountryRef", u"")
               .with(u"sfDefaultAddrssType", 21)
               .with(u"sfAddressTypeList", u"20,21")
               .with(u"sfMain", u"y")
               .with(u"sfShowMain", true)
               .with(u"sfPafPrefix", u"frm")
               .with(u"sfComments", u"Ring twice");
  EXPECT_EQ(
      c.text(),
      crlf(u"<tr>\n"
           u"   <td class=\"Text\" colspan=3>\n"
           u"Please enter the house number into address line 1 and the postcode and click 'find address'.\n"
           u"<div align=center><input class=\"AnswerButton\" id=\"PafButton\" name=\"PafButton\" value=\"Find "
           u"Address\" type=\"Button\" onclick=\"javascript: openPafWindow(this);\"></div>\n"
           u"   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">*   </td>\n"
           u"   <td class=\"Text\">Display Name:&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"DisplayName\" name=\"DisplayName\" "
           u"maxlength=40 size=40 value=\"Home\" ReadOnly>   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">&nbsp;   </td>\n"
           u"   <td class=\"Text\">Differentiator:&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Differentiator\" "
           u"name=\"Differentiator\" maxlength=40 size=40 value=\"Main\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">*</td>\n"
           u"   <td class=\"Text\">Address:&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Add1\" name=\"Add1\" maxlength=40 "
           u"size=40 value=\"1 High St\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">&nbsp;   </td>\n"
           u"   <td class=\"Text\">&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Add2\" name=\"Add2\" maxlength=40 "
           u"size=40 value=\"Flat 2\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">&nbsp;   </td>\n"
           u"   <td class=\"Text\">&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Add3\" name=\"Add3\" maxlength=40 "
           u"size=40 value=\"Old Town\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">*   </td>\n"
           u"   <td class=\"Text\">Town/City&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Town\" name=\"Town\" maxlength=40 "
           u"size=40 value=\"Leeds\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">&nbsp;   </td>\n"
           u"   <td class=\"Text\">County&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"County\" name=\"County\" "
           u"maxlength=40 size=40 value=\"West Yorkshire\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">*   </td>\n"
           u"   <td class=\"Text\">PostCode&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerMoney\" type=\"text\" id=\"PostCode\" name=\"Postcode\" "
           u"maxlength=15 size=40 value=\"LS1 1AA\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">&nbsp;   </td>\n"
           u"   <td class=\"Text\">Country&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Country\" name=\"Country\" "
           u"maxlength=40 size=40 value=\"England\">   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">*   </td>\n"
           u"   <td class=\"Text\">Country&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\">     <select name=\"Cref\" id=\"Cref\" class=\"AnswerText\">"
           u"<option value=\"11\">France (FR)</option>\n"
           u"<option value=\"10\" selected>United Kingdom</option>\n"
           u"     </select>   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">         *   </td>\n"
           u"   <td class=\"Text\">Location Type&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"LocType\" name=\"LocType\">\n"
           u"\t<option value=\"20\">Home</option>\n"
           u"\t<option value=\"21\" selected>Work</option>\n"
           u"</select>   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">            </td>\n"
           u"   <td class=\"Text\">Main Location:&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\">     <img src=\"../custom/tickbox_on.gif\" border=0>\n"
           u"     <input type=\"hidden\" id=\"main_loc\" name=\"main_loc\" value=\"Y\">\n"
           u"   </td>\n"
           u"  </tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">*   </td>\n"
           u"   <td class=\"Text\" valign=\"top\">Comments:&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\">\n"
           u"       <textarea rows=\"4\" class=\"AnswerText\" id=\"Comm\" name=\"Comm\">Ring twice</textarea>\n"
           u"   </td>\n"
           u"</tr>\n"
           u"<input type=\"hidden\" id=\"EntityType\" name=\"EntityType\" value=\"INDIVIDUAL\"> \n"
           u"<input type=\"hidden\" id=\"SysRef\" name=\"SysRef\" value=\"7\"> \n"
           u"<input type=\"hidden\" id=\"LocRef\" name=\"LocRef\" value=\"9\"> \n"
           u"<input type=\"hidden\" id=\"AddValidate\" name=\"AddValidate\" value=\"DisplayName,Display "
           u"Name:|Add1,Address:|Town,Town/City|Postcode,PostCode|Cref,Country|Comm,Comments:|\"> \n"
           u"<script src=\"../common/paf.js\" language=\"JavaScript\" type=\"text/javascript\"></script>\n"
           u"<script onerror=\"null\" language=\"JavaScript\">\n"
           u"        prefix = 'frm';\n"
           u"\n"
           u"       //get the form object\n"
           u"        myForm=getFormName(prefix);\n"
           u"\n"
           u"        //prepare the address information\n"
           u"        prepareAddressForPaf('', myForm);\n"
           u"\n"
           u"       //setAddressValuesForPaf(prefix, myForm, '', '', '13 The Road', '', '', 'Surbiton', 'Surrey', "
           u"'KT1 2NU', 'Germany');\n"
           u"       //clearAddressForPaf(prefix, myForm);\n"
           u"</script>\n"));
  // The default country is written back.
  EXPECT_EQ(to_string(c.arg(u"sfCountryRef")), u"10");
}

TEST_P(AddressForm, OptionalCountryListStartsWithNotSpecified) {
  auto c = form(1024, 0).with(u"sfCountryRef", u"11");
  const std::u16string html = c.text();
  EXPECT_TRUE(
      text::contains(html, u"   <td class=\"Text\">&nbsp;   </td>\r\n   <td class=\"Text\">Country&nbsp;&nbsp;"));
  EXPECT_TRUE(text::contains(html,
                             u"<select name=\"Cref\" id=\"Cref\" class=\"AnswerText\"><option value=\"-1\">"
                             u"[Not Specified]</option><option value=\"11\" selected>France</option>\r\n"
                             u"<option value=\"10\">United Kingdom</option>\r\n     </select>"));
  EXPECT_FALSE(text::contains(html, u"Atlantis"));  // withdrawn
  EXPECT_EQ(to_string(c.arg(u"sfCountryRef")), u"11");
  EXPECT_TRUE(text::contains(html, u"value=\"Add1,Address:|\""));

  label(u"General", u"NoCountryList", u"(none)");
  EXPECT_TRUE(text::contains(form(1024, 0).with(u"sfCountryRef", u"").text(),
                             u"<option value=\"-1\">(none)</option><option value=\"11\">France</option>\r\n"
                             u"<option value=\"10\" selected>United Kingdom</option>"));
}

TEST_P(AddressForm, NoCountriesNoCountryRow) {
  exec(u"DELETE FROM lookup WHERE lookup_type_ref = 1");
  auto c = form(1024, 1024).with(u"sfCountryRef", u"");
  const std::u16string html = c.text();
  EXPECT_FALSE(text::contains(html, u"Cref"));
  // Without a United Kingdom the default reads "False", which selects nothing.
  EXPECT_EQ(to_string(c.arg(u"sfCountryRef")), u"False");
}

TEST_P(AddressForm, ValidationListFollowsShownMandatoryFields) {
  // Mandatory but not shown: no entry; the hidden Add3 carries line 3.
  auto c = form(16, 4 | 16 | 32 | 64);
  const std::u16string html = c.text();
  EXPECT_TRUE(text::contains(html, u"value=\"Add1,Address:|Add2,|\""));
  EXPECT_TRUE(text::contains(html, u"<input type=\"hidden\" id=\"Add3\" name=\"Add3\" value=\"Old Town\">"));
  EXPECT_TRUE(text::contains(html, u"<input type=\"hidden\" id=\"DisplayName\" name=\"DisplayName\" value=\"Home\">"));
  EXPECT_FALSE(text::contains(html, u"id=\"Town\""));
  EXPECT_FALSE(text::contains(html, u"Leeds"));

  label(u"General", u"DisplayName", u"Name of the address");
  label(u"General", u"Address2", u"Street");
  EXPECT_TRUE(text::contains(form(4 | 16, 4 | 16).text(),
                             u"value=\"DisplayName,Name of the address|Add1,Address:|Add2,Street|\""));
}

TEST_P(AddressForm, DisplayNameEditableOnlyWhenTheSettingIsOne) {
  const std::u16string locked = u"value=\"Home\" ReadOnly>";
  EXPECT_TRUE(text::contains(form(4, 0).text(), locked));
  setting(u"globalDisplayAsReadOnly", u"1");
  EXPECT_FALSE(text::contains(form(4, 0).text(), locked));
  EXPECT_TRUE(text::contains(form(4, 0).text(), u"value=\"Home\">"));
}

TEST_P(AddressForm, MainLocationTickBox) {
  const std::u16string box =
      u"   <td class=\"Text\">     <input type=\"checkbox\" class=\"AnswerCheckBox\" "
      u"id=\"main_loc\" name=\"main_loc\" value=\"Y\">\r\n   </td>\r\n  </tr>\r\n";
  EXPECT_TRUE(text::contains(form(0, 0).with(u"sfShowMain", true).text(), box));
  EXPECT_TRUE(text::contains(form(0, 0).with(u"sfShowMain", true).with(u"sfMain", u"Y").text(),
                             u"     <input type=\"hidden\" id=\"main_loc\" name=\"main_loc\" value=\"Y\">\r\n"));
}

TEST_P(AddressForm, ScriptIncludeOnlyInTheFirstFragmentOfAnObject) {
  setting(u"globalEnablePaf", u"1");
  const std::u16string include = u"<script src=\"../common/paf.js\"";
  const std::u16string inline_script = u"<script onerror=\"null\" language=\"JavaScript\">\r\n        prefix = 'p1';";
  const std::u16string first = form(0, 0).with(u"sfPafPrefix", u"p1").text();
  const std::u16string second = form(0, 0).with(u"sfPafPrefix", u"p1").text();
  EXPECT_TRUE(text::contains(first, include));
  EXPECT_FALSE(text::contains(second, include));
  EXPECT_TRUE(text::contains(first, inline_script));
  EXPECT_TRUE(text::contains(second, inline_script));
  EXPECT_TRUE(text::contains(second, u"id=\"PafButton\""));

  // Another object writes it again.
  ObjectRef other = create(u"brenmoor254.address");
  std::vector<Variant> args{Variant(int16_t{0}), Variant(int16_t{0})};
  EXPECT_TRUE(text::contains(to_string(call(other, u"BuildAddress", args)), include));
}

TEST_P(AddressForm, FinderLabelsComeFromTheSite) {
  setting(u"globalEnablePaf", u"true");
  label(u"General", u"PAFButton", u"<button id=\"PafButton\">Look up</button>");
  label(u"General", u"PAFText", u"[/BLANK]");
  EXPECT_TRUE(text::starts_with(form(0, 0).text(),
                                u"<tr>\r\n   <td class=\"Text\" colspan=3>\r\n\r\n"
                                u"<button id=\"PafButton\">Look up</button>\r\n   </td>\r\n"));
}

TEST_P(AddressForm, PrefixIsWrittenAsAScriptString) {
  setting(u"globalEnablePaf", u"True");
  const std::u16string html = form(0, 0).with(u"sfPafPrefix", u"a'b\\c</script><script>x()").text();
  EXPECT_TRUE(text::contains(html, u"        prefix = 'a\\'b\\\\c\\x3C/script\\x3E\\x3Cscript\\x3Ex()';\r\n"));
  EXPECT_FALSE(text::contains(html, u"<script>x()"));
}

TEST_P(AddressForm, ConnectionStringArgumentIsTakenAfterTheTwoSettings) {
  setting(u"globalEnablePaf", u"True");
  const std::string other = dir_.file("other.db");
  db::create_database(other, false);
  const std::u16string other_connection = u"Driver=SQLite;Database=" + text::from_utf8(other);
  // The finder setting still comes from the first database; the labels and lists from the other.
  label(u"General", u"Address1", u"Line 1:");
  const std::u16string html = form(0, 0).with(u"connectionString", other_connection).text();
  EXPECT_TRUE(text::contains(html, u"id=\"PafButton\""));
  EXPECT_EQ(frame::context().connection_string, other_connection);
  EXPECT_EQ(text::contains(html, u"Line 1:"), cached());
  // An empty argument leaves it in place.
  form(0, 0).with(u"connectionString", u"").run();
  EXPECT_EQ(frame::context().connection_string, other_connection);
}

TEST_P(AddressForm, TheLabelEditingModeRegistersALabelAskedTwiceInOneFormOnce) {
  // Address line 1's label is asked for its row and again for the validation list, the postcode's
  // too when it is mandatory: the second look must see the row the first one wrote.
  setting(u"globalShowLabel", u"True");
  const std::u16string html = form(512, 512).text();
  EXPECT_TRUE(text::contains(html, u"(General/Address1)Address:")) << u8(html);
  EXPECT_TRUE(text::contains(html, u"(General/PostCode)PostCode")) << u8(html);
  EXPECT_EQ(rows(u"SELECT web_text_label, count(*) FROM web_text WHERE web_text_label IN ('Address1', 'PostCode') "
                 u"GROUP BY web_text_label ORDER BY web_text_label"),
            (std::vector<std::vector<std::u16string>>{{u"Address1", u"1"}, {u"PostCode", u"1"}}));
  form(512, 512).run();
  EXPECT_EQ(scalar(u"SELECT count(*) FROM web_text WHERE web_text_label IN ('Address1', 'PostCode')"), u"2");
}

TEST_P(AddressForm, EachFormReadsTheLabelsAsTheyStandWhenItIsBuilt) {
  if (cached()) GTEST_SKIP() << "the labels come from the page's cache";
  label(u"General", u"Town", u"Town (first):");
  EXPECT_TRUE(text::contains(form(64, 0).text(), u"Town (first):"));
  exec(u"UPDATE web_text SET web_text = 'Town (second):' WHERE web_text_label = 'Town'");
  const std::u16string html = form(64, 0).text();
  EXPECT_TRUE(text::contains(html, u"Town (second):")) << u8(html);
  // and a form built on another thread meanwhile sees the change too
  exec(u"UPDATE web_text SET web_text = 'Town (third):' WHERE web_text_label = 'Town'");
  std::u16string other;
  const std::u16string cs = frame::context().connection_string;
  std::thread t([&] {
    frame::context().connection_string = cs;
    frame::context().text_id = 1;
    other = form_of(create(u"brenmoor254.address"), 64, 0).text();
    db::release_thread_pool();
  });
  t.join();
  EXPECT_TRUE(text::contains(other, u"Town (third):")) << u8(other);
}

TEST_P(AddressForm, ValueTooLongToEncodeFails) {
  EXPECT_EQ(error_number([&] { form(0, 0).with(u"sfAdd1", std::u16string(32768, u'x')).run(); }), errnum::Overflow);
  call(a, u"SysDebug", true);  // no error is caught here
  EXPECT_EQ(error_number([&] { form(0, 0).with(u"sfAdd1", std::u16string(32768, u'x')).run(); }), errnum::Overflow);
}

}  // namespace
}  // namespace brenmoor254::testing
