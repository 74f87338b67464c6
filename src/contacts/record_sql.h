#pragma once
// Small pieces shared by the statement builders of the contact records.
#include <cstdint>
#include <string>
#include <string_view>

#include "contacts/schema_names.h"
#include "frame/general.h"
#include "platform/automation/variant.h"
#include "platform/text/text.h"

namespace brenmoor254::contacts::detail {

using automation::Variant;

// "'" + the text with its apostrophes doubled + "'": the one way a text enters a statement.
inline std::u16string quoted(std::u16string_view s) { return u"'" + frame::QuoteSql(s) + u"'"; }

inline std::u16string num(int64_t n) { return text::decimal(n); }

// The caller's word getdate(), in any letter case, stands for the database's current time.
inline bool is_getdate(std::u16string_view s) { return text::lcase(s) == u"getdate()"; }

// A key read back from the database: false (nothing found) or null gives 0.
inline int32_t key_of(const Variant& v) {
  if (v.is_null() || v.is_empty()) return 0;
  return automation::to_long(v);
}

// Compares a scalar result (text or false) with a number, as the pages' language does.
inline int compare_number(const Variant& v, int32_t n) { return automation::compare(v, Variant(n)); }

// "SELECT count(*) FROM <link table> WHERE main_location = 'Y' and  <owner> = " + owner: the owner's
// links marked main, ended ones included.
inline std::u16string main_count_sql(const schema::LinkTable& t, int32_t owner) {
  return u"SELECT count(*) FROM " + std::u16string(t.table) + u" WHERE main_location = 'Y' and  " +
         std::u16string(t.owner) + u" = " + num(owner);
}

// Clears the main mark on every link of an owner.
inline std::u16string main_reset_sql(const schema::LinkTable& t, int32_t owner) {
  return u"UPDATE " + std::u16string(t.table) + u" SET main_location = NULL WHERE " + std::u16string(t.owner) + u" = " +
         num(owner);
}

// The owner's member account still has no invoice address.
inline std::u16string invoice_missing_sql(const schema::LinkTable& t, int32_t owner) {
  return u"SELECT count(*) FROM member WHERE " + std::u16string(t.owner) + u" = " + num(owner) +
         u" AND invoice_location IS NULL";
}

// The description of a country lookup ("" when there is none).
inline std::u16string country_description(int32_t countryRef) {
  return automation::to_string(
      frame::RunScalarText(u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + num(countryRef)));
}

}  // namespace brenmoor254::contacts::detail
