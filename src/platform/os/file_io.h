#pragma once
// Small file helpers of the os layer. Paths are UTF-16 texts, handed to the file system as UTF-8.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brenmoor254::os {

std::filesystem::path to_path(std::u16string_view path);

bool file_exists(std::u16string_view path);

// The whole file, or nothing when it cannot be read or is larger than max_bytes.
std::optional<std::string> read_file(std::u16string_view path, std::size_t max_bytes = 64u << 20);

// Writes the bytes to a temporary file in the same folder and renames it over the path, keeping the
// old file's permissions (through a symbolic link, the file it names). False (and the old file untouched) when any step fails.
bool replace_file(std::u16string_view path, std::string_view bytes);

}  // namespace brenmoor254::os
