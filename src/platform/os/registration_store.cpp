#include "platform/os/registration_store.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "platform/os/file_io.h"
#include "platform/os/hex.h"
#include "platform/text/text.h"

namespace brenmoor254::os {
namespace {

// Longest value the registry read returns, with its terminating zero.
constexpr std::size_t kValueBuffer = 1024;

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The key path below the class root, or nothing for a key of another root.
std::optional<std::u16string_view> below_class_root(std::u16string_view key) {
  for (std::u16string_view root : {std::u16string_view(u"HKEY_CLASSES_ROOT"),
                                   std::u16string_view(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes")}) {
    if (!text::istarts_with(key, root)) continue;
    std::u16string_view rest = key.substr(root.size());
    if (rest.empty()) return rest;
    if (rest.front() == u'\\') return rest.substr(1);
  }
  return std::nullopt;
}

// A quoted .reg text with \\ and \" escapes; nothing when it is not closed properly.
std::optional<std::u16string> quoted(std::u16string_view v) {
  if (v.size() < 2 || v.front() != u'"' || v.back() != u'"') return std::nullopt;
  std::u16string out;
  for (std::size_t i = 1; i + 1 < v.size(); ++i) {
    char16_t c = v[i];
    if (c == u'\\') {
      if (i + 2 >= v.size()) return std::nullopt;  // an escape eating the closing quote
      c = v[++i];
    } else if (c == u'"') {
      return std::nullopt;  // an unescaped quote inside
    }
    out += c;
  }
  return out;
}

// "xx,xx,..." bytes; nothing when a pair is not hexadecimal.
std::optional<std::string> hex_bytes(std::u16string_view v) {
  std::string out;
  if (trim(v).empty()) return out;
  for (const auto& part : text::split(v, u",")) {
    std::u16string_view p = trim(part);
    if (p.size() != 2 || hex_digit(p[0]) < 0 || hex_digit(p[1]) < 0) return std::nullopt;
    out += static_cast<char>(hex_digit(p[0]) * 16 + hex_digit(p[1]));
  }
  return out;
}

// A REG_EXPAND_SZ value: UTF-16LE bytes in version 5 files, ANSI bytes in REGEDIT4 files.
std::optional<std::u16string> expand_string(std::string_view bytes, bool utf16) {
  std::u16string s;
  if (utf16) {
    if (bytes.size() % 2) return std::nullopt;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
      s += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  } else {
    s = text::from_ansi_bytes(bytes);
  }
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

bool valid_utf8(std::string_view b) {
  for (std::size_t i = 0; i < b.size();) {
    auto c = static_cast<uint8_t>(b[i]);
    std::size_t n;
    if (c < 0x80) n = 0;
    else if ((c & 0xE0) == 0xC0) n = 1;
    else if ((c & 0xF0) == 0xE0) n = 2;
    else if ((c & 0xF8) == 0xF0) n = 3;
    else return false;
    if (i + n >= b.size() && n > 0) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<uint8_t>(b[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::u16string decode(std::string_view b) {
  if (b.size() >= 2 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xFE) {
    std::u16string s;
    for (std::size_t i = 2; i + 1 < b.size(); i += 2)
      s += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
    return s;
  }
  if (b.starts_with("\xEF\xBB\xBF")) return text::from_utf8(b.substr(3));
  return valid_utf8(b) ? text::from_utf8(b) : text::from_ansi_bytes(b);
}

// Lines with the "\" continuations of long hex values joined.
std::vector<std::u16string> logical_lines(std::u16string_view textv) {
  std::vector<std::u16string> out;
  std::u16string pending;
  bool continuing = false;
  for (const auto& raw : text::split(textv, u"\n")) {
    std::u16string_view line = raw;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    std::u16string_view t = trim(line);
    if (!t.empty() && t.back() == u'\\' && (continuing || t.front() != u'[')) {
      pending += t.substr(0, t.size() - 1);
      continuing = true;
      continue;
    }
    pending += continuing ? t : line;
    out.push_back(std::move(pending));
    pending.clear();
    continuing = false;
  }
  if (continuing) out.push_back(std::move(pending));
  return out;
}

}  // namespace

RegistrationStore RegistrationStore::parse(std::u16string_view textv) {
  RegistrationStore store;
  std::vector<std::u16string> lines = logical_lines(textv);
  std::size_t i = 0;
  while (i < lines.size() && trim(lines[i]).empty()) ++i;
  if (i == lines.size()) return store;
  std::u16string_view header = trim(lines[i]);
  bool utf16_values;
  if (header == u"Windows Registry Editor Version 5.00") utf16_values = true;
  else if (header == u"REGEDIT4") utf16_values = false;
  else return store;

  std::optional<std::u16string> current;  // folded key path below the class root
  for (++i; i < lines.size(); ++i) {
    std::u16string_view line = trim(lines[i]);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      current.reset();
      if (line.back() != u']') continue;
      std::u16string_view key = line.substr(1, line.size() - 2);
      bool remove = !key.empty() && key.front() == u'-';
      if (remove) key.remove_prefix(1);
      auto below = below_class_root(key);
      if (!below) continue;
      std::u16string folded = text::fold(*below);
      if (remove) {
        // The key and every key below it.
        std::u16string prefix = folded + u"\\";
        for (auto it = store.defaults_.begin(); it != store.defaults_.end();)
          it = it->first == folded || text::starts_with(it->first, prefix) ? store.defaults_.erase(it) : std::next(it);
      } else {
        current = std::move(folded);
      }
      continue;
    }
    if (!current || !line.starts_with(u"@")) continue;  // named values are not read
    std::u16string_view rest = trim(line.substr(1));
    if (rest.empty() || rest.front() != u'=') continue;
    std::u16string_view value = trim(rest.substr(1));
    if (value == u"-") {
      store.defaults_.erase(*current);
    } else if (!value.empty() && value.front() == u'"') {
      if (auto s = quoted(value)) store.defaults_[*current] = std::move(*s);
    } else if (text::istarts_with(value, u"hex(2):")) {
      if (auto b = hex_bytes(value.substr(7)))
        if (auto s = expand_string(*b, utf16_values)) store.defaults_[*current] = std::move(*s);
    } else if (text::istarts_with(value, u"dword:") || text::istarts_with(value, u"hex")) {
      store.defaults_[*current] = std::nullopt;  // a value that is no text
    }
  }
  return store;
}

RegistrationStore RegistrationStore::load(std::u16string_view path) {
  if (path.empty()) return {};
  auto bytes = read_file(path, 16u << 20);
  if (!bytes) return {};
  return parse(decode(*bytes));
}

std::optional<std::u16string> RegistrationStore::default_value(std::u16string_view key) const {
  auto it = defaults_.find(text::fold(key));
  if (it == defaults_.end()) return std::nullopt;
  return it->second;
}

void RegistrationStore::set_default_value(std::u16string_view key, std::u16string value) {
  defaults_[text::fold(key)] = std::move(value);
}

void RegistrationStore::add_class(std::u16string_view progid, std::u16string_view clsid,
                                  std::u16string_view inproc_server) {
  set_default_value(std::u16string(progid) + u"\\CLSID", std::u16string(clsid));
  std::u16string base = u"CLSID\\" + std::u16string(clsid);
  set_default_value(base + u"\\InprocServer32", std::u16string(inproc_server));
  // The component's classes have no local server: a stale one from the file must not win.
  defaults_.erase(text::fold(base + u"\\LocalServer32"));
}

std::u16string read_default_value(const RegistrationStore& store, std::u16string_view key) {
  auto v = store.default_value(text::from_ansi_bytes(text::to_ansi_bytes(key)));
  if (!v) return {};
  std::string bytes = text::to_ansi_bytes(*v);
  if (bytes.size() + 1 > kValueBuffer) return {};
  return text::from_ansi_bytes(bytes);
}

std::u16string stable_class_id(std::u16string_view progid) {
  // Two FNV-1a hashes of the folded identifier, with different offsets, give the 128 bits.
  std::u16string folded = text::fold(progid);
  auto fnv = [&](uint64_t h) {
    for (char16_t c : folded) {
      h ^= static_cast<uint64_t>(c);
      h *= 1099511628211ull;
    }
    return h;
  };
  uint64_t hi = fnv(14695981039346656037ull), lo = fnv(0x6a09e667f3bcc908ull);
  hi = (hi & ~0xF000ull) | 0x5000ull;                            // version field
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;     // variant field
  return u"{" + to_hex(hi >> 32, 8) + u"-" + to_hex((hi >> 16) & 0xFFFF, 4) + u"-" + to_hex(hi & 0xFFFF, 4) + u"-" +
         to_hex(lo >> 48, 4) + u"-" + to_hex(lo & 0xFFFFFFFFFFFFull, 12) + u"}";
}

std::u16string loaded_library_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&loaded_library_path), &info) == 0 || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return text::from_utf8(resolved);
  return text::from_utf8(info.dli_fname);
}

}  // namespace brenmoor254::os
