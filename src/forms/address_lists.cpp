// The smaller fragments of address: the lookup drop-down list, the e-mail rows and the telephone table.
#include "contacts/address.h"
#include "forms/html.h"
#include "forms/templates.h"
#include "frame/error_patterns.h"
#include "frame/general.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

namespace brenmoor254::contacts {

using automation::Error;
using namespace forms;

namespace {

std::u16string_view true_false(bool b) { return b ? u"True" : u"False"; }

}  // namespace

Variant address::AddressDropDownList(std::u16string& AddressTypes, int32_t& DefaultID, std::u16string& SelectID,
                                     bool& ContainsBoolean, std::u16string& ContainsLookupType,
                                     std::u16string& connectionString) {
  frame::ReadsTogether reads;  // its labels and settings in one read transaction
  std::u16string sql, html;
  auto diagnostic = [&] {
    std::u16string t = u"Query:" + sql + u"<br>Contains:" + ContainsLookupType + u"<br>Contains Bool:";
    return t.append(true_false(ContainsBoolean));
  };
  frame::run_diagnosed(
      LastError,
      [&] {
        frame::apply_connection_string(connectionString);
        std::u16string filter;
        if (!ContainsLookupType.empty()) {
          filter = u" AND ";
          if (!ContainsBoolean) filter.append(u"NOT ");
          filter.append(u" lookup_code LIKE '").append(frame::QuoteSql(ContainsLookupType)).append(u"%'");
        }
        // Each reference is read as a number and written back in decimal, so nothing else reaches the SQL.
        std::vector<std::u16string> refs;
        for (const std::u16string& item : text::split(AddressTypes, u","))
          refs.push_back(text::decimal(automation::to_long(Variant(item))));
        sql = u"SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (" + text::join(refs, u",") +
              u") " + filter + u" ORDER BY lookup_full_desc";

        auto connection = db::open(frame::context().connection_string);
        auto rows = connection->execute(sql);
        if (rows->eof()) return;
        const std::u16string id = HtmlEncode(SelectID);
        html = u"<select class=\"AnswerText\" id=\"" + id + u"\" name=\"" + id + u"\">\r\n";
        for (; !rows->eof(); rows->move_next()) {
          const Variant ref = rows->value(std::size_t{0});
          const std::u16string ref_text = automation::to_string(ref);
          html.append(u"\t<option value=\"").append(HtmlEncode(ref_text)).append(u"\"");
          if (automation::to_long(ref) == DefaultID) html.append(u" selected");
          html.append(u">");
          html.append(lookup_option_text(ref_text, automation::to_text_or_empty(rows->value(std::size_t{1}))));
          html.append(u"</option>\r\n");
        }
        html.append(u"</select>");
      },
      [&](const Error& e) { return frame::error_text_number(e) + u"\r\n" + diagnostic(); }, diagnostic);
  return html.empty() ? Variant() : Variant(html);
}

Variant address::BuildEmail(std::u16string& sfEmail, bool& Main, bool& readOnly, int32_t& sfEmailType,
                            std::u16string& sfEmailTypeList, bool& NoMain, bool& sfContainsBoolean,
                            std::u16string& sfContainsLookupType, std::u16string& connectionString) {
  frame::ReadsTogether reads;  // its labels and settings in one read transaction
  std::u16string out;
  auto trace = [&] {
    std::u16string t = u"sfEmail: " + sfEmail;
    t.append(u"\r\nMain: ").append(true_false(Main));
    t.append(u"\r\nReadOnly: ").append(true_false(readOnly));
    t.append(u"\r\nsfEmailType: ").append(text::decimal(sfEmailType));
    t.append(u"\r\nsfEmailTypeList: ").append(sfEmailTypeList);
    t.append(u"\r\nNoMain: ").append(true_false(NoMain));
    t.append(u"\r\nsfContainsBoolean: ").append(true_false(sfContainsBoolean));
    t.append(u"\r\nsfContainsLookupType: ").append(sfContainsLookupType);
    return t;
  };
  frame::run_diagnosed(
      LastError,
      [&] {
        frame::apply_connection_string(connectionString);
        // The address: two cells, the padlock in front of the label when it is locked.
        std::u16string_view lock;
        std::u16string caption;
        if (readOnly) {
          caption.append(PADLOCK).append(u" ");
          lock = LOCKED;
        }
        caption.append(label(u"Email", u"Email:"));
        out.append(u"<tr>\r\n");
        label_cell(out, caption);
        field_cell(out, text_input(EMAIL_INPUT, sfEmail, lock));
        out.append(ROW_END);

        type_row(out, *this,
                 TypeRow{.id = u"EmailType",
                         .with_mark = false,
                         .label_key = u"EmailType",
                         .label_default = u"Email Type",
                         .contains = sfContainsBoolean,
                         .code_filter = sfContainsLookupType},
                 sfEmailTypeList, sfEmailType);

        if (NoMain) {
          out.append(u" ").append(hidden_field(u"main", u"N")).append(CRLF);
        } else {
          out.append(u"<tr>\r\n <td class=\"Text\" align=left>").append(label(u"EmailDefault", u"Default Email:"));
          out.append(u"&nbsp;&nbsp;</td>\r\n <td class=\"Text\" align=left>\r\n");
          main_tick(out, Main, u" ", u"main");
          out.append(u"   </td>\r\n").append(ROW_END);
        }
      },
      [&](const Error& e) { return frame::error_text_number(e) + u"\r\n" + trace(); }, trace);
  return Variant(std::move(out));
}

Variant address::BuildTelephone(int32_t& TelephoneRef, bool& IsNew, int32_t& AddType, std::u16string& IsMain,
                                std::u16string& sfEmailTypeList, std::u16string& connectionString,
                                std::u16string& HTMLNameDifferentiator, bool& mainTurnOffTickBoxOption) {
  frame::ReadsTogether reads;  // its labels and settings in one read transaction
  frame::apply_connection_string(connectionString);

  std::u16string type_code, std_code, number, extension, main_flag;
  if (IsNew) {
    type_code = automation::to_string(
        frame::RunScalar(u"SELECT lookup_code FROM lookup WHERE lookup_ref = " + text::decimal(AddType)));
    main_flag = IsMain;
  } else {
    const std::u16string ref = text::decimal(TelephoneRef);
    type_code =
        automation::to_string(frame::RunScalar(u"SELECT l.lookup_code AS lookup_code FROM lookup l, telephone t WHERE "
                                               u"l.lookup_ref = t.type AND t.telephone_ref =" +
                                               ref));
    const auto parts = text::split(
        automation::to_string(
            frame::RunScalar(u"SELECT isNull(std_code,'') + '|' + isNull(number,'') + '|' +  isNull(extension,'') + "
                             u"'|' +  isNull(main_number,'') FROM telephone WHERE telephone_ref = " +
                             ref)),
        u"|");
    // A number without a row reads as "False": no parts beyond the first.
    if (parts.size() < 4) throw Error::subscript_out_of_range();
    std_code = parts[0];
    number = parts[1];
    extension = parts[2];
    main_flag = parts[3];
  }
  const bool fax = text::ucase(text::left(type_code, 3)) == u"FAX";
  const std::u16string suffix = HtmlEncode(HTMLNameDifferentiator);

  std::u16string out = u"<table>\r\n";
  const bool single = single_number_cell();
  out.append(u"<tr>\r\n");
  label_cell(out, phone_label(fax, single));
  // A fax changes the label only: the ids keep the word Telephone.
  phone_field_cell(out,
                   PhoneFields{.id_suffix = suffix, .std_code = std_code, .number = number, .extension = extension},
                   single, single);
  out.append(ROW_END);

  if (mainTurnOffTickBoxOption) {
    out.append(hidden_field(u"main" + suffix, u"Y")).append(CRLF);
    out.append(hidden_number_line(u"TelType" + suffix, AddType));
  } else {
    out.append(u"<tr>\r\n<td class=\"Text\" align=left>").append(label(u"TelephoneDefault", u"Default Number:"));
    out.append(u"&nbsp;&nbsp;</td>\r\n <td class=\"Text\" align=left>\r\n");
    main_tick(out, text::ucase(main_flag) == u"Y", u" ", u"main");
    out.append(u" </td>\r\n");
    type_row(out, *this,
             TypeRow{.id = u"TelType",
                     .with_mark = false,
                     .label_key = u"PhoneType",
                     .label_default = u"Telephone Type",
                     .contains = true},
             sfEmailTypeList, AddType);
    out.append(ROW_END);
  }
  out.append(u"</table>\r\n");
  return Variant(std::move(out));
}

}  // namespace brenmoor254::contacts
