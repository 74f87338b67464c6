#include "platform/db/engine.h"

#include <limits>

#include "platform/text/text.h"

namespace brenmoor254::db {

using automation::Variant;

Variant variant_of(const Value& v) {
  if (const auto* n = std::get_if<int64_t>(&v)) {
    if (*n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max())
      return Variant(static_cast<int32_t>(*n));
    return Variant(static_cast<double>(*n));
  }
  if (const auto* d = std::get_if<double>(&v)) return Variant(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return Variant(text::from_utf8(*s));
  if (const auto* b = std::get_if<Blob>(&v)) return Variant(text::from_utf8(b->bytes));
  return Variant::null();
}

}  // namespace brenmoor254::db
