#pragma once
// InIPrefs: reads, writes and deletes items and sections of INI files. A file name without a
// folder is taken from the configuration's IniFolder. Every argument is passed through the ANSI
// code page and written back so converted. A file that cannot be read or written is no failure.
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class InIPrefs final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  void ProfileSaveItem(std::u16string& lpSectionName, std::u16string& lpKeyName, std::u16string& lpValue,
                       std::u16string& inifile);
  // The value (trimmed, at most 2,047 characters), or defaultValue when the item is missing.
  std::u16string ProfileGetItem(std::u16string& lpSectionName, std::u16string& lpKeyName,
                                std::u16string& defaultValue, std::u16string& inifile);
  void ProfileDeleteItem(std::u16string& lpSectionName, std::u16string& lpKeyName, std::u16string& inifile);
  void ProfileDeleteSection(std::u16string& lpSectionName, std::u16string& inifile);
};

}  // namespace brenmoor254::utilities
