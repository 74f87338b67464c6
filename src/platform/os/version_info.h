#pragma once
// Version information of a file, as the file-version functions read it from a version resource.
// Our shared libraries carry theirs in an ELF section named ".brenmoor254.version": a UTF-8 text
// closed by a zero byte, made of lines
//   BRENMOOR254-VERSIONINFO/1
//   VarFileInfo\Translation=080904E4        (language and code page, four hex digits each;
//                                             further entries separated by blanks)
//   StringFileInfo\080904E4\FileVersion=1.0.0
// Names are compared without regard to case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor254::os {

inline constexpr const char* kVersionSection = ".brenmoor254.version";

struct Translation {
  uint16_t language = 0;
  uint16_t code_page = 0;
};

class VersionResource {
 public:
  // Reads the resource of a file; nothing when the file is missing, is no ELF file, or carries
  // no readable resource (a damaged file included).
  static std::optional<VersionResource> load(std::u16string_view path);
  // Reads the text of a resource (the section's content); nothing without the first line.
  static std::optional<VersionResource> parse(std::string_view content);

  const std::vector<Translation>& translations() const { return translations_; }
  // A value by its query path ("StringFileInfo\080904E4\FileVersion").
  std::optional<std::u16string> query(std::u16string_view path) const;

 private:
  std::vector<Translation> translations_;
  std::vector<std::pair<std::u16string, std::u16string>> values_;  // folded path, value
};

// The FileVersion text of a file's first translation: the empty text when the file has no
// resource, no translation or no such text; at most 255 characters, up to the first zero.
// Fails with 6 (overflow) when the language or the code page of that translation is 32768 or more.
std::u16string file_version_text(std::u16string_view path);

}  // namespace brenmoor254::os
