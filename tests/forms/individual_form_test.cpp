// The individual details form: rows, lock rule, update permissions, salutation and telephone rows.
#include "forms_fixture.h"

namespace brenmoor254::testing {
namespace {

// The cell carries its own CR LF, so a test can join it to text already written with "\r\n".
// Inside crlf() those last two characters must be cut off first, because replacing the "\n" of an
// existing "\r\n" would give "\r\r\n".
const std::u16string kPadlockCell =
    u"   <td class=\"Text\"><img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">   </td>\r\n";

// Each test runs twice, once with settings and labels in the database and once in the cache
// dictionaries. form() prepares a call without making it: tests chain with() on it, and text() or
// run() then invokes the builder. The NamedCall keeps its arguments, so arg() shows what the
// builder wrote back, and a second text() on the same object starts from those changed values.
class IndividualForm : public FormsTest {
 protected:
  // The base set-up comes first because it creates the database and the address object. The lookup
  // rows go into the database in both modes, unlike settings and labels.
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
  }
  // readOnly is passed as an empty string here, not left out, so the builder has an argument to
  // write to. A later with() on the same name replaces the value, and a name the method lacks
  // makes at() throw.
  NamedCall form(int details, int mandatory, bool is_update = false, const std::u16string& read_only = u"") {
    return named(u"BuildUser")
        .with(u"detailsbitwise", details)
        .with(u"mandatorybitwise", mandatory)
        .with(u"IsUpdate", is_update)
        .with(u"readOnly", read_only);
  }
};
FORMS_TEST_SUITE(IndividualForm);

// This compares the whole fragment, so an extra row or a changed space fails it. The surname needs
// no bit, and the e-mail row comes without its bit because sfCustom is left out. The e-mail mark
// cell holds three more spaces on each side of its &nbsp; than the optional mark of the Title row.
// With no type list given, the type goes out as a hidden 0.
TEST_P(IndividualForm, EmptyMasksLeaveTheSurnameAndTheOfferedEmail) {
  EXPECT_EQ(form(0, 0).text(),
            crlf(u"<tr>\n"
                 u"   <td class=\"Text\">*   </td>\n"
                 u"   <td class=\"Text\">Surname:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Surname\" name=\"Surname\" "
                 u"maxlength=40 size=40 value=\"\">   </td>\n"
                 u"</tr>\n"
                 u"<tr>\n"
                 u"   <td class=\"Text\">   &nbsp;   </td>\n"
                 u"   <td class=\"Text\">Email:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" "
                 u"maxlength=200 size=40 value=\"\">   </td>\n"
                 u"</tr>\n"
                 u"<input type=\"hidden\" id=\"EmailType\" name=\"EmailType\" value=\"0\"> \n"));
  // With sfCustom the e-mail follows its bit.
  EXPECT_FALSE(text::contains(form(0, 0).with(u"sfCustom", true).text(), u"Email"));
  // 256 is the e-mail bit in the details, mandatory and read-only masks alike. With sfCustom set,
  // 0 & 256 is 0 and drops the row, while 256 brings it back.
  EXPECT_TRUE(text::contains(form(256, 0).with(u"sfCustom", true).text(), u"id=\"Email\""));
}

// Bit 2 stands for the title in all three masks. It is set as read-only in each call here, so the
// value alone decides between an open field and a locked one.
TEST_P(IndividualForm, LockedOnlyOnceTheFieldHasAValue) {
  auto title = [&](const std::u16string& value, int mandatory) {
    return form(2, mandatory).with(u"readonlybitwise", 2).with(u"sfTitle", value).text();
  };
  // The prefix stops just before the mark, so each check pins what fills the first cell. The title
  // is the first row of the fragment, which is why starts_with can be used.
  const std::u16string start = u"<tr>\r\n   <td class=\"Text\">";
  EXPECT_TRUE(text::starts_with(title(u"", 0), start + u"&nbsp;   </td>"));
  // The read-only bit is set but the value is empty, so the mandatory "*" is shown and the field
  // stays open for the user to fill in.
  EXPECT_TRUE(text::starts_with(title(u"", 2), start + u"*   </td>"));
  EXPECT_TRUE(text::contains(title(u"", 2), u"maxlength=40 size=4 value=\"\">"));
  // Once locked, the padlock takes the place of the mandatory mark, although bit 2 is still set in
  // the mandatory mask.
  EXPECT_TRUE(text::starts_with(title(u"Dr", 2), u"<tr>\r\n" + kPadlockCell));
  EXPECT_TRUE(
      text::contains(title(u"Dr", 2), u"id=\"Title\" name=\"Title\" maxlength=40 size=4 value=\"Dr\" readonly>"));

  // The surname: the padlock once it has a value, else always "*".
  EXPECT_TRUE(text::starts_with(form(0, 0).with(u"readonlybitwise", 128).text(), start + u"*   </td>"));
  // Bit 128 locks the surname. The row appears although the details mask is 0, and comes first
  // because the title bit is clear.
  const std::u16string surname = form(0, 0).with(u"readonlybitwise", 128).with(u"sfSurname", u"Smith").text();
  EXPECT_TRUE(text::starts_with(surname, u"<tr>\r\n" + kPadlockCell));
  EXPECT_TRUE(text::contains(surname, u"value=\"Smith\" readonly>"));
}

// Honours uses bit 2048 of the separate iAlternate masks. Its lock looks at the forename, not at
// its own value: with "Ann" given, an empty Honours is locked too, unless iEditableIfEmptybitwise
// has the same bit.
TEST_P(IndividualForm, HonoursLockFollowsTheForenameUnlessEditableWhileEmpty) {
  auto honours = [&](const std::u16string& value, int editable_if_empty) {
    return form(0, 0)
        .with(u"sfForename", u"Ann")
        .with(u"sHonours", value)
        .with(u"iAlternateViewBitwise", 2048)
        .with(u"iAlternateROBitwise", 2048)
        .with(u"iEditableIfEmptybitwise", editable_if_empty)
        .text();
  };
  // An empty value together with readonly is what sets this row apart from the title, which stays
  // open while empty.
  const std::u16string locked_empty = u"id=\"Honours\" name=\"Honours\" maxlength=40 size=40 value=\"\" readonly>";
  EXPECT_TRUE(text::contains(honours(u"", 0), locked_empty));
  EXPECT_TRUE(text::contains(honours(u"", 0), u"<tr>\r\n" + kPadlockCell + u"   <td class=\"Text\">Honours:"));
  EXPECT_TRUE(text::contains(honours(u"", 2048), u"value=\"\">"));
  // The check names the Honours id because the empty surname field also ends in value="">, so that
  // ending alone does not show which field is open.
  EXPECT_FALSE(text::contains(honours(u"", 2048), locked_empty));
  // The editable-if-empty bit has no effect once there is a value, so "OBE" is locked even with
  // 2048 set.
  EXPECT_TRUE(text::contains(honours(u"OBE", 2048), u"value=\"OBE\" readonly>"));
  // Without a forename nothing is locked.
  EXPECT_FALSE(text::contains(form(0, 0)
                                  .with(u"sHonours", u"OBE")
                                  .with(u"iAlternateViewBitwise", 2048)
                                  .with(u"iAlternateROBitwise", 2048)
                                  .text(),
                              u"readonly"));
}

TEST_P(IndividualForm, GivenSalutationIsShownAsIs) {
  // with() returns a reference to the temporary made by form(), and auto copies the object out of
  // it. Binding the result to a reference would leave it dangling after this statement.
  auto c = form(0, 0)
               .with(u"sSalutation", u"Dear Ann")
               .with(u"iAlternateViewBitwise", 1024)
               .with(u"iAlternateMandBitwise", 1024);
  // Bit 1024 in iAlternateViewBitwise brings up the row, and the same bit in iAlternateMandBitwise
  // gives the "*". The ordinary masks are both 0.
  EXPECT_TRUE(text::contains(c.text(),
                             u"<tr>\r\n   <td class=\"Text\">*   </td>\r\n"
                             u"   <td class=\"Text\">Salutation:&nbsp;&nbsp;   </td>\r\n"
                             u"   <td class=\"Text\"><input class=\"AnswerText\" type=\"text\" "
                             u"id=\"Salutation\" name=\"Salutation\" maxlength=40 size=40 "
                             u"value=\"Dear Ann\">   </td>\r\n</tr>\r\n"));
  EXPECT_EQ(to_string(c.arg(u"sSalutation")), u"Dear Ann");
}

TEST_P(IndividualForm, EmptySalutationIsComputedWithItsApostrophesDoubled) {
  // exists() looks the member up in the class info and needs at least one parameter there. Where
  // it is not found the test is skipped and not failed, since no salutation can be computed.
  if (!named(u"GetSalutationName").exists()) GTEST_SKIP() << "GetSalutationName is not part of this build";
  auto c = form(0, 0)
               .with(u"sfTitle", u"Mr")
               .with(u"sfSurname", u"O'Neill")
               .with(u"sfForename", u"Sean")
               .with(u"sSalutation", u"")
               .with(u"iAlternateViewBitwise", 1024);
  // Title and surname make up the salutation and the forename "Sean" is left out. The doubled
  // apostrophe is part of the expected page text, and HTML encoding leaves apostrophes as they
  // are.
  EXPECT_TRUE(text::contains(c.text(),
                             u"id=\"Salutation\" name=\"Salutation\" maxlength=40 size=40 "
                             u"value=\"Mr O''Neill\">"));
  // The computed text also goes back into the caller's argument, so this must be read after text()
  // has made the call.
  EXPECT_EQ(to_string(c.arg(u"sSalutation")), u"Mr O''Neill");
  // Shown only on its bit: not computed otherwise.
  auto hidden = form(0, 0).with(u"sfSurname", u"O'Neill").with(u"sSalutation", u"");
  // The returned fragment is not needed, but the call must be made before the argument can show
  // that it was left alone.
  hidden.run();
  EXPECT_EQ(to_string(hidden.arg(u"sSalutation")), u"");
}

// 16 is the telephone bit and 256 the e-mail bit, so both rows are asked for each time. What
// varies is whether the form is an update, whether Override is set and which settings exist.
TEST_P(IndividualForm, UpdatePermissions) {
  auto rows = [&](bool is_update, bool override_setting) {
    return form(16 | 256, 0, is_update).with(u"Override", override_setting).text();
  };
  // No settings: an update form shows neither e-mail nor telephone rows, not even the hidden type.
  EXPECT_FALSE(text::contains(rows(true, false), u"Email"));
  EXPECT_FALSE(text::contains(rows(true, false), u"Telephone"));
  // Override opens both groups on an update form without any setting. The type fields are checked
  // because they are hidden inputs that must come and go with their rows.
  EXPECT_TRUE(text::contains(rows(true, true), u"id=\"EmailType\""));
  EXPECT_TRUE(text::contains(rows(true, true), u"id=\"TelephoneType\""));
  // A form that is not an update shows both rows whatever the settings, so the permissions apply
  // to updates alone.
  EXPECT_TRUE(text::contains(rows(false, false), u"id=\"Email\""));
  EXPECT_TRUE(text::contains(rows(false, false), u"id=\"Telephone\""));

  // rows() makes a new call each time, so the checks that follow see this setting. It opens the
  // e-mail alone; the telephone waits for its own key.
  setting(u"globalEmailUpd", u"1");
  EXPECT_TRUE(text::contains(rows(true, false), u"id=\"Email\""));
  EXPECT_FALSE(text::contains(rows(true, false), u"id=\"Telephone\""));
  setting(u"globalTeleUpd", u"1");
  EXPECT_TRUE(text::contains(rows(true, false), u"id=\"Telephone\""));
}

// Both "0" and "2" leave the rows closed, so a setting is not taken as granted just because it
// exists or is not zero.
TEST_P(IndividualForm, SettingZeroKeepsAnUpdateFormClosed) {
  setting(u"globalEmailUpd", u"0");
  setting(u"globalTeleUpd", u"2");
  // The mask is 16 + 32 + 256 = 304. The fax, bit 32, is closed by globalTeleUpd together with the
  // telephone.
  const std::u16string html = form(16 | 32 | 256, 0, true).text();
  EXPECT_FALSE(text::contains(html, u"Email"));
  EXPECT_FALSE(text::contains(html, u"Telephone"));
  EXPECT_FALSE(text::contains(html, u"Fax"));
}

// readOnly goes in and comes back. A lock from bit 256 with a filled e-mail turns the empty text
// into " ReadOnly", whose leading space lets it be appended straight after the value attribute.
TEST_P(IndividualForm, LockedEmailWritesReadOnlyBack) {
  auto c = form(256, 256, false, u"").with(u"readonlybitwise", 256).with(u"sfEmail", u"ann@example.org");
  const std::u16string html = c.text();
  EXPECT_TRUE(text::contains(html, u"<tr>\r\n" + kPadlockCell + u"   <td class=\"Text\">Email:"));
  // The e-mail row writes "ReadOnly" where title and surname write "readonly". HTML ignores the
  // difference but this text comparison does not.
  EXPECT_TRUE(text::contains(html, u"value=\"ann@example.org\" ReadOnly>"));
  EXPECT_EQ(to_string(c.arg(u"readOnly")), u" ReadOnly");

  // Not locked: mandatory mark with three spaces, readOnly normalised.
  auto open = form(256, 256, false, u" ReadOnly ").with(u"sfEmail", u"ann@example.org");
  // The passed word makes the input read-only without the padlock, which belongs to the bit. The
  // "*" therefore stays while the field itself cannot be edited.
  EXPECT_TRUE(text::contains(open.text(), u"   <td class=\"Text\">   *   </td>\r\n"));
  EXPECT_EQ(to_string(open.arg(u"readOnly")), u" ReadOnly");
  EXPECT_TRUE(text::contains(open.text(), u"value=\"ann@example.org\" ReadOnly>"));
  // "yes" is not the accepted word, so it is written back as an empty string and the field stays
  // open.
  auto yes = form(256, 0, false, u"yes");
  EXPECT_TRUE(text::contains(yes.text(), u"value=\"\">"));
  EXPECT_EQ(to_string(yes.arg(u"readOnly")), u"");
}

TEST_P(IndividualForm, EmailTypeListLeavesOutWebAddresses) {
  // Of the refs 40, 41 and 42, the codes WWW (41) and WWWB (42) are dropped, leaving 40 as the
  // single option. The type row carries a "*" although the mandatory mask is 0.
  const std::u16string html = form(256, 0).with(u"sfEmailType", 40).with(u"sfEmailTypeList", u"40,41,42").text();
  EXPECT_TRUE(text::contains(html,
                             u"<tr>\r\n   <td class=\"Text\">   *   </td>\r\n"
                             u"   <td class=\"Text\">Email Type&nbsp;&nbsp;   </td>\r\n"
                             u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"EmailType\" "
                             u"name=\"EmailType\">\r\n\t<option value=\"40\" selected>E-mail</option>\r\n"
                             u"</select>   </td>\r\n  </tr>\r\n"));
}

TEST_P(IndividualForm, Gender) {
  auto gender = [&](const std::u16string& value, int read_only) {
    return form(8, 0).with(u"sfGender", value).with(u"readonlybitwise", read_only).text();
  };
  // Both inputs share one name, so the browser lets just one be chosen. The text runs to the end
  // of the cell, which also shows that "F" is left unchecked.
  const std::u16string radios =
      u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"M\" checked> Male"
      u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
      u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"F\"> Female   </td>";
  EXPECT_TRUE(text::contains(gender(u"M", 0), radios));
  // The value is compared by exact case, so "m" selects neither button.
  EXPECT_FALSE(text::contains(gender(u"m", 0), u"checked"));
  EXPECT_TRUE(text::contains(
      gender(u"F", 8),
      u"<td class=\"Text\">Female<input class=\"AnswerCheckbox\" type=\"hidden\" id=\"Gender\" name=\"Gender\" "
      u"value=\"F\">   </td>"));
  // A locked value other than M or F gives an empty cell, with neither a word nor a hidden input.
  EXPECT_TRUE(text::contains(gender(u"X", 8), u"   <td class=\"Text\">   </td>\r\n</tr>"));
  EXPECT_TRUE(text::contains(gender(u"", 8), u"Male"));  // empty: not locked
}

TEST_P(IndividualForm, DateOfBirthWithItsHint) {
  // The label must be in place before the call. In a cached run it is stored under
  // "GeneralDOBMask1", that is area, key and text id 1.
  label(u"General", u"DOBMask", u"(dd/mm/yyyy)");
  EXPECT_TRUE(
      text::contains(form(64, 64).with(u"sfDOB", u"01-Jan-1970").text(),
                     u"<tr>\r\n   <td class=\"Text\">*   </td>\r\n"
                     u"   <td class=\"Text\">Date Of Birth:&nbsp;&nbsp;   </td>\r\n"
                     u"   <td class=\"Text\"><input class=\"AnswerMoney\" type=\"text\" id=\"DOB\" name=\"DOB\" "
                     u"maxlength=11 size=11 value=\"01-Jan-1970\"> (dd/mm/yyyy)   </td>\r\n</tr>\r\n"));
}

// With globalTelNoDisp unset, code and number share one field: "01234" and "567890" become "01234
// 567890". The extension has its own field and is locked by the same bit 16.
TEST_P(IndividualForm, TelephoneRowAndTypeRow) {
  const std::u16string html = form(16, 16)
                                  .with(u"sfTelSTD", u"01234")
                                  .with(u"sfTelNo", u"567890")
                                  .with(u"sfTelExt", u"9")
                                  .with(u"sfTelephoneType", 30)
                                  .with(u"sfTelephoneTypeList", u"30,32")
                                  .with(u"readonlybitwise", 16)
                                  .text();
  // The padlock's CR LF is cut off and a plain "\n" put back, because crlf() converts the whole
  // text. Mobile (32) comes before Telephone (30) although the list says "30,32", so the options
  // follow neither the list nor the refs. The nine spaces before the type row's "*" and the two
  // before value are part of the output.
  EXPECT_TRUE(text::contains(
      html, crlf(u"<tr>\n" + std::u16string(kPadlockCell.substr(0, kPadlockCell.size() - 2)) +
                 u"\n"
                 u"   <td class=\"Text\">Telephone:&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\">\n"
                 u"        <table border=0 cellpadding=0 cellspacing=0 width=100%>\n"
                 u"            <tr>\n"
                 u"                <td class=\"Text\" align=left><input class=\"AnswerDateTime\" type=\"text\" "
                 u"id=\"Telephone\" name=\"Telephone\" maxlength=18 size=40  value=\"01234 567890\" readonly></td>\n"
                 u"                <td class=\"Text\" align=center>&nbsp;Ext:&nbsp;</td>\n"
                 u"                <td class=\"Text\" align=right><input class=\"AnswerYesNo\" type=\"text\" "
                 u"id=\"TelephoneExt\" name=\"TelephoneExt\" maxlength=10 size=40  value=\"9\" readonly></td>\n"
                 u"            </tr>\n"
                 u"        </table>\n"
                 u"   </td>\n"
                 u"</tr>\n"
                 u"<tr>\n"
                 u"   <td class=\"Text\">         *   </td>\n"
                 u"   <td class=\"Text\">Telephone Type&nbsp;&nbsp;   </td>\n"
                 u"   <td class=\"Text\"><select class=\"AnswerText\" id=\"TelephoneType\" name=\"TelephoneType\">\n"
                 u"\t<option value=\"32\">Mobile</option>\n"
                 u"\t<option value=\"30\" selected>Telephone</option>\n"
                 u"</select>   </td>\n"
                 u"  </tr>\n")))
      << u8(html);
  // Only a number: no leading space.
  EXPECT_TRUE(text::contains(form(16, 0).with(u"sfTelNo", u"567890").text(), u"value=\"567890\"></td>"));
}

TEST_P(IndividualForm, FaxInTwoCells) {
  // The value "1" splits code and number into two fields, FaxStd and Fax, and changes the caption
  // to match.
  setting(u"globalTelNoDisp", u"1");
  const std::u16string html = form(32, 0).with(u"sfFaxSTD", u"020").with(u"sfFaxNo", u"7946").text();
  EXPECT_TRUE(text::contains(html, u"<td class=\"Text\">Fax STD/Number:&nbsp;&nbsp;   </td>"));
  EXPECT_TRUE(text::contains(html, u"id=\"FaxStd\" name=\"FaxStd\" maxlength=10 size=40  value=\"020\"></td>"));
  EXPECT_TRUE(text::contains(html, u"id=\"Fax\" name=\"Fax\" maxlength=18 size=40  value=\"7946\"></td>"));
  EXPECT_TRUE(text::contains(html, u"id=\"FaxExt\" name=\"FaxExt\""));
  // No fax type list is given, so the type is a hidden 0 instead of a select row.
  EXPECT_TRUE(text::contains(html, u"<input type=\"hidden\" id=\"FaxType\" name=\"FaxType\" value=\"0\"> \r\n"));
}

}  // namespace
}  // namespace brenmoor254::testing
