#include "dedupe/dedupe.h"

#include <array>
#include <vector>

#include "frame/general.h"
#include "frame/thread_context.h"
#include "platform/automation/error.h"
#include "platform/db/client.h"
#include "platform/text/text.h"

namespace brenmoor254::dedupe {

using automation::Error;
using automation::OrderedDict;
using automation::Variant;

namespace {

struct Key {
  std::u16string table, column;
};

// The table (before the first ".") and column (after it, up to any further ".") of a key. A key
// without "." has no column: 9. A column that is not a plain identifier could change what the query
// does: 5, before anything is sent.
Key split_key(std::u16string_view key) {
  const std::vector<std::u16string> parts = text::split(key, u".");
  if (parts.size() < 2) throw Error::subscript_out_of_range();
  const std::u16string& c = parts[1];
  auto letter = [](char16_t ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || ch == u'_'; };
  bool plain = !c.empty() && letter(c[0]);
  for (char16_t ch : c) plain = plain && (letter(ch) || (ch >= u'0' && ch <= u'9'));
  if (!plain)
    throw Error(automation::errnum::InvalidCall,
                u"Invalid procedure call or argument: the column of '" + std::u16string(key) +
                    u"' is not a plain column name");
  return {parts[0], c};
}

// Digits with an optional leading sign and an optional decimal point.
bool is_number(std::u16string_view v) {
  std::size_t i = 0, digits = 0;
  bool point = false;
  if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) ++i;
  for (; i < v.size(); ++i) {
    if (v[i] >= u'0' && v[i] <= u'9') ++digits;
    else if (v[i] == u'.' && !point) point = true;
    else return false;
  }
  return digits > 0;
}

bool one_of(std::u16string_view type, std::initializer_list<std::u16string_view> names) {
  for (auto n : names)
    if (type == n) return true;
  return false;
}

std::u16string alias_of(const OrderedDict& aliases, std::u16string_view table) {
  return automation::to_string(aliases.item(table));
}

// The join clause of a table the builder knows; "" for the base table and for tables it does not.
std::u16string join_clause(const OrderedDict& aliases, const std::u16string& table) {
  const std::u16string a = alias_of(aliases, table);
  if (table == u"organisation" || table == u"organisation_loc")
    return u" INNER JOIN " + table + u" " + a + u" ON " + a + u".organisation_ref = member.organisation_ref";
  if (table == u"individual" || table == u"individual_loc")
    return u" INNER JOIN " + table + u" " + a + u" ON " + a + u".individual_ref = member.individual_ref";
  if (table == u"location") {
    std::u16string joins;
    for (std::u16string_view link : {u"organisation_loc", u"individual_loc"})
      if (aliases.exists(link))
        joins += u" INNER JOIN location " + a + u" ON " + a + u".location_ref = " + alias_of(aliases, link) +
                 u".location_ref";
    return joins;
  }
  if (table == u"email")
    return u" INNER JOIN email " + a + u" ON " + a + u".individual_ref = member.individual_ref" +
           u" INNER JOIN lookup e ON e.lookup_ref = " + a + u".type AND e.lookup_code not like 'WWW%'";
  return u"";
}

}  // namespace

BRENMOOR254_CLASS_INFO(dedupe, automation::ClassBuilder<dedupe>(u"dedupe")
                                   .field(u"DNSConnectionString", &dedupe::DNSConnectionString)
                                   .method(u"addColumns", &dedupe::addColumns, {u"key", u"Item"})
                                   .get(u"SearchSQL", &dedupe::SearchSQL)
                                   .method(u"search", &dedupe::search)
                                   .build())

void dedupe::addColumns(const std::u16string& key, const std::u16string& Item) {
  columns_.add(text::lcase(key), Variant(Item));
}

std::u16string dedupe::QuoteSearchValue(std::u16string_view key, std::u16string_view value) {
  const Key k = split_key(key);
  frame::context().connection_string = DNSConnectionString;
  const std::u16string type = text::lcase(automation::to_string(
      frame::RunScalar(u"SELECT data_type FROM information_schema.columns WHERE table_name = '" + frame::QuoteSql(k.table) +
                       u"' AND column_name = '" + frame::QuoteSql(k.column) + u"'")));
  const std::u16string quoted = u"'" + frame::QuoteSql(value) + u"'";
  if (one_of(type, {u"int", u"smallint", u"decimal", u"float", u"numeric", u"tinyint", u"bit", u"image", u"real"})) {
    if (value.empty()) return u"NULL";
    return is_number(value) ? std::u16string(value) : quoted;
  }
  if (one_of(type, {u"varchar", u"char", u"datetime", u"nvarchar", u"text"})) return quoted;
  return u"";  // a type the quoting table lacks, or a column the catalogue does not list
}

std::u16string dedupe::BuildSearchSql() {
  const auto& keys = columns_.entries();
  // Every key is checked before the first catalogue lookup is sent.
  for (const auto& entry : keys) split_key(entry.first);

  // Aliases: a table takes the number of the first key that names it.
  OrderedDict aliases;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::u16string table = text::split(keys[i].first, u".")[0];
    if (!aliases.exists(table)) aliases.add(table, Variant(u"a" + text::decimal(static_cast<int64_t>(i))));
  }

  // A location is reached through its owner's link table, added after every other table.
  const int64_t u = static_cast<int64_t>(keys.size()) - 1;
  auto link_location_through = [&](std::u16string_view link) {
    if (aliases.exists(link)) return;
    aliases.remove(u"location");
    aliases.add(link, Variant(u"a" + text::decimal(u + 1)));
    aliases.add(u"location", Variant(u"a" + text::decimal(u + 2)));
  };
  if (aliases.exists(u"location")) {
    if (aliases.exists(u"individual")) link_location_through(u"individual_loc");
    else if (aliases.exists(u"organisation")) link_location_through(u"organisation_loc");
  }

  std::u16string joins;
  for (const auto& entry : aliases.entries()) joins += join_clause(aliases, entry.first);

  std::u16string conditions;
  for (const auto& [key, value] : keys) {
    const Key k = split_key(key);
    conditions += u" AND " + (k.table == u"member" ? std::u16string(u"member") : alias_of(aliases, k.table)) + u"." +
                  k.column + u" = " + QuoteSearchValue(key, automation::to_string(value));
  }
  return u"SELECT member_ref,member.individual_ref FROM member" + joins + u" WHERE 1=1 " + conditions;
}

std::u16string dedupe::search() {
  auto conn = db::open(DNSConnectionString);
  const std::u16string sql = BuildSearchSql();
  auto rows = conn->execute(sql);
  if (rows->eof()) return u"0";
  if (rows->record_count() == 1) return automation::to_string(rows->value(std::size_t{0}));
  return u"-1";
}

}  // namespace brenmoor254::dedupe
