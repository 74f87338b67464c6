#pragma once
// INI files with the private-profile rules: section and key names compared without regard to case,
// values read back trimmed, the file and the section created on write, a key deleted by a write with
// no value and a section by a write with neither key nor value. Lines the rules do not touch
// (comments, text before the first section, lines without "=") are kept as they were.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor254::os {

// One INI text held as its lines (without line ends).
class IniDocument {
 public:
  IniDocument() = default;
  // Splits at LF, CR LF or a lone CR; a missing final line end is no matter.
  static IniDocument parse(std::u16string_view text);

  // The value of a key, blanks and tabs trimmed and one pair of matching quotes taken off;
  // nothing when the section or key is absent. Duplicate sections read as one: the first
  // occurrence of the key wins.
  std::optional<std::u16string> get(std::u16string_view section, std::u16string_view key) const;

  // The private-profile write:
  //   key and value   set the key (the first occurrence), adding the section and key when missing;
  //   key, no value   delete the key from every section of that name;
  //   neither         delete every section of that name with all its lines.
  // A section name holding a line break or "]", a key holding a line break or "=" or starting
  // with ";" or "[", and an empty section or key name write nothing: they could not be read back.
  // A value is written up to its first line break, so it cannot add lines of its own.
  // Returns whether the text changed.
  bool write(std::u16string_view section, std::optional<std::u16string_view> key,
             std::optional<std::u16string_view> value);

  // The text with CR LF after every line.
  std::u16string text() const;
  const std::vector<std::u16string>& lines() const { return lines_; }

 private:
  struct Range {
    std::size_t header;  // index of the "[section]" line
    std::size_t end;     // one past the section's last line
  };
  std::vector<Range> sections(std::u16string_view name) const;

  std::vector<std::u16string> lines_;
};

// Longest value the private-profile read returns (its buffer holds 2,048 characters with the end).
inline constexpr std::size_t kProfileValueMax = 2047;

// GetPrivateProfileString over a Windows-1252 file: the value, or the default (trailing blanks
// removed) when the item is missing or the file cannot be read; both cut at kProfileValueMax.
std::u16string profile_get(std::u16string_view section, std::u16string_view key,
                           std::u16string_view default_value, std::u16string_view path);

// WritePrivateProfileString over a Windows-1252 file (see IniDocument::write). The file is written
// whole to a temporary file beside it and renamed over it (see replace_file: it keeps its mode and
// owner, and a failed write, a full disk among them, loses nothing). A file that cannot be read or
// written, a read-only one included, is no failure: the call then does nothing. Writes run one
// after another, from threads (a mutex) and from processes (a lock file "<file>.lock" beside it),
// so that every write to one file takes effect.
void profile_write(std::u16string_view section, std::optional<std::u16string_view> key,
                   std::optional<std::u16string_view> value, std::u16string_view path);

}  // namespace brenmoor254::os
