// dllInfo through the dispatch interface, over a registration file and the component's own classes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "frame/classes.h"
#include "platform/os/registration_store.h"
#include "support/config_file.h"
#include "support/fixtures.h"
#include "support/version_files.h"
#include "utilities/dll_info.h"

namespace brenmoor254::testing {
namespace {

// A registration file: Other.Thing with both servers, Inproc.Only with one, and an attempt to move
// one of the component's classes elsewhere.
std::string registrations(const std::string& version_file) {
  return "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\Other.Thing\\CLSID]\r\n@=\"{11111111-2222-3333-4444-555555555555}\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\r\n"
         "@=\"C:\\\\Lib\\\\other.dll\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\LocalServer32]\r\n"
         "@=\"\\\"C:\\\\Program Files\\\\Other\\\\other.exe\\\" /automation\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\Inproc.Only\\CLSID]\r\n@=\"{AAAAAAAA-0000-0000-0000-000000000001}\"\r\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\InprocServer32]\r\n"
         "@=\"" + version_file + "\"\r\n"
         "[HKEY_CLASSES_ROOT\\brenmoor254.Helper\\CLSID]\r\n@=\"{AAAAAAAA-0000-0000-0000-000000000001}\"\r\n";
}

class DllInfoTest : public ::testing::Test {
 protected:
  std::u16string dll_path(const std::u16string& progid) { return call(obj_, u"DllPath", progid).as_string(); }
  std::u16string version(const std::u16string& progid) { return call(obj_, u"VersionInfo", progid).as_string(); }

  TempDir dir_;
  ConfigFile config_{dir_, "[brenmoor254]\nRegistry=" + dir_.file("classes.reg") + "\n"};
  ObjectRef obj_ = create(u"brenmoor254.dllInfo");
};

TEST_F(DllInfoTest, LocalServerWinsOverInprocServer) {
  write_bytes(dir_.file("classes.reg"), registrations(dir_.file("other.so")));
  EXPECT_EQ(dll_path(u"Other.Thing"), u"\"C:\\Program Files\\Other\\other.exe\" /automation");
  EXPECT_EQ(dll_path(u"other.thing"), u"\"C:\\Program Files\\Other\\other.exe\" /automation");
  EXPECT_EQ(dll_path(u"Inproc.Only"), text::from_utf8(dir_.file("other.so")));
  // A server file that does not exist, or a command line, has no version.
  EXPECT_EQ(version(u"Other.Thing"), u"");
  EXPECT_EQ(version(u"Inproc.Only"), u"");
}

TEST_F(DllInfoTest, UnregisteredIdentifiers) {
  write_bytes(dir_.file("classes.reg"), registrations(dir_.file("other.so")));
  for (std::u16string id : {u"Not.Registered", u"", u"CLSID", u"Other"}) {
    EXPECT_EQ(dll_path(id), u"") << u8(id);
    EXPECT_EQ(version(id), u"") << u8(id);
  }
}

TEST_F(DllInfoTest, OwnClassesAreServedByTheLoadedLibrary) {
  write_bytes(dir_.file("classes.reg"), registrations(dir_.file("other.so")));
  const std::u16string library = os::loaded_library_path();
  ASSERT_TRUE(std::filesystem::exists(text::to_utf8(library))) << u8(library);
  EXPECT_NE(library.find(u"libbrenmoor254.so"), std::u16string::npos);
  int own = 0;
  for (const auto& progid : frame::class_registry().progids()) {
    if (!text::istarts_with(progid, u"brenmoor254.")) continue;
    ++own;
    EXPECT_EQ(dll_path(progid), library) << u8(progid);
    EXPECT_EQ(dll_path(text::ucase(progid)), library) << u8(progid);
  }
  EXPECT_GT(own, 0);
  // The file's attempt to point brenmoor254.Helper elsewhere does not count.
  EXPECT_EQ(dll_path(u"brenmoor254.Helper"), library);
}

TEST_F(DllInfoTest, VersionOfTheComponentItself) {
  const std::u16string expected = project_version();
  EXPECT_EQ(version(u"brenmoor254.Helper"), expected);
  // Without any configuration the component's own classes still answer.
  config_.write("");
  EXPECT_EQ(version(u"BRENMOOR254.helper"), expected);
  std::filesystem::remove(config_.path());
  EXPECT_EQ(version(u"brenmoor254.Helper"), expected);
  EXPECT_EQ(dll_path(u"Other.Thing"), u"");
}

TEST_F(DllInfoTest, VersionOfARegisteredFile) {
  const std::string file = dir_.file("other.so");
  write_bytes(dir_.file("classes.reg"), registrations(file));
  const std::string head = "BRENMOOR254-VERSIONINFO/1\nVarFileInfo\\Translation=";
  write_bytes(file, elf_with_section(".brenmoor254.version",
                                     head + "040904B0 080904E4\nStringFileInfo\\040904B0\\FileVersion=7.2.1 (build 9)\n"
                                            "StringFileInfo\\080904E4\\FileVersion=other\n"));
  EXPECT_EQ(version(u"Inproc.Only"), u"7.2.1 (build 9)");
  // No FileVersion text for the first translation.
  write_bytes(file, elf_with_section(".brenmoor254.version",
                                     head + "040904B0\nStringFileInfo\\080904E4\\FileVersion=other\n"));
  EXPECT_EQ(version(u"Inproc.Only"), u"");
  // A language number of 32768 or more overflows.
  write_bytes(file, elf_with_section(".brenmoor254.version",
                                     head + "800004B0\nStringFileInfo\\800004B0\\FileVersion=1\n"));
  EXPECT_EQ(error_number([&] { version(u"Inproc.Only"); }), 6);
  // A file that is no ELF file, or is cut short.
  write_bytes(file, "MZ this is not an ELF file");
  EXPECT_EQ(version(u"Inproc.Only"), u"");
  write_bytes(file, elf_with_section(".brenmoor254.version", head + "040904B0\n").substr(0, 70));
  EXPECT_EQ(version(u"Inproc.Only"), u"");
}

TEST_F(DllInfoTest, DamagedRegistrationFiles) {
  const std::string good =
      "[HKEY_CLASSES_ROOT\\Good.One\\CLSID]\n@=\"{G}\"\n[HKEY_CLASSES_ROOT\\CLSID\\{G}\\InprocServer32]\n@=\"/lib/good.so\"\n";
  struct Case {
    std::string content;
    std::u16string good_one;  // what DllPath of Good.One gives
  };
  const std::vector<Case> cases = {
      {"", u""},
      {std::string("\x00\xFF\xFE garbage \x01\x02", 14), u""},
      {good, u""},  // no export header: not a registration file
      {"REGEDIT4\n" + good, u"/lib/good.so"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\Bad\\CLSID\n@=\"{X}\"\n" + good, u"/lib/good.so"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\Good.One\\CLSID]\n@=\"{G}\n" + good.substr(good.find("\n[") + 1), u""},
      {"REGEDIT4\n" + good + "[HKEY_CLASSES_ROOT\\CLSID\\{G}\\LocalServer32]\n@=\"unterminated\n", u"/lib/good.so"},
      {"REGEDIT4\n" + good + "[HKEY_CLASSES_ROOT\\CLSID\\{G}\\LocalServer32]\n@=dword:00000001\n", u"/lib/good.so"},
      {"REGEDIT4\n" + good + "[-HKEY_CLASSES_ROOT\\CLSID\\{G}]\n", u""},
      {"REGEDIT4\n" + good + "[HKEY_CLASSES_ROOT\\CLSID\\{G}\\InprocServer32]\n@=-\n", u""},
      {"REGEDIT4\n" + good + "[HKEY_CLASSES_ROOT\\CLSID\\{G}\\InprocServer32]\n@=\"" + std::string(1024, 'x') + "\"\n", u""},
      {"REGEDIT4\n" + good + "[HKEY_CLASSES_ROOT\\CLSID\\{G}\\InprocServer32]\n@=\"" + std::string(1023, 'x') + "\"\n",
       std::u16string(1023, u'x')},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Good.One\\CLSID]\n@=\"{G}\"\n", u""},
      {"REGEDIT4\n" + std::string(100000, '[') + "\n" + good, u"/lib/good.so"},
  };
  for (const auto& c : cases) {
    write_bytes(dir_.file("classes.reg"), c.content);
    EXPECT_EQ(dll_path(u"Good.One"), c.good_one) << c.content.substr(0, 120);
    EXPECT_EQ(version(u"Good.One"), u"");
  }
  std::filesystem::remove(dir_.file("classes.reg"));
  EXPECT_EQ(dll_path(u"Good.One"), u"");
}

}  // namespace
}  // namespace brenmoor254::testing
