// The details capture form: fields asked for, and asked for only while their value is missing.
#include "forms_fixture.h"

namespace brenmoor254::testing {
namespace {

class CaptureForm : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
  }
  NamedCall form(int details, int empty) {
    return named(u"BuildGrabDetails").with(u"detailsbitwise", details).with(u"emptybitwise", empty);
  }
};
FORMS_TEST_SUITE(CaptureForm);

TEST_P(CaptureForm, NothingAskedNothingWritten) {
  EXPECT_EQ(form(0, 0).with(u"sfEmailTypeList", u"40").with(u"sfEmailType", 40).text(), u"");
  EXPECT_EQ(form(0, -1).text(), u"");
}

TEST_P(CaptureForm, FieldsWithTheirCurrentValues) {
  EXPECT_EQ(
      form(2 | 4 | 256, 0).with(u"sfTitle", u"Dr").with(u"sfForename", u"Ann").with(u"sfSurname", u"Smith").text(),
      crlf(u"<tr>\n"
           u"   <td class=\"Text\">         *   </td>\n"
           u"   <td class=\"Text\">Title:&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerYesNo\" type=\"text\" id=\"Title\" name=\"Title\" "
           u"maxlength=40 size=4 value=\"Dr\">   </td>\n"
           u"</tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">         *   </td>\n"
           u"   <td class=\"Text\">Forename(s):&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Forename\" name=\"Forename\" "
           u"maxlength=40 size=40 value=\"Ann\">   </td>\n"
           u"</tr>\n"
           u"<tr>\n"
           u"   <td class=\"Text\">         *   </td>\n"
           u"   <td class=\"Text\">Surname:&nbsp;&nbsp;   </td>\n"
           u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Surname\" name=\"Surname\" "
           u"maxlength=40 size=40 value=\"Smith\">   </td>\n"
           u"</tr>\n"));
}

TEST_P(CaptureForm, EmptyMaskAsksOnlyWhileTheValueIsMissing) {
  EXPECT_EQ(form(256, 256).with(u"sfSurname", u"Smith").text(), u"");
  EXPECT_TRUE(text::contains(form(256, 256).with(u"sfSurname", u"").text(), u"id=\"Surname\""));
  EXPECT_TRUE(text::contains(form(256, 256).with(u"sfSurname", u"false").text(), u"value=\"false\">"));
  EXPECT_TRUE(text::contains(form(256, 256).with(u"sfSurname", u"FaLsE").text(), u"value=\"FaLsE\">"));
  // The empty bit of another field does not matter.
  EXPECT_TRUE(text::contains(form(256, 4).with(u"sfSurname", u"Smith").text(), u"value=\"Smith\">"));
}

TEST_P(CaptureForm, TelephoneAskedOnlyWhileEmpty) {
  auto c = [&](const std::u16string& number) {
    return form(16, 16)
        .with(u"sfTelNo", number)
        .with(u"sfTelephoneType", 30)
        .with(u"sfTelephoneTypeList", u"30")
        .text();
  };
  EXPECT_EQ(c(u"567890"), u"");
  const std::u16string html = c(u"");
  EXPECT_TRUE(text::starts_with(html,
                                u"<tr>\r\n   <td class=\"Text\">         *   </td>\r\n"
                                u"   <td class=\"Text\">Telephone:&nbsp;&nbsp;   </td>\r\n"));
  EXPECT_TRUE(text::contains(html, u"id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"\"></td>"));
  EXPECT_TRUE(text::contains(html,
                             u"<tr>\r\n   <td class=\"Text\">         *   </td>\r\n"
                             u"   <td class=\"Text\">Telephone Type&nbsp;&nbsp;   </td>\r\n"
                             u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"TelephoneType\""));
  // Without a list: the hidden type.
  EXPECT_TRUE(
      form(32, 0).text().ends_with(u"<input type=\"hidden\" id=\"FaxType\" name=\"FaxType\" value=\"0\"> \r\n"));
}

TEST_P(CaptureForm, EmailWithTypeListWithoutWebAddresses) {
  const std::u16string html = form(128, 0)
                                  .with(u"sfEmail", u"ann@example.org")
                                  .with(u"sfEmailType", 40)
                                  .with(u"sfEmailTypeList", u"40,41")
                                  .text();
  EXPECT_EQ(html, crlf(u"<tr>\n"
                       u"   <td class=\"Text\">         *   </td>\n"
                       u"   <td class=\"Text\">Email:&nbsp;&nbsp;   </td>\n"
                       u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" "
                       u"maxlength=200 size=40 value=\"ann@example.org\">   </td>\n"
                       u"</tr>\n"
                       u"<tr>\n"
                       u"   <td class=\"Text\">   *   </td>\n"
                       u"   <td class=\"Text\">Email Type&nbsp;&nbsp;   </td>\n"
                       u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"EmailType\" name=\"EmailType\">\n"
                       u"\t<option value=\"40\" selected>E-mail</option>\n"
                       u"</select>   </td>\n"
                       u"  </tr>\n"));
}

TEST_P(CaptureForm, SalutationHonoursDateOfBirthGenderAndNiNumber) {
  const std::u16string html = form(64 | 8 | 2048, 0)
                                  .with(u"detailsbitwise1", 2 | 4)
                                  .with(u"emptybitwise1", 4)
                                  .with(u"sfSalutation", u"Dear Ann")
                                  .with(u"sfHonours", u"OBE")
                                  .with(u"sfDOB", u"01-Jan-1970")
                                  .with(u"sfGender", u"F")
                                  .with(u"sfNINumber", u"AB123456C")
                                  .text();
  EXPECT_TRUE(text::contains(html,
                             u"<input class=\"AnswerText\" type=\"text\" id=\"salutation\" name=\"salutation\" "
                             u"maxlength=40 size=40 value=\"Dear Ann\">"));
  EXPECT_FALSE(text::contains(html, u"Honours"));  // asked only while empty
  EXPECT_TRUE(text::contains(html,
                             u"<input class=\"AnswerMoney\" type=\"text\" id=\"DOB\" name=\"DOB\" maxlength=10 "
                             u"size=10 value=\"01-Jan-1970\"> (dd-mmm-yyyy)   </td>"));
  EXPECT_TRUE(text::contains(html,
                             u"value=\"M\"> Male&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<input class=\"AnswerCheckbox\" "
                             u"type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"F\" checked> Female   </td>"));
  EXPECT_TRUE(text::contains(html, u"id=\"NINumber\" name=\"NINumber\" maxlength=10 size=10 value=\"AB123456C\">"));
  // Salutation before the date of birth, gender after it, NI number last.
  EXPECT_LT(html.find(u"salutation"), html.find(u"DOB"));
  EXPECT_LT(html.find(u"DOB"), html.find(u"Gender"));
  EXPECT_LT(html.find(u"Gender"), html.find(u"NINumber"));
}

}  // namespace
}  // namespace brenmoor254::testing
