// The organisation details form: lock rule, scripts, extension cells and the organisation rows.
#include "forms_fixture.h"
#include "support/browser.h"

namespace brenmoor254::testing {
namespace {

const std::u16string kPadlock = u"<img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">";

class OrganisationForm : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
  }
  NamedCall form(int details, int mandatory, bool is_update = false, const std::u16string& read_only = u"") {
    return named(u"BuildCompany")
        .with(u"detailsbitwise", details)
        .with(u"mandatorybitwise", mandatory)
        .with(u"IsUpdate", is_update)
        .with(u"readOnly", read_only);
  }
};
FORMS_TEST_SUITE(OrganisationForm);

TEST_P(OrganisationForm, EmptyMasks) {
  EXPECT_EQ(form(0, 0).text(),
            crlf(u"<tr>\n"
                 u"   <td class=\"Text\">*   </td>\n"
                 u"   <td class=\"Text\">Company/Organisation Name:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"CompanyName\" "
                 u"name=\"CompanyName\" maxlength=40 size=40 value=\"\">   </td>\n"
                 u"</tr>\n"
                 u"<tr>\n"
                 u"   <td class=\"Text\">&nbsp;   </td>\n"
                 u"   <td class=\"Text\">Email:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" "
                 u"maxlength=200 size=40 value=\"\" onKeyUp=\"if (document.getElementById('emailtype_mandatory')) "
                 u"{if (this.value == '') {document.getElementById('emailtype_mandatory').innerHTML='';} else "
                 u"{document.getElementById('emailtype_mandatory').innerHTML='*';}}\">   </td>\n"
                 u"</tr>\n"
                 u"<input type=\"hidden\" id=\"EmailType\" name=\"EmailType\" value=\"0\"> \n"
                 u"   <input type=\"hidden\" id=\"parentref\" name=\"parentref\" value=\"0\">\n"));
}

TEST_P(OrganisationForm, NameLabelComesFromTheUpdateArea) {
  label(u"Update", u"CompanyNameLabel", u"Organisation:");
  label(u"General", u"CompanyNameLabel", u"wrong area");
  EXPECT_TRUE(text::contains(form(0, 0).text(), u"<td class=\"Text\">Organisation:&nbsp;&nbsp;"));
}

TEST_P(OrganisationForm, MandatoryEmptyNameStaysEditable) {
  auto name = [&](const std::u16string& value, int mandatory) {
    return form(0, mandatory).with(u"readonlybitwise", 128).with(u"sfCompanyName", value).text();
  };
  EXPECT_TRUE(text::starts_with(name(u"", 128), u"<tr>\r\n   <td class=\"Text\">*   </td>"));
  EXPECT_TRUE(text::contains(name(u"", 128), u"name=\"CompanyName\" maxlength=40 size=40 value=\"\">"));
  EXPECT_TRUE(text::starts_with(name(u"Acme", 128), u"<tr>\r\n   <td class=\"Text\">" + kPadlock + u"   </td>"));
  EXPECT_TRUE(text::contains(name(u"Acme", 128), u"value=\"Acme\" readonly>"));
  // Not mandatory: locked even while empty.
  EXPECT_TRUE(text::contains(name(u"", 0), u"value=\"\" readonly>"));
}

TEST_P(OrganisationForm, EmailLockFollowsTheCompanyName) {
  auto email = [&](const std::u16string& company, const std::u16string& address) {
    auto c = form(256, 256)
                 .with(u"readonlybitwise", 256)
                 .with(u"sfCompanyName", company)
                 .with(u"sfEmail", address)
                 .with(u"sfCustom", true);
    std::u16string html = c.text();
    return std::make_pair(html, to_string(c.arg(u"readOnly")));
  };
  auto [open_html, open_flag] = email(u"", u"info@acme.example");
  EXPECT_TRUE(text::contains(open_html, u"<tr>\r\n   <td class=\"Text\">*   </td>\r\n   <td class=\"Text\">Email:"));
  EXPECT_TRUE(text::contains(open_html, u"value=\"info@acme.example\" onKeyUp="));
  EXPECT_EQ(open_flag, u"");

  auto [locked_html, locked_flag] = email(u"Acme", u"");
  EXPECT_TRUE(text::contains(
      locked_html, u"<tr>\r\n   <td class=\"Text\">" + kPadlock + u"   </td>\r\n   <td class=\"Text\">Email:"));
  EXPECT_TRUE(text::contains(locked_html, u"value=\"\" ReadOnly onKeyUp="));
  EXPECT_EQ(locked_flag, u" ReadOnly");
}

TEST_P(OrganisationForm, TypeRowsShowAStarOnceSomethingIsTyped) {
  const std::u16string html = form(16 | 32 | 256, 0)
                                  .with(u"sfEmailType", 40)
                                  .with(u"sfEmailTypeList", u"40,41")
                                  .with(u"sfTelephoneType", 30)
                                  .with(u"sfTelephoneTypeList", u"30")
                                  .text();
  EXPECT_TRUE(
      text::contains(html,
                     u"<tr>\r\n   <td class=\"Text\">         <span id=\"emailtype_mandatory\"></span>   </td>\r\n"
                     u"   <td class=\"Text\">Email Type&nbsp;&nbsp;   </td>\r\n"
                     u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"EmailType\" name=\"EmailType\">\r\n"
                     u"\t<option value=\"40\" selected>E-mail</option>\r\n"
                     u"\t<option value=\"41\">Web site</option>\r\n</select>   </td>\r\n  </tr>\r\n"));
  EXPECT_TRUE(
      text::contains(html, u"<td class=\"Text\">         <span id=\"telephonetype_mandatory\"></span>   </td>"));
  EXPECT_TRUE(text::contains(html, u"<input type=\"hidden\" id=\"FaxType\" name=\"FaxType\" value=\"0\"> \r\n"));
  EXPECT_TRUE(text::contains(
      html,
      u"id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"\" onKeyUp=\"if "
      u"(document.getElementById('telephonetype_mandatory')) {if (this.value == '') "
      u"{document.getElementById('telephonetype_mandatory').innerHTML='';} else "
      u"{document.getElementById('telephonetype_mandatory').innerHTML='*';}}\"></td>\r\n"));
  EXPECT_TRUE(text::contains(html,
                             u"id=\"Fax\" name=\"Fax\" maxlength=18 size=40  value=\"\" onKeyUp=\"if "
                             u"(document.getElementById('faxtype_mandatory')) {if (this.value == '') "
                             u"{document.getElementById('faxtype_mandatory').innerHTML='';}"));
}

TEST_P(OrganisationForm, TwoCellLayoutScripts) {
  setting(u"globalTelNoDisp", u"1");
  const std::u16string html = form(16 | 32, 0).with(u"sfTelNo", u"1").with(u"sfFaxNo", u"2").text();
  EXPECT_TRUE(
      text::contains(html, u"id=\"TelephoneStd\" name=\"TelephoneStd\" maxlength=10 size=40  value=\"\"></td>"));
  EXPECT_TRUE(text::contains(html, u"id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"1\" onKeyUp="));
  EXPECT_TRUE(text::contains(html, u"id=\"FaxStd\" name=\"FaxStd\" maxlength=10 size=40  value=\"\"></td>"));
  EXPECT_TRUE(text::contains(html, u"id=\"Fax\" name=\"Fax\" maxlength=18 size=40  value=\"2\"></td>"));
  EXPECT_FALSE(text::contains(html, u"faxtype_mandatory').innerHTML"));
}

TEST_P(OrganisationForm, ExtensionCellsHiddenByTheirBits) {
  auto count = [](const std::u16string& s, const std::u16string& part) {
    std::size_t n = 0;
    for (std::size_t p = s.find(part); p != std::u16string::npos; p = s.find(part, p + 1)) ++n;
    return n;
  };
  const std::u16string both = form(16 | 32, 0).text();
  EXPECT_EQ(count(both, u"&nbsp;Ext:&nbsp;"), 2u);
  const std::u16string no_tel_ext = form(16 | 32 | 512, 0).text();
  EXPECT_EQ(count(no_tel_ext, u"&nbsp;Ext:&nbsp;"), 1u);
  EXPECT_FALSE(text::contains(no_tel_ext, u"TelephoneExt"));
  EXPECT_TRUE(text::contains(no_tel_ext, u"FaxExt"));
  const std::u16string no_fax_ext = form(16 | 32 | 8, 0).text();
  EXPECT_TRUE(text::contains(no_fax_ext, u"TelephoneExt"));
  EXPECT_FALSE(text::contains(no_fax_ext, u"FaxExt"));
  EXPECT_TRUE(text::contains(no_fax_ext, crlf(u"value=\"\" onKeyUp=\"if (document.getElementById('faxtype_mandatory')) "
                                              u"{if (this.value == '') "
                                              u"{document.getElementById('faxtype_mandatory').innerHTML='';} else "
                                              u"{document.getElementById('faxtype_mandatory').innerHTML='*';}}\"></td>\n"
                                              u"            </tr>\n")));
}

TEST_P(OrganisationForm, UpdatePermissions) {
  setting(u"globalTeleUpd", u"1");
  const std::u16string html = form(16 | 256, 0, true).text();
  EXPECT_FALSE(text::contains(html, u"Email"));
  EXPECT_TRUE(text::contains(html, u"id=\"Telephone\""));
  EXPECT_TRUE(text::contains(form(16 | 256, 0, true).with(u"Override", true).text(), u"id=\"Email\""));
}

TEST_P(OrganisationForm, ParentRowAndTheAlwaysWrittenParentRef) {
  const std::u16string parent = crlf(
      u"<tr>\n"
      u"   <td class=\"Text\">\n"
      u"   <img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">\n"
      u"   </td>\n"
      u"   <td class=\"Text\">\n"
      u"Parent&nbsp;&nbsp;\n"
      u"   </td>\n"
      u"   <td class=\"Text\">\n"
      u"   <input type=\"text\" readonly class=\"AnswerText\" id=parent name=parent "
      u"value=\"Acme Holdings\">\n"
      u"   </td>\n"
      u"  </tr>\n"
      u"   <input type=\"hidden\" id=\"parentref\" name=\"parentref\" value=\"12\">\n");
  auto c = [&](int details, int show) {
    return form(details, 0)
        .with(u"sfCustom", true)
        .with(u"sfParentName", u"Acme Holdings")
        .with(u"ParentRef", 12)
        .with(u"showParent", show)
        .text();
  };
  EXPECT_TRUE(c(64, 1).ends_with(parent)) << u8(c(64, 1));
  EXPECT_FALSE(text::contains(c(64, 0), u"Acme Holdings"));
  EXPECT_FALSE(text::contains(c(0, 1), u"Acme Holdings"));
  EXPECT_TRUE(c(0, 1).ends_with(u"\"parentref\" value=\"12\">\r\n"));
}

TEST_P(OrganisationForm, TypeAndStatusRows) {
  auto c = [&](int read_only, const std::u16string& type_list, const std::u16string& status_list) {
    return form(2 | 2048, 2 | 4, false, u"readonly")
        .with(u"sfCustom", true)
        .with(u"readonlybitwise", read_only)
        .with(u"sfOrgType", u"Charity")
        .with(u"sfOrgTypeList", type_list)
        .with(u"sfOrgTypeRef", 50)
        .with(u"sfOrgSts", u"Active")
        .with(u"sfOrgStsList", status_list)
        .with(u"sfOrgStsRef", 0)
        .text();
  };
  // An empty list locks the row, whatever the read-only bit says.
  const std::u16string locked = c(0, u"", u"");
  EXPECT_TRUE(text::contains(locked, crlf(u"<tr>\n"
                                          u"    <td class=\"Text\">\n"
                                          u"        <img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">\n"
                                          u"    </td>\n"
                                          u"    <td class=\"Text\">\n"
                                          u"Type&nbsp;&nbsp;\n"
                                          u"    </td>\n"
                                          u"    <td class=\"Text\">\n"
                                          u"<input type=\"text\" class=\"AnswerText\" readonly id=otype name=otype "
                                          u"ReadOnly value=\"Charity\">\n"
                                          u"    </td>\n"
                                          u"</tr>\n"
                                          u"<tr>\n"
                                          u"    <td class=\"Text\">\n"
                                          u"        <img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">\n"
                                          u"    </td>\n"
                                          u"    <td class=\"Text\">\n"
                                          u"Status&nbsp;&nbsp;\n"
                                          u"    </td>\n"
                                          u"    <td class=\"Text\">\n"
                                          u"<input type=\"text\" class=\"AnswerText\" readonly id=osts name=osts "
                                          u"value=\"Active\">\n"
                                          u"    </td>\n"
                                          u"</tr>\n")))
      << u8(locked);
  const std::u16string lists = c(0, u"50", u"51");
  EXPECT_TRUE(text::contains(lists, crlf(u"<tr>\n"
                                         u"    <td class=\"Text\">\n"
                                         u"*\n"
                                         u"    </td>\n"
                                         u"    <td class=\"Text\">\n"
                                         u"Type&nbsp;&nbsp;\n"
                                         u"    </td>\n"
                                         u"    <td class=\"Text\">\n"
                                         u"<select class=\"AnswerText\" id=\"OrgType\" name=\"OrgType\">\n"
                                         u"\t<option value=\"50\" selected>Charity</option>\n"
                                         u"</select>    </td>\n"
                                         u"</tr>\n")))
      << u8(lists);
  EXPECT_TRUE(text::contains(lists,
                             u"<select class=\"AnswerText\" id=\"OrgStatus\" name=\"OrgStatus\">\r\n"
                             u"\t<option value=\"51\">Active</option>\r\n</select>    </td>"));
  // The read-only bits lock a row that has a list.
  const std::u16string bits = c(2 | 4, u"50", u"51");
  EXPECT_TRUE(text::contains(bits, u"readonly id=otype"));
  EXPECT_TRUE(text::contains(bits, u"readonly id=osts"));
}

TEST_P(OrganisationForm, HeadCountLockedUnlessItsBitIsSet) {
  auto c = [&](int read_only, int mandatory) {
    return form(4096, mandatory)
        .with(u"sfCustom", true)
        .with(u"readonlybitwise", read_only)
        .with(u"iHeadCount", 12)
        .text();
  };
  EXPECT_TRUE(
      c(0, 64).ends_with(crlf(u"<tr>\n"
                              u"    <td class=\"Text\">\n"
                              u"        <img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">\n"
                              u"    </td>\n"
                              u"    <td class=\"Text\">\n"
                              u"Head Count&nbsp;&nbsp;\n"
                              u"    </td>\n"
                              u"    <td class=\"Text\">\n"
                              u"<input type=\"text\" class=\"AnswerText\" id=oHeadCount  readonly "
                              u"name=oHeadCount value=\"12\">\n"
                              u"    </td>\n"
                              u"</tr>\n")))
      << u8(c(0, 64));
  EXPECT_TRUE(text::contains(c(1024, 64), u"    <td class=\"Text\">\r\n*\r\n    </td>"));
  EXPECT_TRUE(text::contains(c(1024, 0), u"    <td class=\"Text\">\r\n&nbsp;\r\n    </td>"));
  EXPECT_TRUE(text::contains(c(1024, 0), u"id=oHeadCount  name=oHeadCount value=\"12\">"));
}

// The star scripts of the e-mail, telephone and fax inputs, run in a real browser: they mark the
// type row while something is typed, and do nothing where the type rows are hidden.
class OrganisationFormInBrowser : public OrganisationForm {};
INSTANTIATE_TEST_SUITE_P(Database, OrganisationFormInBrowser, ::testing::Values(false), cache_name);

TEST_P(OrganisationFormInBrowser, KeyPressesRunWithAndWithoutTheTypeRows) {
  using Spans = std::vector<std::string>;
  struct Case {
    const char* what;
    const char16_t* number_layout;  // globalTelNoDisp
    bool type_lists;
    int scripted_inputs;
    Spans typed, cleared;
  };
  const Spans none;
  const Spans starred{"emailtype_mandatory=*", "telephonetype_mandatory=*", "faxtype_mandatory=*"};
  const Spans blank{"emailtype_mandatory=", "telephonetype_mandatory=", "faxtype_mandatory="};
  const Case cases[] = {
      {"hidden type rows, one number cell", u"0", false, 3, none, none},
      {"hidden type rows, two number cells", u"1", false, 2, none, none},
      {"type rows, one number cell", u"0", true, 3, starred, blank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec(u"DELETE FROM web_config WHERE global_config = 'globalTelNoDisp'");
    exec(u"INSERT INTO web_config (global_config, setting) VALUES ('globalTelNoDisp', '" + std::u16string(c.number_layout) +
         u"')");
    NamedCall f = form(16 | 32, 0);
    if (c.type_lists)
      f.with(u"sfEmailType", 40).with(u"sfEmailTypeList", u"40,41").with(u"sfTelephoneType", 30)
          .with(u"sfTelephoneTypeList", u"30,32").with(u"sfFaxType", 31).with(u"sfFaxTypeList", u"31");
    const std::u16string html = f.text();
    const BrowserReport seen = run_in_browser(dir_.path().string(), u8(u"<form><table>\r\n" + html + u"</table></form>"));
    ASSERT_TRUE(seen.loaded) << seen.raw;
    EXPECT_EQ(seen.key_presses, 2 * c.scripted_inputs) << u8(html);
    EXPECT_TRUE(seen.errors.empty()) << seen.errors.front();
    EXPECT_EQ(seen.spans_typed, c.typed);
    EXPECT_EQ(seen.spans_cleared, c.cleared);
  }
}

}  // namespace
}  // namespace brenmoor254::testing
