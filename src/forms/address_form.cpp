// The address form: the rows of one location, the hidden owner fields, the validation list that the
// form handler checks, and the address-finder button and script when the site enables the finder.
#include "contacts/address.h"
#include "forms/html.h"
#include "forms/templates.h"
#include "frame/general.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

namespace brenmoor254::contacts {

using namespace forms;

namespace {

// One text field of the form: its bit, its id in the validation list, the label keys of the list
// entry and of the row with their default, the input's start text and, for the fields that travel
// hidden when not shown, the hidden field's id.
struct TextField {
  int16_t bit;
  std::u16string_view list_id;
  std::u16string_view entry_key;
  std::u16string_view row_key;
  std::u16string_view default_text;
  std::u16string_view input_start;
  std::u16string_view hidden_id;
};

constexpr TextField kDisplayName{4,
                                 u"DisplayName",
                                 u"DisplayName",
                                 u"Display Name",
                                 u"Display Name:",
                                 u"<input class=\"AnswerText\" type=\"text\" id=\"DisplayName\" name=\"DisplayName\" "
                                 u"maxlength=40 size=40 value=\"",
                                 u"DisplayName"};
constexpr TextField kDifferentiator{8,
                                    u"Differentiator",
                                    u"Differentiator",
                                    u"Differentiator",
                                    u"Differentiator:",
                                    u"<input class=\"AnswerText\" type=\"text\" id=\"Differentiator\" "
                                    u"name=\"Differentiator\" maxlength=40 size=40 value=\"",
                                    u"Differentiator"};
constexpr TextField kAdd2{16,
                          u"Add2",
                          u"Address2",
                          u"Address2",
                          u"",
                          u"<input class=\"AnswerText\" type=\"text\" id=\"Add2\" name=\"Add2\" maxlength=40 size=40 "
                          u"value=\"",
                          u"Add2"};
constexpr TextField kAdd3{32,
                          u"Add3",
                          u"Address3",
                          u"Address3",
                          u"",
                          u"<input class=\"AnswerText\" type=\"text\" id=\"Add3\" name=\"Add3\" maxlength=40 size=40 "
                          u"value=\"",
                          u"Add3"};
constexpr TextField kTown{64,
                          u"Town",
                          u"Town",
                          u"Town",
                          u"Town",
                          u"<input class=\"AnswerText\" type=\"text\" id=\"Town\" name=\"Town\" maxlength=40 size=40 "
                          u"value=\"",
                          {}};
constexpr TextField kCounty{128,
                            u"County",
                            u"County",
                            u"County",
                            u"County",
                            u"<input class=\"AnswerText\" type=\"text\" id=\"County\" name=\"County\" maxlength=40 "
                            u"size=40 value=\"",
                            {}};
constexpr TextField kPostcode{512,
                              u"Postcode",
                              u"PostCode",
                              u"PostCode",
                              u"PostCode",
                              u"<input class=\"AnswerMoney\" type=\"text\" id=\"PostCode\" name=\"Postcode\" "
                              u"maxlength=15 size=40 value=\"",
                              {}};
constexpr TextField kCountry{256,
                             u"Country",
                             u"Country",
                             u"Country",
                             u"Country",
                             u"<input class=\"AnswerText\" type=\"text\" id=\"Country\" name=\"Country\" maxlength=40 "
                             u"size=40 value=\"",
                             {}};

constexpr int16_t kCountryList = 1024;
constexpr int16_t kComments = 2048;

class AddressForm {
 public:
  AddressForm(int16_t details, int16_t mandatory) : details_(details), mandatory_(mandatory) {
    out.reserve(8192);  // a whole form is some 5,000 characters
  }

  std::u16string out;
  std::u16string validation;

  bool shown(int16_t bit) const { return IsBitSet(details_, bit); }
  bool mandatory(int16_t bit) const { return IsBitSet(mandatory_, bit); }

  void add_entry(std::u16string_view id, std::u16string_view entry_label) {
    validation.append(id).append(u",").append(entry_label).append(u"|");
  }

  void text_field(const TextField& f, std::u16string_view value, std::u16string_view lock = {}) {
    if (!shown(f.bit)) {
      if (!f.hidden_id.empty()) out.append(hidden_field(f.hidden_id, value));
      return;
    }
    const bool m = mandatory(f.bit);
    if (m) add_entry(f.list_id, label(f.entry_key, f.default_text));
    field_row(out, mandatory_mark(m), label(f.row_key, f.default_text), text_input(f.input_start, value, lock),
              ROW_END_INDENTED);
  }

 private:
  int16_t details_;
  int16_t mandatory_;
};

// The finder's inline script, before and after the page's form-name prefix.
constexpr std::u16string_view kPafScriptHead = u"<script onerror=\"null\" language=\"JavaScript\">\r\n";
constexpr std::u16string_view kPafScriptBody =
    u"';\r\n"
    u"\r\n"
    u"       //get the form object\r\n"
    u"        myForm=getFormName(prefix);\r\n"
    u"\r\n"
    u"        //prepare the address information\r\n"
    u"        prepareAddressForPaf('', myForm);\r\n"
    u"\r\n"
    u"       //setAddressValuesForPaf(prefix, myForm, '', '', '13 The Road', '', '', 'Surbiton', 'Surrey', "
    u"'KT1 2NU', 'Germany');\r\n"
    u"       //clearAddressForPaf(prefix, myForm);\r\n"
    u"</script>\r\n";

}  // namespace

Variant address::BuildAddress(int16_t& detailsbitwise, int16_t& mandatorybitwise, std::u16string& sfDisplayName,
                              std::u16string& sfDifferentiator, std::u16string& sfAdd1, std::u16string& sfAdd2,
                              std::u16string& sfAdd3, std::u16string& sfTown, std::u16string& sfCounty,
                              std::u16string& sfPostcode, std::u16string& sfCountry, std::u16string& sfCountryRef,
                              int32_t& sfDefaultAddrssType, std::u16string& sfAddressTypeList, std::u16string& sfMain,
                              bool& sfShowMain, std::u16string& sfEntityType, int32_t& sfSysRef, int32_t& sfLocRef,
                              std::u16string& sfPafPrefix, std::u16string& sfComments,
                              std::u16string& connectionString) {
  frame::ReadsTogether reads;  // its labels and settings in one read transaction
  const bool finder = automation::to_bool(frame::GetSetting(u"globalEnablePaf", 4));
  // 1 makes the display name editable; 0 or no setting keeps it read-only.
  const bool display_editable = automation::to_int16(frame::GetSetting(u"globalDisplayAsReadOnly", 1)) == 1;
  frame::apply_connection_string(connectionString);

  AddressForm f(detailsbitwise, mandatorybitwise);
  std::u16string& out = f.out;

  if (finder) {
    out.append(u"<tr>\r\n   <td class=\"Text\" colspan=3>\r\n");
    out.append(label(u"PAFText",
                     u"Please enter the house number into address line 1 and the postcode and click 'find address'."));
    out.append(CRLF);
    out.append(label(u"PAFButton",
                     u"<div align=center><input class=\"AnswerButton\" id=\"PafButton\" name=\"PafButton\" "
                     u"value=\"Find Address\" type=\"Button\" onclick=\"javascript: openPafWindow(this);\"></div>"));
    out.append(CRLF);
    out.append(u"   </td>\r\n").append(ROW_END_INDENTED);
  }

  f.text_field(kDisplayName, sfDisplayName, display_editable ? std::u16string_view() : READ_ONLY);
  f.text_field(kDifferentiator, sfDifferentiator);

  // Address line 1: always shown, always mandatory.
  out.append(u"<tr>\r\n   <td class=\"Text\">*</td>\r\n");
  label_cell(out, label(u"Address1", u"Address:"));
  field_cell(out, text_input(u"<input class=\"AnswerText\" type=\"text\" id=\"Add1\" name=\"Add1\" maxlength=40 "
                             u"size=40 value=\"",
                             sfAdd1));
  out.append(ROW_END_INDENTED);
  f.add_entry(u"Add1", label(u"Address1", u"Address:"));

  f.text_field(kAdd2, sfAdd2);
  f.text_field(kAdd3, sfAdd3);
  f.text_field(kTown, sfTown);
  f.text_field(kCounty, sfCounty);
  f.text_field(kPostcode, sfPostcode);
  f.text_field(kCountry, sfCountry);

  if (f.shown(kCountryList)) {
    // The United Kingdom is the default country.
    if (sfCountryRef.empty())
      sfCountryRef = automation::to_string(frame::RunScalar(
          u"SELECT l.lookup_ref AS lr FROM lookup l, lookup_type lt WHERE l.lookup_type_ref = lt.lookup_type_ref "
          u"AND lt.lookup_type_code = 'CTRY' AND l.lookup_code = 'UK'"));
    auto connection = db::open(frame::context().connection_string);
    auto rows = connection->execute(
        u"SELECT isNull(l.lookup_full_desc, '') AS lfd, l.lookup_ref AS lr FROM lookup l, lookup_type lt WHERE "
        u"l.lookup_type_ref = lt.lookup_type_ref AND lt.lookup_type_code = 'CTRY' AND (l.valid_to is null OR "
        u"l.valid_to > getdate()) ORDER BY l.lookup_full_desc");
    if (!rows->eof()) {
      const bool m = f.mandatory(kCountryList);
      out.append(u"<tr>\r\n");
      mark_cell(out, mandatory_mark(m));
      if (m) f.add_entry(u"Cref", label(u"Country", u"Country"));
      label_cell(out, label(u"Country", u"Country"));
      std::u16string list = u"     <select name=\"Cref\" id=\"Cref\" class=\"AnswerText\">";
      if (!m)
        list.append(u"<option value=\"-1\">").append(label(u"NoCountryList", u"[Not Specified]")).append(u"</option>");
      for (; !rows->eof(); rows->move_next()) {
        const std::u16string ref = automation::to_string(rows->value(u"lr"));
        list.append(u"<option value=\"").append(HtmlEncode(ref)).append(u"\"");
        if (ref == sfCountryRef) list.append(u" selected");
        list.append(u">").append(lookup_option_text(ref, automation::to_text_or_empty(rows->value(u"lfd"))));
        list.append(u"</option>\r\n");
      }
      list.append(u"     </select>");
      field_cell(out, list);
      out.append(ROW_END_INDENTED);
    }
  }

  type_row(
      out, *this,
      TypeRow{.id = u"LocType", .mark = INDENTED_MANDATORY, .label_key = u"LocType", .label_default = u"Location Type"},
      sfAddressTypeList, sfDefaultAddrssType);

  if (sfShowMain) {
    out.append(u"<tr>\r\n");
    mark_cell(out, u"         ");
    label_cell(out, label(u"MainLocation", u"Main Location:"));
    out.append(u"   <td class=\"Text\">");
    main_tick(out, text::ucase(sfMain) == u"Y", u"     ", u"main_loc", u" class=\"AnswerCheckBox\"");
    out.append(u"   </td>\r\n").append(ROW_END_INDENTED);
  } else {
    out.append(u"     ").append(hidden_field(u"main_loc", sfMain)).append(CRLF);
  }

  if (f.shown(kComments)) {
    const bool m = f.mandatory(kComments);
    out.append(u"<tr>\r\n");
    mark_cell(out, mandatory_mark(m));
    if (m) f.add_entry(u"Comm", label(u"LocationComments", u"Comments:"));
    label_cell(out, label(u"LocationComments", u"Comments:"), u"   <td class=\"Text\" valign=\"top\">");
    field_cell(out, u"\r\n       <textarea rows=\"4\" class=\"AnswerText\" id=\"Comm\" name=\"Comm\">" +
                        HtmlEncode(sfComments) + u"</textarea>\r\n");
    out.append(ROW_END);
  }

  out.append(hidden_field(u"EntityType", sfEntityType)).append(SPACED_LINE_END);
  out.append(hidden_field(u"SysRef", text::decimal(sfSysRef))).append(SPACED_LINE_END);
  out.append(hidden_field(u"LocRef", text::decimal(sfLocRef))).append(SPACED_LINE_END);
  out.append(hidden_field(u"AddValidate", f.validation)).append(SPACED_LINE_END);

  if (finder) {
    // One object loads the finder's script file once, however many forms it builds.
    if (script_reference_pending_) {
      script_reference_pending_ = false;
      out.append(u"<script src=\"../common/paf.js\" language=\"JavaScript\" type=\"text/javascript\"></script>\r\n");
    }
    out.append(kPafScriptHead);
    out.append(u"        prefix = '").append(JsStringEscape(sfPafPrefix)).append(kPafScriptBody);
  }
  return Variant(std::move(out));
}

}  // namespace brenmoor254::contacts
