#include "platform/word/table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/automation/error.h"
#include "platform/text/text.h"
#include "platform/word/document.h"
#include "platform/word/metrics.h"
#include "platform/word/ooxml.h"

namespace brenmoor254::word {

using automation::Error;
using pugi::xml_node;

namespace {

// The looks that AutoFormat gives Word's table format numbers. Word numbers its formats in
// families; each family here has one look of its own:
//
//   number  family        borders                         heading row          banded rows
//   0       none          none                            -                    -
//   1-3     Simple        single, black                   light grey           -
//   4-7     Classic       double outside, single inside   navy, white text     -
//   8-10    Colorful      single, dark red                dark red, white text pale red
//   11-15   Columns       single, grey                    grey, white text     -
//   16-23   Grid          single, black                   grey                 -
//   24-31   List          lines between rows only         pale blue            light grey
//   32-34   3D effects    thick grey outside              silver               -
//   35      Contemporary  single, grey                    black, white text    light grey
//   36      Elegant       double outside, single inside   none (bold only)     -
//   37      Professional  single, black                   black, white text    -
//   38-39   Subtle        lines between rows, grey        very light grey      -
//   40-42   Web           outset, grey                    light grey           -
//
// The Apply flags choose what of the look is applied: borders, shading (heading and bands), font
// (bold heading row, bold first column, last row and last column as their flags say), colour
// (without it, fills and text colours fall back to greys and black).
}  // namespace

namespace detail {
struct Look {
  int last;  // the family's highest number
  const char* outer;
  const char* inner;
  const char* size;
  const char* color;
  bool rows_only;  // only lines between rows and above and below the table
  const char* heading_fill;
  const char* heading_text;
  const char* band_fill;
};
}  // namespace detail

namespace {

using detail::Look;

constexpr Look kLooks[] = {
    {3, "single", "single", "4", "000000", false, "D9D9D9", nullptr, nullptr},
    {7, "double", "single", "4", "1F3864", false, "1F3864", "FFFFFF", nullptr},
    {10, "single", "single", "4", "C00000", false, "C00000", "FFFFFF", "FBE4E4"},
    {15, "single", "single", "4", "808080", false, "808080", "FFFFFF", nullptr},
    {23, "single", "single", "4", "000000", false, "BFBFBF", nullptr, nullptr},
    {31, "single", "single", "4", "000000", true, "DBE5F1", nullptr, "F2F2F2"},
    {34, "single", "single", "12", "808080", false, "C0C0C0", nullptr, nullptr},
    {35, "single", "single", "4", "808080", false, "000000", "FFFFFF", "E7E6E6"},
    {36, "double", "single", "4", "000000", false, nullptr, nullptr, nullptr},
    {37, "single", "single", "4", "000000", false, "000000", "FFFFFF", nullptr},
    {39, "single", "single", "4", "A6A6A6", true, "F2F2F2", nullptr, nullptr},
    {42, "outset", "outset", "6", "808080", false, "D9D9D9", nullptr, nullptr},
};

std::vector<xml_node> rows_of(xml_node tbl) {
  std::vector<xml_node> rows;
  for (xml_node tr : tbl.children("w:tr")) rows.push_back(tr);
  return rows;
}

std::vector<xml_node> cells_of(xml_node tr) {
  std::vector<xml_node> cells;
  for (xml_node tc : tr.children("w:tc")) cells.push_back(tc);
  return cells;
}

int span_of(xml_node tc) { return std::max(1, tc.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1)); }

xml_node cell_properties(xml_node tc) {
  xml_node pr = tc.child("w:tcPr");
  return pr ? pr : tc.prepend_child("w:tcPr");
}

pugi::xml_attribute attribute(xml_node n, const char* name) {
  pugi::xml_attribute a = n.attribute(name);
  return a ? a : n.append_attribute(name);
}

void set_cell_width(xml_node tc, int width) {
  xml_node w = detail::ensure_child(cell_properties(tc), "w:tcW", detail::cell_properties_order());
  attribute(w, "w:w") = width;
  attribute(w, "w:type") = "dxa";
}

void set_grid(xml_node tbl, const std::vector<int>& widths) {
  xml_node grid = tbl.child("w:tblGrid");
  if (!grid) grid = tbl.insert_child_after("w:tblGrid", tbl.child("w:tblPr"));
  // The grid's columns kept where they are, as many as there are widths.
  xml_node col = grid.child("w:gridCol");
  for (int w : widths) {
    if (!col) col = grid.append_child("w:gridCol");
    attribute(col, "w:w") = w;
    col = col.next_sibling("w:gridCol");
  }
  while (col) {
    xml_node next = col.next_sibling("w:gridCol");
    grid.remove_child(col);
    col = next;
  }
  for (xml_node tr = tbl.child("w:tr"); tr; tr = tr.next_sibling("w:tr")) {
    std::size_t at = 0;
    for (xml_node tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) {
      int width = 0;
      for (int k = span_of(tc); k > 0 && at < widths.size(); --k) width += widths[at++];
      set_cell_width(tc, width);
    }
  }
}

void set_border(xml_node parent, const char* side, const char* val, const char* size, const char* color) {
  xml_node b = parent.child(side);
  if (!b) b = parent.append_child(side);
  for (const char* a : {"w:val", "w:sz", "w:space", "w:color"}) b.remove_attribute(a);
  b.append_attribute("w:val") = val;
  if (std::string(val) != "none" && std::string(val) != "nil") {
    b.append_attribute("w:sz") = size;
    b.append_attribute("w:space") = "0";
    b.append_attribute("w:color") = color;
  }
}

void set_table_borders(xml_node tbl, const Look* look) {
  xml_node borders = detail::ensure_child(tbl.child("w:tblPr"), "w:tblBorders", detail::table_properties_order());
  while (xml_node c = borders.first_child()) borders.remove_child(c);
  for (int side = 0; side < 6; ++side) {
    detail::Border b = detail::border_of(look, side);
    set_border(borders, detail::kBorderSides[side], b.val, b.size, b.color);
  }
}

void set_fill(xml_node tc, const char* fill) {
  xml_node pr = cell_properties(tc);
  if (xml_node old = pr.child("w:shd")) pr.remove_child(old);
  if (!fill) return;
  xml_node shd = detail::ensure_child(pr, "w:shd", detail::cell_properties_order());
  shd.append_attribute("w:val") = "clear";
  shd.append_attribute("w:color") = "auto";
  shd.append_attribute("w:fill") = fill;
}

void set_text_color(xml_node block, const char* color) {
  detail::for_each_run_properties(block, [&](xml_node rpr) {
    if (!color) {
      if (xml_node c = rpr.child("w:color")) rpr.remove_child(c);
      return;
    }
    xml_node c = detail::ensure_child(rpr, "w:color", detail::run_properties_order());
    c.remove_attribute("w:val");
    c.append_attribute("w:val") = color;
  });
}

void set_heading_row(xml_node tr, bool heading) {
  xml_node pr = tr.child("w:trPr");
  if (!heading) {
    if (pr) pr.remove_child("w:tblHeader");
    return;
  }
  if (!pr) pr = tr.child("w:tblPrEx") ? tr.insert_child_after("w:trPr", tr.child("w:tblPrEx")) : tr.prepend_child("w:trPr");
  if (!pr.child("w:tblHeader")) pr.append_child("w:tblHeader");
}

}  // namespace

namespace detail {

const Look* look_of(int format) {
  if (format < 0 || format > kLooks[std::size(kLooks) - 1].last)
    throw Error(automation::errnum::InvalidCall, u"The table format number is out of range.");
  for (const Look& l : kLooks)
    if (format > 0 && format <= l.last) return &l;
  return nullptr;
}

Border border_of(const Look* look, int side) {
  bool outer = side < 4, vertical = side == 1 || side == 3 || side == 5;
  if (!look || (look->rows_only && vertical)) return {"none", "0", "auto"};
  return {outer ? look->outer : look->inner, look->size, look->color};
}

bool heading_row(const Look* look, const AutoFormatFlags& flags, std::size_t row) {
  return look && flags.heading_rows && row == 0;
}

CellLook cell_look(const Look* look, const AutoFormatFlags& flags, std::size_t r, std::size_t c, std::size_t rows,
                   std::size_t cells) {
  CellLook cl;
  if (!look) return cl;  // plain: no shading, no heading row
  bool heading = heading_row(look, flags, r);
  if (flags.shading) {
    if (heading) cl.fill = look->heading_fill;
    else if (look->band_fill && r % 2 == 0) cl.fill = look->band_fill;
    if (cl.fill && !flags.color) cl.fill = heading ? "D9D9D9" : "F2F2F2";
  }
  if (flags.color && heading && look->heading_text) cl.color = look->heading_text;
  cl.bold = flags.font && (heading || (flags.first_column && c == 0) || (flags.last_column && c + 1 == cells) ||
                           (flags.last_row && r + 1 == rows && rows > 1));
  return cl;
}

void rebuild_grid(xml_node tbl, int width) {
  std::vector<xml_node> rows = rows_of(tbl);
  std::size_t columns = 1;
  for (xml_node tr : rows) columns = std::max(columns, cells_of(tr).size());
  for (xml_node tr : rows) {
    std::vector<xml_node> cells = cells_of(tr);
    for (xml_node tc : cells) cell_properties(tc).remove_child("w:gridSpan");
    if (!cells.empty() && cells.size() < columns) {
      xml_node span = ensure_child(cell_properties(cells.back()), "w:gridSpan", cell_properties_order());
      span.append_attribute("w:val") = static_cast<unsigned>(columns - cells.size() + 1);
    }
  }
  set_grid(tbl, std::vector<int>(columns, width / static_cast<int>(columns)));
}

std::vector<int> fit_to_content(xml_node tbl, int width, int half_points) {
  std::vector<std::vector<FitCell>> rows;
  for (xml_node tr = tbl.child("w:tr"); tr; tr = tr.next_sibling("w:tr")) {
    rows.emplace_back();
    for (xml_node tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) {
      FitCell cell{static_cast<std::size_t>(span_of(tc)), {}};
      for (xml_node p = tc.child("w:p"); p; p = p.next_sibling("w:p")) {
        TextWidths w = measure(paragraph_text(p), half_points);
        cell.needs.word = std::max(cell.needs.word, w.word);
        cell.needs.line = std::max(cell.needs.line, w.line);
      }
      rows.back().push_back(cell);
    }
  }
  return fit_cells(rows, width);
}

std::vector<int> fit_cells(const std::vector<std::vector<FitCell>>& rows, int width) {
  std::size_t columns = 1;
  for (const auto& row : rows) {
    std::size_t spanned = 0;
    for (const FitCell& cell : row) spanned += std::max<std::size_t>(cell.span, 1);
    columns = std::max(columns, spanned);
  }
  // What each column needs: its longest unbreakable piece (least) and its longest line (most),
  // from the cells that stand in that column alone.
  const long kMargins = 230, kNarrowest = 400;
  std::vector<long> least(columns, kNarrowest), most(columns, kNarrowest);
  struct Spanning {
    std::size_t first, count;
    long least;
  };
  std::vector<Spanning> spanning;
  for (const auto& row : rows) {
    std::size_t col = 0;
    for (const FitCell& cell : row) {
      std::size_t span = std::min(std::max<std::size_t>(cell.span, 1), columns - std::min(col, columns));
      if (span == 0) break;
      long l = cell.needs.word + kMargins, m = cell.needs.line + kMargins;
      if (span == 1) {
        least[col] = std::max(least[col], l);
        most[col] = std::max(most[col], m);
      } else {
        spanning.push_back({col, span, l});
      }
      col += span;
    }
  }
  long sum_least = 0, sum_most = 0;
  for (std::size_t c = 0; c < columns; ++c) sum_least += least[c], sum_most += most[c];
  std::vector<long> w(columns);
  if (sum_most <= width) {
    w = most;  // everything on one line
  } else if (sum_least <= width) {
    // Every piece whole; the room left goes to the columns by how much more they would take.
    long room = width - sum_least, wish = sum_most - sum_least;
    for (std::size_t c = 0; c < columns; ++c) w[c] = least[c] + room * (most[c] - least[c]) / wish;
  } else {
    // Not even the pieces fit: every column gives up the same share.
    for (std::size_t c = 0; c < columns; ++c) w[c] = least[c] * width / sum_least;
  }
  // A cell spanning columns gets what its longest piece needs where the page has room left.
  long total = 0;
  for (long x : w) total += x;
  for (const Spanning& s : spanning) {
    long have = 0;
    for (std::size_t c = s.first; c < s.first + s.count; ++c) have += w[c];
    long more = std::min(s.least - have, static_cast<long>(width) - total);
    if (more > 0) w[s.first + s.count - 1] += more, total += more;
  }
  return std::vector<int>(w.begin(), w.end());
}

}  // namespace detail

Table::Table(std::shared_ptr<Document> doc, xml_node tbl) : doc_(std::move(doc)), tbl_(tbl) {}

std::size_t Table::row_count() const {
  doc_->check_open();
  return rows_of(tbl_).size();
}

std::size_t Table::cell_count(std::size_t row) const {
  doc_->check_open();
  std::vector<xml_node> rows = rows_of(tbl_);
  if (row < 1 || row > rows.size()) throw Error(5941, u"The requested member of the collection does not exist.");
  return cells_of(rows[row - 1]).size();
}

xml_node Table::cell(std::size_t row, std::size_t column) const {
  doc_->check_open();
  std::vector<xml_node> rows = rows_of(tbl_);
  if (row >= 1 && row <= rows.size()) {
    std::vector<xml_node> cells = cells_of(rows[row - 1]);
    if (column >= 1 && column <= cells.size()) return cells[column - 1];
  }
  throw Error(5941, u"The requested member of the collection does not exist.");
}

std::u16string Table::cell_text(std::size_t row, std::size_t column) const {
  std::string out;
  for (xml_node p : cell(row, column).children("w:p")) {
    if (!out.empty()) out += "\r";
    out += detail::paragraph_text(p);
  }
  return text::from_utf8(out);
}

void Table::set_cell_bold(std::size_t row, std::size_t column, bool bold) { detail::set_bold(cell(row, column), bold); }

void Table::auto_fit(AutoFit behaviour) {
  doc_->check_open();
  xml_node pr = tbl_.child("w:tblPr");
  xml_node w = detail::ensure_child(pr, "w:tblW", detail::table_properties_order());
  w.remove_attribute("w:w");
  w.remove_attribute("w:type");
  pr.remove_child("w:tblLayout");
  const int width = doc_->text_width();
  std::size_t columns = std::max<std::size_t>(1, tbl_.child("w:tblGrid").select_nodes("w:gridCol").size());
  if (behaviour == AutoFit::Window) {
    w.append_attribute("w:w") = 5000;
    w.append_attribute("w:type") = "pct";
    set_grid(tbl_, std::vector<int>(columns, width / static_cast<int>(columns)));
    return;
  }
  if (behaviour == AutoFit::Fixed) {
    w.append_attribute("w:w") = 0;
    w.append_attribute("w:type") = "auto";
    detail::ensure_child(pr, "w:tblLayout", detail::table_properties_order()).append_attribute("w:type") = "fixed";
    set_grid(tbl_, std::vector<int>(columns, width / static_cast<int>(columns)));
    return;
  }
  w.append_attribute("w:w") = 0;
  w.append_attribute("w:type") = "auto";
  set_grid(tbl_, detail::fit_to_content(tbl_, width, doc_->font_half_points()));
}

void Table::auto_format(int format, const AutoFormatFlags& flags) {
  doc_->check_open();
  const Look* look = detail::look_of(format);
  std::vector<xml_node> rows = rows_of(tbl_);
  if (!look || flags.borders) set_table_borders(tbl_, look);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    set_heading_row(rows[r], detail::heading_row(look, flags, r));
    std::vector<xml_node> cells = cells_of(rows[r]);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      detail::CellLook cl = detail::cell_look(look, flags, r, c, rows.size(), cells.size());
      if (!look) cell_properties(cells[c]).remove_child("w:tcBorders");
      if (!look || flags.shading) set_fill(cells[c], cl.fill);
      if (cl.color) set_text_color(cells[c], cl.color);
      if (cl.bold) detail::set_bold(cells[c], true);
    }
  }
  if (flags.autofit) auto_fit(AutoFit::Content);
}

}  // namespace brenmoor254::word
