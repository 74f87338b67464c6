// The document engine on a mutated main part inside a valid package: loading, filling bookmarks,
// the selection moves and the table writing of a CPD statement, protecting and saving. The
// engine may refuse a template or a fill with error 5; it may not crash or hang, a bookmark it
// filled reads back its text, what it saves is well-formed and opens again, and loading what it
// saved changes nothing more.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "docx_support.h"
#include "platform/text/text.h"
#include "platform/word/blocks.h"
#include "platform/word/selection.h"
#include "platform/word/table.h"

using namespace brenmoor254;

namespace {

std::string saved_main(word::Document& doc, const std::string& path) {
  fuzzing::save_and_reopen(doc, path);
  return word::Package::read(path).part("word/document.xml");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  const std::string tpl = fuzzing::scratch("t.dotx"), out = fuzzing::scratch("o.docx"), again = fuzzing::scratch("a.docx");
  fuzzing::package_with(std::string(reinterpret_cast<const char*>(data), size)).write(tpl);

  std::shared_ptr<word::Document> doc = fuzzing::load_or_refuse(tpl);
  if (!doc) return 0;

  // Loading is done once: what was saved loads into the same form.
  std::string first = saved_main(*doc, out);
  std::string second = saved_main(*word::Document::from_template(out), again);
  if (second != first) {
    std::fprintf(stderr, "first:\n%s\nsecond:\n%s\n", first.c_str(), second.c_str());
    fuzzing::fault("loading a saved document changed it");
  }

  static const bool verbose = std::getenv("DOCX_FUZZ_VERBOSE") != nullptr;  // to read a finding
  if (verbose) std::fprintf(stderr, "loaded:\n%s\n", first.c_str());
  static const char16_t* const kValues[] = {u"V-\r\nline2", u"", u"x\ty", u"<&>"};
  std::vector<std::u16string> names = doc->bookmark_names();
  if (names.size() > 12) names.resize(12);
  std::size_t n = 0;
  for (const std::u16string& name : names) {
    std::u16string value = kValues[n++ % std::size(kValues)];
    if (verbose) std::fprintf(stderr, "fill %s\n", text::to_utf8(name).c_str());
    try {
      doc->set_bookmark_text(name, value);
    } catch (const automation::Error& e) {
      fuzzing::expect_refusal(e, "a fill");
      continue;
    }
    if (doc->bookmark_text(name) != text::replace_all(value, u"\r\n", u"\r"))
      fuzzing::fault("a filled bookmark does not read back its text: " + text::to_utf8(name));
  }

  // The selection moves of a CPD statement at the first bookmark.
  if (!names.empty()) {
    try {
      word::Selection& s = doc->selection();
      s.select_bookmark(names.front());
      s.insert_paragraph_before();
      s.move_down_line();
      s.end_of_line();
      s.insert_after(u"Period Name:|P");
      word::Table t = s.convert_to_table(u'|');
      t.auto_fit(word::AutoFit::Content);
      t.auto_format(16);
    } catch (const automation::Error& e) {
      fuzzing::expect_refusal(e, "the selection moves");
    }
  }
  // A CPD statement's tables written at the last bookmark.
  if (!names.empty()) {
    try {
      word::BlockWriter out(doc, names.back());
      word::Table period = out.table({{u"Period Name:", u"P"}, {u"Start:", u"01 Jan 2024", u"End:", u"31 Dec 2024"}});
      period.auto_fit(word::AutoFit::Content);
      period.auto_format(0);
      period.set_cell_bold(2, 3, true);
      out.paragraph();
      out.table({{u"Name", u"Value"}, {u"Course - object", u"2"}}).auto_format(8);
      out.paragraph();
      out.table({{u"Name", u"Value", u"Start"}, {u"Course", u"2"}}, word::TableLook{false, 16, {}, {{2, 1}}});
    } catch (const automation::Error& e) {
      fuzzing::expect_refusal(e, "the statement's tables");
    }
  }
  doc->protect(2);
  saved_main(*doc, out);
  return 0;
}
