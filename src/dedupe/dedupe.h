#pragma once
// dedupe: builds the query of a duplicate search from entered details (pairs of "table.column" and
// a value) over the member account and the tables the keys name, joined by the contact schema's
// fixed relations, and runs it to tell whether none, one or several members match. Each value is
// written as a literal quoted by its column's data type, read from information_schema.columns.
#include <string>
#include <string_view>

#include "platform/automation/collections.h"
#include "platform/automation/object.h"

namespace brenmoor254::dedupe {

class dedupe final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // Connection string of the catalogue lookups and the search.
  std::u16string DNSConnectionString;

  // Adds an entered detail; the key is stored in lower case, a key already present fails with 457.
  void addColumns(const std::u16string& key, const std::u16string& Item);
  // The query built from the details added so far.
  std::u16string SearchSQL() { return BuildSearchSql(); }
  // "0" when no member matches, the member_ref of the one match, "-1" for several.
  std::u16string search();

 private:
  std::u16string BuildSearchSql();
  std::u16string QuoteSearchValue(std::u16string_view key, std::u16string_view value);

  automation::OrderedDict columns_;  // "table.column" in lower case -> entered text
};

}  // namespace brenmoor254::dedupe
