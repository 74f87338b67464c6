#include "utilities/dll_info.h"

#include "frame/classes.h"
#include "platform/os/config.h"
#include "platform/os/registration_store.h"
#include "platform/os/version_info.h"
#include "platform/text/text.h"

namespace brenmoor254::utilities {
namespace {

// The registrations the component sees: the configured file, then its own classes on top.
os::RegistrationStore registrations() {
  os::RegistrationStore store;
  if (auto file = os::config_value(u"Registry"); file && !file->empty()) store = os::RegistrationStore::load(*file);
  const std::u16string server = os::loaded_library_path();
  for (const auto& progid : frame::class_registry().progids())
    if (text::istarts_with(progid, u"brenmoor254.")) store.add_class(progid, os::stable_class_id(progid), server);
  return store;
}

}  // namespace

std::u16string dllInfo::DllPath(const std::u16string& sObject) {
  const os::RegistrationStore store = registrations();
  const std::u16string clsid = os::read_default_value(store, sObject + u"\\CLSID");
  if (clsid.empty()) return {};
  std::u16string result = os::read_default_value(store, u"CLSID\\" + clsid + u"\\InprocServer32");
  std::u16string local = os::read_default_value(store, u"CLSID\\" + clsid + u"\\LocalServer32");
  if (!local.empty()) result = std::move(local);
  return result;
}

std::u16string dllInfo::VersionInfo(const std::u16string& sObject) {
  const std::u16string path = DllPath(sObject);
  if (path.empty()) return {};
  return os::file_version_text(path);
}

BRENMOOR254_CLASS_INFO(dllInfo, automation::ClassBuilder<dllInfo>(u"dllInfo")
                                    .method(u"VersionInfo", &dllInfo::VersionInfo, {u"sObject"})
                                    .method(u"DllPath", &dllInfo::DllPath, {u"sObject"})
                                    .build())

}  // namespace brenmoor254::utilities
