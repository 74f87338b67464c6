#include "platform/db/connection_string.h"

#include "platform/text/text.h"

namespace brenmoor254::db {

namespace {

std::u16string_view strip(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

ConnectionString ConnectionString::parse(std::u16string_view s) {
  ConnectionString cs;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t eq = s.find(u'=', i);
    const std::size_t semi = s.find(u';', i);
    if (eq == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < eq)) {
      // a piece without "=": skipped
      if (semi == std::u16string_view::npos) break;
      i = semi + 1;
      continue;
    }
    std::u16string key(strip(s.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < s.size() && (s[j] == u' ' || s[j] == u'\t')) ++j;
    std::u16string value;
    if (j < s.size() && s[j] == u'{') {
      ++j;
      while (j < s.size()) {
        if (s[j] == u'}') {
          if (j + 1 < s.size() && s[j + 1] == u'}') { value += u'}'; j += 2; continue; }
          ++j;
          break;
        }
        value += s[j++];
      }
      const std::size_t next = s.find(u';', j);
      i = next == std::u16string_view::npos ? s.size() : next + 1;
    } else {
      const std::size_t next = s.find(u';', j);
      const std::size_t end = next == std::u16string_view::npos ? s.size() : next;
      value = std::u16string(strip(s.substr(j, end - j)));
      i = next == std::u16string_view::npos ? s.size() : next + 1;
    }
    if (!key.empty()) cs.pairs_.emplace_back(std::move(key), std::move(value));
  }
  return cs;
}

std::optional<std::u16string> ConnectionString::get(std::u16string_view key) const {
  std::optional<std::u16string> out;
  for (const auto& [k, v] : pairs_)
    if (text::iequals(k, key)) out = v;
  return out;
}

}  // namespace brenmoor254::db
