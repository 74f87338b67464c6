#pragma once
// Report classes created as pages create them: by programmatic identifier, through the class list.
#include <string_view>

#include "frame/classes.h"
#include "reports/ReportEnums.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {

inline ObjectRef create_report_object(std::u16string_view progid) { return frame::create_object(progid); }

// The text a call returned (failing the test when it is not a text).
inline std::u16string text_of(const Variant& v) {
  EXPECT_TRUE(v.is_string()) << "type " << u8(Variant::type_name(v.type()));
  return v.is_string() ? v.as_string() : std::u16string();
}

}  // namespace brenmoor254::testing
