// Documents made on several request threads at once: each thread fills its own document from the
// one template and saves it; every saved document holds its own thread's text.
#include <string>
#include <thread>
#include <vector>

#include "support/docx_reader.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

TEST(ConcurrentDocuments, ThreadsFillAndSaveTheirOwnDocuments) {
  TempDir dir;
  const std::u16string templ = text::u16(BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx");
  constexpr int kThreads = 4, kDocuments = 5;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int d = 0; d < kDocuments; ++d) {
        const std::string name = "doc-" + std::to_string(t) + "-" + std::to_string(d) + ".docx";
        ObjectRef w = create(u"brenmoor254.WordDoc");
        const bool ok = automation::to_bool(w->call(u"SetOptions", templ)) &&
                        automation::to_bool(w->call(u"AddBookmarkField", u"MemberName", text::u16(name))) &&
                        automation::to_bool(w->call(u"ClearOptions", text::from_utf8(dir.file(name))));
        failures[t] += !ok;
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    for (int d = 0; d < kDocuments; ++d) {
      const std::string name = "doc-" + std::to_string(t) + "-" + std::to_string(d) + ".docx";
      EXPECT_EQ(DocxReader(dir.file(name)).bookmark_text("MemberName"), name);
    }
  }
}

}  // namespace
}  // namespace brenmoor254::testing
