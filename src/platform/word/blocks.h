#pragma once
// Writing blocks (tables, paragraphs) one after another at a bookmark, as a CPD statement writes
// its tables: a table is a block, so it never goes inside a paragraph of the template. Where the
// bookmark starts inside the text of its paragraph, the paragraph is split there and the blocks
// go between the halves; at the start of its paragraph they go before it, at its end after it.
// The template's own paragraphs otherwise stay as they are, the bookmark in its paragraph.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/word/table.h"

namespace brenmoor254::word {

class Document;

// How a table written in one go is to look: what AutoFitBehavior(wdAutoFitContent), then
// AutoFormat, then setting cells bold would make of it, applied as it is written.
struct TableLook {
  bool fit_content = false;
  int format = -1;  // an AutoFormat table format number, or none
  AutoFormatFlags flags;
  std::vector<std::pair<std::size_t, std::size_t>> bold;  // cells set bold, row and column from 1
};

// A writer stands for a place in the document: it is meant to be used while nothing else
// changes the document.
class BlockWriter {
 public:
  // 5941 when the document has no such bookmark, 5 when the bookmark is not in the text.
  BlockWriter(std::shared_ptr<Document> doc, std::u16string_view bookmark);

  // A table of the rows given (each a list of cell texts), its XML written in one pass after what
  // was written before: single borders, each row's last cell spanning the columns it lacks,
  // columns of equal width, then the look applied. A line break in a text starts a paragraph of
  // the cell, a tab becomes a tab, characters XML cannot carry are dropped. Fails before writing
  // anything with 5 for a format number out of range, 5941 for a bold cell that does not exist.
  Table table(const std::vector<std::vector<std::u16string>>& rows, const TableLook& look = {});
  // An empty paragraph after what was written before.
  void paragraph();

 private:
  pugi::xml_node insert(const char* name);

  std::shared_ptr<Document> doc_;
  pugi::xml_node parent_, before_, last_;
};

}  // namespace brenmoor254::word
