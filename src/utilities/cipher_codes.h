#pragma once
// What the two ciphers and the connection-string builder share: character codes of the ANSI code
// page with their failures, the 16-bit position limit, and the cipher key setting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenmoor254::utilities::detail {

// The ANSI code of the character at a 0-based index; error 5 past the end (the code of an empty
// text).
int ansi_code(std::u16string_view text, std::size_t index);
// The character of an ANSI code; error 5 outside 0 to 255.
char16_t ansi_char(int code);
// Positions are counted in a 16-bit signed integer: error 6 for a text above 32,767 characters.
void check_positions(std::u16string_view text);
// The CipherKey setting of the component's configuration; error 5 with a clear description when
// none (or an empty one) is configured.
std::u16string cipher_key();

}  // namespace brenmoor254::utilities::detail
