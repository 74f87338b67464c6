#pragma once
// The existence check of the report classes' keyed lists. Private to the reports folder.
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

}  // namespace brenmoor254::reports::detail
