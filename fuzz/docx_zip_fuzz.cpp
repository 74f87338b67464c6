// The template loader on raw package bytes: the zip container, the relationships that name the
// main and settings parts, the content types, then bookmark fills, protection and a save. The
// loader may refuse a file (error 5); it may not crash, and what it saves opens again.
#include <cstdint>
#include <fstream>
#include <string>

#include "docx_support.h"

using namespace brenmoor254;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  const std::string tpl = fuzzing::scratch("z.dotx"), out = fuzzing::scratch("z.docx");
  std::ofstream(tpl, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

  std::shared_ptr<word::Document> doc = fuzzing::load_or_refuse(tpl);
  if (!doc) return 0;
  std::vector<std::u16string> names = doc->bookmark_names();
  if (names.size() > 8) names.resize(8);
  for (const std::u16string& name : names) {
    try {
      doc->set_bookmark_text(name, u"Z\r\nz");
    } catch (const automation::Error& e) {
      fuzzing::expect_refusal(e, "a fill");
    }
  }
  doc->protect(static_cast<int>(size % 4));
  fuzzing::save_and_reopen(*doc, out);
  return 0;
}
