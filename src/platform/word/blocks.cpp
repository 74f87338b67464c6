#include "platform/word/blocks.h"

#include <algorithm>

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

Table BlockWriter::table(const std::vector<std::vector<std::u16string>>& rows) {
  xml_node tbl = insert("w:tbl");
  xml_node pr = tbl.append_child("w:tblPr");
  xml_node w = pr.append_child("w:tblW");
  w.append_attribute("w:w") = 0;
  w.append_attribute("w:type") = "auto";
  xml_node borders = pr.append_child("w:tblBorders");
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
    xml_node b = borders.append_child(side);
    b.append_attribute("w:val") = "single";
    b.append_attribute("w:sz") = "4";
    b.append_attribute("w:space") = "0";
    b.append_attribute("w:color") = "auto";
  }
  tbl.append_child("w:tblGrid");
  for (const auto& row : rows) {
    xml_node tr = tbl.append_child("w:tr");
    for (const std::u16string& cell : row) {
      xml_node tc = tr.append_child("w:tc");
      tc.append_child("w:tcPr");
      xml_node p = tc.append_child("w:p");
      if (!cell.empty()) detail::insert_text(p, detail::Gap{p, xml_node()}, cell, xml_node());
    }
    if (row.empty()) tr.append_child("w:tc").append_child("w:p");
  }
  detail::rebuild_grid(tbl, doc_->text_width());
  return Table(doc_, tbl);
}

}  // namespace brenmoor254::word
