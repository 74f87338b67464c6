#include "platform/os/version_info.h"

#include <elf.h>

#include <cstring>
#include <fstream>

#include "platform/automation/error.h"
#include "platform/os/file_io.h"
#include "platform/os/hex.h"
#include "platform/text/text.h"

#ifndef BRENMOOR254_VERSION
#error "BRENMOOR254_VERSION must be defined by the build"
#endif

// This library's own version resource (British English, Windows-1252).
extern "C" __attribute__((section(".brenmoor254.version"), used, visibility("hidden"))) const char brenmoor254_version_resource[] =
    "BRENMOOR254-VERSIONINFO/1\n"
    "VarFileInfo\\Translation=080904E4\n"
    "StringFileInfo\\080904E4\\CompanyName=brenmoor254\n"
    "StringFileInfo\\080904E4\\FileDescription=brenmoor254 automation classes\n"
    "StringFileInfo\\080904E4\\FileVersion=" BRENMOOR254_VERSION "\n"
    "StringFileInfo\\080904E4\\ProductName=brenmoor254\n"
    "StringFileInfo\\080904E4\\ProductVersion=" BRENMOOR254_VERSION "\n";

namespace brenmoor254::os {
namespace {

constexpr std::string_view kMagic = "BRENMOOR254-VERSIONINFO/1";
constexpr std::size_t kMaxResource = 64 * 1024;
constexpr std::size_t kMaxSectionNames = 1 << 20;

class FileReader {
 public:
  explicit FileReader(std::u16string_view path) : in_(to_path(path), std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<uint64_t>(in_.tellg());
    }
  }
  bool ok() const { return static_cast<bool>(in_); }
  uint64_t size() const { return size_; }
  // Reads n bytes at an offset; false when they are not all inside the file.
  bool read(uint64_t offset, void* out, uint64_t n) {
    if (offset > size_ || n > size_ - offset) return false;
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<uint64_t>(in_.gcount()) == n;
  }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

// The content of the named section of an ELF file of one class (Elf32 or Elf64 types).
template <class Ehdr, class Shdr>
std::optional<std::string> elf_section(FileReader& f, std::string_view name) {
  Ehdr eh;
  if (!f.read(0, &eh, sizeof eh)) return std::nullopt;
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr)) return std::nullopt;
  auto header = [&](uint64_t i, Shdr& sh) { return f.read(eh.e_shoff + i * sizeof(Shdr), &sh, sizeof sh); };
  uint64_t count = eh.e_shnum;
  uint64_t names_index = eh.e_shstrndx;
  if (count == 0 || names_index == SHN_XINDEX) {  // large counts live in the first header
    Shdr first;
    if (!header(0, first)) return std::nullopt;
    if (count == 0) count = first.sh_size;
    if (names_index == SHN_XINDEX) names_index = first.sh_link;
  }
  // The whole header table must lie inside the file.
  if (count > 1'000'000 || names_index >= count || eh.e_shoff > f.size() ||
      count * sizeof(Shdr) > f.size() - eh.e_shoff)
    return std::nullopt;
  Shdr names_hdr;
  if (!header(names_index, names_hdr) || names_hdr.sh_type == SHT_NOBITS || names_hdr.sh_size > kMaxSectionNames)
    return std::nullopt;
  std::string names(static_cast<std::size_t>(names_hdr.sh_size), '\0');
  if (!f.read(names_hdr.sh_offset, names.data(), names.size())) return std::nullopt;
  for (uint64_t i = 0; i < count; ++i) {
    Shdr sh;
    if (!header(i, sh)) return std::nullopt;
    if (sh.sh_name >= names.size()) continue;
    if (std::string_view(names.c_str() + sh.sh_name) != name) continue;
    if (sh.sh_type == SHT_NOBITS || sh.sh_size > kMaxResource) return std::nullopt;
    std::string content(static_cast<std::size_t>(sh.sh_size), '\0');
    if (!f.read(sh.sh_offset, content.data(), content.size())) return std::nullopt;
    return content;
  }
  return std::nullopt;
}

std::optional<Translation> translation_of(std::u16string_view t) {
  if (t.size() != 8) return std::nullopt;
  uint32_t v = 0;
  for (char16_t c : t) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return Translation{static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
}

}  // namespace

std::optional<VersionResource> VersionResource::parse(std::string_view content) {
  content = content.substr(0, content.find('\0'));
  auto lines = text::split(text::from_utf8(content), u"\n");
  if (lines.empty() || text::to_utf8(text::replace_all(lines[0], u"\r", u"")) != kMagic) return std::nullopt;
  VersionResource r;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::u16string_view line = lines[i];
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    std::size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    std::u16string key = text::fold(line.substr(0, eq));
    std::u16string_view value = line.substr(eq + 1);
    if (key == u"varfileinfo\\translation") {
      for (const auto& entry : text::split(value, u" "))
        if (auto t = translation_of(entry)) r.translations_.push_back(*t);
    } else {
      r.values_.emplace_back(std::move(key), std::u16string(value));
    }
  }
  return r;
}

std::optional<VersionResource> VersionResource::load(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  FileReader f(path);
  if (!f.ok()) return std::nullopt;
  unsigned char ident[EI_NIDENT];
  if (!f.read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
  const bool native = (ident[EI_DATA] == ELFDATA2LSB) == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  if (!native) return std::nullopt;
  std::optional<std::string> content;
  if (ident[EI_CLASS] == ELFCLASS64) content = elf_section<Elf64_Ehdr, Elf64_Shdr>(f, kVersionSection);
  else if (ident[EI_CLASS] == ELFCLASS32) content = elf_section<Elf32_Ehdr, Elf32_Shdr>(f, kVersionSection);
  if (!content) return std::nullopt;
  return parse(*content);
}

std::optional<std::u16string> VersionResource::query(std::u16string_view path) const {
  std::u16string key = text::fold(path);
  for (const auto& [k, v] : values_)
    if (k == key) return v;
  return std::nullopt;
}

std::u16string file_version_text(std::u16string_view path) {
  auto res = VersionResource::load(path);
  if (!res || res->translations().empty()) return {};
  const Translation t = res->translations().front();
  if (t.language >= 0x8000 || t.code_page >= 0x8000) throw automation::Error::overflow();
  const std::u16string block = to_hex((static_cast<uint32_t>(t.language) << 16) | t.code_page, 8);
  auto v = res->query(u"StringFileInfo\\" + block + u"\\FileVersion");
  if (!v) return {};
  std::u16string s = v->substr(0, v->find(u'\0'));
  if (s.size() > 255) s.resize(255);
  return s;
}

}  // namespace brenmoor254::os
