#include "utilities/reg_ex.h"

#include "platform/os/regex.h"

namespace brenmoor254::utilities {

automation::Variant RegEx::TestRegExp(const std::u16string& sPattern, const std::u16string& sCheckMe) {
  return automation::Variant(os::regex_test(sPattern, sCheckMe) ? u"1" : u"0");
}

BRENMOOR254_CLASS_INFO(RegEx, automation::ClassBuilder<RegEx>(u"RegEx")
                                  .method(u"TestRegExp", &RegEx::TestRegExp, {u"sPattern", u"sCheckMe"})
                                  .build())

}  // namespace brenmoor254::utilities
