#include "platform/word/blocks.h"

#include <algorithm>
#include <string>

#include "platform/automation/error.h"
#include "platform/word/document.h"
#include "platform/word/ooxml.h"

namespace brenmoor254::word {

using automation::Error;
using pugi::xml_node;

BlockWriter::BlockWriter(std::shared_ptr<Document> doc, std::u16string_view bookmark) : doc_(std::move(doc)) {
  xml_node start = doc_->find_bookmark_start(bookmark);
  if (!start) throw Error(5941, u"The requested member of the collection does not exist.");
  xml_node p = detail::paragraph_of(start);
  if (!p) throw Error(automation::errnum::InvalidCall, u"The bookmark is not in the text of the document.");
  parent_ = p.parent();
  std::size_t at = detail::offset_of(p, start);
  if (at == 0) {
    before_ = p;
  } else if (at >= detail::paragraph_length(p)) {
    before_ = p.next_sibling();
    last_ = p;
  } else {
    before_ = detail::split_paragraph(p, detail::Gap{start.parent(), start});
    last_ = p;
  }
  // A table of the template directly before would join the first one written: a paragraph keeps
  // them apart.
  xml_node prev = last_ ? last_ : before_ ? before_.previous_sibling() : parent_.last_child();
  while (prev && prev.type() != pugi::node_element) prev = prev.previous_sibling();
  if (detail::is(prev, "w:tbl")) paragraph();
}

xml_node BlockWriter::insert(const char* name) {
  doc_->check_open();
  xml_node n = last_ ? parent_.insert_child_after(name, last_)
               : before_ ? parent_.insert_child_before(name, before_)
                         : parent_.append_child(name);
  last_ = n;
  return n;
}

void BlockWriter::paragraph() { insert("w:p"); }

namespace {

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
}

// The lines of a cell's text.
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t br = s.find_first_of("\r\n", start);
    lines.push_back(s.substr(start, br == std::string_view::npos ? std::string_view::npos : br - start));
    if (br == std::string_view::npos) return lines;
    start = br + (s.compare(br, 2, "\r\n") == 0 ? 2 : 1);
  }
}

// A cell's paragraphs: one a line, each a run of texts and tabs with the run properties given
// (also for the paragraph mark).
void append_paragraphs(std::string& out, const std::vector<std::string_view>& lines, const std::string& rpr) {
  for (std::string_view line : lines) {
    out += "<w:p>";
    if (!rpr.empty()) out += "<w:pPr>" + rpr + "</w:pPr>";
    if (!line.empty()) {
      out += "<w:r>" + rpr;
      for (std::size_t at = 0; at <= line.size();) {
        std::size_t tab = line.find('\t', at);
        std::string_view piece = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
        if (!piece.empty()) {
          out += "<w:t xml:space=\"preserve\">";
          append_escaped(out, piece);
          out += "</w:t>";
        }
        if (tab == std::string_view::npos) break;
        out += "<w:tab/>";
        at = tab + 1;
      }
      out += "</w:r>";
    }
    out += "</w:p>";
  }
}

void append_border(std::string& out, const char* side, const detail::Border& b) {
  out += std::string("<") + side + " w:val=\"" + b.val + "\"";
  if (std::string_view(b.val) != "none") out += std::string(" w:sz=\"") + b.size + "\" w:space=\"0\" w:color=\"" + b.color + "\"";
  out += "/>";
}

}  // namespace

Table BlockWriter::table(const std::vector<std::vector<std::u16string>>& rows, const TableLook& look) {
  // Everything that can fail is decided before anything is written.
  const detail::Look* format = look.format >= 0 ? detail::look_of(look.format) : nullptr;
  const std::size_t nrows = std::max<std::size_t>(rows.size(), 1);
  for (auto [r, c] : look.bold)
    if (r < 1 || r > rows.size() || c < 1 || c > std::max<std::size_t>(rows[r - 1].size(), 1))
      throw Error(5941, u"The requested member of the collection does not exist.");

  // The cells' texts as they will be written, and the columns.
  std::vector<std::vector<std::vector<std::string>>> texts(nrows);  // rows, cells, lines
  std::size_t columns = 1;
  for (std::size_t r = 0; r < nrows; ++r) {
    std::size_t cells = r < rows.size() ? std::max<std::size_t>(rows[r].size(), 1) : 1;
    columns = std::max(columns, cells);
    texts[r].resize(cells);
    for (std::size_t c = 0; c < cells; ++c) {
      std::string clean = r < rows.size() && c < rows[r].size() ? detail::clean_utf8(rows[r][c]) : std::string();
      for (std::string_view line : lines_of(clean)) texts[r][c].emplace_back(line);
    }
  }
  auto span_of = [&](std::size_t r, std::size_t c) { return c + 1 == texts[r].size() ? columns - c : 1; };

  // Widths: fitted to the texts (as fitting the written table would), else equal shares.
  const int width = doc_->text_width();
  const bool fit = look.fit_content || (look.format >= 0 && look.flags.autofit);
  std::vector<int> widths(columns, width / static_cast<int>(columns));
  if (fit) {
    std::vector<std::vector<detail::FitCell>> cells(nrows);
    for (std::size_t r = 0; r < nrows; ++r)
      for (std::size_t c = 0; c < texts[r].size(); ++c) {
        detail::FitCell fc{span_of(r, c), {}};
        for (const std::string& line : texts[r][c]) {
          detail::TextWidths w = detail::measure(line, doc_->font_half_points());
          fc.needs.word = std::max(fc.needs.word, w.word);
          fc.needs.line = std::max(fc.needs.line, w.line);
        }
        cells[r].push_back(fc);
      }
    widths = detail::fit_cells(cells, width);
  }

  std::string x;
  x.reserve(512 + nrows * columns * 200);
  x += "<w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
  const detail::Border single{"single", "4", "auto"};
  const bool formatted = look.format >= 0;
  for (int side = 0; side < 6; ++side) {
    bool formats_borders = formatted && (!format || look.flags.borders);
    append_border(x, detail::kBorderSides[side], formats_borders ? detail::border_of(format, side) : single);
  }
  x += "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (int w : widths) x += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  x += "</w:tblGrid>";
  for (std::size_t r = 0; r < nrows; ++r) {
    x += "<w:tr>";
    if (detail::heading_row(format, look.flags, r)) x += "<w:trPr><w:tblHeader/></w:trPr>";
    std::size_t at = 0;
    for (std::size_t c = 0; c < texts[r].size(); ++c) {
      std::size_t span = span_of(r, c);
      int w = 0;
      for (std::size_t k = 0; k < span; ++k) w += widths[at++];
      detail::CellLook cl = detail::cell_look(format, look.flags, r, c, nrows, texts[r].size());
      for (auto [br, bc] : look.bold)
        if (br == r + 1 && bc == c + 1) cl.bold = true;
      x += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(w) + "\" w:type=\"dxa\"/>";
      if (span > 1) x += "<w:gridSpan w:val=\"" + std::to_string(span) + "\"/>";
      if (cl.fill) x += std::string("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"") + cl.fill + "\"/>";
      x += "</w:tcPr>";
      std::string rpr;
      if (cl.bold || cl.color) {
        rpr = "<w:rPr>";
        if (cl.bold) rpr += "<w:b/><w:bCs/>";
        if (cl.color) rpr += std::string("<w:color w:val=\"") + cl.color + "\"/>";
        rpr += "</w:rPr>";
      }
      std::vector<std::string_view> lines(texts[r][c].begin(), texts[r][c].end());
      append_paragraphs(x, lines, rpr);
      x += "</w:tc>";
    }
    x += "</w:tr>";
  }
  xml_node tbl = insert("w:tbl");
  pugi::xml_parse_result parsed =
      tbl.append_buffer(x.data(), x.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  if (!parsed) throw Error(automation::errnum::InvalidCall, u"The table could not be written.");
  return Table(doc_, tbl);
}

}  // namespace brenmoor254::word
