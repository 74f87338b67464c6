#include "contacts/address.h"

namespace brenmoor254::contacts {

const automation::ClassInfo& address::class_info() const {
  static const automation::ClassInfo info = [] {
    Builder b(u"address");
    frame::bind_context_setters(b, true);
    bind_record_members(b);
    bind_form_members(b);
    return b.build();
  }();
  return info;
}

}  // namespace brenmoor254::contacts
