#include "forms/templates.h"

#include "contacts/address.h"
#include "forms/html.h"
#include "frame/general.h"
#include "platform/text/text.h"

namespace brenmoor254::forms {

using automation::Variant;

std::u16string label_in(std::u16string_view area, std::u16string_view key, std::u16string_view default_text) {
  Variant text = frame::GetLabelText(area, key, default_text);
  return text.is_string() ? std::move(*text.string_if()) : automation::to_string(text);
}

std::u16string label(std::u16string_view key, std::u16string_view default_text) {
  return label_in(u"General", key, default_text);
}

std::u16string lookup_option_text(std::u16string_view ref, std::u16string_view description) {
  return label_in(u"Lookup", ref, HtmlEncode(description));
}

void mark_cell(std::u16string& out, std::u16string_view mark) {
  out.append(u"   <td class=\"Text\">").append(mark).append(u"   </td>\r\n");
}

void label_cell(std::u16string& out, std::u16string_view label_text, std::u16string_view opening) {
  out.append(opening).append(label_text).append(u"&nbsp;&nbsp;   </td>\r\n");
}

void field_cell(std::u16string& out, std::u16string_view field) {
  out.append(u"   <td class=\"Text\">").append(field).append(u"   </td>\r\n");
}

void field_row(std::u16string& out, std::u16string_view mark, std::u16string_view label_text, std::u16string_view field,
               std::u16string_view row_end) {
  out.append(u"<tr>\r\n");
  mark_cell(out, mark);
  label_cell(out, label_text);
  field_cell(out, field);
  out.append(row_end);
}

std::u16string text_input(std::u16string_view start, std::u16string_view value, std::u16string_view lock,
                          std::u16string_view tail) {
  std::u16string s(start);
  s.append(HtmlEncode(value)).append(u"\"").append(lock).append(tail);
  return s;
}

std::u16string hidden_field(std::u16string_view id, std::u16string_view value) {
  std::u16string s = u"<input type=\"hidden\" id=\"";
  s.append(id).append(u"\" name=\"").append(id).append(u"\" value=\"").append(HtmlEncode(value)).append(u"\">");
  return s;
}

std::u16string hidden_number_line(std::u16string_view id, int32_t value) {
  return hidden_field(id, text::decimal(value)).append(SPACED_LINE_END);
}

std::u16string gender_field(std::u16string_view gender, bool locked) {
  if (locked) {
    if (gender == u"M")
      return label(u"GenderMale", u"Male") +
             u"<input class=\"AnswerCheckbox\" type=\"hidden\" id=\"Gender\" name=\"Gender\" value=\"M\">";
    if (gender == u"F")
      return label(u"GenderFemale", u"Female") +
             u"<input class=\"AnswerCheckbox\" type=\"hidden\" id=\"Gender\" name=\"Gender\" value=\"F\">";
    return {};
  }
  std::u16string s = u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"M\"";
  if (gender == u"M") s.append(u" checked");
  s.append(u"> ").append(label(u"GenderMale", u"Male")).append(u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
  s.append(u"<input class=\"AnswerCheckbox\" type=\"radio\" id=\"Gender\" name=\"Gender\" value=\"F\"");
  if (gender == u"F") s.append(u" checked");
  s.append(u"> ").append(label(u"GenderFemale", u"Female"));
  return s;
}

void normalise_read_only(std::u16string& readOnly) {
  readOnly = text::iequals(text::trim(readOnly), u"readonly") ? std::u16string(READ_ONLY) : std::u16string();
}

bool update_allowed(std::u16string_view setting_key, bool override_setting, bool is_update) {
  const bool setting_allows = automation::to_int16(frame::GetSetting(setting_key, 1)) == 1;
  return setting_allows || override_setting || !is_update;
}

void main_tick(std::u16string& out, bool is_main, std::u16string_view indent, std::u16string_view id,
               std::u16string_view box_class) {
  if (is_main) {
    out.append(indent).append(TICK).append(CRLF);
    out.append(indent).append(hidden_field(id, u"Y")).append(CRLF);
  } else {
    out.append(indent).append(u"<input type=\"checkbox\"").append(box_class).append(u" id=\"").append(id);
    out.append(u"\" name=\"").append(id).append(u"\" value=\"Y\">\r\n");
  }
}

void type_row(std::u16string& out, contacts::address& self, const TypeRow& row, std::u16string& list, int32_t& type) {
  if (list.empty() || type <= 0) {
    out.append(hidden_number_line(row.id, type));
    return;
  }
  out.append(u"<tr>\r\n");
  if (row.with_mark) mark_cell(out, row.mark);
  label_cell(out, label(row.label_key, row.label_default));
  std::u16string id(row.id), filter(row.code_filter), connection;
  bool contains = row.contains;
  Variant drop_down = self.AddressDropDownList(list, type, id, contains, filter, connection);
  field_cell(out, automation::to_text_or_empty(drop_down));
  out.append(row.row_end);
}

// ---- telephone and fax

namespace {

// One input cell of the nested number table.
void phone_input_cell(std::u16string& out, std::u16string_view align, std::u16string_view css_class,
                      std::u16string_view id, std::u16string_view suffix, std::u16string_view maxlength,
                      std::u16string_view value, std::u16string_view lock, std::u16string_view script) {
  out.append(u"                <td class=\"Text\" align=").append(align);
  out.append(u"><input class=\"").append(css_class).append(u"\" type=\"text\" id=\"").append(id).append(suffix);
  out.append(u"\" name=\"").append(id).append(suffix).append(u"\" maxlength=").append(maxlength);
  out.append(u" size=40  value=\"").append(HtmlEncode(value)).append(u"\"").append(lock).append(script);
  out.append(u"></td>\r\n");
}

}  // namespace

bool single_number_cell() { return automation::to_int16(frame::GetSetting(u"globalTelNoDisp", 1)) == 0; }

std::u16string phone_label(bool fax, bool single) {
  if (fax) return single ? label(u"Fax", u"Fax:") : label(u"Fax", u"Fax STD/Number:");
  return single ? label(u"Telephone", u"Telephone:") : label(u"Telephone", u"Tel STD/Number:");
}

void phone_field_cell(std::u16string& out, const PhoneFields& p, bool single, bool tight) {
  const std::u16string_view number_id = p.fax ? u"Fax" : u"Telephone";
  out.append(u"   <td class=\"Text\">");
  if (!tight) out.append(CRLF);
  out.append(u"        <table border=0 cellpadding=0 cellspacing=0 width=100%>\r\n");
  out.append(u"            <tr>\r\n");
  if (single) {
    std::u16string joined(p.std_code);
    joined.append(u" ").append(p.number);
    phone_input_cell(out, u"left", u"AnswerDateTime", number_id, p.id_suffix, u"18", text::trim(joined), p.lock,
                     p.number_script_single);
  } else {
    phone_input_cell(out, u"left", u"AnswerYesNo", p.fax ? u"FaxStd" : u"TelephoneStd", p.id_suffix, u"10", p.std_code,
                     p.lock, {});
    phone_input_cell(out, u"left", u"AnswerDateTime", number_id, p.id_suffix, u"18", p.number, p.lock,
                     p.number_script_split);
  }
  if (p.extension_cells) {
    out.append(u"                <td class=\"Text\" align=center>&nbsp;").append(label(u"Extension", u"Ext:"));
    out.append(u"&nbsp;</td>\r\n");
    phone_input_cell(out, u"right", u"AnswerYesNo", p.fax ? u"FaxExt" : u"TelephoneExt", p.id_suffix, u"10",
                     p.extension, p.lock, {});
  }
  out.append(u"            </tr>\r\n");
  out.append(u"        </table>");
  if (!tight) out.append(CRLF);
  out.append(u"   </td>\r\n");
}

void phone_row(std::u16string& out, std::u16string_view mark, const PhoneFields& phone) {
  const bool single = single_number_cell();
  out.append(u"<tr>\r\n");
  mark_cell(out, mark);
  label_cell(out, phone_label(phone.fax, single));
  phone_field_cell(out, phone, single, false);
  out.append(ROW_END);
}

}  // namespace brenmoor254::forms
