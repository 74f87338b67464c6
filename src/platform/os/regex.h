#pragma once
// Regular expressions on PCRE2 (16-bit), set up to accept the patterns the pages send to the
// scripting runtime's RegExp: JavaScript-like syntax (\uhhhh, \xhh, unset back references match
// the empty text, "[]" matches nothing, "$" only at the very end), letter case ignored, the whole
// text searched. Matching runs under step, depth and memory limits, so no pattern can hang a call.
#include <string_view>

namespace brenmoor254::os {

// Whether the pattern matches anywhere in the text, ignoring case.
// Errors: 5017 "Syntax error in regular expression" for a pattern that does not compile;
// 5 when the match needs more work than the limits allow.
bool regex_test(std::u16string_view pattern, std::u16string_view text);

}  // namespace brenmoor254::os
