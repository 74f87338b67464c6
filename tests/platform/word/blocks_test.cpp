// Tables written as blocks at a bookmark, and their columns fitted to the content.
#include <sstream>

#include "platform/word/blocks.h"
#include "platform/word/document.h"
#include "platform/word/metrics.h"
#include "platform/word/table.h"
#include "support/docx_reader.h"
#include "engine_fixture.h"

namespace brenmoor254::testing {
namespace {

using word::Document;

// A story's blocks: "p:TEXT" for a paragraph, "t:FIRST CELL" for a table.
std::vector<std::string> blocks_of(pugi::xml_node story) {
  std::vector<std::string> out;
  for (pugi::xml_node n : story.children()) {
    std::string name = n.name();
    if (name == "w:p") out.push_back("p:" + DocxReader::text(n));
    if (name == "w:tbl") out.push_back("t:" + DocxReader::cells(n).at(0).at(0));
  }
  return out;
}

class BlocksTest : public EngineTest {};

TEST_F(BlocksTest, TablesGoWhereTheBookmarkStartsAndNeverInsideAParagraph) {
  const std::string bm = "<w:bookmarkStart w:id=\"1\" w:name=\"Here\"/><w:bookmarkEnd w:id=\"1\"/>";
  struct Case {
    const char* name;
    std::string body;
    const char* story;  // where the blocks are looked for: the body or the first cell
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"own paragraph", "<w:p><w:r><w:t>A</w:t></w:r></w:p><w:p>" + bm + "</w:p><w:p><w:r><w:t>B</w:t></w:r></w:p>", "body",
       {"p:A", "t:x", "p:", "p:", "p:B"}},
      {"inside a hyperlink", "<w:p><w:hyperlink><w:r><w:t xml:space=\"preserve\">see </w:t></w:r>" + bm +
                                 "<w:r><w:t>here</w:t></w:r></w:hyperlink></w:p>",
       "body", {"p:see ", "t:x", "p:", "p:here"}},
      {"between blocks", "<w:p><w:r><w:t>A</w:t></w:r></w:p>" + bm + "<w:p><w:r><w:t>B</w:t></w:r></w:p>", "body",
       {"p:A", "t:x", "p:", "p:B"}},
      {"in a table cell", "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r>" + bm + "</w:p></w:tc></w:tr></w:tbl><w:p/>",
       "cell", {"p:cell", "t:x", "p:"}},
      {"after a table", "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p>" + bm + "</w:p>", "body",
       {"t:", "p:", "t:x", "p:", "p:"}},
  };
  for (const Case& c : cases) {
    auto doc = open(c.body);
    word::BlockWriter out(doc, u"here");
    out.table({{u"x", u"y"}, {u"z"}});
    out.paragraph();
    DocxReader r = saved(*doc);
    pugi::xml_node story = std::string(c.story) == "cell" ? r.body().child("w:tbl").child("w:tr").child("w:tc") : r.body();
    EXPECT_EQ(c.expected, blocks_of(story)) << c.name;
    EXPECT_TRUE(r.has_bookmark("Here")) << c.name;
    // The written table: its rows as given, the short row's cell spanning the grid.
    pugi::xml_node t = r.body().select_node("//w:tbl[w:tr/w:tc/w:p/w:r/w:t='x']").node();
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"x", "y"}, {"z"}}), DocxReader::cells(t)) << c.name;
    EXPECT_STREQ("2", t.child("w:tr").next_sibling("w:tr").child("w:tc").child("w:tcPr").child("w:gridSpan").attribute("w:val").value());
  }
  auto doc = open("<w:p/>");
  EXPECT_EQ(5941, error_number([&] { word::BlockWriter(doc, u"Missing"); }));
}

TEST_F(BlocksTest, ALookAppliedWhileWritingEqualsTheSameStepsAfterwards) {
  // Every family of table formats, with AutoFormat's flags on and off, fitted or not, with bold
  // cells: the table written in one pass is the table written plain and then formatted.
  const std::vector<std::vector<std::u16string>> rows = {
      {u"Name", u"Value", u"Start", u"End", u"Description"},
      {u"First aid - Online module", u"10", u"01 Feb 2024", u"02 Feb 2024", u"Refresher\tday"},
      {u"Fire safety", u"5"},
      {u"", u"<&>", u"two\r\nlines", u"", u""}};
  word::AutoFormatFlags all, none, course;
  none = {false, false, false, false, false, false, false, false, false};
  course.first_column = false;
  struct Case {
    bool fit;
    int format;
    word::AutoFormatFlags flags;
    std::vector<std::pair<std::size_t, std::size_t>> bold;
  };
  std::vector<Case> cases = {{false, -1, all, {}}, {true, -1, all, {{1, 1}, {3, 2}}}, {true, 0, all, {{1, 1}, {2, 3}}}};
  for (int format : {0, 1, 4, 8, 11, 16, 24, 32, 35, 36, 37, 38, 40, 42})
    for (const word::AutoFormatFlags& f : {all, none, course}) cases.push_back({false, format, f, {}});
  for (const Case& c : cases) {
    auto doc = open("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"T\"/><w:bookmarkEnd w:id=\"1\"/></w:p>");
    word::BlockWriter out(doc, u"T");
    word::TableLook look{c.fit, c.format, c.flags, c.bold};
    word::Table once = out.table(rows, look);
    out.paragraph();
    word::Table steps = out.table(rows);
    if (c.fit) steps.auto_fit(word::AutoFit::Content);
    if (c.format >= 0) steps.auto_format(c.format, c.flags);
    for (auto [r, col] : c.bold) steps.set_cell_bold(r, col, true);
    auto xml = [](pugi::xml_node n) {
      std::ostringstream os;
      n.print(os, "", pugi::format_raw);
      return os.str();
    };
    EXPECT_EQ(xml(steps.node()), xml(once.node())) << "format " << c.format << (c.fit ? " fitted" : "");
  }
  auto doc = open("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"T\"/><w:bookmarkEnd w:id=\"1\"/></w:p>");
  word::BlockWriter out(doc, u"T");
  EXPECT_EQ(5, error_number([&] { out.table(rows, word::TableLook{false, 43, {}, {}}); }));
  EXPECT_EQ(5941, error_number([&] { out.table(rows, word::TableLook{false, 0, {}, {{3, 3}}}); }));
  EXPECT_EQ(0u, doc->table_count());  // nothing was written by the failed calls
}

TEST_F(BlocksTest, ColumnsFitTheirContentAsThePageAllows) {
  // Widths in twips at 10 points: what every column's words need at least, and what the page
  // gives. Rows are header and lines, as a course table has them.
  struct Case {
    const char* name;
    std::vector<std::vector<std::u16string>> rows;
    int page;
  };
  const std::u16string long_name = u"Advanced contract administration for chartered surveyors in practice";
  const Case cases[] = {
      {"all on one line", {{u"Name", u"Value"}, {u"First aid", u"10"}}, 9026},
      {"long lines share the rest", {{u"Name", u"Description"}, {long_name, u"Professional indemnity considerations"}}, 9026},
      {"narrow page", {{u"Name", u"Description"}, {long_name, u"Professional indemnity considerations"}}, 3000},
      {"no room even for the words", {{u"Administration", u"Considerations", u"Dilapidations"}}, 1200},
  };
  for (const Case& c : cases) {
    auto doc = open("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"T\"/><w:bookmarkEnd w:id=\"1\"/></w:p>");
    word::BlockWriter out(doc, u"T");
    word::Table t = out.table(c.rows);
    std::vector<int> w = word::detail::fit_to_content(t.node(), c.page, 20);
    long total = 0;
    for (int x : w) total += x;
    EXPECT_LE(total, c.page) << c.name;
    std::vector<long> least(w.size(), 0), most(w.size(), 0);
    for (const auto& row : c.rows)
      for (std::size_t i = 0; i < row.size(); ++i) {
        std::string s = text::to_utf8(row[i]);
        least[i] = std::max(least[i], word::detail::longest_word_twips(s, 20));
        most[i] = std::max(most[i], word::detail::text_twips(s, 20));
      }
    long sum_least = 0, sum_most = 0;
    for (std::size_t i = 0; i < w.size(); ++i) sum_least += least[i] + 230, sum_most += most[i] + 230;
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (sum_most <= c.page) {
        EXPECT_EQ(most[i] + 230, w[i]) << c.name << " column " << i;  // exactly as wide as its line
      } else if (sum_least <= c.page) {
        EXPECT_GE(w[i], least[i] + 230) << c.name << " column " << i;  // its longest word fits
        EXPECT_LE(w[i], most[i] + 230) << c.name << " column " << i;
      } else {
        EXPECT_LT(w[i], least[i] + 230) << c.name << " column " << i;  // all give up alike
      }
    }
    if (sum_most > c.page && sum_least <= c.page) {
      EXPECT_GE(total, c.page - static_cast<long>(w.size())) << c.name;  // the whole width used
    }
  }
}

}  // namespace
}  // namespace brenmoor254::testing
