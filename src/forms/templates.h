#pragma once
// The pieces every form fragment is made of: the marks, the field row with its mark, label and field
// cells, text inputs and hidden fields, the type row, and the telephone/fax sub-table. Every builder
// appends these to one result text; the exact spacing and line ends are part of what the site's
// pages, style sheets and scripts rely on.
#include <cstdint>
#include <string>
#include <string_view>

namespace brenmoor254::contacts {
class address;
}

namespace brenmoor254::forms {

inline constexpr std::u16string_view CRLF = u"\r\n";

// Marks of the mark cell.
inline constexpr std::u16string_view MANDATORY = u"*";
inline constexpr std::u16string_view OPTIONAL = u"&nbsp;";
inline constexpr std::u16string_view PADLOCK = u"<img src=\"../custom/padlock.gif\" border=0 title=\"Read Only\">";
inline constexpr std::u16string_view TICK = u"<img src=\"../custom/tickbox_on.gif\" border=0>";

// Lock attributes: a field locked by its bitmask, and one locked by an argument or a setting.
inline constexpr std::u16string_view LOCKED = u" readonly";
inline constexpr std::u16string_view READ_ONLY = u" ReadOnly";

// Row ends.
inline constexpr std::u16string_view ROW_END = u"</tr>\r\n";
inline constexpr std::u16string_view ROW_END_INDENTED = u"  </tr>\r\n";

// The end of a hidden field that stands on its own line: one space and CRLF.
inline constexpr std::u16string_view SPACED_LINE_END = u" \r\n";

// Start texts of the inputs that several forms share (up to and including value=").
inline constexpr std::u16string_view TITLE_INPUT =
    u"<input class=\"AnswerYesNo\" type=\"text\" id=\"Title\" name=\"Title\" maxlength=40 size=4 value=\"";
inline constexpr std::u16string_view FORENAME_INPUT =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Forename\" name=\"Forename\" maxlength=40 size=40 value=\"";
inline constexpr std::u16string_view SURNAME_INPUT =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Surname\" name=\"Surname\" maxlength=40 size=40 value=\"";
inline constexpr std::u16string_view HONOURS_INPUT =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Honours\" name=\"Honours\" maxlength=40 size=40 value=\"";
inline constexpr std::u16string_view EMAIL_INPUT =
    u"<input class=\"AnswerText\" type=\"text\" id=\"Email\" name=\"Email\" maxlength=200 size=40 value=\"";

// The text of a label of area "General" (or of the area given), as the site's own HTML.
std::u16string label(std::u16string_view key, std::u16string_view default_text);
std::u16string label_in(std::u16string_view area, std::u16string_view key, std::u16string_view default_text);
// The text of a lookup's option: the site's label of area "Lookup" for its reference as it stands,
// else the stored description encoded (a data row, not the site's markup).
std::u16string lookup_option_text(std::u16string_view ref, std::u16string_view description);

// The mark of a field that is always asked for in some rows: nine spaces and a star.
inline constexpr std::u16string_view INDENTED_MANDATORY = u"         *";

// "*" or "&nbsp;".
inline std::u16string_view mandatory_mark(bool mandatory) { return mandatory ? MANDATORY : OPTIONAL; }

// The three cells of a field row.
void mark_cell(std::u16string& out, std::u16string_view mark);
void label_cell(std::u16string& out, std::u16string_view label_text,
                std::u16string_view opening = u"   <td class=\"Text\">");
void field_cell(std::u16string& out, std::u16string_view field);
// "<tr>", the mark, label and field cells, and the row end.
void field_row(std::u16string& out, std::u16string_view mark, std::u16string_view label_text, std::u16string_view field,
               std::u16string_view row_end);

// A text input: its start text (up to and including value="), the encoded value, the closing quote,
// the lock attribute and the tail (">" unless the builder adds a script of its own).
std::u16string text_input(std::u16string_view start, std::u16string_view value, std::u16string_view lock = {},
                          std::u16string_view tail = u">");
// <input type="hidden" id="ID" name="ID" value="ENCODED"> (the id is written as given).
std::u16string hidden_field(std::u16string_view id, std::u16string_view value);
// A hidden field holding a number in decimal, followed by one space and CRLF.
std::u16string hidden_number_line(std::u16string_view id, int32_t value);

// The gender radio buttons, or when locked the chosen gender's label with a hidden field.
std::u16string gender_field(std::u16string_view gender, bool locked);

// The readOnly argument of the personal and organisation forms: " ReadOnly" when it says "readonly"
// (spaces around and letter case aside), else empty.
void normalise_read_only(std::u16string& readOnly);
// Whether an update form may show the e-mail or telephone rows: the setting is 1, or the caller
// overrides, or the form is no update.
bool update_allowed(std::u16string_view setting_key, bool override_setting, bool is_update);

// The main-entry mark: the tick image with a hidden "Y" field (a main entry cannot be unset here) or
// a tick box, both named `id`; each line is led by `indent` and ended by CRLF. `box_class` is the
// class attribute of the tick box, if any (` class="..."`).
void main_tick(std::u16string& out, bool is_main, std::u16string_view indent, std::u16string_view id,
               std::u16string_view box_class = {});

// Type row: when the list is not empty and the type is above 0, a row whose field cell holds the
// drop-down of those lookups with the type selected; otherwise the hidden field of that id with the
// type, one space and CRLF.
struct TypeRow {
  std::u16string_view id{};
  bool with_mark = true;  // false: label and field cells only
  std::u16string_view mark{};
  std::u16string_view label_key{};
  std::u16string_view label_default{};
  bool contains = false;              // the drop-down's ContainsBoolean
  std::u16string_view code_filter{};  // the drop-down's lookup code prefix
  std::u16string_view row_end = ROW_END_INDENTED;
};
void type_row(std::u16string& out, contacts::address& self, const TypeRow& row, std::u16string& list, int32_t& type);

// The telephone or fax number with its dialling code and extension.
struct PhoneFields {
  bool fax = false;
  std::u16string_view id_suffix{};  // appended to the input ids and names; already encoded
  std::u16string_view std_code{};
  std::u16string_view number{};
  std::u16string_view extension{};
  std::u16string_view lock{};  // lock attribute of every input
  // Written after the lock attribute of the number input, in the single-cell and the two-cell layout.
  std::u16string_view number_script_single{};
  std::u16string_view number_script_split{};
  bool extension_cells = true;
};

// True when the number is shown in one cell (setting "globalTelNoDisp" 0 or missing).
bool single_number_cell();
// The label of the number row for the layout.
std::u16string phone_label(bool fax, bool single);
// The field cell holding the nested number table. `tight` leaves out the line breaks after the cell's
// opening and after the nested table.
void phone_field_cell(std::u16string& out, const PhoneFields& phone, bool single, bool tight);
// The telephone/fax sub-table row of the personal and organisation forms.
void phone_row(std::u16string& out, std::u16string_view mark, const PhoneFields& phone);

}  // namespace brenmoor254::forms
