// The document engine: opening packages, bookmark text replacement, protection and saving.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/word/application.h"
#include "platform/word/document.h"
#include "platform/word/selection.h"
#include "platform/word/table.h"
#include "support/docx_reader.h"
#include "engine_fixture.h"

namespace brenmoor254::testing {
namespace {

using word::Document;

class DocumentTest : public ::testing::Test {
 protected:
  std::shared_ptr<Document> open(const std::string& body, const std::string& settings = "<w:zoom w:percent=\"100\"/>") {
    return Document::from_template(write_package(dir_, "t.dotx", body, settings));
  }
  DocxReader saved(Document& doc) {
    std::string out = dir_.file("out.docx");
    doc.save_as(out);
    return DocxReader(out);
  }
  TempDir dir_;
};

TEST_F(DocumentTest, BookmarkAcrossRunsKeepsFirstRunFormattingAndTheBookmark) {
  auto doc = open(
      "<w:p><w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"Who\"/>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>Mr</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\"> Smith</w:t></w:r>"
      "<w:bookmarkEnd w:id=\"1\"/><w:r><w:t>,</w:t></w:r></w:p>");
  EXPECT_EQ(u"Mr Smith", doc->bookmark_text(u"Who"));
  doc->set_bookmark_text(u"who", u"Ms Jones");
  EXPECT_EQ(u"Ms Jones", doc->bookmark_text(u"Who"));
  DocxReader r = saved(*doc);
  pugi::xml_node p = r.body().child("w:p");
  EXPECT_EQ("Dear Ms Jones,", DocxReader::text(p));
  EXPECT_EQ("Ms Jones", r.bookmark_text("Who"));
  // The new text is one run with the bold of the bookmark's first run, not the italic of its second.
  pugi::xml_node run = p.find_node([](pugi::xml_node n) { return std::string(n.child_value()) == "Ms Jones"; }).parent();
  EXPECT_TRUE(run.child("w:rPr").child("w:b"));
  EXPECT_FALSE(run.child("w:rPr").child("w:i"));
}

TEST_F(DocumentTest, BookmarkAcrossParagraphsMergesThemAndKeepsOtherMarkers) {
  auto doc = open(
      "<w:p><w:r><w:t xml:space=\"preserve\">Before </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"Span\"/>"
      "<w:r><w:t>one</w:t></w:r><w:bookmarkStart w:id=\"2\" w:name=\"Outer\"/></w:p>"
      "<w:p><w:bookmarkStart w:id=\"3\" w:name=\"Inner\"/><w:r><w:t>two</w:t></w:r><w:bookmarkEnd w:id=\"3\"/></w:p>"
      "<w:p><w:r><w:t>three</w:t></w:r><w:bookmarkEnd w:id=\"1\"/><w:r><w:t xml:space=\"preserve\"> after</w:t></w:r>"
      "<w:bookmarkEnd w:id=\"2\"/></w:p><w:p><w:r><w:t>next</w:t></w:r></w:p>");
  EXPECT_EQ(u"one\rtwo\rthree", doc->bookmark_text(u"Span"));
  doc->set_bookmark_text(u"Span", u"NEW");
  DocxReader r = saved(*doc);
  std::vector<std::string> paragraphs;
  for (pugi::xml_node p : r.body().children("w:p")) paragraphs.push_back(DocxReader::text(p));
  EXPECT_EQ((std::vector<std::string>{"Before NEW after", "next"}), paragraphs);
  EXPECT_EQ("NEW", r.bookmark_text("Span"));
  // The bookmarks that started or ended inside the range are still whole.
  EXPECT_EQ("", r.bookmark_text("Inner"));
  EXPECT_EQ("NEW after", r.bookmark_text("Outer"));
}

TEST_F(DocumentTest, EmptyBookmarkTakesTheFormattingBeforeIt) {
  auto doc = open(
      "<w:p><w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">Name: </w:t></w:r>"
      "<w:bookmarkStart w:id=\"1\" w:name=\"Name\"/><w:bookmarkEnd w:id=\"1\"/></w:p>");
  EXPECT_EQ(u"", doc->bookmark_text(u"Name"));
  doc->set_bookmark_text(u"Name", u"Ann");
  DocxReader r = saved(*doc);
  EXPECT_EQ("Name: Ann", DocxReader::text(r.body().child("w:p")));
  EXPECT_EQ("Ann", r.bookmark_text("Name"));
  pugi::xml_node run = r.body().find_node([](pugi::xml_node n) { return std::string(n.child_value()) == "Ann"; }).parent();
  EXPECT_TRUE(run.child("w:rPr").child("w:u"));
}

TEST_F(DocumentTest, NestedBookmarkEndsSurviveAndCanBeFilledAfterwards) {
  auto doc = open(
      "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Outer\"/><w:r><w:t xml:space=\"preserve\">a </w:t></w:r>"
      "<w:bookmarkStart w:id=\"2\" w:name=\"Inner\"/><w:r><w:t>b</w:t></w:r><w:bookmarkEnd w:id=\"2\"/>"
      "<w:r><w:t xml:space=\"preserve\"> c</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>");
  doc->set_bookmark_text(u"Outer", u"X");
  ASSERT_TRUE(doc->bookmark_exists(u"Inner"));
  doc->set_bookmark_text(u"Inner", u"Y");
  DocxReader r = saved(*doc);
  // The inner bookmark stays inside the outer one, collapsed where the old content began.
  EXPECT_EQ("YX", DocxReader::text(r.body().child("w:p")));
  EXPECT_EQ("Y", r.bookmark_text("Inner"));
  EXPECT_EQ("YX", r.bookmark_text("Outer"));
}

TEST_F(DocumentTest, EveryPlacementOfBookmarksFillsWithoutTouchingTheTextAround) {
  // Bookmarks as templates place them; each is filled in turn, in both orders. After each fill the
  // bookmark holds exactly the new text and the text before and after it is what it was.
  auto bm = [](int id, const char* name) {
    return "<w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" + name + "\"/>";
  };
  auto end = [](int id) { return "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\"/>"; };
  auto run = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
  auto para = [](const std::string& inner) { return "<w:p>" + inner + "</w:p>"; };
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> bookmarks;
  };
  const std::vector<Case> cases = {
      {"nested at the start", para(run("a ") + bm(1, "Outer") + bm(2, "Inner") + run("in") + end(2) + run(" out") + end(1) + run(" z")),
       {"Outer", "Inner"}},
      {"nested at the end", para(run("a ") + bm(1, "Outer") + run("out ") + bm(2, "Inner") + run("in") + end(2) + end(1) + run(" z")),
       {"Outer", "Inner"}},
      {"nested inside", para(bm(1, "Outer") + run("x ") + bm(2, "Inner") + run("in") + end(2) + run(" y") + end(1)),
       {"Outer", "Inner"}},
      {"same range", para(run("a") + bm(1, "One") + bm(2, "Two") + run("both") + end(2) + end(1) + run("b")), {"One", "Two"}},
      {"nested across paragraphs",
       para(run("intro ") + bm(1, "Outer") + run("one")) + para(run("two ") + bm(2, "Inner") + run("three")) +
           para(run("four") + end(2) + end(1) + run(" end")),
       {"Outer", "Inner"}},
      {"overlapping across paragraphs",
       para(bm(1, "Left") + run("one ") + bm(2, "Right") + run("two")) + para(run("three") + end(1) + run(" four") + end(2)),
       {"Left", "Right"}},
      {"empty ones side by side", para(run("a") + bm(1, "E1") + end(1) + bm(2, "E2") + end(2) + run("b")) + para(bm(3, "E3") + end(3)),
       {"E1", "E2", "E3"}},
      {"starting and ending inside texts",
       para("<w:r><w:rPr><w:b/></w:rPr><w:t>ab" + bm(1, "InText") + "cd</w:t></w:r>" + run("ef") +
            "<w:r><w:t>g" + end(1) + "h</w:t></w:r>"),
       {"InText"}},
      {"starting inside a run", para("<w:r>" + bm(1, "InRun") + "<w:t>xy</w:t>" + end(1) + "<w:t>z</w:t></w:r>"), {"InRun"}},
      {"around a table",
       para(run("before ") + bm(1, "Around")) + "<w:tbl><w:tr><w:tc>" + para(run("cell") + bm(2, "Cell") + end(2)) +
           "</w:tc></w:tr></w:tbl>" + para(run("after") + end(1) + run(" tail")),
       {"Cell", "Around"}},
      {"across a cell's paragraphs",
       "<w:tbl><w:tr><w:tc>" + para(run("c1 ") + bm(1, "InCell") + run("x")) + para(run("y") + end(1) + run(" c2")) +
           "</w:tc></w:tr></w:tbl>" + para(""),
       {"InCell"}},
      {"inside a hyperlink",
       para(run("see ") + "<w:hyperlink w:anchor=\"x\">" + run("the ") + bm(1, "Link") + run("link") + end(1) + "</w:hyperlink>" +
            run(".")),
       {"Link"}},
  };
  const char16_t* values[] = {u"NEW", u"first\r\nsecond", u""};
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      std::vector<std::string> order = c.bookmarks;
      if (reversed) std::reverse(order.begin(), order.end());
      auto doc = open(c.body);
      std::size_t n = 0;
      for (const std::string& b : order) {
        std::u16string value = values[n++ % std::size(values)];
        DocxReader::Around was = saved(*doc).text_around(b);
        doc->set_bookmark_text(text::from_utf8(b), value);
        DocxReader now = saved(*doc);
        DocxReader::Around is = now.text_around(b);
        std::string expected = text::to_utf8(text::replace_all(value, u"\r\n", u"\n"));
        EXPECT_EQ(expected, is.inside) << c.name << " / " << b << (reversed ? " (reversed)" : "");
        EXPECT_EQ(was.before, is.before) << c.name << " / " << b << (reversed ? " (reversed)" : "");
        EXPECT_EQ(was.after, is.after) << c.name << " / " << b << (reversed ? " (reversed)" : "");
        EXPECT_EQ(std::vector<std::string>{}, now.misplaced_bookmarks()) << c.name << " / " << b;
        EXPECT_EQ(value.empty() ? u"" : text::replace_all(value, u"\r\n", u"\r"), doc->bookmark_text(text::from_utf8(b)))
            << c.name << " / " << b;
      }
    }
  }
}

TEST_F(DocumentTest, AFillTheEngineCannotMakeFailsWithFiveAndChangesNothing) {
  auto doc = open(
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"Cross\"/>"
      "<w:r><w:t>b</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>c</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p></w:tc>"
      "</w:tr></w:tbl><w:p/>");
  std::string before = saved(*doc).part("word/document.xml");
  EXPECT_EQ(5, error_number([&] { doc->set_bookmark_text(u"Cross", u"x"); }));
  EXPECT_EQ(before, saved(*doc).part("word/document.xml"));
}

TEST_F(DocumentTest, BodiesTheEngineCannotMakeSenseOfAreRefusedWithFive) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<w:sdt><w:sdtContent>";
  deep += "<w:p/>";
  for (int i = 0; i < 300; ++i) deep += "</w:sdtContent></w:sdt>";
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"paragraph in a paragraph", "<w:p><w:p><w:r><w:t>x</w:t></w:r></w:p></w:p>"},
      {"table in a run", "<w:p><w:r><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:r></w:p>"},
      {"nesting too deep", deep},
      {"a body in the body", "<w:p><w:r><w:body><w:p/></w:body></w:r></w:p>"},
      {"a text box outside a run", "<w:p><w:txbxContent><w:p/></w:txbxContent></w:p>"},
  };
  for (const Case& c : cases) {
    try {
      open(c.body);
      ADD_FAILURE() << "opened: " << c.name;
    } catch (const automation::Error& e) {
      EXPECT_EQ(5, e.number()) << c.name;
    }
  }
}

TEST_F(DocumentTest, MarkersFoundInsideRunsOutliveFillsAroundThem) {
  // Markers in a hyperlink inside a run, and in a text box's paragraph inside a run: a fill of a
  // bookmark around them keeps them, so they can be filled afterwards.
  auto doc = open(
      "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"All\"/><w:r><w:t>a</w:t><w:hyperlink>"
      "<w:bookmarkStart w:id=\"2\" w:name=\"Link\"/><w:r><w:t>b</w:t></w:r></w:hyperlink><w:bookmarkEnd w:id=\"2\"/>"
      "<w:drawing><w:txbxContent><w:p><w:bookmarkStart w:id=\"3\" w:name=\"Box\"/><w:r><w:t>c</w:t></w:r>"
      "<w:bookmarkEnd w:id=\"3\"/></w:p></w:txbxContent></w:drawing></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>");
  doc->set_bookmark_text(u"All", u"A");
  for (const char16_t* name : {u"Link", u"Box"}) {
    ASSERT_TRUE(doc->bookmark_exists(name)) << u8(name);
    doc->set_bookmark_text(name, name);
    EXPECT_EQ(name, doc->bookmark_text(name));
  }
  EXPECT_EQ(std::vector<std::string>{}, saved(*doc).misplaced_bookmarks());
}

TEST_F(DocumentTest, LoadingWhatWasSavedChangesNothingMore) {
  const std::string bodies[] = {
      "<w:bookmarkStart w:id=\"1\" w:name=\"X\"/>",  // no paragraph: one is made for it
      "<w:p><w:r><w:t>a<w:bookmarkStart w:id=\"1\" w:name=\"X\"/>b</w:t><w:r><w:t>c</w:t></w:r></w:r></w:p>",
      "<w:tbl><w:bookmarkStart w:id=\"1\" w:name=\"X\"/><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:bookmarkEnd w:id=\"1\"/>",
  };
  for (const std::string& body : bodies) {
    auto doc = open(body);
    std::string first = saved(*doc).part("word/document.xml");
    doc = Document::from_template(dir_.file("out.docx"));
    EXPECT_EQ(first, saved(*doc).part("word/document.xml")) << body;
    EXPECT_TRUE(doc->bookmark_exists(u"X")) << body;
  }
}

TEST_F(DocumentTest, LineBreaksInBookmarkTextStartParagraphs) {
  auto doc = open("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Addr\"/><w:bookmarkEnd w:id=\"1\"/></w:p><w:p/>");
  doc->set_bookmark_text(u"Addr", u"12 High Street\r\nLeeds\r\nLS1 1AA");
  EXPECT_EQ(u"12 High Street\rLeeds\rLS1 1AA", doc->bookmark_text(u"Addr"));
  DocxReader r = saved(*doc);
  std::vector<std::string> paragraphs;
  for (pugi::xml_node p : r.body().children("w:p")) paragraphs.push_back(DocxReader::text(p));
  EXPECT_EQ((std::vector<std::string>{"12 High Street", "Leeds", "LS1 1AA", ""}), paragraphs);
}

TEST_F(DocumentTest, BookmarksAreMatchedIgnoringCaseAndMissingOnesFail) {
  auto doc = open("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"CPDStatement\"/><w:bookmarkEnd w:id=\"1\"/></w:p>");
  EXPECT_TRUE(doc->bookmark_exists(u"cpdstatement"));
  EXPECT_FALSE(doc->bookmark_exists(u"CPDStatements"));
  EXPECT_EQ(5941, error_number([&] { doc->set_bookmark_text(u"Nope", u"x"); }));
}

TEST_F(DocumentTest, TextThatXmlCannotCarryIsDroppedNotWritten) {
  auto doc = open("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"B\"/><w:bookmarkEnd w:id=\"1\"/></w:p>");
  std::u16string odd = u"a";
  odd += char16_t(0x01);
  odd += char16_t(0xD800);
  odd += u"<b>&";
  doc->set_bookmark_text(u"B", odd);
  DocxReader r = saved(*doc);  // parses, so the XML is well-formed
  EXPECT_EQ("a\xEF\xBF\xBD<b>&", r.bookmark_text("B"));
}

TEST_F(DocumentTest, ProtectionIsWrittenAtItsSchemaPosition) {
  const char* settings =
      "<w:zoom w:percent=\"100\"/><w:proofState w:spelling=\"clean\"/><w:defaultTabStop w:val=\"720\"/>"
      "<w:compat/>";
  struct Case {
    int type;
    const char* edit;
  };
  for (Case c : {Case{0, "trackedChanges"}, Case{1, "comments"}, Case{2, "forms"}, Case{3, "readOnly"}}) {
    auto doc = open("<w:p/>", settings);
    doc->protect(c.type);
    DocxReader r = saved(*doc);
    std::vector<std::string> order;
    for (pugi::xml_node n : r.settings().child("w:settings").children()) order.push_back(n.name());
    std::vector<std::string> expected{"w:zoom", "w:proofState"};
    if (c.type == 0) expected.push_back("w:trackRevisions");
    expected.insert(expected.end(), {"w:documentProtection", "w:defaultTabStop", "w:compat"});
    EXPECT_EQ(expected, order) << c.type;
    pugi::xml_node p = r.settings().child("w:settings").child("w:documentProtection");
    EXPECT_STREQ(c.edit, p.attribute("w:edit").value());
    EXPECT_STREQ("1", p.attribute("w:enforcement").value());
  }
  auto doc = open("<w:p/>", settings);
  doc->protect(3);
  doc->protect(-1);
  EXPECT_EQ(word::Protection::None, doc->protection());
  EXPECT_FALSE(saved(*doc).settings().child("w:settings").child("w:documentProtection"));
  EXPECT_EQ(5, error_number([&] { doc->protect(4); }));
}

TEST_F(DocumentTest, ProtectionOfAPackageWithoutSettingsCreatesThem) {
  auto doc = open("<w:p/>", "");
  doc->protect(2);
  DocxReader r = saved(*doc);
  EXPECT_STREQ("forms", r.settings().child("w:settings").child("w:documentProtection").attribute("w:edit").value());
  EXPECT_EQ("application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml",
            r.content_type("/word/settings.xml"));
}

TEST_F(DocumentTest, SaveAsWritesADocumentWhateverTheExtension) {
  auto doc = open("<w:p><w:r><w:t>Hi</w:t></w:r></w:p>");
  for (const char* name : {"a.docx", "b.dotx", "c.doc", "noextension"}) {
    std::string out = dir_.file(name);
    doc->save_as(out);
    DocxReader r(out);
    EXPECT_EQ(kDocumentMain, r.content_type("/word/document.xml")) << name;
    EXPECT_EQ("Hi", DocxReader::text(r.body()));
  }
}

TEST_F(DocumentTest, FailedSaveLeavesNoFile) {
  auto doc = open("<w:p/>");
  std::string out = dir_.file("missing/out.docx");
  EXPECT_EQ(76, error_number([&] { doc->save_as(out); }));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
  // A folder in place of the file: the rename fails, and the temporary file goes again.
  std::filesystem::create_directory(dir_.path() / "taken");
  EXPECT_NE(0, error_number([&] { doc->save_as(dir_.file("taken")); }));
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp-")) << e.path();
}

TEST_F(DocumentTest, FilesThatAreNoWordPackagesFailClearly) {
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
    return dir_.file(name);
  };
  std::string good = write_package(dir_, "good.docx", "<w:p/>", "", kDocumentMain);
  std::string zip_bytes;
  {
    std::ifstream in(good, std::ios::binary);
    zip_bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  word::Package not_word;
  not_word.set("hello.txt", "hello");
  not_word.write(dir_.file("plain.zip"));
  word::Package bad_xml;
  bad_xml.set("[Content_Types].xml", "<Types");
  bad_xml.set("_rels/.rels", "<x/>");
  bad_xml.write(dir_.file("badxml.docx"));

  struct Case {
    std::string path;
    int32_t number;
  };
  for (const Case& c : {Case{dir_.file("absent.dotx"), 53}, Case{write("text.dotx", "just some text"), 5},
                        Case{write("empty.dotx", ""), 5}, Case{write("cut.dotx", zip_bytes.substr(0, zip_bytes.size() / 2)), 5},
                        Case{dir_.file("plain.zip"), 5}, Case{dir_.file("badxml.docx"), 5},
                        Case{dir_.path().string(), 5}}) {
    try {
      Document::from_template(c.path);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const automation::Error& e) {
      EXPECT_EQ(c.number, e.number()) << c.path;
      EXPECT_FALSE(e.description().empty());
    }
  }
}

TEST_F(DocumentTest, OddlyPlacedBookmarkMarkersAreHandled) {
  auto doc = open(
      // A start between paragraphs, an end inside a later one.
      "<w:bookmarkStart w:id=\"1\" w:name=\"Block\"/><w:p><w:r><w:t>one</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>two</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>"
      // A start without an end, and an end written before its start.
      "<w:p><w:r><w:t xml:space=\"preserve\">x </w:t></w:r><w:bookmarkStart w:id=\"2\" w:name=\"Lonely\"/></w:p>"
      "<w:p><w:bookmarkEnd w:id=\"3\"/><w:r><w:t>y</w:t></w:r><w:bookmarkStart w:id=\"3\" w:name=\"Backwards\"/></w:p>"
      // Start in a table cell, end after the table.
      "<w:tbl><w:tr><w:tc><w:p><w:bookmarkStart w:id=\"4\" w:name=\"Cross\"/></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:bookmarkEnd w:id=\"4\"/></w:p>");
  doc->set_bookmark_text(u"Block", u"B");
  doc->set_bookmark_text(u"Lonely", u"L");
  doc->set_bookmark_text(u"Backwards", u"K");
  EXPECT_EQ(5, error_number([&] { doc->set_bookmark_text(u"Cross", u"C"); }));
  doc->selection().select_bookmark(u"Backwards");
  doc->selection().insert_after(u"!");
  DocxReader r = saved(*doc);
  std::vector<std::string> paragraphs;
  for (pugi::xml_node p : r.body().children("w:p")) paragraphs.push_back(DocxReader::text(p));
  EXPECT_EQ((std::vector<std::string>{"B", "x L", "yK!", ""}), paragraphs);
  EXPECT_EQ("B", r.bookmark_text("Block"));
  EXPECT_EQ("L", r.bookmark_text("Lonely"));
  EXPECT_EQ("K", r.bookmark_text("Backwards"));
}

TEST_F(DocumentTest, BookmarkEndParagraphsBeforeItsStartIsAnEmptyBookmarkAtTheStart) {
  // The end marker stands in an earlier paragraph than the start: written so, or an empty
  // bookmark between two paragraphs, whose start belongs to the next paragraph and whose end to
  // the one before. Nothing between or after them may go, and the text goes where the start is.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> filled, typed;
  };
  const Case cases[] = {
      {"end written first",
       "<w:p><w:bookmarkEnd w:id=\"3\"/><w:r><w:t>A</w:t></w:r></w:p>"
       "<w:p><w:r><w:t>B</w:t></w:r><w:bookmarkStart w:id=\"3\" w:name=\"Back\"/></w:p>"
       "<w:p><w:r><w:t>C</w:t></w:r></w:p>",
       {"A", "BK", "C"}, {"A", "B!", "C"}},
      {"empty between paragraphs",
       "<w:p><w:r><w:t>A</w:t></w:r></w:p><w:bookmarkStart w:id=\"3\" w:name=\"Back\"/><w:bookmarkEnd w:id=\"3\"/>"
       "<w:p><w:r><w:t>B</w:t></w:r></w:p><w:p><w:r><w:t>C</w:t></w:r></w:p>",
       {"A", "KB", "C"}, {"A", "!B", "C"}},
  };
  auto paragraphs = [](const DocxReader& r) {
    std::vector<std::string> out;
    for (pugi::xml_node p : r.body().children("w:p")) out.push_back(DocxReader::text(p));
    return out;
  };
  for (const Case& c : cases) {
    auto doc = open(c.body);
    EXPECT_EQ(u"", doc->bookmark_text(u"Back")) << c.name;
    doc->set_bookmark_text(u"Back", u"K");
    EXPECT_EQ(u"K", doc->bookmark_text(u"Back")) << c.name;
    DocxReader r = saved(*doc);
    EXPECT_EQ(c.filled, paragraphs(r)) << c.name;
    EXPECT_TRUE(r.body().child("w:sectPr")) << c.name;

    doc = open(c.body);
    doc->selection().select_bookmark(u"Back");
    EXPECT_EQ(u"", doc->selection().text()) << c.name;
    doc->selection().insert_after(u"!");
    EXPECT_EQ(c.typed, paragraphs(saved(*doc))) << c.name;
  }
}

TEST_F(DocumentTest, TextWidthComesFromThePageAndFallsBackWhenTheMarginsLeaveNoRoom) {
  // The fuzzed CPD template's main part: a right margin beyond any integer.
  std::ifstream in(BRENMOOR254_SOURCE_DIR "/tests/documents/data/docx-ubsan-text-width/document.xml", std::ios::binary);
  std::string fuzzed(std::istreambuf_iterator<char>(in), {});
  word::Package p = word::Package::read(write_package(dir_, "base.dotx", "<w:p/>"));
  p.set("word/document.xml", fuzzed);
  p.write(dir_.file("fuzzed.dotx"));
  EXPECT_EQ(9026, Document::from_template(dir_.file("fuzzed.dotx"))->text_width());

  struct Case {
    const char* section;
    int width;
  };
  const Case cases[] = {
      {"<w:pgSz w:w=\"12240\"/><w:pgMar w:left=\"1800\" w:right=\"1800\"/>", 8640},
      {"<w:pgSz w:w=\"12240\"/>", 9360},  // margins of an inch when left out
      {"<w:pgSz w:w=\"12240\"/><w:pgMar w:left=\"-720\" w:right=\"720\"/>", 12240},
      {"<w:pgSz w:w=\"99999999999999999999\"/><w:pgMar w:left=\"0\" w:right=\"0\"/>", 1000000},
      {"<w:pgSz w:w=\"5953\"/><w:pgMar w:left=\"9247\" w:right=\"19999999999999440\"/>", 9026},
      {"<w:pgSz w:w=\"-99999999999999999999\"/><w:pgMar w:left=\"-99999999999999999999\"/>", 9026},
  };
  for (const Case& c : cases) {
    p.set("word/document.xml",
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p/><w:sectPr>" +
              std::string(c.section) + "</w:sectPr></w:body></w:document>");
    p.write(dir_.file("page.dotx"));
    EXPECT_EQ(c.width, Document::from_template(dir_.file("page.dotx"))->text_width()) << c.section;
  }
}

TEST_F(DocumentTest, ABodyWithoutParagraphsStillTakesText) {
  auto doc = open("");
  doc->selection().insert_after(u"first\r\nsecond");
  DocxReader r = saved(*doc);
  EXPECT_EQ("first\nsecond", DocxReader::text(r.body()));
}

TEST_F(DocumentTest, QuitClosesTheDocumentsOfTheApplication) {
  int before = word::Application::running_instances();
  auto app = std::make_unique<word::Application>();
  EXPECT_EQ(before + 1, word::Application::running_instances());
  app->set_visible(false);
  EXPECT_FALSE(app->visible());
  auto doc = app->add_document(write_package(dir_, "t.dotx", "<w:p/>"));
  app->quit();
  EXPECT_EQ(before, word::Application::running_instances());
  EXPECT_EQ(-2147417848, error_number([&] { doc->bookmark_exists(u"x"); }));
  EXPECT_EQ(-2147417848, error_number([&] { app->add_document("x"); }));
  // An instance dropped without Quit quits on its own.
  { word::Application other; }
  EXPECT_EQ(before, word::Application::running_instances());
}

}  // namespace
}  // namespace brenmoor254::testing
