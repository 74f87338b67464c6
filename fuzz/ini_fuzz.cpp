// The INI reader and writer on any file content: parsing never fails, the text written reads back
// as the same lines, a write takes effect (the key reads back as written) and touches no other
// key, a delete removes, and the private-profile functions on the file on disk agree with the
// document read in memory.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os/ini_file.h"
#include "platform/text/text.h"
#include "support/fuzz_env.h"

using namespace brenmoor254;
using fuzz::check;
using os::IniDocument;

namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

std::u16string trimmed(std::u16string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::u16string(s);
}

bool has_break(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

bool valid_section(std::u16string_view s) {
  return !has_break(s) && s.find(u']') == std::u16string_view::npos && !trimmed(s).empty();
}

bool valid_key(std::u16string_view k) {
  const std::u16string t = trimmed(k);
  return !t.empty() && !has_break(t) && t.find(u'=') == std::u16string::npos && t.front() != u';' && t.front() != u'[';
}

// What a value written reads back as: cut at its first line break, trimmed, one pair of quotes off.
std::u16string read_back(std::u16string_view v) {
  std::u16string t = trimmed(v.substr(0, std::min(v.size(), v.find_first_of(u"\r\n"))));
  if (t.size() >= 2 && (t.front() == u'"' || t.front() == u'\'') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
  return t;
}

std::string describe(const std::u16string& section, const std::u16string& key) {
  return "[" + fuzz::u8(section) + "] " + fuzz::u8(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int op = in.ConsumeIntegralInRange(0, 3);
  // Names and values go through the code page as InIPrefs passes them.
  auto ansi = [](std::u16string s) { return text::from_ansi_bytes(text::to_ansi_bytes(s)); };
  const std::u16string section = ansi(fuzz::consume_text(in, 40));
  const std::u16string key = ansi(fuzz::consume_text(in, 40));
  const std::u16string other = ansi(fuzz::consume_text(in, 40));
  const std::u16string value = ansi(fuzz::consume_text(in, 200));
  const std::string file = in.ConsumeRemainingBytesAsString();

  IniDocument doc = IniDocument::parse(text::from_ansi_bytes(file));
  check(IniDocument::parse(doc.text()).lines() == doc.lines(), "the text of a document reads as other lines");
  const std::optional<std::u16string> before = doc.get(section, key);
  const std::optional<std::u16string> other_before = doc.get(section, other);

  // The file on disk reads as the document in memory.
  const std::string path = fuzz::workspace_file("fuzz.ini");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  const std::u16string upath = text::from_utf8(path);
  const std::u16string got = os::profile_get(section, key, u"(none)", upath);
  std::u16string expected = before.value_or(u"(none)");
  if (expected.size() > os::kProfileValueMax) expected.resize(os::kProfileValueMax);
  check(got == expected, "profile_get of " + describe(section, key) + " differs from the document");

  const bool names_ok = valid_section(section) && (op == 3 || valid_key(key));
  const bool same_key = text::iequals(trimmed(key), trimmed(other));
  std::optional<std::u16string_view> k = key, v = value;
  if (op == 1) v.reset();           // delete the key
  if (op == 3) k.reset(), v.reset();  // delete the section
  const bool changed = doc.write(section, k, v);
  if (!names_ok) check(!changed, "a write with names that cannot be read back changed the document");

  if (names_ok) {
    const std::optional<std::u16string> after = doc.get(section, key);
    if (op == 0 || op == 2) {
      check(after && *after == read_back(value), "the written value of " + describe(section, key) + " reads back otherwise");
    } else {
      check(!after, "the deleted " + describe(section, key) + " is still there");
    }
    if (op != 3 && !same_key)
      check(doc.get(section, other) == other_before, "a write to " + describe(section, key) + " changed " + fuzz::u8(other));
  }

  // The same write on disk gives the same document.
  os::profile_write(section, k, v, upath);
  std::ifstream saved(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  if (changed) check(IniDocument::parse(text::from_ansi_bytes(bytes)).lines() == doc.lines(), "profile_write wrote another document");
  else check(bytes == file, "a write that changed nothing rewrote the file");
  return 0;
}
