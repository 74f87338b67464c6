#pragma once
// The component's own configuration: an INI file named by the environment variable
// BRENMOOR254_CONFIG (default /etc/brenmoor254.conf), section [brenmoor254], in UTF-8.
// Keys: CipherKey (the key of the string ciphers), IniFolder (the folder of INI file names given
// without one), Registry (the registration store, a .reg file). No key has a built-in value.
#include <optional>
#include <string>
#include <string_view>

namespace brenmoor254::os {

inline constexpr const char* kConfigVariable = "BRENMOOR254_CONFIG";
inline constexpr const char* kConfigDefaultPath = "/etc/brenmoor254.conf";

// The path of the configuration file in use.
std::u16string config_path();

// The value of a key (name compared without case), or nothing when the file, the section or the
// key is missing. The file is read on every call, so a change takes effect at once.
std::optional<std::u16string> config_value(std::u16string_view key);

}  // namespace brenmoor254::os
