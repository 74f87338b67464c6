#include "platform/os/config.h"

#include <cstdlib>

#include "platform/os/file_io.h"
#include "platform/os/ini_file.h"
#include "platform/text/text.h"

namespace brenmoor254::os {

std::u16string config_path() {
  const char* env = std::getenv(kConfigVariable);
  return text::from_utf8(env && *env ? env : kConfigDefaultPath);
}

std::optional<std::u16string> config_value(std::u16string_view key) {
  auto bytes = read_file(config_path(), 1u << 20);
  if (!bytes) return std::nullopt;
  std::string_view content = *bytes;
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  return IniDocument::parse(text::from_utf8(content)).get(u"brenmoor254", key);
}

}  // namespace brenmoor254::os
