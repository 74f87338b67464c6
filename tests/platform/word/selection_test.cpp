// The selection moves and tables of the engine, as the CPD statement uses them.
#include "platform/word/document.h"
#include "platform/word/selection.h"
#include "platform/word/table.h"
#include "support/docx_reader.h"
#include "engine_fixture.h"

namespace brenmoor254::testing {
namespace {

using word::Document;

// What the body holds, block by block: "p:TEXT" for a paragraph, "t:ROWSxCOLUMNS" for a table.
std::vector<std::string> blocks(const DocxReader& r) {
  std::vector<std::string> out;
  for (pugi::xml_node n : r.body().children()) {
    std::string name = n.name();
    if (name == "w:p") out.push_back("p:" + DocxReader::text(n));
    if (name == "w:tbl") {
      auto cells = DocxReader::cells(n);
      std::size_t widest = 0;
      for (auto& row : cells) widest = std::max(widest, row.size());
      out.push_back("t:" + std::to_string(cells.size()) + "x" + std::to_string(widest));
    }
  }
  return out;
}

class SelectionTest : public EngineTest {
 protected:
  // One row the way the statement writes its period rows.
  word::Table row(word::Selection& s, const std::u16string& text) {
    s.move_down_line();
    s.end_of_line();
    s.insert_after(text);
    return s.convert_to_table(u'|');
  }
  const std::string body_ =
      "<w:p><w:r><w:t>Title</w:t></w:r></w:p>"
      "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Here\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"
      "<w:p/><w:p><w:r><w:t>Closing</w:t></w:r></w:p>";
};

TEST_F(SelectionTest, RowsConvertedDirectlyUnderOneAnotherJoinIntoOneTable) {
  auto doc = open(body_);
  word::Selection& s = doc->selection();
  s.select_bookmark(u"Here");
  s.insert_paragraph_before();
  s.move_down_line();
  s.end_of_line();
  s.insert_after(u"Period Name:|Spring");
  word::Table t = s.convert_to_table(u'|');
  EXPECT_EQ(1u, t.row_count());
  t = row(s, u"Start:|01 Jan 2024|End:|31 Mar 2024");
  t = row(s, u"Value:|20|Grade:|Pass");
  ASSERT_EQ(3u, t.row_count());
  EXPECT_EQ(2u, t.cell_count(1));
  EXPECT_EQ(4u, t.cell_count(3));
  EXPECT_EQ(u"Grade:", t.cell_text(3, 3));
  t.auto_fit(word::AutoFit::Content);
  t.auto_format(0);
  for (auto [r, c] : {std::pair{1, 1}, {2, 1}, {2, 3}, {3, 1}, {3, 3}}) t.set_cell_bold(r, c, true);
  EXPECT_EQ(5941, error_number([&] { t.set_cell_bold(1, 3, true); }));

  DocxReader out = saved(*doc);
  EXPECT_EQ((std::vector<std::string>{"p:Title", "p:", "t:3x4", "p:", "p:Closing"}), blocks(out));
  pugi::xml_node tbl = out.body_tables().at(0);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"Period Name:", "Spring"},
                                                   {"Start:", "01 Jan 2024", "End:", "31 Mar 2024"},
                                                   {"Value:", "20", "Grade:", "Pass"}}),
            DocxReader::cells(tbl));
  EXPECT_TRUE(DocxReader::cell_bold(tbl, 2, 3));
  EXPECT_FALSE(DocxReader::cell_bold(tbl, 2, 2));
  // Four grid columns; the two-cell row's last cell spans the other three.
  EXPECT_EQ(4u, tbl.child("w:tblGrid").select_nodes("w:gridCol").size());
  EXPECT_STREQ("3", tbl.child("w:tr").last_child().child("w:tcPr").child("w:gridSpan").attribute("w:val").value());
  EXPECT_STREQ("none", tbl.child("w:tblPr").child("w:tblBorders").child("w:top").attribute("w:val").value());
  // The bookmark went with its paragraph into the table's first cell.
  EXPECT_TRUE(tbl.find_node([](pugi::xml_node n) { return std::string(n.attribute("w:name").value()) == "Here"; }));
}

TEST_F(SelectionTest, TextWithLineBreaksBecomesOneRowPerLine) {
  auto doc = open(body_);
  word::Selection& s = doc->selection();
  s.select_bookmark(u"Here");
  s.move_down_line();
  s.insert_paragraph_before();
  s.move_down_line();
  s.end_of_line();
  s.insert_after(u"Name|Value\r\nFirst aid|3\r\nFire safety - Online|2\r\n");
  word::Table t = s.convert_to_table(u'|');
  t.auto_format(16, word::AutoFormatFlags{true, true, true, true, true, false, false, false, true});
  s.move_down_line();
  s.end_of_line();
  s.insert_after(u"after");

  DocxReader out = saved(*doc);
  EXPECT_EQ((std::vector<std::string>{"p:Title", "p:", "p:", "t:3x2", "p:after", "p:Closing"}), blocks(out));
  pugi::xml_node tbl = out.body_tables().at(0);
  EXPECT_EQ("Fire safety - Online", DocxReader::cells(tbl)[2][0]);
  // A heading row, shaded and bold; the first column is not bold when the flag says so.
  pugi::xml_node first = tbl.child("w:tr");
  EXPECT_TRUE(first.child("w:trPr").child("w:tblHeader"));
  EXPECT_STREQ("BFBFBF", first.child("w:tc").child("w:tcPr").child("w:shd").attribute("w:fill").value());
  EXPECT_TRUE(DocxReader::cell_bold(tbl, 1, 2));
  EXPECT_FALSE(DocxReader::cell_bold(tbl, 2, 1));
  EXPECT_STREQ("single", tbl.child("w:tblPr").child("w:tblBorders").child("w:insideH").attribute("w:val").value());
  EXPECT_EQ(5, error_number([&] { t.auto_format(99); }));
}

TEST_F(SelectionTest, ATableInsertedInsideAParagraphSplitsIt) {
  auto doc = open(
      "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>Left</w:t></w:r><w:bookmarkStart w:id=\"2\" w:name=\"Mid\"/>"
      "<w:bookmarkEnd w:id=\"2\"/><w:r><w:t>Right</w:t></w:r></w:p><w:p><w:r><w:t>Next</w:t></w:r></w:p>");
  word::Selection& s = doc->selection();
  s.select_bookmark(u"Mid");
  s.insert_paragraph_before();
  EXPECT_EQ(u"\r", s.text());
  s.move_down_line();
  s.end_of_line();
  s.insert_after(u"|X");
  EXPECT_EQ(u"|X", s.text());
  s.convert_to_table(u'|');
  DocxReader out = saved(*doc);
  EXPECT_EQ((std::vector<std::string>{"p:Left", "t:1x2", "p:", "p:Next"}), blocks(out));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"Right", "X"}}), DocxReader::cells(out.body_tables().at(0)));
  EXPECT_FALSE(out.body().find_node([](pugi::xml_node n) {
    return std::string(n.name()) == "w:tbl" && std::string(n.parent().name()) != "w:body";
  }));
  EXPECT_TRUE(out.body().child("w:p").child("w:r").child("w:rPr").child("w:i"));
}

TEST_F(SelectionTest, MovingDownPastTheLastLineStaysOnIt) {
  auto doc = open("<w:p><w:r><w:t>Only</w:t></w:r></w:p>");
  word::Selection& s = doc->selection();
  s.move_down_line();
  s.insert_after(u" line");
  EXPECT_EQ("Only line", DocxReader::text(saved(*doc).body().child("w:p")));
}

}  // namespace
}  // namespace brenmoor254::testing
