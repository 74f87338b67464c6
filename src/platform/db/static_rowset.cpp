#include "platform/db/static_rowset.h"

#include "platform/automation/error.h"
#include "platform/text/text.h"

namespace brenmoor254::db::detail {

using automation::Error;
namespace errnum = automation::errnum;

int64_t StaticRowset::record_count() const {
  return names_->empty() ? 0 : static_cast<int64_t>(values_.size() / names_->size());
}

bool StaticRowset::eof() const { return static_cast<int64_t>(row_) >= record_count(); }

void StaticRowset::move_next() {
  if (eof()) throw Error::no_current_record();
  ++row_;
}

std::u16string StaticRowset::column_name(std::size_t i) const {
  if (i >= names_->size()) throw Error(errnum::ItemNotFound, u"Item cannot be found in the collection corresponding to the requested name or ordinal.");
  return (*names_)[i];
}

Variant StaticRowset::value(std::size_t i) const {
  if (i >= names_->size()) throw Error(errnum::ItemNotFound, u"Item cannot be found in the collection corresponding to the requested name or ordinal.");
  if (eof()) throw Error::no_current_record();
  return values_[row_ * names_->size() + i];
}

Variant StaticRowset::value(std::u16string_view name) const {
  for (std::size_t i = 0; i < names_->size(); ++i)
    if (text::iequals((*names_)[i], name)) return value(i);
  throw Error(errnum::ItemNotFound, u"Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

}  // namespace brenmoor254::db::detail
