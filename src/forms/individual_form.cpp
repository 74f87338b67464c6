// The individual details form. A field that may be locked is locked only once it holds a value, so
// that a member can still fill in a locked field that is empty.
#include <vector>

#include "contacts/address.h"
#include "forms/html.h"
#include "forms/templates.h"
#include "frame/general.h"
#include "platform/text/text.h"

namespace brenmoor254::contacts {

using namespace forms;

Variant address::BuildUser(int16_t& detailsbitwise, int16_t& mandatorybitwise, bool& IsUpdate, std::u16string& readOnly,
                           std::u16string& sfTitle, std::u16string& sfForename, std::u16string& sfSurname,
                           std::u16string& sfDOB, std::u16string& sfGender, std::u16string& sfEmail,
                           std::u16string& sfTelSTD, std::u16string& sfTelNo, std::u16string& sfTelExt,
                           std::u16string& sfFaxSTD, std::u16string& sfFaxNo, std::u16string& sfFaxExt,
                           int16_t& readonlybitwise, bool& Override, int32_t& sfEmailType,
                           std::u16string& sfEmailTypeList, int32_t& sfTelephoneType,
                           std::u16string& sfTelephoneTypeList, int32_t& sfFaxType, std::u16string& sfFaxTypeList,
                           std::u16string& sfNINumber, bool& sfCustom, std::u16string& connectionString,
                           std::u16string& sSalutation, std::u16string& sHonours, int16_t& iAlternateMandBitwise,
                           int16_t& iAlternateViewBitwise, int16_t& iAlternateROBitwise,
                           int16_t& iEditableIfEmptybitwise) {
  frame::ReadsTogether reads;  // its labels and settings in one read transaction
  normalise_read_only(readOnly);
  frame::apply_connection_string(connectionString);
  std::u16string out;

  auto locked = [](int16_t read_only_mask, int16_t bit, const std::u16string& tested) {
    return IsBitSet(read_only_mask, bit) && !tested.empty();
  };
  auto mark = [](bool is_locked, bool is_mandatory) { return is_locked ? PADLOCK : mandatory_mark(is_mandatory); };
  // A plain text field of the main masks.
  auto text_row = [&](int16_t bit, std::u16string_view key, std::u16string_view default_text,
                      std::u16string_view input_start, const std::u16string& value) {
    if (!IsBitSet(detailsbitwise, bit)) return;
    const bool l = locked(readonlybitwise, bit, value);
    field_row(out, mark(l, IsBitSet(mandatorybitwise, bit)), label(key, default_text),
              text_input(input_start, value, l ? LOCKED : std::u16string_view()), ROW_END);
  };

  text_row(2, u"Title", u"Title:", TITLE_INPUT, sfTitle);
  text_row(4, u"Forename", u"Forename(s):", FORENAME_INPUT, sfForename);

  {  // The surname is always shown and always mandatory.
    const bool l = locked(readonlybitwise, 128, sfSurname);
    field_row(out, l ? PADLOCK : MANDATORY, label(u"Surname", u"Surname:"),
              text_input(SURNAME_INPUT, sfSurname, l ? LOCKED : std::u16string_view()), ROW_END);
  }

  if (IsBitSet(iAlternateViewBitwise, 1024)) {
    if (sSalutation.empty()) {
      // The default salutation from the site's name template, with its apostrophes doubled.
      std::vector<Variant> initials_args{Variant(sfForename)};
      Variant initials = invoke(u"GetInitials", initials_args);
      std::vector<Variant> args{Variant(sfTitle),  Variant(sfSurname), Variant(sfForename),
                                Variant(sHonours), initials,           Variant(u"")};
      sSalutation = frame::QuoteSql(automation::to_string(invoke(u"GetSalutationName", args)));
    }
    const bool l = locked(iAlternateROBitwise, 1024, sfForename);
    field_row(out, mark(l, IsBitSet(iAlternateMandBitwise, 1024)), label(u"Salutation", u"Salutation:"),
              text_input(u"<input class=\"AnswerText\" type=\"text\" id=\"Salutation\" name=\"Salutation\" "
                         u"maxlength=40 size=40 value=\"",
                         sSalutation, l ? LOCKED : std::u16string_view()),
              ROW_END);
  }

  if (IsBitSet(iAlternateViewBitwise, 2048)) {
    const bool l =
        locked(iAlternateROBitwise, 2048, sfForename) && !(sHonours.empty() && IsBitSet(iEditableIfEmptybitwise, 2048));
    field_row(out, mark(l, IsBitSet(iAlternateMandBitwise, 2048)), label(u"Honours", u"Honours:"),
              text_input(HONOURS_INPUT, sHonours, l ? LOCKED : std::u16string_view()), ROW_END);
  }

  if (IsBitSet(detailsbitwise, 64)) {
    const bool l = locked(readonlybitwise, 64, sfDOB);
    std::u16string field =
        text_input(u"<input class=\"AnswerMoney\" type=\"text\" id=\"DOB\" name=\"DOB\" maxlength=11 size=11 value=\"",
                   sfDOB, l ? LOCKED : std::u16string_view());
    field.append(u" ").append(label(u"DOBMask", u"(dd-mmm-yyyy)"));
    field_row(out, mark(l, IsBitSet(mandatorybitwise, 64)), label(u"DOB", u"Date Of Birth:"), field, ROW_END);
  }

  if (IsBitSet(detailsbitwise, 8)) {
    const bool l = locked(readonlybitwise, 8, sfGender);
    const std::u16string caption = label(u"Gender", u"Gender:");
    field_row(out, mark(l, IsBitSet(mandatorybitwise, 8)), caption, gender_field(sfGender, l), ROW_END);
  }

  if (update_allowed(u"globalEmailUpd", Override, IsUpdate) && (IsBitSet(detailsbitwise, 256) || !sfCustom)) {
    const bool l = locked(readonlybitwise, 256, sfEmail);
    if (l) readOnly = READ_ONLY;
    field_row(out, l ? PADLOCK : (IsBitSet(mandatorybitwise, 256) ? u"   *" : u"   &nbsp;"), label(u"Email", u"Email:"),
              text_input(EMAIL_INPUT, sfEmail, readOnly), ROW_END);
    type_row(out, *this,
             TypeRow{.id = u"EmailType",
                     .mark = u"   *",
                     .label_key = u"EmailType",
                     .label_default = u"Email Type",
                     .code_filter = u"WWW"},
             sfEmailTypeList, sfEmailType);
  }

  text_row(512, u"NiNumber", u"NI Number:",
           u"<input class=\"AnswerText\" type=\"text\" id=\"NINumber\" name=\"NINumber\" maxlength=40 size=40 value=\"",
           sfNINumber);

  if (update_allowed(u"globalTeleUpd", Override, IsUpdate)) {
    if (IsBitSet(detailsbitwise, 16)) {
      const bool l = locked(readonlybitwise, 16, sfTelNo);
      phone_row(out, mark(l, IsBitSet(mandatorybitwise, 16)),
                PhoneFields{.std_code = sfTelSTD,
                            .number = sfTelNo,
                            .extension = sfTelExt,
                            .lock = l ? LOCKED : std::u16string_view()});
      type_row(out, *this,
               TypeRow{.id = u"TelephoneType",
                       .mark = INDENTED_MANDATORY,
                       .label_key = u"TelephoneType",
                       .label_default = u"Telephone Type"},
               sfTelephoneTypeList, sfTelephoneType);
    }
    if (IsBitSet(detailsbitwise, 32)) {
      const bool l = locked(readonlybitwise, 32, sfFaxNo);
      phone_row(out, mark(l, IsBitSet(mandatorybitwise, 32)),
                PhoneFields{.fax = true,
                            .std_code = sfFaxSTD,
                            .number = sfFaxNo,
                            .extension = sfFaxExt,
                            .lock = l ? LOCKED : std::u16string_view()});
      type_row(
          out, *this,
          TypeRow{.id = u"FaxType", .mark = INDENTED_MANDATORY, .label_key = u"FaxType", .label_default = u"Fax Type"},
          sfFaxTypeList, sfFaxType);
    }
  }
  return Variant(std::move(out));
}

}  // namespace brenmoor254::contacts
