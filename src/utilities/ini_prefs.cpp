#include "utilities/ini_prefs.h"

#include <initializer_list>
#include <optional>

#include "platform/os/config.h"
#include "platform/os/ini_file.h"
#include "platform/text/text.h"

namespace brenmoor254::utilities {
namespace {

// Each text as the ANSI code page gives it back.
void to_code_page(std::initializer_list<std::u16string*> texts) {
  for (auto* t : texts) *t = text::from_ansi_bytes(text::to_ansi_bytes(*t));
}

// The file a name refers to: as given when it holds a folder, else in the configured IniFolder;
// the empty text (no file) for a bare name when no IniFolder is configured.
std::u16string resolve(const std::u16string& inifile) {
  if (inifile.empty() || inifile.find(u'/') != std::u16string::npos) return inifile;
  auto folder = os::config_value(u"IniFolder");
  if (!folder || folder->empty()) return {};
  std::u16string path = *folder;
  if (path.back() != u'/') path += u'/';
  return path + inifile;
}

}  // namespace

void InIPrefs::ProfileSaveItem(std::u16string& lpSectionName, std::u16string& lpKeyName, std::u16string& lpValue,
                               std::u16string& inifile) {
  to_code_page({&lpSectionName, &lpKeyName, &lpValue, &inifile});
  os::profile_write(lpSectionName, std::u16string_view(lpKeyName), std::u16string_view(lpValue), resolve(inifile));
}

std::u16string InIPrefs::ProfileGetItem(std::u16string& lpSectionName, std::u16string& lpKeyName,
                                        std::u16string& defaultValue, std::u16string& inifile) {
  to_code_page({&lpSectionName, &lpKeyName, &defaultValue, &inifile});
  return os::profile_get(lpSectionName, lpKeyName, defaultValue, resolve(inifile));
}

void InIPrefs::ProfileDeleteItem(std::u16string& lpSectionName, std::u16string& lpKeyName, std::u16string& inifile) {
  to_code_page({&lpSectionName, &lpKeyName, &inifile});
  os::profile_write(lpSectionName, std::u16string_view(lpKeyName), std::nullopt, resolve(inifile));
}

void InIPrefs::ProfileDeleteSection(std::u16string& lpSectionName, std::u16string& inifile) {
  to_code_page({&lpSectionName, &inifile});
  os::profile_write(lpSectionName, std::nullopt, std::nullopt, resolve(inifile));
}

BRENMOOR254_CLASS_INFO(InIPrefs,
                       automation::ClassBuilder<InIPrefs>(u"InIPrefs")
                           .method(u"ProfileSaveItem", &InIPrefs::ProfileSaveItem,
                                   {u"lpSectionName", u"lpKeyName", u"lpValue", u"inifile"})
                           .method(u"ProfileGetItem", &InIPrefs::ProfileGetItem,
                                   {u"lpSectionName", u"lpKeyName", u"defaultValue", u"inifile"})
                           .method(u"ProfileDeleteItem", &InIPrefs::ProfileDeleteItem,
                                   {u"lpSectionName", u"lpKeyName", u"inifile"})
                           .method(u"ProfileDeleteSection", &InIPrefs::ProfileDeleteSection,
                                   {u"lpSectionName", u"inifile"})
                           .build())

}  // namespace brenmoor254::utilities
