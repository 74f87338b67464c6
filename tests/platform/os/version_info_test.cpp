// Version resources in ELF files.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/os/registration_store.h"
#include "platform/os/version_info.h"
#include "support/fixtures.h"
#include "support/version_files.h"

namespace brenmoor254::testing {
namespace {

const std::string kHead = "BRENMOOR254-VERSIONINFO/1\n";

TEST(VersionInfo, TheLibraryCarriesItsOwn) {
  const std::u16string lib = os::loaded_library_path();
  auto res = os::VersionResource::load(lib);
  ASSERT_TRUE(res);
  ASSERT_FALSE(res->translations().empty());
  EXPECT_EQ(res->translations()[0].language, 0x0809);
  EXPECT_EQ(res->translations()[0].code_page, 0x04E4);
  EXPECT_EQ(res->query(u"StringFileInfo\\080904E4\\ProductName"), u"brenmoor254");
  EXPECT_EQ(os::file_version_text(lib), project_version());
}

TEST(VersionInfo, FilesWithoutAResource) {
  TempDir dir;
  write_bytes(dir.file("text.so"), "plain text");
  write_bytes(dir.file("empty.so"), "");
  write_bytes(dir.file("other.so"), elf_with_section(".comment", kHead + "VarFileInfo\\Translation=080904E4\n"));
  write_bytes(dir.file("nomagic.so"), elf_with_section(".brenmoor254.version", "VarFileInfo\\Translation=080904E4\n"));
  for (auto name : {"text.so", "empty.so", "other.so", "nomagic.so", "missing.so", ""}) {
    EXPECT_EQ(os::file_version_text(text::from_utf8(dir.file(name))), u"") << name;
  }
  EXPECT_EQ(os::file_version_text(u""), u"");
}

TEST(VersionInfo, FirstTranslationDecides) {
  TempDir dir;
  const std::string file = dir.file("v.so");
  struct Case {
    std::string resource;
    std::u16string version;
  };
  const std::vector<Case> cases = {
      {"VarFileInfo\\Translation=040904B0\nStringFileInfo\\040904B0\\FileVersion=2.5\n", u"2.5"},
      {"varfileinfo\\translation=040904b0\nstringfileinfo\\040904B0\\fileversion=lower\n", u"lower"},
      {"VarFileInfo\\Translation=040904B0 080904E4\nStringFileInfo\\080904E4\\FileVersion=second\n", u""},
      {"StringFileInfo\\040904B0\\FileVersion=no translation\n", u""},
      {"VarFileInfo\\Translation=zz\nStringFileInfo\\040904B0\\FileVersion=bad translation\n", u""},
      {"VarFileInfo\\Translation=040904B0\nStringFileInfo\\040904B0\\FileVersion=" + std::string(300, '9') + "\n",
       std::u16string(255, u'9')},
      {"VarFileInfo\\Translation=040904B0\nStringFileInfo\\040904B0\\FileVersion=\n", u""},
  };
  for (const auto& c : cases) {
    write_bytes(file, elf_with_section(".brenmoor254.version", kHead + c.resource));
    EXPECT_EQ(os::file_version_text(text::from_utf8(file)), c.version) << c.resource;
  }
}

TEST(VersionInfo, LargeLanguageOrCodePageOverflows) {
  TempDir dir;
  const std::string file = dir.file("v.so");
  for (std::string t : {"80000409", "04098000", "FFFFFFFF"}) {
    write_bytes(file, elf_with_section(".brenmoor254.version",
                                       kHead + "VarFileInfo\\Translation=" + t + "\nStringFileInfo\\" + t + "\\FileVersion=1\n"));
    EXPECT_EQ(error_number([&] { os::file_version_text(text::from_utf8(file)); }), 6) << t;
  }
}

TEST(VersionInfo, DamagedElfFiles) {
  TempDir dir;
  const std::string file = dir.file("v.so");
  const std::string good = elf_with_section(
      ".brenmoor254.version", kHead + "VarFileInfo\\Translation=040904B0\nStringFileInfo\\040904B0\\FileVersion=9\n");
  write_bytes(file, good);
  ASSERT_EQ(os::file_version_text(text::from_utf8(file)), u"9");

  auto patched = [&](auto&& change) {
    std::string bytes = good;
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    Elf64_Shdr sh[3];
    std::memcpy(sh, bytes.data() + eh.e_shoff, sizeof sh);
    change(eh, sh);
    const uint64_t shoff = good.size() - sizeof sh;  // where the headers really are
    std::memcpy(bytes.data(), &eh, sizeof eh);
    std::memcpy(bytes.data() + shoff, sh, sizeof sh);
    return bytes;
  };
  const std::vector<std::string> damaged = {
      good.substr(0, 40),
      good.substr(0, good.size() - 10),
      patched([](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shoff = ~uint64_t{0} - 8; }),
      patched([](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shnum = 60000; }),
      patched([](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shstrndx = 7; }),
      patched([](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shentsize = 12; }),
      patched([](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shnum = 0; }),
      patched([](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[2].sh_size = ~uint64_t{0}; }),
      patched([](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[2].sh_offset = ~uint64_t{0} - 2; }),
      patched([](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[1].sh_size = 1u << 30; }),
      patched([](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[2].sh_name = 100000; }),
      patched([](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[2].sh_type = SHT_NOBITS; }),
      patched([](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_ident[EI_CLASS] = 7; }),
  };
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    write_bytes(file, damaged[i]);
    EXPECT_EQ(os::file_version_text(text::from_utf8(file)), u"") << "case " << i;
  }
}

}  // namespace
}  // namespace brenmoor254::testing
