#include "platform/automation/registry.h"

#include "platform/automation/error.h"
#include "platform/text/text.h"

namespace brenmoor254::automation {

void Registry::add(std::u16string_view progid, Factory factory) {
  auto [it, inserted] = factories_.emplace(text::fold(progid), std::move(factory));
  if (inserted) order_.emplace_back(progid);
  else it->second = std::move(factory);
}

ObjectRef Registry::create(std::u16string_view progid) const {
  auto it = factories_.find(text::fold(progid));
  if (it == factories_.end()) throw Error::cannot_create(progid);
  return it->second();
}

bool Registry::contains(std::u16string_view progid) const { return factories_.count(text::fold(progid)) != 0; }

}  // namespace brenmoor254::automation
