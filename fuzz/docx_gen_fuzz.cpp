// The document engine on valid main parts generated from the input: paragraphs of runs and
// hyperlinks, tables, and bookmarks placed anywhere in the text (nested, overlapping, across
// paragraphs and tables, empty, starting in the middle of a run, some written inside the run or
// its text as fuzzed templates have them). Each fill of a bookmark must leave exactly its text
// between the bookmark's markers and the text before and after it as it was, keep every bookmark,
// and save a well-formed file; a fill is refused (error 5, nothing changed) only when the
// bookmark runs from one table cell into another place.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/support/docx_text.h"
#include "docx_support.h"
#include "platform/text/text.h"

using namespace brenmoor254;

namespace {

namespace dt = testing::docx_text;

// How a marker between two characters of one run is written.
enum class Split { Runs, InRun, InText };

struct Marker {
  bool start;
  int bookmark;
};

// One paragraph: its characters with their run and hyperlink, and the markers before each
// character (slot i is before character i; the last slot is the paragraph's end).
struct Paragraph {
  std::string chars;
  std::vector<int> run, link;
  std::vector<std::vector<Marker>> slots;
};

struct Block {
  bool table = false;
  std::vector<std::vector<std::vector<Paragraph>>> cells;  // rows of cells of paragraphs
  Paragraph paragraph;
};

const char kAlphabet[] = "ab XYZ&<>\"'\xC3\xA9|";

Paragraph make_paragraph(FuzzedDataProvider& in) {
  Paragraph p;
  int length = in.ConsumeIntegralInRange(0, 12);
  int run = 0, link = 0;
  bool in_link = false;
  for (int i = 0; i < length; ++i) {
    if (in.ConsumeProbability<double>() < 0.3) ++run;
    if (in.ConsumeProbability<double>() < 0.1) in_link = !in_link, ++run, ++link;
    std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, sizeof kAlphabet - 2);
    // é is two bytes: keep it whole.
    if (kAlphabet[k] == '\xC3' || kAlphabet[k] == '\xA9') {
      p.chars += "\xC3\xA9";
      p.run.insert(p.run.end(), 2, run);
      p.link.insert(p.link.end(), 2, in_link ? link : -1);
      continue;
    }
    p.chars += in.ConsumeProbability<double>() < 0.05 ? '\t' : kAlphabet[k];
    p.run.push_back(run);
    p.link.push_back(in_link ? link : -1);
  }
  p.slots.resize(p.chars.size() + 1);
  return p;
}

std::vector<Paragraph*> all_paragraphs(std::vector<Block>& body) {
  std::vector<Paragraph*> out;
  for (Block& b : body) {
    if (!b.table) {
      out.push_back(&b.paragraph);
      continue;
    }
    for (auto& row : b.cells)
      for (auto& cell : row)
        for (Paragraph& p : cell) out.push_back(&p);
  }
  return out;
}

std::string marker_xml(const Marker& m) {
  std::string id = std::to_string(m.bookmark + 1);
  if (!m.start) return "<w:bookmarkEnd w:id=\"" + id + "\"/>";
  return "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"B" + std::to_string(m.bookmark) + "\"/>";
}

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string paragraph_xml(const Paragraph& p, FuzzedDataProvider& in) {
  auto markers = [&](std::size_t slot) {
    std::string s;
    for (const Marker& m : p.slots[slot]) s += marker_xml(m);
    return s;
  };
  std::string x = "<w:p>" + markers(0);
  std::size_t i = 0;
  while (i < p.chars.size()) {
    int link = p.link[i];
    if (link >= 0) x += "<w:hyperlink w:anchor=\"h" + std::to_string(link) + "\">";
    while (i < p.chars.size() && p.link[i] == link) {
      int run = p.run[i];
      const std::string open = run % 2 ? "<w:r><w:rPr><w:b/></w:rPr>" : "<w:r>";
      x += open;
      std::string text;  // the current text element's content, escaped
      auto flush = [&] {
        if (!text.empty()) x += "<w:t xml:space=\"preserve\">" + text + "</w:t>";
        text.clear();
      };
      while (i < p.chars.size() && p.run[i] == run && p.link[i] == link) {
        if (p.chars[i] == '\t') flush(), x += "<w:tab/>";
        else text += escaped(std::string(1, p.chars[i]));
        ++i;
        bool same_run = i < p.chars.size() && p.run[i] == run && p.link[i] == link;
        if (!same_run || p.slots[i].empty()) continue;
        // Markers between two characters of one run.
        switch (in.PickValueInArray({Split::Runs, Split::Runs, Split::InRun, Split::InText})) {
          case Split::InText: text += markers(i); break;
          case Split::InRun: flush(), x += markers(i); break;
          case Split::Runs: flush(), x += "</w:r>" + markers(i) + open; break;
        }
      }
      flush();
      x += "</w:r>";
      if (i < p.chars.size() && p.link[i] == link) x += markers(i);
    }
    if (link >= 0) x += "</w:hyperlink>";
    if (i < p.chars.size()) x += markers(i);
  }
  if (!p.chars.empty()) x += markers(p.chars.size());
  return x + "</w:p>";
}

std::string body_xml(const std::vector<Block>& body, FuzzedDataProvider& in) {
  std::string x;
  for (const Block& b : body) {
    if (!b.table) {
      x += paragraph_xml(b.paragraph, in);
      continue;
    }
    std::size_t columns = b.cells.front().size();
    x += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>";
    for (std::size_t c = 0; c < columns; ++c) x += "<w:gridCol w:w=\"2000\"/>";
    x += "</w:tblGrid>";
    for (const auto& row : b.cells) {
      x += "<w:tr>";
      for (const auto& cell : row) {
        x += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>";
        for (const Paragraph& p : cell) x += paragraph_xml(p, in);
        x += "</w:tc>";
      }
      x += "</w:tr>";
    }
    x += "</w:tbl>";
  }
  return x;
}

// Whether a bookmark runs from one table cell into another place (its paragraphs stand in
// different containers).
bool crosses_cells(pugi::xml_node body, const std::string& name) {
  pugi::xml_node start = body.find_node([&](pugi::xml_node n) {
    return std::string(n.name()) == "w:bookmarkStart" && name == n.attribute("w:name").value();
  });
  std::string id = start.attribute("w:id").value();
  pugi::xml_node end;
  bool after = false;
  auto walk = [&](auto&& self, pugi::xml_node n) -> void {
    for (pugi::xml_node c : n.children()) {
      if (end) return;
      if (c == start) after = true;
      else if (after && std::string(c.name()) == "w:bookmarkEnd" && id == c.attribute("w:id").value()) end = c;
      self(self, c);
    }
  };
  walk(walk, body);
  auto paragraph = [](pugi::xml_node n) {
    while (n && std::string(n.name()) != "w:p") n = n.parent();
    return n;
  };
  pugi::xml_node p1 = paragraph(start), pk = paragraph(end);
  return end && p1 != pk && p1.parent() != pk.parent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<Block> body;
  int blocks = in.ConsumeIntegralInRange(1, 6);
  for (int b = 0; b < blocks; ++b) {
    Block block;
    if (in.ConsumeProbability<double>() < 0.25) {
      block.table = true;
      int rows = in.ConsumeIntegralInRange(1, 3), columns = in.ConsumeIntegralInRange(1, 3);
      block.cells.resize(rows);
      for (auto& row : block.cells) {
        row.resize(columns);
        for (auto& cell : row) {
          int paragraphs = in.ConsumeIntegralInRange(1, 2);
          for (int p = 0; p < paragraphs; ++p) cell.push_back(make_paragraph(in));
        }
      }
    } else {
      block.paragraph = make_paragraph(in);
    }
    body.push_back(std::move(block));
  }
  body.emplace_back();  // a body ends with a paragraph
  body.back().paragraph.slots.resize(1);

  // Bookmarks: a start slot and an end slot at or after it, in document order.
  std::vector<Paragraph*> paragraphs = all_paragraphs(body);
  std::vector<std::pair<std::size_t, std::size_t>> slots;  // paragraph, slot
  for (std::size_t p = 0; p < paragraphs.size(); ++p)
    for (std::size_t s = 0; s < paragraphs[p]->slots.size(); ++s)
      if (s == paragraphs[p]->chars.size() || (paragraphs[p]->chars[s] & 0xC0) != 0x80) slots.emplace_back(p, s);
  int bookmarks = in.ConsumeIntegralInRange(1, 6);
  for (int b = 0; b < bookmarks; ++b) {
    std::size_t from = in.ConsumeIntegralInRange<std::size_t>(0, slots.size() - 1);
    std::size_t to = in.ConsumeIntegralInRange<std::size_t>(from, slots.size() - 1);
    auto& start_slot = paragraphs[slots[from].first]->slots[slots[from].second];
    auto& end_slot = paragraphs[slots[to].first]->slots[slots[to].second];
    // Among the markers already there, anywhere; an empty bookmark's end after its start.
    start_slot.insert(start_slot.begin() + in.ConsumeIntegralInRange<std::size_t>(0, start_slot.size()), Marker{true, b});
    std::size_t lowest = 0;
    if (&start_slot == &end_slot)
      for (std::size_t k = 0; k < end_slot.size(); ++k)
        if (end_slot[k].start && end_slot[k].bookmark == b) lowest = k + 1;
    end_slot.insert(end_slot.begin() + in.ConsumeIntegralInRange<std::size_t>(lowest, end_slot.size()), Marker{false, b});
  }

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
      body_xml(body, in) + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  static const bool verbose = std::getenv("DOCX_FUZZ_VERBOSE") != nullptr;  // to read a finding
  if (verbose) std::fprintf(stderr, "%s\n", xml.c_str());
  const std::string tpl = fuzzing::scratch("g.dotx"), out = fuzzing::scratch("g.docx");
  fuzzing::package_with(xml).write(tpl);
  std::shared_ptr<word::Document> doc = word::Document::from_template(tpl);  // valid: must load

  static const char* const kValues[] = {"", "x", "new text", "a\r\nb", "t\tab", "<&>\"'", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                                        "|bar|", "one\r\ntwo\r\nthree"};
  auto save = [&] {
    doc->save_as(out);
    return word::Package::read(out).part("word/document.xml");
  };
  pugi::xml_document main;
  auto parse = [&](const std::string& xml) {
    if (!main.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
      fuzzing::fault("the saved main part is not well-formed");
    return main.document_element().child("w:body");
  };
  std::string saved_xml = save();
  pugi::xml_node saved = parse(saved_xml);
  int fills = in.ConsumeIntegralInRange(1, 8);
  for (int f = 0; f < fills && in.remaining_bytes() > 0; ++f) {
    std::string name = "B" + std::to_string(in.ConsumeIntegralInRange(0, bookmarks - 1));
    std::string value = in.PickValueInArray(kValues);
    if (verbose) std::fprintf(stderr, "fill %s with \"%s\"\n", name.c_str(), value.c_str());
    dt::Around before = dt::around(saved, name);
    bool expect_refusal = crosses_cells(saved, name), refused = false;
    try {
      doc->set_bookmark_text(text::from_utf8(name), text::from_utf8(value));
    } catch (const automation::Error& e) {
      fuzzing::expect_refusal(e, "a fill");
      refused = true;
    }
    if (refused != expect_refusal) fuzzing::fault(name + (refused ? " was refused" : " was filled across cells"));
    std::string now_xml = save();
    if (refused) {
      if (now_xml != saved_xml) fuzzing::fault("a refused fill changed the document");
      continue;
    }
    saved_xml = now_xml;
    saved = parse(saved_xml);
    dt::Around now = dt::around(saved, name);
    std::string expected = value;
    for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at + 1))
      expected.replace(at, 2, "\n");
    if (now.inside != expected) fuzzing::fault(name + " reads \"" + now.inside + "\", not \"" + expected + "\"");
    if (now.before != before.before || now.after != before.after) fuzzing::fault("the text around " + name + " changed");
    if (!dt::misplaced_bookmarks(saved).empty()) fuzzing::fault("a bookmark's end stands before its start");
    for (int b = 0; b < bookmarks; ++b)
      if (!doc->bookmark_exists(text::from_utf8("B" + std::to_string(b)))) fuzzing::fault("a bookmark went");
  }
  fuzzing::save_and_reopen(*doc, out);
  return 0;
}
