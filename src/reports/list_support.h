#pragma once
// The existence check and the enumeration of the report classes' keyed lists. Private to the
// reports folder.
#include <memory>
#include <utility>
#include <vector>

#include "platform/automation/collections.h"
#include "platform/automation/error.h"

namespace brenmoor254::reports::detail {

// Whether the index finds an entry: only "no such key" (5) answers false; a position out of range
// (9) or any other failure of the lookup counts as found. The check itself never fails.
inline bool entry_exists(const automation::KeyedList& list, const automation::Variant& index) {
  try {
    list.item(index);
    return true;
  } catch (const automation::Error& e) {
    return e.number() != automation::errnum::InvalidCall;
  }
}

// An enumerator over a snapshot of the list's entries, in list order.
inline automation::ObjectRef enumerate(const automation::KeyedList& list) {
  std::vector<automation::Variant> items;
  items.reserve(list.count());
  for (std::size_t i = 0; i < list.count(); ++i) items.emplace_back(list.at(i));
  return std::make_shared<automation::Enumerator>(std::move(items));
}

}  // namespace brenmoor254::reports::detail
