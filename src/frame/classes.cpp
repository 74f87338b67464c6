// The class list, written out: one line per public class, plus the substitutes of other
// libraries that pages hand in.
#include "frame/classes.h"

#include "contacts/address.h"
#include "frame/helper.h"
#include "platform/automation/collections.h"

namespace brenmoor254::frame {

using automation::make;

const automation::Registry& class_registry() {
  static const automation::Registry registry = [] {
    automation::Registry r;
    r.add(u"brenmoor254.address", make<contacts::address>);
    r.add(u"brenmoor254.Helper", make<Helper>);
    // The site's cache dictionary, which pages fill and hand in.
    r.add(u"HalvaneDCT.Dictionary", make<automation::CacheDictionary>);
    return r;
  }();
  return registry;
}

automation::ObjectRef create_object(std::u16string_view progid) { return class_registry().create(progid); }

}  // namespace brenmoor254::frame
