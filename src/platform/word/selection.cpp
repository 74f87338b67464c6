#include "platform/word/selection.h"

#include "platform/automation/error.h"
#include "platform/text/text.h"
#include "platform/word/document.h"
#include "platform/word/ooxml.h"
#include "platform/word/table.h"

namespace brenmoor254::word {

using automation::Error;
using pugi::xml_node;

namespace {

bool inside(xml_node n, xml_node container) {
  for (; n; n = n.parent())
    if (n == container) return true;
  return false;
}

}  // namespace

Selection::Selection(Document& doc) : doc_(doc) {
  xml_node body = doc_.body();
  xml_node p = detail::first_paragraph(body);
  if (!p) p = body.child("w:sectPr") ? body.insert_child_before("w:p", body.child("w:sectPr")) : body.append_child("w:p");
  start_ = end_ = Position{p, 0};
}

Selection::Position Selection::clamp(Position p) const {
  std::size_t len = detail::paragraph_length(p.paragraph);
  if (p.offset > len + 1) p.offset = len + 1;
  return p;
}

void Selection::before_remove(xml_node removed, Position fallback) {
  if (inside(start_.paragraph, removed)) start_ = fallback;
  if (inside(end_.paragraph, removed)) end_ = fallback;
}

void Selection::collapse_to(Position p) { start_ = end_ = p; }

// The paragraph holding the selection's last character (its insertion point when collapsed).
xml_node Selection::last_line() const {
  Position e = clamp(end_);
  return e.paragraph;
}

void Selection::select_bookmark(std::u16string_view name) {
  xml_node start = doc_.find_bookmark_start(name);
  if (!start) throw Error(5941, u"The requested member of the collection does not exist.");
  xml_node end = doc_.find_bookmark_end(start);
  auto place = [](xml_node marker, bool is_start) -> Position {
    if (xml_node p = detail::paragraph_of(marker)) return Position{p, detail::offset_of(p, marker)};
    // Between paragraphs: a start belongs to the next paragraph, an end after the previous one.
    if (is_start) {
      if (xml_node p = detail::next_paragraph(marker)) return Position{p, 0};
    }
    for (xml_node s = marker.previous_sibling(); s; s = s.previous_sibling())
      if (detail::is(s, "w:p")) return Position{s, detail::paragraph_length(s) + 1};
    return Position{};
  };
  Position s = place(start, true);
  Position e = end ? place(end, false) : s;
  if (!s.paragraph) throw Error(automation::errnum::InvalidCall, u"The bookmark is not in the text of the document.");
  // An end that stands before the start makes an empty bookmark at the start.
  if (!e.paragraph || (e.paragraph == s.paragraph && e.offset < s.offset) ||
      (e.paragraph != s.paragraph && !detail::paragraph_before(s.paragraph, e.paragraph)))
    e = s;
  start_ = s;
  end_ = e;
}

void Selection::insert_paragraph_before() {
  Position s = clamp(start_);
  std::size_t len = detail::paragraph_length(s.paragraph);
  if (s.offset > len) {
    // The selection starts after a paragraph mark: the new paragraph goes at the next one's start.
    xml_node next = detail::next_paragraph(s.paragraph);
    if (!next) next = detail::new_paragraph_like(s.paragraph, s.paragraph, true);
    s = Position{next, 0};
  }
  Position e = clamp(end_);
  xml_node q = detail::split_paragraph(s.paragraph, detail::gap_at(s.paragraph, s.offset));
  if (e.paragraph == s.paragraph) {
    if (e.offset <= s.offset) e = Position{s.paragraph, detail::paragraph_length(s.paragraph) + 1};
    else e = Position{q, e.offset - s.offset};
  }
  start_ = Position{s.paragraph, detail::paragraph_length(s.paragraph)};
  if (s.offset == 0) start_.offset = 0;
  end_ = e;
}

void Selection::move_down_line(int count) {
  for (int i = 0; i < count; ++i) {
    xml_node line = last_line();
    xml_node next = detail::next_paragraph(line);
    if (!next) {
      collapse_to(Position{line, detail::paragraph_length(line)});
      return;
    }
    collapse_to(Position{next, 0});
  }
}

void Selection::end_of_line() {
  xml_node line = last_line();
  collapse_to(Position{line, detail::paragraph_length(line)});
}

void Selection::insert_after(std::u16string_view value) {
  Position e = clamp(end_);
  bool collapsed = start_.paragraph == end_.paragraph && start_.offset == end_.offset;
  if (e.offset > detail::paragraph_length(e.paragraph)) {
    // After a paragraph mark the text opens the next paragraph.
    xml_node next = detail::next_paragraph(e.paragraph);
    if (!next || next.parent() != e.paragraph.parent()) next = detail::new_paragraph_like(e.paragraph, e.paragraph, true);
    e = Position{next, 0};
  }
  if (collapsed) start_ = e;
  // At the end of a paragraph the text goes after everything there, markers included.
  detail::Gap gap = e.offset >= detail::paragraph_length(e.paragraph) ? detail::Gap{e.paragraph, xml_node()}
                                                                      : detail::gap_at(e.paragraph, e.offset);
  detail::TextEnd te = detail::insert_text(e.paragraph, gap, value, detail::formatting_at(e.paragraph, gap));
  end_ = Position{te.paragraph, te.offset};
  if (!value.empty() && (value.back() == u'\r' || value.back() == u'\n') && te.offset == 0) {
    // Ending on a paragraph mark: the selection ends after the mark of the paragraph before.
    xml_node prev = te.paragraph.previous_sibling();
    if (prev && detail::is(prev, "w:p")) end_ = Position{prev, detail::paragraph_length(prev) + 1};
  }
}

Table Selection::convert_to_table(char16_t separator) {
  Position s = clamp(start_);
  xml_node first = s.paragraph;
  if (s.offset > detail::paragraph_length(first)) first = detail::next_paragraph(first);
  xml_node last = last_line();
  if (!first) throw Error(automation::errnum::InvalidCall, u"There is no text to convert to a table.");
  std::vector<xml_node> rows;
  for (xml_node n = first;; n = n.next_sibling()) {
    if (!n) throw Error(automation::errnum::InvalidCall, u"The selection cannot be converted to a table.");
    if (detail::is(n, "w:tbl")) throw Error(automation::errnum::InvalidCall, u"The selection already holds a table.");
    if (detail::is(n, "w:p")) rows.push_back(n);
    if (n == last) break;
  }
  xml_node container = first.parent();
  std::string sep = text::to_utf8(std::u16string_view(&separator, 1));
  xml_node tbl = container.insert_child_before("w:tbl", first);
  xml_node tblpr = tbl.append_child("w:tblPr");
  detail::ensure_child(tblpr, "w:tblW", detail::table_properties_order()).append_attribute("w:w") = "0";
  tblpr.child("w:tblW").append_attribute("w:type") = "auto";
  // A new table has single borders, as a converted table has.
  xml_node borders = detail::ensure_child(tblpr, "w:tblBorders", detail::table_properties_order());
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
    xml_node b = borders.append_child(side);
    b.append_attribute("w:val") = "single";
    b.append_attribute("w:sz") = "4";
    b.append_attribute("w:space") = "0";
    b.append_attribute("w:color") = "auto";
  }
  tbl.append_child("w:tblGrid");
  xml_node first_row;
  for (xml_node p : rows) {
    // Cut the paragraph at every separator, from the end, so earlier offsets stay valid.
    std::vector<xml_node> cells{p};
    std::string t = detail::paragraph_text(p);
    for (std::size_t at = t.rfind(sep); at != std::string::npos; at = at == 0 ? std::string::npos : t.rfind(sep, at - 1)) {
      xml_node q = detail::split_paragraph(p, detail::gap_at(p, at + sep.size()));
      detail::delete_chars(p, at, at + sep.size());
      cells.insert(cells.begin() + 1, q);
    }
    xml_node tr = tbl.append_child("w:tr");
    if (!first_row) first_row = tr;
    for (xml_node c : cells) {
      if (xml_node sect = c.child("w:pPr").child("w:sectPr")) c.child("w:pPr").remove_child(sect);
      xml_node tc = tr.append_child("w:tc");
      tc.append_child("w:tcPr");
      tc.append_move(c);
    }
  }
  // Directly under another table: the two become one.
  xml_node prev = tbl.previous_sibling();
  while (prev && prev.type() != pugi::node_element) prev = prev.previous_sibling();
  if (prev && detail::is(prev, "w:tbl")) {
    while (xml_node tr = tbl.child("w:tr")) prev.append_move(tr);
    container.remove_child(tbl);
    tbl = prev;
  }
  detail::rebuild_grid(tbl, doc_.text_width());
  // A table is followed by a paragraph.
  xml_node after = tbl.next_sibling();
  if (!(after && detail::is(after, "w:p") && detail::paragraph_length(after) == 0)) {
    xml_node like = rows.back();
    detail::new_paragraph_like(like, tbl, true);
  }
  xml_node last_tr = tbl.last_child();
  xml_node first_cell = first_row.child("w:tc").child("w:p");
  xml_node last_cell = last_tr.last_child().last_child();
  start_ = Position{first_cell, 0};
  end_ = Position{last_cell, detail::paragraph_length(last_cell) + 1};
  return Table(doc_.shared_from_this(), tbl);
}

std::u16string Selection::text() const {
  Position s = clamp(start_), e = clamp(end_);
  std::string out;
  for (xml_node p = s.paragraph; p; p = detail::next_paragraph(p)) {
    std::string t = detail::paragraph_text(p);
    std::size_t from = p == s.paragraph ? s.offset : 0;
    std::size_t to = p == e.paragraph ? e.offset : t.size() + 1;
    if (from > t.size() + 1) from = t.size() + 1;
    if (to > from) out += (t + "\r").substr(from, to - from);
    if (p == e.paragraph) break;
  }
  return text::from_utf8(out);
}

}  // namespace brenmoor254::word
