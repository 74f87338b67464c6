#include "platform/os/file_io.h"

#include <fstream>
#include <system_error>

#include "platform/os/temp_name.h"
#include "platform/text/text.h"

namespace brenmoor254::os {

std::filesystem::path to_path(std::u16string_view path) { return std::filesystem::path(text::to_utf8(path)); }

bool file_exists(std::u16string_view path) {
  std::error_code ec;
  return std::filesystem::exists(to_path(path), ec);
}

std::optional<std::string> read_file(std::u16string_view path, std::size_t max_bytes) {
  std::error_code ec;
  const auto p = to_path(path);
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(p, ec);
  if (ec || size > max_bytes) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return std::nullopt;
  return bytes;
}

bool replace_file(std::u16string_view path, std::string_view bytes) {
  std::error_code ec;
  auto target = to_path(path);
  // Through a symbolic link: the file it names is replaced, not the link.
  if (std::filesystem::is_symlink(target, ec)) {
    target = std::filesystem::weakly_canonical(target, ec);
    if (ec) return false;
  }
  if (target.filename().empty()) return false;
  auto temp = target;
  temp += "." + text::to_utf8(temp_name());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  auto status = std::filesystem::status(target, ec);
  if (!ec && std::filesystem::exists(status)) std::filesystem::permissions(temp, status.permissions(), ec);
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace brenmoor254::os
