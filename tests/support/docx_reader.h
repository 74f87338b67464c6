#pragma once
// Reads a saved .docx package back for assertions, independently of the document engine:
// libzip for the package, pugixml for the parts.
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "support/docx_text.h"

namespace brenmoor254::testing {

class DocxReader {
 public:
  // Fails the test (throws std::runtime_error) when the file is no readable zip.
  explicit DocxReader(const std::string& path);

  bool has(const std::string& part) const { return parts_.count(part) != 0; }
  const std::string& part(const std::string& name) const;
  // The content type the package gives a part ("/word/document.xml").
  std::string content_type(const std::string& part_name) const;

  const pugi::xml_document& document() const { return document_; }
  const pugi::xml_document& settings() const { return settings_; }
  pugi::xml_node body() const { return document_.child("w:document").child("w:body"); }

  // The tables standing in the body, in order.
  std::vector<pugi::xml_node> body_tables() const;
  // Text of a node: its w:t contents, paragraphs separated by "\n".
  static std::string text(pugi::xml_node n);
  // Cells of a table as text, row by row.
  static std::vector<std::vector<std::string>> cells(pugi::xml_node tbl);
  // Whether every run with text in the cell is bold.
  static bool cell_bold(pugi::xml_node tbl, std::size_t row, std::size_t column);
  // Text between a bookmark's start and end ("" when empty); throws when it is missing.
  std::string bookmark_text(const std::string& name) const;
  bool has_bookmark(const std::string& name) const;
  // The body's text in three parts: before a bookmark's start, between its markers, after its end
  // (every paragraph ends with "\n"). Throws when the bookmark or its end after it is missing.
  using Around = docx_text::Around;
  Around text_around(const std::string& name) const;
  // Names of the bookmarks without an end of their id after their start.
  std::vector<std::string> misplaced_bookmarks() const;

 private:
  std::map<std::string, std::string> parts_;
  pugi::xml_document document_;
  pugi::xml_document settings_;
};

}  // namespace brenmoor254::testing
