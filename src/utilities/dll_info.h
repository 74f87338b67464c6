#pragma once
// dllInfo: the file that serves a registered class, and that file's version text. The store is
// the configuration's Registry file (.reg export format) with the component's own classes, whose
// server is always the loaded library itself.
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class dllInfo final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // The version text (FileVersion of the first translation) of the class's server file; the empty
  // text when the class is not registered or its file carries none.
  std::u16string VersionInfo(const std::u16string& sObject);
  // The local server when one is registered, else the in-process server, as stored; the empty
  // text when the class is not registered.
  std::u16string DllPath(const std::u16string& sObject);
};

}  // namespace brenmoor254::utilities
