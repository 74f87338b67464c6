#pragma once
// A table of a document: cell access, fitting and the table formats of Word's AutoFormat.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/word/metrics.h"

namespace brenmoor254::word {

class Document;

enum class AutoFit { Fixed = 0, Content = 1, Window = 2 };

// AutoFormat's Apply flags, defaulted as Word defaults them.
struct AutoFormatFlags {
  bool borders = true;
  bool shading = true;
  bool font = true;
  bool color = true;
  bool heading_rows = true;
  bool last_row = false;
  bool first_column = true;
  bool last_column = false;
  bool autofit = true;
};

class Table {
 public:
  Table(std::shared_ptr<Document> doc, pugi::xml_node tbl);

  std::size_t row_count() const;
  std::size_t cell_count(std::size_t row) const;  // 1-based row
  std::u16string cell_text(std::size_t row, std::size_t column) const;

  // AutoFitBehavior.
  void auto_fit(AutoFit behaviour);
  // AutoFormat with Word's table format number (0 to 42). The looks are defined in table.cpp.
  // Other numbers fail with 5.
  void auto_format(int format, const AutoFormatFlags& flags = {});
  // Cell(row, column).Range.Bold. 5941 when the cell does not exist.
  void set_cell_bold(std::size_t row, std::size_t column, bool bold);

  pugi::xml_node node() const { return tbl_; }

 private:
  pugi::xml_node cell(std::size_t row, std::size_t column) const;

  std::shared_ptr<Document> doc_;
  pugi::xml_node tbl_;
};

namespace detail {

// The decisions of AutoFormat, shared by Table::auto_format and the tables BlockWriter writes.
struct Look;  // the look of a family of table formats (table.cpp)
// The look of a table format number; null for 0 (plain). 5 for a number out of range.
const Look* look_of(int format);
inline constexpr const char* kBorderSides[6] = {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"};
struct Border {
  const char* val;
  const char* size;
  const char* color;
};
Border border_of(const Look* look, int side);  // side: an index into kBorderSides
bool heading_row(const Look* look, const AutoFormatFlags& flags, std::size_t row);
struct CellLook {
  const char* fill = nullptr;   // shading, or none
  const char* color = nullptr;  // text colour, or unchanged
  bool bold = false;
};
CellLook cell_look(const Look* look, const AutoFormatFlags& flags, std::size_t row, std::size_t column, std::size_t rows,
                   std::size_t cells);

// A cell as fitting sees it: the columns it spans and what its text needs.
struct FitCell {
  std::size_t span;
  TextWidths needs;
};
std::vector<int> fit_cells(const std::vector<std::vector<FitCell>>& rows, int width);

// Column widths fitted to the content, as Word's fit to contents gives them: every column as wide
// as its longest line where the page width allows; else at least as wide as its longest word
// where the page has room for all of them, the rest of the width shared by how much more each
// column's lines would take; else the longest words narrowed alike. Cells spanning columns add
// to the last of them what their longest word still needs.
std::vector<int> fit_to_content(pugi::xml_node tbl, int width, int half_points);
// Rebuilds the grid of a table from its rows: as many columns as its widest row, narrower rows'
// last cells spanning the rest, column widths equal shares of `width`.
void rebuild_grid(pugi::xml_node tbl, int width);
}  // namespace detail

}  // namespace brenmoor254::word
