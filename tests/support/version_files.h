#pragma once
// Files for the version-resource readers: a minimal ELF file with one named section, and the
// version the build gives the library.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/text/text.h"

namespace brenmoor254::testing {

// An ELF64 file (no code) holding `content` in a section called `section_name`.
inline std::string elf_with_section(const std::string& section_name, const std::string& content) {
  const std::string names = std::string("\0.shstrtab\0", 11) + section_name + '\0';
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_DYN;
  eh.e_machine = EM_X86_64;
  eh.e_version = EV_CURRENT;
  eh.e_ehsize = sizeof(Elf64_Ehdr);
  eh.e_shentsize = sizeof(Elf64_Shdr);
  eh.e_shnum = 3;
  eh.e_shstrndx = 1;
  const uint64_t names_at = sizeof eh, content_at = names_at + names.size();
  eh.e_shoff = (content_at + content.size() + 7) & ~uint64_t{7};

  Elf64_Shdr sh[3]{};
  sh[1].sh_name = 1;
  sh[1].sh_type = SHT_STRTAB;
  sh[1].sh_offset = names_at;
  sh[1].sh_size = names.size();
  sh[2].sh_name = 11;
  sh[2].sh_type = SHT_PROGBITS;
  sh[2].sh_flags = SHF_ALLOC;
  sh[2].sh_offset = content_at;
  sh[2].sh_size = content.size();

  std::string out(reinterpret_cast<const char*>(&eh), sizeof eh);
  out += names;
  out += content;
  out.resize(eh.e_shoff, '\0');
  out.append(reinterpret_cast<const char*>(sh), sizeof sh);
  return out;
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The version the build gives the library, as the project file states it.
inline std::u16string project_version() {
  std::ifstream in(std::string(BRENMOOR254_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream s;
  s << in.rdbuf();
  std::smatch m;
  const std::string text = s.str();
  if (!std::regex_search(text, m, std::regex(R"(project\(brenmoor254 VERSION ([0-9.]+))"))) return u"?";
  return text::from_utf8(m[1].str());
}

}  // namespace brenmoor254::testing
