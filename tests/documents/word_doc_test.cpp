// WordDoc: CPD statements generated from the example template against a fresh embedded database,
// read back from the saved package.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "documents/word_doc.h"
#include "platform/db/client.h"
#include "platform/os/event_log.h"
#include "platform/word/application.h"
#include "platform/word/package.h"
#include "support/docx_reader.h"
#include "support/fixtures.h"
#include "cpd_seed.h"

namespace brenmoor254::testing {
namespace {

const std::u16string kTemplate = text::u16(BRENMOOR254_BINARY_DIR "/templates/cpd-statement.dotx");

using Rows = std::vector<std::vector<std::string>>;

// A new WordDoc called through its dispatch interface, as a page holds one.
ObjectRef new_word_doc() { return create(u"brenmoor254.WordDoc"); }

class WordDocTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    for (const char16_t* sql : kSeed) exec(sql);
    // WordDoc must use its own connection string, never the thread context's.
    frame::context().connection_string = u"Driver=SQLite;Database=" + text::from_utf8(dir_.file("absent/none.db"));
    previous_sink_ = os::EventLog::replace_sink([this](const os::EventLog::Entry& e) { logged_.push_back(e); });
  }
  void TearDown() override {
    os::EventLog::replace_sink(previous_sink_);
    DatabaseTest::TearDown();
  }

  ObjectRef word_doc() {
    ObjectRef w = new_word_doc();
    put(w, u"DNSConnectionString", Variant(connection_string_));
    return w;
  }
  std::u16string out(const std::string& name) const { return text::from_utf8(dir_.file(name)); }
  bool generate(const ObjectRef& w, const std::u16string& save, std::vector<Variant> extra = {}) {
    std::vector<Variant> args{Variant(kTemplate), Variant(save)};
    args.insert(args.end(), extra.begin(), extra.end());
    return call(w, u"GenerateCPDDocument", args).as_bool();
  }
  // The tables the statement wrote: every body table after the template's programme table.
  static std::vector<pugi::xml_node> statement_tables(const DocxReader& r) {
    std::vector<pugi::xml_node> t = r.body_tables();
    return std::vector<pugi::xml_node>(t.begin() + 1, t.end());
  }

  // The example template with its part from the paragraph holding `from` up to its closing line
  // replaced.
  std::u16string template_variant(const std::string& name, const std::string& from, const std::string& replacement) {
    word::Package p = word::Package::read(text::to_utf8(kTemplate));
    std::string doc = p.part("word/document.xml");
    std::size_t begin = doc.rfind("<w:p>", doc.find(from));
    std::size_t end = doc.rfind("<w:p>", doc.find("End of statement."));
    doc.replace(begin, end - begin, replacement);
    p.set("word/document.xml", doc);
    p.write(dir_.file(name));
    return out(name);
  }
  // The body's blocks in order, empty paragraphs left out: "p:" and a paragraph's text, or "t:"
  // and a table's first cell.
  static std::vector<std::string> blocks(const DocxReader& r) {
    std::vector<std::string> b;
    for (pugi::xml_node n : r.body().children()) {
      if (std::string(n.name()) == "w:tbl") b.push_back("t:" + DocxReader::cells(n).at(0).at(0));
      if (std::string(n.name()) == "w:p" && !DocxReader::text(n).empty()) b.push_back("p:" + DocxReader::text(n));
    }
    return b;
  }

  os::EventLog::Sink previous_sink_;
  std::vector<os::EventLog::Entry> logged_;
};

TEST_F(WordDocTest, StatementHasProgrammeBookmarksAndPeriodAndCourseTables) {
  ObjectRef w = word_doc();
  put(w, u"IndProgrammeRef", Variant(int32_t(10)));
  ASSERT_TRUE(generate(w, out("statement.docx"))) << u8(get(w, u"ErrDesc").as_string());
  DocxReader r(dir_.file("statement.docx"));
  EXPECT_EQ("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
            r.content_type("/word/document.xml"));
  EXPECT_EQ("Chartered CPD scheme", r.bookmark_text("programmeName"));
  EXPECT_EQ("Hours", r.bookmark_text("programmeUnit"));
  EXPECT_EQ("60", r.bookmark_text("programmeValue"));
  EXPECT_EQ("01 Jan 2024", r.bookmark_text("programmeStart"));
  EXPECT_EQ("31 Dec 2026", r.bookmark_text("programmeEnd"));
  EXPECT_EQ("Active", r.bookmark_text("programmeStatus"));
  EXPECT_EQ("Merit", r.bookmark_text("programmeGrade"));
  EXPECT_TRUE(r.has_bookmark("CPDStatement"));

  std::vector<pugi::xml_node> t = statement_tables(r);
  ASSERT_EQ(4u, t.size());
  EXPECT_EQ((Rows{{"Period Name:", "Year one"},
                  {"Start:", "01 Jan 2024", "End:", "31 Dec 2024"},
                  {"Value:", "30", "Grade:", "Pass"}}),
            DocxReader::cells(t[0]));
  for (auto [row, col] : {std::pair{1, 1}, {2, 1}, {2, 3}, {3, 1}, {3, 3}})
    EXPECT_TRUE(DocxReader::cell_bold(t[0], row, col)) << row << "," << col;
  EXPECT_FALSE(DocxReader::cell_bold(t[0], 2, 2));
  EXPECT_EQ((Rows{{"Name", "Value", "Start", "End", "Description"},
                  {"First aid", "10", "01 Feb 2024", "02 Feb 2024", "Refresher"},
                  {"Fire safety - E-learning", "5", "01 Mar 2024", "01 Mar 2024", "Online module"}}),
            DocxReader::cells(t[1]));
  EXPECT_EQ((Rows{{"Period Name:", "Year two"},
                  {"Start:", "01 Jan 2025", "End:", "31 Dec 2025"},
                  {"Value:", "25", "Grade:", ""}}),
            DocxReader::cells(t[2]));
  EXPECT_EQ((Rows{{"Name", "Value", "Start", "End", "Description"}, {"Ethics", "8", "01 Apr 2025", "03 Apr 2025", ""}}),
            DocxReader::cells(t[3]));
  // The statement stands where the bookmark was: the template's closing line is still last.
  EXPECT_EQ("End of statement.", DocxReader::text(r.body().last_child().previous_sibling()));
  EXPECT_EQ(0, word::Application::running_instances());
}

TEST_F(WordDocTest, ProgrammeWithoutRowsGetsOneHeaderOnlyCourseTable) {
  ObjectRef w = word_doc();
  put(w, u"IndProgrammeRef", Variant(int32_t(11)));
  put(w, u"WordTableFormat", Variant(int16_t(-3)));
  ASSERT_TRUE(generate(w, out("empty.docx")));
  DocxReader r(dir_.file("empty.docx"));
  std::vector<pugi::xml_node> t = statement_tables(r);
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((Rows{{"Name", "Value", "Start", "End", "Description"}}), DocxReader::cells(t[0]));
  EXPECT_EQ("", r.bookmark_text("programmeGrade"));
  EXPECT_EQ(0, get(w, u"WordTableFormat").as_int16());  // a negative format is stored back as 0
}

TEST_F(WordDocTest, TableFormatShadesTheCourseHeading) {
  ObjectRef w = word_doc();
  put(w, u"IndProgrammeRef", Variant(int32_t(10)));
  put(w, u"WordTableFormat", Variant(int16_t(16)));
  ASSERT_TRUE(generate(w, out("grid.docx")));
  DocxReader r(dir_.file("grid.docx"));
  pugi::xml_node course = statement_tables(r).at(1);
  EXPECT_TRUE(course.child("w:tr").child("w:tc").child("w:tcPr").child("w:shd"));
  EXPECT_TRUE(DocxReader::cell_bold(course, 1, 1));
  EXPECT_FALSE(DocxReader::cell_bold(course, 2, 1));  // ApplyFirstColumn is false
}

TEST_F(WordDocTest, ProtectionTypeZeroWhenLeftOutAndTwoWhenGiven) {
  struct Case {
    std::vector<Variant> extra;
    const char* edit;
  };
  std::vector<Case> cases{{{}, "trackedChanges"},
                          {{Variant(), Variant(uint8_t(2))}, "forms"},
                          {{Variant::missing(), Variant(int32_t(2))}, "forms"}};
  int n = 0;
  for (const Case& c : cases) {
    ObjectRef w = word_doc();
    std::u16string save = out("p" + std::to_string(++n) + ".docx");
    ASSERT_TRUE(generate(w, save, c.extra));
    DocxReader r(text::to_utf8(save));
    pugi::xml_node p = r.settings().child("w:settings").child("w:documentProtection");
    EXPECT_STREQ(c.edit, p.attribute("w:edit").value()) << n;
    EXPECT_STREQ("1", p.attribute("w:enforcement").value());
  }
}

TEST_F(WordDocTest, ReturnAddressJoinsThePartsWithTheDelimiter) {
  struct Case {
    int32_t location;
    std::u16string delimiter;
    std::u16string expected;
  };
  const Case cases[] = {
      {1, u", ", u"12 Rose House High Street, Leeds"},
      {1, u"\r\n", u"12 Rose House High Street\r\nLeeds"},
      {2, u", ", u"The Lodge"},
      {3, u", ", u""},
      {999, u", ", u""},
      {4, u"<br>", u"1 Main Road<br>Flat 2  <br>York<br>YO1 1AA<br>United Kingdom"},
      {4, u"", u"1 Main RoadFlat 2  YorkYO1 1AAUnited Kingdom"},
  };
  ObjectRef w = word_doc();
  for (const Case& c : cases) {
    Variant v = call(w, u"ReturnAddress", Variant(c.location), Variant(c.delimiter));
    EXPECT_EQ(c.expected, v.as_string()) << c.location << " " << u8(c.delimiter);
  }
  // A connection string given replaces the object's own.
  ObjectRef fresh = new_word_doc();
  EXPECT_EQ(u"The Lodge", call(fresh, u"ReturnAddress", Variant(int32_t(2)), Variant(u","), Variant(connection_string_)).as_string());
  EXPECT_EQ(connection_string_, get(fresh, u"DNSConnectionString").as_string());
}

TEST_F(WordDocTest, SqlBookmarksFillColumnsAndAddressBlocks) {
  ObjectRef w = word_doc();
  call(w, u"AddSqlBookMark", Variant(u"SELECT 'Ann Smith' AS MemberName, '  1 ' AS MemberAddress, 'x' AS NoSuchBookmark"));
  call(w, u"AddSqlBookMark", Variant(u"SELECT 'never' AS MemberName FROM location WHERE location_ref = -1"));
  ASSERT_TRUE(generate(w, out("letter.docx"))) << u8(get(w, u"ErrDesc").as_string());
  DocxReader r(dir_.file("letter.docx"));
  EXPECT_EQ("Ann Smith", r.bookmark_text("MemberName"));
  EXPECT_EQ("12 Rose House High Street\nLeeds", r.bookmark_text("MemberAddress"));
  // IndProgrammeRef 0 writes no statement: only the template's own table is there.
  EXPECT_EQ(1u, r.body_tables().size());
}

TEST_F(WordDocTest, TwelfthSqlBookmarkFailsAndTheElevenStay) {
  ObjectRef w = word_doc();
  for (int i = 1; i <= 11; ++i)
    call(w, u"AddSqlBookMark", Variant(u"SELECT 'v" + text::decimal(i) + u"' AS MemberName"));
  EXPECT_EQ(9, error_number([&] { call(w, u"AddSqlBookMark", Variant(u"SELECT 'v12' AS MemberName")); }));
  ASSERT_TRUE(generate(w, out("eleven.docx")));
  EXPECT_EQ("v11", DocxReader(dir_.file("eleven.docx")).bookmark_text("MemberName"));
  // The list survives the save: a second run does the same again.
  ASSERT_TRUE(generate(w, out("again.docx")));
  EXPECT_EQ("v11", DocxReader(dir_.file("again.docx")).bookmark_text("MemberName"));
}

TEST_F(WordDocTest, FailuresAreCaughtIntoErrNoAndNothingIsSaved) {
  std::ofstream(dir_.file("not-word.dotx")) << "plain text, not a package";
  struct Case {
    const char* name;
    std::function<void(const ObjectRef&)> setup;
    std::u16string template_name;
    std::u16string number;
  };
  const Case cases[] = {
      {"missing template", [](const ObjectRef&) {}, out("absent.dotx"), u"53"},
      {"not a Word file", [](const ObjectRef&) {}, out("not-word.dotx"), u"5"},
      {"period number overflow", [](const ObjectRef& w) { put(w, u"IndProgrammeRef", Variant(int32_t(12))); }, kTemplate, u"6"},
      {"failing SQL bookmark", [](const ObjectRef& w) { call(w, u"AddSqlBookMark", Variant(u"SELECT nope FROM nowhere")); },
       kTemplate, u"-2147217900"},
      {"address column not a number",
       [](const ObjectRef& w) { call(w, u"AddSqlBookMark", Variant(u"SELECT 'abc' AS MemberAddress")); }, kTemplate, u"13"},
  };
  for (const Case& c : cases) {
    ObjectRef w = word_doc();
    c.setup(w);
    std::vector<Variant> args{Variant(c.template_name), Variant(out("failed.docx"))};
    EXPECT_FALSE(call(w, u"GenerateCPDDocument", args).as_bool()) << c.name;
    EXPECT_EQ(c.number, get(w, u"ErrNo").as_string()) << c.name;
    EXPECT_FALSE(get(w, u"ErrDesc").as_string().empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("failed.docx"))) << c.name;
    EXPECT_EQ(0, word::Application::running_instances()) << c.name;
  }
}

TEST_F(WordDocTest, SaveIntoAMissingFolderLogsReturnsFalseAndLeavesNoFile) {
  ObjectRef w = word_doc();
  put(w, u"IndProgrammeRef", Variant(int32_t(10)));
  EXPECT_FALSE(generate(w, out("no/such/folder/statement.docx")));
  EXPECT_EQ(u"", get(w, u"ErrNo").as_string());  // this path does not set ErrNo
  ASSERT_EQ(1u, logged_.size());
  EXPECT_EQ(os::EventLog::Type::Error, logged_[0].type);
  EXPECT_EQ(u"Word Error: 76", logged_[0].title);
  EXPECT_FALSE(logged_[0].message.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "no"));
  EXPECT_EQ(0, word::Application::running_instances());  // Word was still quit
}

TEST_F(WordDocTest, StepByStepCallsAndTheirFailures) {
  ObjectRef w = word_doc();
  EXPECT_EQ(91, error_number([&] { call(w, u"AddBookmarkField", Variant(u"MemberName"), Variant(u"x")); }));
  EXPECT_EQ(53, error_number([&] { call(w, u"SetOptions", Variant(out("absent.dotx"))); }));
  EXPECT_EQ(0, word::Application::running_instances());
  EXPECT_TRUE(call(w, u"SetOptions", Variant(kTemplate)).as_bool());
  EXPECT_TRUE(call(w, u"SetOptions", Variant(kTemplate)).as_bool());
  EXPECT_EQ(1, word::Application::running_instances());  // the first instance was released
  EXPECT_TRUE(call(w, u"AddBookmarkField", Variant(u"membername"), Variant(u"Ann Smith")).as_bool());
  EXPECT_FALSE(call(w, u"AddBookmarkField", Variant(u"NotInTemplate"), Variant(u"x")).as_bool());
  EXPECT_EQ(5, error_number([&] { call(w, u"ClearOptions", Variant(out("bad.docx")), Variant(uint8_t(9))); }));
  EXPECT_TRUE(call(w, u"ClearOptions", Variant(out("steps.docx")), Variant(uint8_t(3))).as_bool());
  EXPECT_EQ(0, word::Application::running_instances());
  DocxReader r(dir_.file("steps.docx"));
  EXPECT_EQ("Ann Smith", r.bookmark_text("MemberName"));
  EXPECT_STREQ("readOnly", r.settings().child("w:settings").child("w:documentProtection").attribute("w:edit").value());
  EXPECT_EQ(91, error_number([&] { call(w, u"ClearOptions", Variant(out("again.docx"))); }));
}

TEST_F(WordDocTest, ConnectionStringGivenToGenerateStays) {
  ObjectRef w = new_word_doc();
  ASSERT_TRUE(generate(w, out("cs.docx"), {Variant(connection_string_)}));
  EXPECT_EQ(connection_string_, get(w, u"DNSConnectionString").as_string());
  EXPECT_EQ(6, error_number([&] { put(w, u"WordTableFormat", Variant(int32_t(40000))); }));
}

TEST_F(WordDocTest, TemplateWithoutStatementBookmarkGivesFalseButSaves) {
  // The example template without its CPDStatement bookmark.
  word::Package p = word::Package::read(text::to_utf8(kTemplate));
  std::string doc = p.part("word/document.xml");
  const std::string needle = "w:name=\"CPDStatement\"";
  doc.replace(doc.find(needle), needle.size(), "w:name=\"SomethingElse\"");
  p.set("word/document.xml", doc);
  p.write(dir_.file("nostatement.dotx"));
  ObjectRef w = word_doc();
  put(w, u"IndProgrammeRef", Variant(int32_t(10)));
  std::vector<Variant> args{Variant(out("nostatement.dotx")), Variant(out("saved.docx"))};
  EXPECT_FALSE(call(w, u"GenerateCPDDocument", args).as_bool());
  EXPECT_EQ(u"", get(w, u"ErrNo").as_string());
  DocxReader r(dir_.file("saved.docx"));
  EXPECT_EQ("[programme]", r.bookmark_text("programmeName"));  // no query ran
  EXPECT_EQ(1u, r.body_tables().size());
}

}  // namespace
}  // namespace brenmoor254::testing

namespace brenmoor254::testing {
namespace {

TEST_F(WordDocTest, StatementTablesStandAsBlocksWhereTheBookmarkIsWhateverTheTemplate) {
  const std::string bm = "<w:bookmarkStart w:id=\"9\" w:name=\"CPDStatement\"/><w:bookmarkEnd w:id=\"9\"/>";
  const std::string heading = "Periods and activities", closing = "p:End of statement.";
  using Blocks = std::vector<std::string>;
  const Blocks two_periods{"t:Period Name:", "t:Name", "t:Period Name:", "t:Name"}, none{"t:Name"};
  struct Case {
    const char* name;
    std::string from, replacement;
    int32_t programme;
    Blocks prefix, statement, suffix;  // the blocks after the programme table
  };
  const Case cases[] = {
      {"the closing line directly after", "CPDStatement", "<w:p>" + bm + "</w:p>", 11, {"p:" + heading}, none, {closing}},
      {"the closing line directly after, two periods", "CPDStatement", "<w:p>" + bm + "</w:p>", 10, {"p:" + heading},
       two_periods, {closing}},
      {"inside a paragraph", "CPDStatement",
       "<w:p><w:r><w:t xml:space=\"preserve\">Activities: </w:t></w:r>" + bm + "<w:r><w:t>see below.</w:t></w:r></w:p>", 10,
       {"p:" + heading, "p:Activities: "}, two_periods, {"p:see below.", closing}},
      {"holding placeholder text", "CPDStatement",
       "<w:p><w:bookmarkStart w:id=\"9\" w:name=\"CPDStatement\"/><w:r><w:t>[statement]</w:t></w:r>"
       "<w:bookmarkEnd w:id=\"9\"/></w:p>",
       11, {"p:" + heading}, none, {"p:[statement]", closing}},
      {"at the end of a paragraph", "CPDStatement", "<w:p><w:r><w:t>Activities:</w:t></w:r>" + bm + "</w:p>", 10,
       {"p:" + heading, "p:Activities:"}, two_periods, {closing}},
      {"directly after the template's table", heading, "<w:p>" + bm + "</w:p>", 10, {}, two_periods, {closing}},
  };
  std::string template_closing;
  {
    DocxReader t(text::to_utf8(kTemplate));
    std::ostringstream os;
    t.body().last_child().previous_sibling().print(os, "", pugi::format_raw);
    template_closing = os.str();
  }
  int n = 0;
  for (const Case& c : cases) {
    std::u16string tpl = template_variant("variant" + std::to_string(++n) + ".dotx", c.from, c.replacement);
    ObjectRef w = word_doc();
    put(w, u"IndProgrammeRef", Variant(c.programme));
    std::vector<Variant> args{Variant(tpl), Variant(out("variant.docx"))};
    ASSERT_TRUE(call(w, u"GenerateCPDDocument", args).as_bool()) << c.name << ": " << u8(get(w, u"ErrDesc").as_string());
    DocxReader r(dir_.file("variant.docx"));
    Blocks expected{"p:Statement of Continuing Professional Development",
                    "p:This statement lists the CPD periods of your programme and the activities recorded in each of them.",
                    "p:Programme", "t:Programme:"};
    for (const Blocks* part : {&c.prefix, &c.statement, &c.suffix}) expected.insert(expected.end(), part->begin(), part->end());
    EXPECT_EQ(expected, blocks(r)) << c.name;
    // No table touches another, so none joins the one before it.
    for (pugi::xml_node t : r.body_tables()) {
      pugi::xml_node next = t.next_sibling();
      EXPECT_STREQ("w:p", next.name()) << c.name;
    }
    // The template's closing paragraph is as it was, the bookmark still in the template's text.
    std::ostringstream os;
    r.body().last_child().previous_sibling().print(os, "", pugi::format_raw);
    EXPECT_EQ(template_closing, os.str()) << c.name;
    EXPECT_TRUE(r.has_bookmark("CPDStatement")) << c.name;
    if (c.replacement.find("[statement]") != std::string::npos) {
      EXPECT_EQ("[statement]", r.bookmark_text("CPDStatement")) << c.name;
    }
  }
}

// Runs a command through the shell and returns what it wrote on standard output.
std::string output_of(const std::string& command, int* status) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  *status = ::pclose(f);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(WordDocTest, LibreOfficeSetsEveryColumnAtLeastAsWideAsItsWords) {
  // Statements rendered by LibreOffice (headless, to PDF, all in one run) and read back with
  // pdftotext -layout, which keeps a table row on one line when no cell of it wraps.
  struct Doc {
    std::string name;
    int32_t programme;
    int16_t format;
    std::u16string tpl;
  };
  const std::string bm = "<w:bookmarkStart w:id=\"9\" w:name=\"CPDStatement\"/><w:bookmarkEnd w:id=\"9\"/>";
  const std::vector<Doc> docs = {
      {"empty", 11, 0, kTemplate},
      {"empty-grid", 11, 16, kTemplate},
      {"two-periods", 10, 8, kTemplate},
      {"long-names", 13, 0, kTemplate},
      {"closing-after", 11, 0, template_variant("closing.dotx", "CPDStatement", "<w:p>" + bm + "</w:p>")},
  };
  std::string files;
  for (const Doc& d : docs) {
    ObjectRef w = word_doc();
    put(w, u"IndProgrammeRef", Variant(d.programme));
    put(w, u"WordTableFormat", Variant(d.format));
    std::vector<Variant> args{Variant(d.tpl), Variant(out(d.name + ".docx"))};
    ASSERT_TRUE(call(w, u"GenerateCPDDocument", args).as_bool()) << d.name;
    files += " '" + dir_.file(d.name + ".docx") + "'";
  }
  int status = -1;
  std::string log = output_of("cd '" + dir_.path().string() + "' && timeout 300 soffice -env:UserInstallation=file://" +
                                  dir_.file("profile") + " --headless --convert-to pdf --outdir pdf" + files + " 2>&1",
                              &status);
  ASSERT_EQ(0, status) << "LibreOffice (soffice, from scripts/install-deps) did not convert: " << log;

  auto whole_line = [](const std::vector<std::string>& lines, const std::regex& re) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, re); });
  };
  const std::regex header(R"(\s*Name\s+Value\s+Start\s+End\s+Description\s*)");
  for (const Doc& d : docs) {
    std::string text = output_of("pdftotext -layout '" + dir_.file("pdf/" + d.name + ".pdf") + "' - 2>&1", &status);
    ASSERT_EQ(0, status) << d.name << ": " << text;
    std::vector<std::string> lines = lines_of(text);
    // The course header on one line, its words whole: one line per course table.
    EXPECT_EQ(d.programme == 10 ? 2 : 1, whole_line(lines, header)) << d.name << ":\n" << text;
    if (d.programme == 10) {
      EXPECT_EQ(2, whole_line(lines, std::regex(R"(\s*Period Name:\s+Year (one|two)\s*)"))) << d.name << ":\n" << text;
      EXPECT_EQ(2, whole_line(lines, std::regex(R"(\s*Value:\s+\d+\s+Grade:.*)"))) << d.name << ":\n" << text;
    }
    if (d.programme == 13) {
      // Long texts wrap, at blanks only: every word stands whole somewhere.
      for (const char* word : {"Advanced", "contract", "administration", "chartered", "surveyors", "practice",
                               "Structured", "reading", "Professional", "indemnity", "considerations", "discussed",
                               "Dilapidations", "Description"})
        EXPECT_TRUE(std::regex_search(text, std::regex(std::string("\\b") + word + "\\b"))) << d.name << ": " << word << "\n" << text;
    }
    // The closing line stays a line of its own after the tables.
    EXPECT_EQ(1, whole_line(lines, std::regex(R"(\s*End of statement\.\s*)"))) << d.name << ":\n" << text;
  }
}

}  // namespace
}  // namespace brenmoor254::testing
