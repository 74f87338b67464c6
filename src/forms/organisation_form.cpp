// The organisation details form: name, e-mail, telephone and fax with their types, the parent
// organisation, type, status and head count. A mandatory field that is still empty stays editable
// even where the page asks for it locked.
#include "contacts/address.h"
#include "forms/html.h"
#include "forms/templates.h"
#include "frame/general.h"
#include "platform/text/text.h"

namespace brenmoor254::contacts {

using namespace forms;

namespace {

// The script of an input that shows a star beside its type list once something has been typed.
// Where the type row is hidden its span is not on the page, and the script does nothing.
std::u16string star_script(std::u16string_view span_id) {
  std::u16string s = u" onKeyUp=\"if (document.getElementById('";
  s.append(span_id).append(u"')) {if (this.value == '') {document.getElementById('").append(span_id);
  s.append(u"').innerHTML='';} else {document.getElementById('").append(span_id);
  s.append(u"').innerHTML='*';}}\"");
  return s;
}

std::u16string star_span(std::u16string_view span_id) {
  return u"         <span id=\"" + std::u16string(span_id) + u"\"></span>";
}

constexpr std::u16string_view kIndentedPadlock =
    u"        <img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">";

// A row of the organisation block: every piece on its own line, cells indented by four spaces. The
// field is written as given (a drop-down list brings no line break of its own).
void organisation_row(std::u16string& out, std::u16string_view mark, std::u16string_view caption,
                      std::u16string_view field) {
  out.append(u"<tr>\r\n");
  out.append(u"    <td class=\"Text\">\r\n").append(mark).append(u"\r\n    </td>\r\n");
  out.append(u"    <td class=\"Text\">\r\n").append(caption).append(u"&nbsp;&nbsp;\r\n    </td>\r\n");
  out.append(u"    <td class=\"Text\">\r\n").append(field).append(u"    </td>\r\n");
  out.append(ROW_END);
}

}  // namespace

Variant address::BuildCompany(int16_t& detailsbitwise, int16_t& mandatorybitwise, bool& IsUpdate,
                              std::u16string& readOnly, std::u16string& sfCompanyName, std::u16string& sfEmail,
                              std::u16string& sfTelSTD, std::u16string& sfTelNo, std::u16string& sfTelExt,
                              std::u16string& sfFaxSTD, std::u16string& sfFaxNo, std::u16string& sfFaxExt,
                              int16_t& readonlybitwise, bool& Override, int32_t& sfEmailType,
                              std::u16string& sfEmailTypeList, int32_t& sfTelephoneType,
                              std::u16string& sfTelephoneTypeList, int32_t& sfFaxType, std::u16string& sfFaxTypeList,
                              bool& sfCustom, std::u16string& sfParentName, int32_t& ParentRef,
                              std::u16string& sfOrgType, std::u16string& sfOrgTypeList, int32_t& sfOrgTypeRef,
                              std::u16string& sfOrgSts, std::u16string& sfOrgStsList, int32_t& sfOrgStsRef,
                              std::u16string& connectionString, int32_t& showParent, int32_t& iHeadCount) {
  frame::ReadsTogether reads;  // its labels and settings in one read transaction
  normalise_read_only(readOnly);
  frame::apply_connection_string(connectionString);
  std::u16string out;

  auto locked = [&](int16_t bit, const std::u16string& tested) {
    return IsBitSet(readonlybitwise, bit) && !(IsBitSet(mandatorybitwise, bit) && tested.empty());
  };
  auto mark = [&](bool is_locked, int16_t bit) {
    return is_locked ? PADLOCK : mandatory_mark(IsBitSet(mandatorybitwise, bit));
  };

  {  // The name is always shown.
    const bool l = locked(128, sfCompanyName);
    field_row(out, l ? PADLOCK : MANDATORY, label_in(u"Update", u"CompanyNameLabel", u"Company/Organisation Name:"),
              text_input(u"<input class=\"AnswerText\" type=\"text\" id=\"CompanyName\" name=\"CompanyName\" "
                         u"maxlength=40 size=40 value=\"",
                         sfCompanyName, l ? LOCKED : std::u16string_view()),
              ROW_END);
  }

  if (update_allowed(u"globalEmailUpd", Override, IsUpdate) && (IsBitSet(detailsbitwise, 256) || !sfCustom)) {
    // The e-mail's lock follows the company name's value.
    const bool l = locked(256, sfCompanyName);
    if (l) readOnly = READ_ONLY;
    field_row(out, mark(l, 256), label(u"Email", u"Email:"),
              text_input(EMAIL_INPUT, sfEmail, readOnly, star_script(u"emailtype_mandatory") + u">"), ROW_END);
    const std::u16string span = star_span(u"emailtype_mandatory");
    type_row(out, *this,
             TypeRow{.id = u"EmailType", .mark = span, .label_key = u"EmailType", .label_default = u"Email Type"},
             sfEmailTypeList, sfEmailType);
  }

  if (update_allowed(u"globalTeleUpd", Override, IsUpdate)) {
    if (IsBitSet(detailsbitwise, 16)) {
      const bool l = locked(16, sfTelNo);
      const std::u16string script = star_script(u"telephonetype_mandatory");
      phone_row(out, mark(l, 16),
                PhoneFields{.std_code = sfTelSTD,
                            .number = sfTelNo,
                            .extension = sfTelExt,
                            .lock = l ? LOCKED : std::u16string_view(),
                            .number_script_single = script,
                            .number_script_split = script,
                            .extension_cells = !IsBitSet(detailsbitwise, 512)});
      const std::u16string span = star_span(u"telephonetype_mandatory");
      type_row(
          out, *this,
          TypeRow{
              .id = u"TelephoneType", .mark = span, .label_key = u"TelephoneType", .label_default = u"Telephone Type"},
          sfTelephoneTypeList, sfTelephoneType);
    }
    if (IsBitSet(detailsbitwise, 32)) {
      const bool l = locked(32, sfFaxNo);
      const std::u16string script = star_script(u"faxtype_mandatory");
      phone_row(out, mark(l, 32),
                PhoneFields{.fax = true,
                            .std_code = sfFaxSTD,
                            .number = sfFaxNo,
                            .extension = sfFaxExt,
                            .lock = l ? LOCKED : std::u16string_view(),
                            .number_script_single = script,
                            .extension_cells = !IsBitSet(detailsbitwise, 8)});
      const std::u16string span = star_span(u"faxtype_mandatory");
      type_row(out, *this,
               TypeRow{.id = u"FaxType", .mark = span, .label_key = u"FaxType", .label_default = u"Fax Type"},
               sfFaxTypeList, sfFaxType);
    }
  }

  if (IsBitSet(detailsbitwise, 64) && showParent == 1) {
    out.append(u"<tr>\r\n   <td class=\"Text\">\r\n   ").append(PADLOCK).append(u"\r\n   </td>\r\n");
    out.append(u"   <td class=\"Text\">\r\n").append(label(u"OrgParentTitle", u"Parent"));
    out.append(u"&nbsp;&nbsp;\r\n   </td>\r\n   <td class=\"Text\">\r\n");
    out.append(text_input(u"   <input type=\"text\" readonly class=\"AnswerText\" id=parent name=parent value=\"",
                          sfParentName));
    out.append(u"\r\n   </td>\r\n").append(ROW_END_INDENTED);
  }
  out.append(u"   ").append(hidden_field(u"parentref", text::decimal(ParentRef))).append(CRLF);

  // Type and status: locked when there is no list to choose from.
  if (IsBitSet(detailsbitwise, 2)) {
    const bool l = sfOrgTypeList.empty() || IsBitSet(readonlybitwise, 2);
    const std::u16string caption = label(u"OrgTypeTitle", u"Type");
    std::u16string field;
    if (l) {
      field = text_input(
          u"<input type=\"text\" class=\"AnswerText\" readonly id=otype name=otype" + readOnly + u" value=\"",
          sfOrgType);
      field.append(CRLF);
    } else {
      std::u16string id = u"OrgType", none;
      bool contains = false;
      field = automation::to_text_or_empty(AddressDropDownList(sfOrgTypeList, sfOrgTypeRef, id, contains, none, none));
    }
    organisation_row(out, l ? kIndentedPadlock : mandatory_mark(IsBitSet(mandatorybitwise, 2)), caption, field);
  }

  if (IsBitSet(detailsbitwise, 2048)) {
    const bool l = sfOrgStsList.empty() || IsBitSet(readonlybitwise, 4);
    const std::u16string caption = label(u"OrgStatusTitle", u"Status");
    std::u16string field;
    if (l) {
      field = text_input(u"<input type=\"text\" class=\"AnswerText\" readonly id=osts name=osts value=\"", sfOrgSts);
      field.append(CRLF);
    } else {
      std::u16string id = u"OrgStatus", none;
      bool contains = false;
      field = automation::to_text_or_empty(AddressDropDownList(sfOrgStsList, sfOrgStsRef, id, contains, none, none));
    }
    organisation_row(out, l ? kIndentedPadlock : mandatory_mark(IsBitSet(mandatorybitwise, 4)), caption, field);
  }

  if (IsBitSet(detailsbitwise, 4096)) {
    // Here a set read-only bit makes the field editable.
    const bool editable = IsBitSet(readonlybitwise, 1024);
    std::u16string field = u"<input type=\"text\" class=\"AnswerText\" id=oHeadCount ";
    field.append(editable ? std::u16string_view() : LOCKED);
    field.append(u" name=oHeadCount value=\"").append(HtmlEncode(text::decimal(iHeadCount))).append(u"\">\r\n");
    organisation_row(out, editable ? mandatory_mark(IsBitSet(mandatorybitwise, 64)) : kIndentedPadlock,
                     label(u"OrgHeadCount", u"Head Count"), field);
  }
  return Variant(std::move(out));
}

}  // namespace brenmoor254::contacts
