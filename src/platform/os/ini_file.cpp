#include "platform/os/ini_file.h"

#include <algorithm>
#include <mutex>

#include "platform/os/file_io.h"
#include "platform/text/text.h"

namespace brenmoor254::os {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

std::u16string_view trim_blanks(std::u16string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool has_line_break(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

// The name of a "[section]" line, or nothing for any other line.
std::optional<std::u16string_view> header_name(std::u16string_view line) {
  std::u16string_view t = trim_blanks(line);
  if (t.empty() || t.front() != u'[') return std::nullopt;
  std::size_t close = t.find(u']');
  if (close == std::u16string_view::npos) return std::nullopt;
  return trim_blanks(t.substr(1, close - 1));
}

struct Entry {
  std::u16string_view key;
  std::u16string_view value;
};

// A "key=value" line; comments (";"), headers and lines without "=" are none.
std::optional<Entry> entry_of(std::u16string_view line) {
  std::u16string_view t = trim_blanks(line);
  if (t.empty() || t.front() == u';' || t.front() == u'[') return std::nullopt;
  std::size_t eq = t.find(u'=');
  if (eq == std::u16string_view::npos) return std::nullopt;
  std::u16string_view key = trim_blanks(t.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return Entry{key, trim_blanks(t.substr(eq + 1))};
}

std::u16string unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::u16string(v);
}

std::u16string cut(std::u16string s) {
  if (s.size() > kProfileValueMax) s.resize(kProfileValueMax);
  return s;
}

}  // namespace

IniDocument IniDocument::parse(std::u16string_view text) {
  IniDocument doc;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' || text[i] == u'\r') {
      doc.lines_.emplace_back(text.substr(start, i - start));
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) doc.lines_.emplace_back(text.substr(start));
  return doc;
}

std::vector<IniDocument::Range> IniDocument::sections(std::u16string_view name) const {
  std::vector<Range> out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto h = header_name(lines_[i]);
    if (!h) continue;
    if (!out.empty() && out.back().end == lines_.size()) out.back().end = i;
    if (text::iequals(*h, name)) out.push_back(Range{i, lines_.size()});
  }
  return out;
}

std::optional<std::u16string> IniDocument::get(std::u16string_view section, std::u16string_view key) const {
  // Names are trimmed as write trims them, so an item reads back under the names it was saved with.
  section = trim_blanks(section);
  key = trim_blanks(key);
  for (const Range& r : sections(section))
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
      auto e = entry_of(lines_[i]);
      if (e && text::iequals(e->key, key)) return unquote(e->value);
    }
  return std::nullopt;
}

bool IniDocument::write(std::u16string_view section, std::optional<std::u16string_view> key,
                        std::optional<std::u16string_view> value) {
  if (section.empty() || has_line_break(section) || section.find(u']') != std::u16string_view::npos)
    return false;
  std::u16string_view name = trim_blanks(section);
  if (name.empty()) return false;
  std::vector<Range> found = sections(name);

  if (!key) {  // delete the section(s), last first so the earlier ranges stay valid
    for (auto r = found.rbegin(); r != found.rend(); ++r)
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                   lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
    return !found.empty();
  }

  std::u16string_view k = trim_blanks(*key);
  if (k.empty() || has_line_break(k) || k.find(u'=') != std::u16string_view::npos || k.front() == u';' ||
      k.front() == u'[')
    return false;

  if (!value) {  // delete the key wherever the section appears
    bool changed = false;
    for (auto r = found.rbegin(); r != found.rend(); ++r)
      for (std::size_t i = r->end; i-- > r->header + 1;) {
        auto e = entry_of(lines_[i]);
        if (e && text::iequals(e->key, k)) {
          lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
          changed = true;
        }
      }
    return changed;
  }

  std::u16string_view v = *value;
  v = v.substr(0, std::min(v.size(), v.find_first_of(u"\r\n")));

  for (const Range& r : found)
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
      auto e = entry_of(lines_[i]);
      if (e && text::iequals(e->key, k)) {
        std::u16string line = std::u16string(e->key) + u"=" + std::u16string(v);
        if (line == lines_[i]) return false;
        lines_[i] = std::move(line);
        return true;
      }
    }

  std::u16string line = std::u16string(k) + u"=" + std::u16string(v);
  if (!found.empty()) {
    // After the section's last entry, so comments and blank lines that close it stay at its end.
    const Range& r = found.front();
    std::size_t at = r.header + 1;
    for (std::size_t i = r.header + 1; i < r.end; ++i)
      if (entry_of(lines_[i])) at = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
  }
  if (!lines_.empty() && !trim_blanks(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back(u"[" + std::u16string(name) + u"]");
  lines_.push_back(std::move(line));
  return true;
}

std::u16string IniDocument::text() const {
  std::u16string out;
  for (const auto& l : lines_) {
    out += l;
    out += text::CRLF;
  }
  return out;
}

std::u16string profile_get(std::u16string_view section, std::u16string_view key,
                           std::u16string_view default_value, std::u16string_view path) {
  if (!path.empty()) {
    if (auto bytes = read_file(path)) {
      if (auto v = IniDocument::parse(text::from_ansi_bytes(*bytes)).get(section, key)) return cut(std::move(*v));
    }
  }
  std::u16string_view d = default_value;
  while (!d.empty() && d.back() == u' ') d.remove_suffix(1);
  return cut(std::u16string(d));
}

void profile_write(std::u16string_view section, std::optional<std::u16string_view> key,
                   std::optional<std::u16string_view> value, std::u16string_view path) {
  if (path.empty()) return;
  // Request threads and other processes write at the same time: each write reads the file, changes
  // it and replaces it whole, so without one write after another a write would undo what another
  // has just added. Threads of this process queue on the mutex, processes on the lock file.
  static std::mutex writes;
  std::lock_guard<std::mutex> lock(writes);
  const auto file_lock = FileLock::exclusive(path);
  if (!file_lock) return;  // no lock file can be made where the file is: nor can the file be replaced
  IniDocument doc;
  if (file_exists(path)) {
    auto bytes = read_file(path);
    if (!bytes) return;  // unreadable: writing would lose what it holds
    doc = IniDocument::parse(text::from_ansi_bytes(*bytes));
  }
  if (!doc.write(section, key, value)) return;
  replace_file(path, text::to_ansi_bytes(doc.text()));
}

}  // namespace brenmoor254::os
