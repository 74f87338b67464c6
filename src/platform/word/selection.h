#pragma once
// The selection of a document: a range from one place to another, moved the way the CPD
// statement moves it. There is no page layout here, so a line is a paragraph (a table row's cells
// are paragraphs of their own).
#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace brenmoor254::word {

class Document;
class Table;

class Selection {
 public:
  explicit Selection(Document& doc);

  // Bookmark.Select: the selection becomes the bookmark's range. 5941 when there is none.
  void select_bookmark(std::u16string_view name);
  // InsertParagraphBefore: a paragraph mark before the selection, which grows to include it.
  void insert_paragraph_before();
  // MoveDown(wdLine, count): collapses onto the start of the line below the selection's last line
  // (onto the end of the last line when there is none below).
  void move_down_line(int count = 1);
  // EndOf(wdLine): collapses onto the end of the line holding the selection's end.
  void end_of_line();
  // InsertAfter: the text goes after the selection, which grows to include it; CR LF starts a
  // new paragraph.
  void insert_after(std::u16string_view text);
  // ConvertToTable: each paragraph of the selection becomes a row, cut into cells at the
  // separator. A table standing directly under another joins it. The table is followed by an
  // empty paragraph (one is added when the next block is none). The selection becomes the new
  // rows; the table returned is the whole (joined) table.
  Table convert_to_table(char16_t separator);

  // The selected text, paragraph marks as CR.
  std::u16string text() const;

  // Where a position lies: a paragraph and an offset in it (see ooxml.h); one past the
  // paragraph's length stands after its paragraph mark.
  struct Position {
    pugi::xml_node paragraph;
    std::size_t offset = 0;
  };
  // The document calls this before it removes a node: positions inside it move to `fallback`.
  void before_remove(pugi::xml_node removed, Position fallback);
  void collapse_to(Position p);

 private:
  pugi::xml_node last_line() const;
  Position clamp(Position p) const;

  Document& doc_;
  Position start_, end_;
};

}  // namespace brenmoor254::word
