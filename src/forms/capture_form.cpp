// The details capture form: asks for the chosen fields, some of them only while their value is still
// missing. Every field asked for is mandatory; nothing is locked.
#include "contacts/address.h"
#include "forms/html.h"
#include "forms/templates.h"
#include "frame/general.h"
#include "platform/text/text.h"

namespace brenmoor254::contacts {

using namespace forms;

Variant address::BuildGrabDetails(int16_t& detailsbitwise, int16_t& emptybitwise, std::u16string& sfTitle,
                                  std::u16string& sfForename, std::u16string& sfSurname, std::u16string& sfDOB,
                                  std::u16string& sfGender, std::u16string& sfEmail, std::u16string& sfTelSTD,
                                  std::u16string& sfTelNo, std::u16string& sfTelExt, std::u16string& sfFaxSTD,
                                  std::u16string& sfFaxNo, std::u16string& sfFaxExt, std::u16string& sfNINumber,
                                  int32_t& sfEmailType, std::u16string& sfEmailTypeList, int32_t& sfTelephoneType,
                                  std::u16string& sfTelephoneTypeList, int32_t& sfFaxType,
                                  std::u16string& sfFaxTypeList, std::u16string& connectionString,
                                  std::u16string& sfSalutation, std::u16string& sfHonours, int16_t& detailsbitwise1,
                                  int16_t& emptybitwise1) {
  frame::ReadsTogether reads;  // its labels and settings in one read transaction
  frame::apply_connection_string(connectionString);
  std::u16string out;

  // Asked for when its details bit is set and, if its empty bit is set too, its value is missing
  // (empty, or the text "FALSE" in any letter case).
  auto asked = [](int16_t details, int16_t empty, int16_t bit, const std::u16string& value) {
    const bool offered = !IsBitSet(empty, bit) || value.empty() || text::ucase(value) == u"FALSE";
    return offered && IsBitSet(details, bit);
  };
  auto row = [&](std::u16string_view key, std::u16string_view default_text, std::u16string_view field) {
    field_row(out, INDENTED_MANDATORY, label(key, default_text), field, ROW_END);
  };
  auto text_row = [&](int16_t details, int16_t empty, int16_t bit, std::u16string_view key,
                      std::u16string_view default_text, std::u16string_view input_start, const std::u16string& value) {
    if (asked(details, empty, bit, value)) row(key, default_text, text_input(input_start, value));
  };

  text_row(detailsbitwise, emptybitwise, 2, u"Title", u"Title:", TITLE_INPUT, sfTitle);
  text_row(detailsbitwise, emptybitwise, 4, u"Forename", u"Forename(s):", FORENAME_INPUT, sfForename);
  text_row(detailsbitwise, emptybitwise, 256, u"Surname", u"Surname:", SURNAME_INPUT, sfSurname);
  text_row(
      detailsbitwise1, emptybitwise1, 2, u"Salutation", u"Salutation:",
      u"<input class=\"AnswerText\" type=\"text\" id=\"salutation\" name=\"salutation\" maxlength=40 size=40 value=\"",
      sfSalutation);
  text_row(detailsbitwise1, emptybitwise1, 4, u"Honours", u"Honours:", HONOURS_INPUT, sfHonours);

  if (asked(detailsbitwise, emptybitwise, 64, sfDOB)) {
    std::u16string field = text_input(
        u"<input class=\"AnswerMoney\" type=\"text\" id=\"DOB\" name=\"DOB\" maxlength=10 size=10 value=\"", sfDOB);
    field.append(u" ").append(label(u"DOBMask", u"(dd-mmm-yyyy)"));
    row(u"DOB", u"Date Of Birth:", field);
  }
  if (asked(detailsbitwise, emptybitwise, 8, sfGender)) {
    const std::u16string caption = label(u"Gender", u"Gender:");
    field_row(out, INDENTED_MANDATORY, caption, gender_field(sfGender, false), ROW_END);
  }
  if (asked(detailsbitwise, emptybitwise, 128, sfEmail)) {
    row(u"Email", u"Email:", text_input(EMAIL_INPUT, sfEmail));
    type_row(out, *this,
             TypeRow{.id = u"EmailType",
                     .mark = u"   *",
                     .label_key = u"EmailType",
                     .label_default = u"Email Type",
                     .code_filter = u"WWW"},
             sfEmailTypeList, sfEmailType);
  }
  text_row(detailsbitwise, emptybitwise, 2048, u"NiNumber", u"NI Number:",
           u"<input class=\"AnswerText\" type=\"text\" id=\"NINumber\" name=\"NINumber\" maxlength=10 size=10 value=\"",
           sfNINumber);
  if (asked(detailsbitwise, emptybitwise, 16, sfTelNo)) {
    phone_row(out, INDENTED_MANDATORY, PhoneFields{.std_code = sfTelSTD, .number = sfTelNo, .extension = sfTelExt});
    type_row(out, *this,
             TypeRow{.id = u"TelephoneType",
                     .mark = INDENTED_MANDATORY,
                     .label_key = u"TelephoneType",
                     .label_default = u"Telephone Type"},
             sfTelephoneTypeList, sfTelephoneType);
  }
  if (asked(detailsbitwise, emptybitwise, 32, sfFaxNo)) {
    phone_row(out, INDENTED_MANDATORY,
              PhoneFields{.fax = true, .std_code = sfFaxSTD, .number = sfFaxNo, .extension = sfFaxExt});
    type_row(
        out, *this,
        TypeRow{.id = u"FaxType", .mark = INDENTED_MANDATORY, .label_key = u"FaxType", .label_default = u"Fax Type"},
        sfFaxTypeList, sfFaxType);
  }
  return Variant(std::move(out));
}

}  // namespace brenmoor254::contacts
