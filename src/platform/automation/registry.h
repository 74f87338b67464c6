#pragma once
// Maps programmatic identifiers to factories. Identifiers are matched without regard to case.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/variant.h"

namespace brenmoor254::automation {

using Factory = std::function<ObjectRef()>;

class Registry {
 public:
  void add(std::u16string_view progid, Factory factory);
  // Fails with 429 for an identifier nobody registered.
  ObjectRef create(std::u16string_view progid) const;
  bool contains(std::u16string_view progid) const;
  // The identifiers in the order they were added.
  const std::vector<std::u16string>& progids() const { return order_; }

 private:
  std::unordered_map<std::u16string, Factory> factories_;
  std::vector<std::u16string> order_;
};

// Makes a class's factory: Registry::add(u"brenmoor254.cMD5", make<cMD5>).
template <class T>
ObjectRef make() {
  return std::make_shared<T>();
}

}  // namespace brenmoor254::automation
