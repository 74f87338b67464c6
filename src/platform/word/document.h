#pragma once
// A Word document held in memory: the package it came from, its main part and settings as XML.
// Offers what the CPD statements need of Word's document object: bookmarks (existence, text
// replacement), protection, the selection, tables and SaveAs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/word/package.h"

namespace brenmoor254::word {

class Selection;
class Table;

// Word's protection types.
enum class Protection { None = -1, RevisionsOnly = 0, CommentsOnly = 1, FormFieldsOnly = 2, ReadOnly = 3 };

class Document : public std::enable_shared_from_this<Document> {
 public:
  // A new document from a template or document file (.dotx, .docx, .dotm, .docm). Fails with 53
  // when the file does not exist and with 5 when it is no Word package or is damaged.
  static std::shared_ptr<Document> from_template(const std::string& path);
  ~Document();

  // Bookmark names are matched without regard to letter case, as Word matches them.
  bool bookmark_exists(std::u16string_view name) const;
  std::vector<std::u16string> bookmark_names() const;
  // The bookmark's text (paragraph marks as CR). 5941 when there is no such bookmark.
  std::u16string bookmark_text(std::u16string_view name) const;
  // Replaces the bookmark's content by text, keeping the bookmark around the new text, the
  // formatting of its first run and the markers of other bookmarks. CR LF starts a new paragraph.
  void set_bookmark_text(std::u16string_view name, std::u16string_view text);

  // Document.Protect with Word's type number; -1 removes the protection. Other numbers fail with 5.
  void protect(int type);
  Protection protection() const;

  // Writes the document as a .docx package whatever the name's extension. The file appears whole
  // or not at all (see Package::write for the errors).
  void save_as(const std::string& path);

  Selection& selection();
  std::size_t table_count() const;
  Table table(std::size_t index);  // 1-based; 5941 when out of range

  // Forgets the content; every later call fails with -2147417848 (the object is disconnected).
  void close();
  bool is_closed() const { return closed_; }

  // For the engine's own classes.
  pugi::xml_node body() const;
  pugi::xml_node find_bookmark_start(std::u16string_view name) const;
  pugi::xml_node find_bookmark_end(pugi::xml_node start) const;
  // Width of the text column in twentieths of a point.
  int text_width() const;
  // Size of the body text in half-points: the default paragraph style's, else the document
  // defaults', else 11 points.
  int font_half_points() const { return font_half_points_; }
  void check_open() const;

 private:
  Document();
  pugi::xml_node settings();

  Package package_;
  std::string main_part_;
  std::string settings_part_;
  pugi::xml_document main_;
  pugi::xml_document settings_;
  bool settings_loaded_ = false;
  int font_half_points_ = 22;
  std::unique_ptr<Selection> selection_;
  bool closed_ = false;
};

}  // namespace brenmoor254::word
