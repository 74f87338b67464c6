#pragma once
// Writing blocks (tables, paragraphs) one after another at a bookmark, as a CPD statement writes
// its tables: a table is a block, so it never goes inside a paragraph of the template. Where the
// bookmark starts inside the text of its paragraph, the paragraph is split there and the blocks
// go between the halves; at the start of its paragraph they go before it, at its end after it.
// The template's own paragraphs otherwise stay as they are, the bookmark in its paragraph.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/word/table.h"

namespace brenmoor254::word {

class Document;

class BlockWriter {
 public:
  // 5941 when the document has no such bookmark, 5 when the bookmark is not in the text.
  BlockWriter(std::shared_ptr<Document> doc, std::u16string_view bookmark);

  // A table of the rows given (each a list of cell texts), built in one pass after what was
  // written before: single borders, each row's last cell spanning the columns it lacks, columns
  // of equal width until the table is fitted. Tabs in a text become tabs; characters XML cannot
  // carry are dropped.
  Table table(const std::vector<std::vector<std::u16string>>& rows);
  // An empty paragraph after what was written before.
  void paragraph();

 private:
  pugi::xml_node insert(const char* name);

  std::shared_ptr<Document> doc_;
  pugi::xml_node parent_, before_, last_;
};

}  // namespace brenmoor254::word
