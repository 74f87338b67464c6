#include "platform/word/ooxml.h"

#include <cstring>
#include <vector>

#include "platform/text/utf8.h"

namespace brenmoor254::word::detail {

using pugi::xml_node;

namespace {

constexpr const char* kRunPr[] = {
    "w:rStyle", "w:rFonts",    "w:b",       "w:bCs",      "w:i",      "w:iCs",       "w:caps",
    "w:smallCaps", "w:strike", "w:dstrike", "w:outline",  "w:shadow", "w:emboss",    "w:imprint",
    "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden", "w:color", "w:spacing",  "w:w",
    "w:kern",    "w:position", "w:sz",      "w:szCs",     "w:highlight", "w:u",      "w:effect",
    "w:bdr",     "w:shd",      "w:fitText", "w:vertAlign", "w:rtl",   "w:cs",        "w:em",
    "w:lang",    "w:eastAsianLayout", "w:specVanish", "w:oMath", "w:rPrChange"};
constexpr const char* kParaPr[] = {
    "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl",
    "w:numPr", "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens",
    "w:kinsoku", "w:wordWrap", "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN",
    "w:bidi", "w:adjustRightInd", "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing",
    "w:mirrorIndents", "w:suppressOverlap", "w:jc", "w:textDirection", "w:textAlignment",
    "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"};
constexpr const char* kTablePr[] = {
    "w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize",
    "w:tblStyleColBandSize", "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd", "w:tblBorders",
    "w:shd", "w:tblLayout", "w:tblCellMar", "w:tblLook", "w:tblCaption", "w:tblDescription",
    "w:tblPrChange"};
constexpr const char* kCellPr[] = {
    "w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders", "w:shd", "w:noWrap",
    "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark", "w:headers",
    "w:cellIns", "w:cellDel", "w:cellMerge", "w:tcPrChange"};

// The properties element that must open its parent.
constexpr const char* kRunFirst[] = {"w:rPr"};
constexpr const char* kParaFirst[] = {"w:pPr"};

// Content of a paragraph that holds no characters of it (deleted text, the properties).
bool skipped(xml_node e) { return is(e, "w:pPr") || is(e, "w:del") || is(e, "w:moveFrom"); }

// Characters a run child stands for.
std::size_t atom_length(xml_node c) {
  if (c.type() != pugi::node_element) return 0;
  if (is(c, "w:t")) return std::strlen(c.child_value());
  if (is(c, "w:rPr") || is(c, "w:fldChar") || is(c, "w:instrText") || is(c, "w:delInstrText") ||
      is(c, "w:lastRenderedPageBreak") || is(c, "w:delText"))
    return 0;
  return 1;
}

void append_atom_text(xml_node c, std::string& out) {
  if (is(c, "w:t")) out += c.child_value();
  else if (atom_length(c) == 1) out += is(c, "w:tab") ? '\t' : (is(c, "w:br") || is(c, "w:cr")) ? '\v' : '\x01';
}

template <class F>
void for_each_run(xml_node container, F&& f) {
  for (xml_node e : container.children()) {
    if (e.type() != pugi::node_element || skipped(e)) continue;
    if (is(e, "w:r")) f(e);
    else for_each_run(e, f);
  }
}

std::vector<xml_node> runs_of(xml_node p) {
  std::vector<xml_node> runs;
  for_each_run(p, [&](xml_node r) { runs.push_back(r); });
  return runs;
}

// Walks c's content in document order up to the gap, counting runs and characters before it.
bool walk_to_gap(xml_node c, const Gap& g, std::size_t& runs, std::size_t& chars) {
  for (xml_node e : c.children()) {
    if (c == g.parent && e == g.before) return true;
    if (e.type() != pugi::node_element || skipped(e)) continue;
    if (is(e, "w:r")) {
      ++runs;
      for (xml_node rc : e.children()) chars += atom_length(rc);
    } else if (walk_to_gap(e, g, runs, chars)) {
      return true;
    }
  }
  return c == g.parent;
}

// A new run after r with r's properties; the children after `after` move into it.
xml_node split_run_after(xml_node r, xml_node after) {
  xml_node r2 = r.parent().insert_child_after("w:r", r);
  for (pugi::xml_attribute a : r.attributes()) r2.append_attribute(a.name()) = a.value();
  if (xml_node rpr = r.child("w:rPr")) r2.append_copy(rpr);
  while (xml_node n = after.next_sibling()) r2.append_move(n);
  return r2;
}

void preserve_space(xml_node t) {
  if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
}

// Splits the text t (a child of run r) after k bytes; returns the run holding the rest.
xml_node split_run_in_text(xml_node r, xml_node t, std::size_t k) {
  std::string value = t.child_value();
  xml_node r2 = split_run_after(r, t);
  xml_node t2 = r2.child("w:rPr") ? r2.insert_child_after("w:t", r2.child("w:rPr")) : r2.prepend_child("w:t");
  t2.text().set(value.substr(k).c_str());
  preserve_space(t2);
  t.text().set(value.substr(0, k).c_str());
  preserve_space(t);
  return r2;
}

void strip_revision_marks(xml_node rpr) {
  for (const char* n : {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange"})
    while (xml_node c = rpr.child(n)) rpr.remove_child(c);
}

xml_node first_paragraph_in(xml_node s) {
  if (s.type() != pugi::node_element) return {};
  if (is(s, "w:p")) return s;
  if (is(s, "w:tbl") || is(s, "w:tr") || is(s, "w:tc") || is(s, "w:sdt") || is(s, "w:sdtContent") ||
      is(s, "w:customXml")) {
    for (xml_node c : s.children())
      if (xml_node p = first_paragraph_in(c)) return p;
  }
  return {};
}

xml_node last_paragraph_in(xml_node s) {
  if (s.type() != pugi::node_element) return {};
  if (is(s, "w:p")) return s;
  if (is(s, "w:tbl") || is(s, "w:tr") || is(s, "w:tc") || is(s, "w:sdt") || is(s, "w:sdtContent") ||
      is(s, "w:customXml")) {
    for (xml_node c = s.last_child(); c; c = c.previous_sibling())
      if (xml_node p = last_paragraph_in(c)) return p;
  }
  return {};
}

// Adds the runs of one line of text (no line breaks) at the gap; returns the last run added.
xml_node add_runs(Gap gap, std::string_view line, xml_node rpr) {
  xml_node r = gap.before ? gap.parent.insert_child_before("w:r", gap.before) : gap.parent.append_child("w:r");
  if (rpr) strip_revision_marks(r.append_copy(rpr));
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t tab = line.find('\t', start);
    std::string_view piece = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (!piece.empty()) {
      xml_node t = r.append_child("w:t");
      t.text().set(std::string(piece).c_str());
      preserve_space(t);
    }
    if (tab == std::string_view::npos) break;
    r.append_child("w:tab");
    start = tab + 1;
  }
  return r;
}

}  // namespace

bool is(xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

std::string clean_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  auto put = [&](char32_t c) { text::append_code_point(out, c); };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      put(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      put(0xFFFD);
    } else if ((c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) {
      continue;
    } else {
      put(c);
    }
  }
  return out;
}

bool is_marker(xml_node n) {
  static constexpr const char* kMarkers[] = {
      "w:bookmarkStart",      "w:bookmarkEnd",      "w:commentRangeStart",  "w:commentRangeEnd",
      "w:permStart",          "w:permEnd",          "w:moveFromRangeStart", "w:moveFromRangeEnd",
      "w:moveToRangeStart",   "w:moveToRangeEnd"};
  if (n.type() != pugi::node_element) return false;
  for (const char* m : kMarkers)
    if (is(n, m)) return true;
  return false;
}

bool is_start_marker(xml_node n) {
  std::string_view name = n.name();
  return is_marker(n) && name.size() > 5 && name.substr(name.size() - 5) == "Start";
}

bool precedes(xml_node a, xml_node b) {
  if (a == b) return false;
  std::vector<xml_node> pa, pb;
  for (xml_node n = a; n; n = n.parent()) pa.push_back(n);
  for (xml_node n = b; n; n = n.parent()) pb.push_back(n);
  // From the root down to where the two chains part.
  std::size_t i = pa.size(), j = pb.size();
  while (i > 0 && j > 0 && pa[i - 1] == pb[j - 1]) --i, --j;
  if (i == 0) return true;   // a is an ancestor of b
  if (j == 0) return false;  // b is an ancestor of a
  for (xml_node s = pa[i - 1].next_sibling(); s; s = s.next_sibling())
    if (s == pb[j - 1]) return true;
  return false;
}

Order run_properties_order() { return kRunPr; }
Order paragraph_properties_order() { return kParaPr; }
Order table_properties_order() { return kTablePr; }
Order cell_properties_order() { return kCellPr; }

xml_node next_element(xml_node n, xml_node root) {
  xml_node c = n.first_child();
  while (c && c.type() != pugi::node_element) c = c.next_sibling();
  if (c) return c;
  for (; n && n != root; n = n.parent()) {
    for (xml_node s = n.next_sibling(); s; s = s.next_sibling())
      if (s.type() == pugi::node_element) return s;
  }
  return {};
}

std::size_t run_length(xml_node r) {
  std::size_t n = 0;
  for (xml_node c : r.children()) n += atom_length(c);
  return n;
}

std::string paragraph_text(xml_node p) {
  std::string out;
  for_each_run(p, [&](xml_node r) {
    for (xml_node c : r.children()) append_atom_text(c, out);
  });
  return out;
}

std::size_t paragraph_length(xml_node p) {
  std::size_t n = 0;
  for_each_run(p, [&](xml_node r) {
    for (xml_node c : r.children()) n += atom_length(c);
  });
  return n;
}

Gap gap_at(xml_node p, std::size_t offset) {
  if (offset == 0) {
    xml_node ppr = p.child("w:pPr");
    return Gap{p, ppr ? ppr.next_sibling() : p.first_child()};
  }
  if (offset >= paragraph_length(p)) return Gap{p, xml_node()};
  std::size_t pos = 0;
  for (xml_node r : runs_of(p)) {
    for (xml_node c : r.children()) {
      std::size_t len = atom_length(c);
      if (len == 0) continue;
      if (offset < pos + len) {
        // Only a text holds more than one character, so only a text is cut.
        if (!is(c, "w:t") || offset == pos) return Gap{r.parent(), r};
        return Gap{r.parent(), split_run_in_text(r, c, offset - pos)};
      }
      pos += len;
      if (offset == pos) {
        if (c.next_sibling()) return Gap{r.parent(), split_run_after(r, c)};
        return Gap{r.parent(), r.next_sibling()};
      }
    }
  }
  return Gap{p, xml_node()};
}

std::size_t offset_of(xml_node p, xml_node node) {
  std::size_t runs = 0, chars = 0;
  walk_to_gap(p, Gap{node.parent(), node}, runs, chars);
  return chars;
}

xml_node paragraph_of(xml_node n) {
  while (n && !is(n, "w:p")) {
    if (is(n, "w:txbxContent") || is(n, "w:body")) return {};
    n = n.parent();
  }
  return n;
}

xml_node new_paragraph_like(xml_node like, xml_node where, bool after) {
  xml_node q = after ? where.parent().insert_child_after("w:p", where) : where.parent().insert_child_before("w:p", where);
  if (xml_node ppr = like.child("w:pPr")) {
    xml_node copy = q.append_copy(ppr);
    while (xml_node s = copy.child("w:sectPr")) copy.remove_child(s);
    if (xml_node rpr = copy.child("w:rPr")) strip_revision_marks(rpr);
  }
  return q;
}

xml_node split_paragraph(xml_node p, Gap gap) {
  xml_node q = new_paragraph_like(p, p, true);
  if (xml_node sect = p.child("w:pPr").child("w:sectPr")) q.child("w:pPr").append_move(sect);
  // The containers between the paragraph and the gap (a hyperlink, a field...) are split too.
  std::vector<xml_node> chain;
  for (xml_node n = gap.parent; n && n != p; n = n.parent()) chain.push_back(n);
  std::vector<xml_node> clones(chain.size());
  xml_node dest = q;
  for (std::size_t i = chain.size(); i-- > 0;) {
    xml_node c = dest.append_child(chain[i].name());
    for (pugi::xml_attribute a : chain[i].attributes()) c.append_attribute(a.name()) = a.value();
    clones[i] = c;
    dest = c;
  }
  for (xml_node n = gap.before; n;) {
    xml_node next = n.next_sibling();
    dest.append_move(n);
    n = next;
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    xml_node into = i + 1 < chain.size() ? clones[i + 1] : q;
    while (xml_node n = chain[i].next_sibling()) into.append_move(n);
  }
  return q;
}

void merge_paragraphs(xml_node p, xml_node q) {
  for (xml_node n = q.first_child(); n;) {
    xml_node next = n.next_sibling();
    if (!is(n, "w:pPr")) p.append_move(n);
    n = next;
  }
  if (xml_node sect = q.child("w:pPr").child("w:sectPr"); sect && !p.child("w:pPr").child("w:sectPr"))
    ensure_child(p, "w:pPr", kParaFirst).append_move(sect);
  q.parent().remove_child(q);
}

void delete_chars(xml_node p, std::size_t from, std::size_t to, const std::function<void(xml_node)>& removing) {
  if (from >= to) return;
  gap_at(p, to);
  gap_at(p, from);
  std::size_t pos = 0;
  std::vector<xml_node> doomed;
  for (xml_node r : runs_of(p)) {
    std::size_t len = 0;
    for (xml_node c : r.children()) len += atom_length(c);
    if (len > 0 && pos >= from && pos + len <= to) doomed.push_back(r);
    pos += len;
  }
  for (xml_node r : doomed) {
    if (removing) removing(r);
    r.parent().remove_child(r);
  }
}

xml_node formatting_at(xml_node p, Gap gap) {
  std::size_t runs = 0, chars = 0;
  walk_to_gap(p, gap, runs, chars);
  std::vector<xml_node> all = runs_of(p);
  if (runs > 0 && all[runs - 1].child("w:rPr")) return all[runs - 1].child("w:rPr");
  if (runs < all.size() && all[runs].child("w:rPr")) return all[runs].child("w:rPr");
  return p.child("w:pPr").child("w:rPr");
}

TextEnd insert_text(xml_node p, Gap gap, std::u16string_view text, xml_node rpr) {
  std::string s = clean_utf8(text);
  // rpr may belong to a run that a paragraph split moves; keep a copy of it.
  pugi::xml_document keep;
  if (rpr) rpr = keep.append_copy(rpr);
  std::size_t start = 0;
  for (;;) {
    std::size_t br = s.find_first_of("\r\n", start);
    std::string_view line = std::string_view(s).substr(start, br == std::string::npos ? std::string::npos : br - start);
    if (!line.empty()) {
      xml_node r = add_runs(gap, line, rpr);
      gap = Gap{r.parent(), r.next_sibling()};
    }
    if (br == std::string::npos) break;
    start = br + (s.compare(br, 2, "\r\n") == 0 ? 2 : 1);
    p = split_paragraph(p, gap);
    gap = gap_at(p, 0);
  }
  std::size_t runs = 0, chars = 0;
  walk_to_gap(p, gap, runs, chars);
  return TextEnd{p, chars};
}

xml_node first_paragraph(xml_node story) {
  for (xml_node c : story.children())
    if (xml_node p = first_paragraph_in(c)) return p;
  return {};
}

xml_node next_paragraph(xml_node p) {
  xml_node n = p;
  for (;;) {
    xml_node s = n.next_sibling();
    while (!s) {
      n = n.parent();
      if (!n || n.type() != pugi::node_element || is(n, "w:body") || is(n, "w:txbxContent")) return {};
      s = n.next_sibling();
    }
    if (xml_node d = first_paragraph_in(s)) return d;
    n = s;
  }
}

xml_node previous_paragraph(xml_node n) {
  for (;;) {
    xml_node s = n.previous_sibling();
    while (!s) {
      n = n.parent();
      if (!n || n.type() != pugi::node_element || is(n, "w:body") || is(n, "w:txbxContent")) return {};
      s = n.previous_sibling();
    }
    if (xml_node d = last_paragraph_in(s)) return d;
    n = s;
  }
}

bool paragraph_before(xml_node a, xml_node b) { return precedes(a, b); }

xml_node ensure_child(xml_node parent, const char* name, Order order) {
  if (xml_node c = parent.child(name)) return c;
  auto rank = [&](const char* n) {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (std::strcmp(order[i], n) == 0) return i;
    return order.size();
  };
  std::size_t mine = rank(name);
  for (xml_node c : parent.children()) {
    if (c.type() == pugi::node_element && rank(c.name()) > mine) return parent.insert_child_before(name, c);
  }
  return parent.append_child(name);
}

void for_each_run_properties(xml_node block, const std::function<void(xml_node)>& f) {
  std::vector<xml_node> paragraphs;
  auto collect = [&](auto&& self, xml_node n) -> void {
    if (is(n, "w:p")) paragraphs.push_back(n);
    for (xml_node c : n.children())
      if (c.type() == pugi::node_element) self(self, c);
  };
  collect(collect, block);
  for (xml_node p : paragraphs) {
    for (xml_node r : runs_of(p)) f(ensure_child(r, "w:rPr", kRunFirst));
    f(ensure_child(ensure_child(p, "w:pPr", kParaFirst), "w:rPr", paragraph_properties_order()));
  }
}

void set_bold(xml_node block, bool bold) {
  for_each_run_properties(block, [&](xml_node rpr) {
    for (const char* n : {"w:b", "w:bCs"}) {
      xml_node b = ensure_child(rpr, n, run_properties_order());
      b.remove_attribute("w:val");
      if (!bold) b.append_attribute("w:val") = "0";
    }
  });
}

}  // namespace brenmoor254::word::detail
