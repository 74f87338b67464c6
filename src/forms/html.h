#pragma once
// The two small procedures every fragment builder (and a few other classes) use.
#include <cstdint>
#include <string>
#include <string_view>

namespace brenmoor254::forms {

// Makes a text safe for an HTML attribute value or element content: quote, ampersand and angle
// brackets become entities; characters whose Windows-1252 code is below 32 or above 127 become
// "&#code;"; U+00C2 U+00A0 (a no-break space read byte by byte) becomes a space. Texts longer
// than 32,767 characters fail with the overflow error.
std::u16string HtmlEncode(std::u16string_view text);

// Makes a text safe inside a JavaScript string literal in an inline script: backslash, apostrophe,
// double quote, "<", ">", control characters and the line and paragraph separators become escapes;
// every other character is unchanged.
std::u16string JsStringEscape(std::u16string_view text);

// True when mask and bit have a set bit in common.
inline bool IsBitSet(int16_t mask, int16_t bit) { return (mask & bit) != 0; }

}  // namespace brenmoor254::forms
