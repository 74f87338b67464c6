#include "mailmerge/mail_merge.h"

#include <utility>
#include <vector>

#include "forms/html.h"
#include "frame/error_patterns.h"
#include "frame/general.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

namespace brenmoor254::mailmerge {

using automation::Error;
using automation::opt;

namespace {

// The merge fields of a user group with one other column of web_mailmerge.
std::u16string group_fields_sql(std::u16string_view column, int32_t group) {
  return u"SELECT m.merge_field , m." + std::u16string(column) +
         u" FROM web_mailmerge m JOIN web_mailmerge_permission p ON p.web_mailmerge_ref = m.web_mailmerge_ref AND "
         u"web_mailmerge_group_ref = " +
         text::decimal(group) + u" ORDER BY m.merge_description";
}

// Runs a query on a connection of its own (the thread's connection string) and hands each row on.
template <class Row>
void for_each_row(std::u16string_view sql, Row&& row) {
  auto conn = db::open(frame::context().connection_string);
  auto rows = conn->execute(sql);
  for (; !rows->eof(); rows->move_next()) row(*rows);
}

// An email_ref item of a recipient list: optional sign and digits after trimming, in decimal.
bool whole_number(std::u16string_view item, std::u16string& decimal) {
  std::size_t i = 0;
  bool negative = false;
  if (i < item.size() && (item[i] == u'+' || item[i] == u'-')) negative = item[i++] == u'-';
  if (i == item.size()) return false;
  int64_t n = 0;
  for (; i < item.size(); ++i) {
    if (item[i] < u'0' || item[i] > u'9') return false;
    n = n * 10 + (item[i] - u'0');
    if (n > 2147483648LL) return false;  // no email_ref is that large
  }
  decimal = text::decimal(negative ? -n : n);
  return true;
}

}  // namespace

BRENMOOR254_CLASS_INFO(MailMerge, [] {
  automation::ClassBuilder<MailMerge> b(u"MailMerge");
  frame::bind_context_setters(b, false);
  b.field(u"clearSqlMergeObj", &MailMerge::clearSqlMergeObj)
      .field(u"clearMergeObj", &MailMerge::clearMergeObj)
      .method(u"addMergeField", &MailMerge::addMergeField, {u"Description", u"MergeField"})
      .method(u"addSqlField", &MailMerge::addSqlField, {u"sql", u"MergeField"})
      .method(u"ReturnMergeOptionsList", &MailMerge::ReturnMergeOptionsList)
      .method(u"ClearMergeList", &MailMerge::ClearMergeList)
      .method(u"ClearSqlList", &MailMerge::ClearSqlList)
      .method(u"GetMergeFields", &MailMerge::GetMergeFields, {u"group", opt(u"clear"), opt(u"connectionString")})
      .method(u"GetEmailAddresses", &MailMerge::GetEmailAddresses, {u"emailRefs", opt(u"connectionString")})
      .method(u"CheckEmailAddress", &MailMerge::CheckEmailAddress, {u"emailAddress"})
      .method(u"GetIndividualRef", &MailMerge::GetIndividualRef, {u"emailRef"})
      .method(u"GetEmailAddress", &MailMerge::GetEmailAddress, {u"emailRef"})
      .method(u"BuildEmailText", &MailMerge::BuildEmailText,
              {u"emailBody", u"emailRef", u"group", opt(u"ReturnIfMergeValuesFalse"), opt(u"connectionString")});
  return b.build();
}())

void MailMerge::addMergeField(const Variant& Description, const Variant& MergeField) {
  merge_fields_.add(automation::to_string(MergeField), Description);
}

void MailMerge::addSqlField(const Variant& sql, const Variant& MergeField) {
  merge_sql_.add(automation::to_string(MergeField), sql);
}

std::u16string MailMerge::ReturnMergeOptionsList() {
  std::u16string out;
  for (const auto& [field, description] : merge_fields_.entries()) {
    // The field goes back to the server when the option is chosen: encoded for the attribute, the
    // browser posts the original text. The label is the site's own HTML; the description, a data
    // row or a page's value, is shown as text.
    out += u"<option value=\"" + forms::HtmlEncode(field) + u"\">" +
           automation::to_string(
               frame::GetLabelText(u"MailMerge", field, forms::HtmlEncode(automation::to_string(description)))) +
           u"</option>";
  }
  return out;
}

void MailMerge::GetMergeFields(int32_t group, bool clear, const std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  std::u16string sql;
  frame::run_caught(
      LastError,
      [&] {
        if (clear) {
          merge_fields_.clear();
          clearMergeObj = true;
        }
        if (!clearMergeObj) return;
        sql = group_fields_sql(u"merge_description", group);
        for_each_row(sql, [&](const db::Rowset& row) {
          merge_fields_.add(automation::to_string(row.value(std::size_t{0})),
                            Variant(automation::to_string(row.value(std::size_t{1}))));
        });
      },
      [&](const Error& e) {
        LastSql = sql;
        return frame::error_text_number(e);
      });
}

void MailMerge::LoadMergeSql(int32_t group) {
  std::u16string sql;
  frame::run_caught(
      LastError,
      [&] {
        if (!clearSqlMergeObj) return;
        sql = group_fields_sql(u"merge_sql", group);
        for_each_row(sql, [&](const db::Rowset& row) {
          std::u16string field = automation::to_string(row.value(std::size_t{0}));
          // Entries already present (added by hand or loaded earlier) win.
          if (merge_sql_.exists(field)) return;
          merge_sql_.add(field, Variant(automation::to_string(row.value(std::size_t{1}))));
        });
      },
      [&](const Error& e) {
        LastSql = sql;
        return frame::error_text_number(e);
      });
}

std::u16string MailMerge::GetEmailAddresses(const std::u16string& emailRefs, const std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  merge_fields_.clear();
  if (emailRefs.size() < 2) {
    LastError = u"No email refs entered";
    return u"";
  }
  std::u16string options, sql;
  frame::run_caught(
      LastError,
      [&] {
        // Only whole numbers enter the IN list; anything else fails before the query is sent.
        std::vector<std::u16string> refs;
        std::u16string bad;
        bool all_numbers = true;
        for (const auto& item : text::split(emailRefs, u",")) {
          std::u16string ref = text::trim(item), n;
          if (whole_number(ref, n)) {
            ref = std::move(n);
          } else if (all_numbers) {
            all_numbers = false;
            bad = ref;
          }
          refs.push_back(std::move(ref));
        }
        sql = u"SELECT isNull(o.company_name + ' ', '') + isNull(i.forenames + ' ', '') + isNull(i.surname + ' ', '') "
              u"+ '(' + e.email_address + ')' FROM email e "
              u"LEFT OUTER JOIN individual i ON i.individual_ref = e.individual_ref "
              u"LEFT OUTER JOIN organisation o ON o.organisation_ref = e.organisation_ref "
              u"WHERE e.email_ref IN (" +
              text::join(refs, u",") + u") ORDER BY isNull(i.surname, o.company_name)";
        if (!all_numbers)
          throw Error(automation::errnum::DbStatement,
                      u"Conversion failed when converting the email reference '" + bad + u"' to a whole number.");
        for_each_row(sql, [&](const db::Rowset& row) {
          options += u"<option>" + forms::HtmlEncode(automation::to_string(row.value(std::size_t{0}))) + u"</option>";
        });
      },
      [&](const Error& e) {
        LastSql = sql;
        return frame::error_text_number(e);
      });
  return options;
}

bool MailMerge::CheckEmailAddress(const std::u16string& emailAddress) {
  if (emailAddress.empty()) return false;
  const std::size_t at = text::instr(emailAddress, u"@");
  if (at < 2) return false;
  if (!text::contains(text::mid(emailAddress, at), u".")) return false;
  const std::size_t after_dot = emailAddress.size() - emailAddress.rfind(u'.') - 1;
  return after_dot == 2 || after_dot == 3;
}

int32_t MailMerge::GetIndividualRef(int32_t emailRef) {
  return automation::to_long(
      frame::RunScalar(u"SELECT isNull(individual_ref,0) FROM email WHERE email_ref= " + text::decimal(emailRef)));
}

std::u16string MailMerge::GetEmailAddress(int32_t emailRef) {
  std::u16string address;
  frame::run_caught(
      LastError,
      [&] {
        std::u16string found = automation::to_string(
            frame::RunScalar(u"SELECT isNull(email_address,'') FROM email WHERE email_ref= " + text::decimal(emailRef)));
        if (CheckEmailAddress(found)) address = std::move(found);
      },
      frame::error_text_number);
  return address;
}

int32_t MailMerge::GetMemberRef(int32_t individualRef, int32_t organisationRef) {
  LastSql = individualRef > 0
                ? u"SELECT member_ref FROM member WHERE individual_ref = " + text::decimal(individualRef)
                : u"SELECT member_ref FROM member WHERE organisation_ref = " + text::decimal(organisationRef);
  return automation::to_long(frame::RunScalar(LastSql));
}

std::u16string MailMerge::BuildEmailText(std::u16string& emailBody, int32_t emailRef, int32_t group,
                                         bool ReturnIfMergeValuesFalse, const std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  std::u16string result;
  frame::run_caught(
      LastError,
      [&] {
        int32_t member = 0;
        bool found = false;
        int32_t individual = 0, organisation = 0;
        for_each_row(u"SELECT isNull(individual_ref,0), isNull(organisation_ref,0) FROM email WHERE email_ref= " +
                         text::decimal(emailRef),
                     [&](const db::Rowset& row) {
                       if (found) return;
                       found = true;
                       individual = automation::to_long(row.value(std::size_t{0}));
                       organisation = automation::to_long(row.value(std::size_t{1}));
                     });
        if (found) member = GetMemberRef(individual, organisation);

        LoadMergeSql(group);

        bool resolved = true;
        const std::u16string member_text = text::decimal(member);
        const auto fields = merge_sql_.entries();  // the list as loaded; replacements run in its order
        for (const auto& [field, query] : fields) {
          if (!text::contains(emailBody, field)) continue;
          const std::u16string sql = text::replace_all(automation::to_string(query), u"[/MEM]", member_text);
          std::u16string value = automation::to_string(frame::RunScalar(sql));
          if (value == u"False") {  // no row, null or blank
            value.clear();
            if (ReturnIfMergeValuesFalse) resolved = false;
          }
          emailBody = text::replace_all(emailBody, field, value);
        }
        if (resolved) result = emailBody;
      },
      frame::error_text_number);
  return result;
}

}  // namespace brenmoor254::mailmerge
