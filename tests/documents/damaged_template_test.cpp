// Templates that once broke the document engine: page scripts and fuzz inputs kept from them
// (tests/documents/data), run through the dispatch interface against a fresh database.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/json.h"
#include "host/page_script.h"
#include "platform/word/package.h"
#include "support/docx_reader.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(BRENMOOR254_SOURCE_DIR) / "tests/documents/data";
const std::string kTemplate = BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DamagedTemplateTest : public SampleDatabaseTest {
 protected:
  // Copies a data folder into the test's folder and runs its page script there (the scripts name
  // their files relative to the data folder's parent). Returns the output lines, parsed.
  std::vector<host::Json> run_copied(const std::string& folder, const std::string& script) {
    fs::copy(kData / folder, dir_.path() / folder, fs::copy_options::recursive);
    std::string text = read_file(dir_.path() / folder / script);
    const std::string from = "\"" + folder + "/", to = "\"" + dir_.file(folder) + "/";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    std::ostringstream out, err;
    EXPECT_EQ(host::kScriptOk, host::run_script(text, out, err)) << err.str();
    std::vector<host::Json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(host::parse_json(line));
    return lines;
  }
  static bool result_true(const host::Json& line) {
    const host::Json* r = line.find(u"result");
    return r && r->find(u"value") && r->find(u"value")->is(host::Json::Kind::Bool) && r->find(u"value")->boolean;
  }
  // A copy of the CPD template with its main part replaced.
  std::string template_with(const std::string& name, const std::string& document_xml) {
    word::Package p = word::Package::read(kTemplate);
    p.set("word/document.xml", document_xml);
    std::string path = dir_.file(name);
    p.write(path);
    return path;
  }
};

TEST_F(DamagedTemplateTest, RunsNestedInRunsWithMarkersFillWithoutAborting) {
  std::vector<host::Json> lines = run_copied("docx-crash", "crash.json");
  ASSERT_EQ(6u, lines.size());
  for (std::size_t step = 1; step < lines.size(); ++step) EXPECT_TRUE(result_true(lines[step])) << step;
  DocxReader saved(dir_.file("docx-crash/out.docx"));
  // The nameless bookmark holds the text given last, its line break a paragraph break.
  EXPECT_EQ("V-\nline2", saved.text_around("").inside);
  // What the runs held besides is still there, in order, after the bookmark.
  EXPECT_NE(std::string::npos, saved.text_around("").after.find("3"));
}

TEST_F(DamagedTemplateTest, NestedBookmarksSpanningParagraphsFillInOrder) {
  std::vector<host::Json> lines = run_copied("docx-nested-bookmarks", "nested.json");
  ASSERT_EQ(5u, lines.size());
  for (std::size_t step = 1; step < lines.size(); ++step) EXPECT_TRUE(result_true(lines[step])) << step;
  DocxReader saved(dir_.file("docx-nested-bookmarks/out.docx"));
  EXPECT_EQ((std::vector<std::string>{}), saved.misplaced_bookmarks());
  // The inner bookmark ended where the outer one ends, so it stays at the end of the outer text.
  EXPECT_EQ("new inner", saved.text_around("Inner").inside);
  DocxReader::Around outer = saved.text_around("Outer");
  EXPECT_EQ("intro ", outer.before);
  EXPECT_EQ("new outernew inner", outer.inside);
  EXPECT_EQ("\n", outer.after);
}

TEST_F(DamagedTemplateTest, ABookmarkStartInsideATextKeepsItsPlace) {
  std::vector<host::Json> lines = run_copied("docx-bookmark-lost", "lost.json");
  ASSERT_EQ(9u, lines.size());
  for (std::size_t step : {3u, 5u, 6u, 7u, 8u}) EXPECT_TRUE(result_true(lines[step])) << step;
  DocxReader saved(dir_.file("docx-bookmark-lost/out.docx"));
  EXPECT_EQ("still here?", saved.text_around("B").inside);
}

TEST_F(DamagedTemplateTest, FuzzedMainPartsOpenOrFailWithFiveAndNeverAbort) {
  for (const auto& e : fs::directory_iterator(kData / "docx-crash")) {
    if (e.path().filename().string().rfind("crash-", 0) != 0) continue;
    std::string name = e.path().filename().string();
    std::string tpl = template_with(name + ".dotx", read_file(e.path()));
    ObjectRef w = create(u"brenmoor254.WordDoc");
    int32_t opened = error_number([&] { call(w, u"SetOptions", Variant(text::from_utf8(tpl))); });
    EXPECT_TRUE(opened == 0 || opened == 5) << name << ": " << opened;
    if (opened != 0) continue;
    for (const char16_t* b : {u"", u"A", u"B", u"", u"A"}) {
      int32_t filled = error_number([&] { call(w, u"AddBookmarkField", Variant(b), Variant(u"V-\r\nline2")); });
      EXPECT_TRUE(filled == 0 || filled == 5) << name << ": " << filled;
    }
    std::u16string out = text::from_utf8(dir_.file(name + ".docx"));
    EXPECT_TRUE(call(w, u"ClearOptions", Variant(out), Variant(uint8_t(0))).as_bool()) << name;
    EXPECT_NO_THROW(DocxReader{text::to_utf8(out)}) << name;
    // What was saved opens again.
    EXPECT_TRUE(call(w, u"SetOptions", Variant(out)).as_bool()) << name;
  }
}

TEST_F(DamagedTemplateTest, AStatementInAFuzzedTemplateWithAHugeMarginFitsTheUsualWidth) {
  // A fuzzed CPD template: a right margin far beyond any integer the page width can be computed
  // with, the statement's bookmark between the properties and the grid of a table.
  std::string tpl = template_with("margin.dotx", read_file(kData / "docx-ubsan-text-width/document.xml"));
  ObjectRef w = create(u"brenmoor254.WordDoc");
  put(w, u"DNSConnectionString", Variant(connection_string_));
  put(w, u"IndProgrammeRef", Variant(int32_t(1)));
  std::vector<Variant> args{Variant(text::from_utf8(tpl)), Variant(text::from_utf8(dir_.file("margin.docx")))};
  ASSERT_TRUE(call(w, u"GenerateCPDDocument", args).as_bool()) << u8(get(w, u"ErrDesc").as_string());
  DocxReader saved(dir_.file("margin.docx"));
  // The statement's tables fit the text width of an A4 page, as for any page whose margins leave
  // no room.
  std::size_t tables = 0;
  for (pugi::xpath_node t : saved.body().select_nodes("//w:tbl[w:tr/w:tc/w:p/w:r/w:t='Period Name:' or "
                                                      "w:tr/w:tc/w:p/w:r/w:t='Description']")) {
    ++tables;
    long total = 0;
    for (pugi::xml_node c : t.node().child("w:tblGrid").children("w:gridCol")) {
      EXPECT_GT(c.attribute("w:w").as_int(), 0);
      total += c.attribute("w:w").as_int();
    }
    EXPECT_LE(total, 9026);
  }
  EXPECT_EQ(4u, tables);  // the sample programme's two periods
}

}  // namespace
}  // namespace brenmoor254::testing
