#pragma once
// The class registration store that stands in for HKEY_CLASSES_ROOT: default values of keys read
// from a file in the .reg export format ("Windows Registry Editor Version 5.00" or "REGEDIT4"),
// for example
//   [HKEY_CLASSES_ROOT\Prog.Id\CLSID]
//   @="{00000000-0000-0000-0000-000000000000}"
//   [HKEY_CLASSES_ROOT\CLSID\{00000000-0000-0000-0000-000000000000}\InprocServer32]
//   @="/opt/lib/prog.so"
// Keys under HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE\SOFTWARE\Classes count; other roots, named
// values and lines that cannot be read are passed over, so a damaged file gives what could be read.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brenmoor254::os {

class RegistrationStore {
 public:
  // Reads .reg text; a text without the export header gives an empty store.
  static RegistrationStore parse(std::u16string_view text);
  // Reads a .reg file (UTF-16 with its byte-order mark, UTF-8, or Windows-1252); a missing or
  // unreadable file gives an empty store.
  static RegistrationStore load(std::u16string_view path);

  // The default value of a key below the class root ("Prog.Id\CLSID"), compared without case;
  // nothing when the key or its default value is missing or the value is no text.
  std::optional<std::u16string> default_value(std::u16string_view key) const;
  void set_default_value(std::u16string_view key, std::u16string value);

  // Registers a class: its identifier's CLSID key and the class's in-process server.
  void add_class(std::u16string_view progid, std::u16string_view clsid, std::u16string_view inproc_server);

 private:
  // Folded key path -> default value (nothing for a value that is no text).
  std::unordered_map<std::u16string, std::optional<std::u16string>> defaults_;
};

// A default value as the registry read of the class root gives it (RegQueryValueExA into a buffer
// of 1,024 bytes): through the ANSI code page, the empty text when missing or too long.
std::u16string read_default_value(const RegistrationStore& store, std::u16string_view key);

// A class identifier in registry form, derived from the programmatic identifier (letter case
// ignored), so a class keeps the same one from run to run.
std::u16string stable_class_id(std::u16string_view progid);

// The path of the loaded shared library that holds this code (the component's own server).
std::u16string loaded_library_path();

}  // namespace brenmoor254::os
