#include "utilities/cipher_codes.h"

#include "platform/automation/error.h"
#include "platform/os/config.h"
#include "platform/text/text.h"

namespace brenmoor254::utilities::detail {

using automation::Error;

int ansi_code(std::u16string_view text, std::size_t index) {
  if (index >= text.size()) throw Error::invalid_call();
  return text::to_ansi(text[index]);
}

char16_t ansi_char(int code) {
  if (code < 0 || code > 255) throw Error::invalid_call();
  return text::from_ansi(static_cast<uint8_t>(code));
}

void check_positions(std::u16string_view text) {
  if (text.size() > 32767) throw Error::overflow();
}

std::u16string cipher_key() {
  auto key = os::config_value(u"CipherKey");
  if (!key || key->empty())
    throw Error(automation::errnum::InvalidCall,
                u"No cipher key is configured: set CipherKey in the [brenmoor254] section of " + os::config_path());
  return *key;
}

}  // namespace brenmoor254::utilities::detail
