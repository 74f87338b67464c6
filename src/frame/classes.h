#pragma once
// The component's class list: every public class under its programmatic identifier. A page program
// includes this header alone: it brings the objects' dispatch interface with it.
#include <string_view>

#include "platform/automation/object.h"
#include "platform/automation/registry.h"

namespace brenmoor254::frame {

const automation::Registry& class_registry();
// Creates an object by programmatic identifier; 429 when nothing is registered under it.
automation::ObjectRef create_object(std::u16string_view progid);

}  // namespace brenmoor254::frame
