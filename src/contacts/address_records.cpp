#include "contacts/address.h"

namespace brenmoor254::contacts {

void address::bind_record_members(Builder& b) {
  (void)b;
}

}  // namespace brenmoor254::contacts
