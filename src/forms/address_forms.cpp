#include "contacts/address.h"

namespace brenmoor254::contacts {

void address::bind_form_members(Builder& b) {
  (void)b;
}

}  // namespace brenmoor254::contacts
