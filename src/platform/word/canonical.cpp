#include "platform/word/canonical.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/automation/error.h"
#include "platform/word/ooxml.h"

namespace brenmoor254::word::detail {

using pugi::xml_node;

namespace {

automation::Error cannot_handle(const char16_t* why) {
  return automation::Error(automation::errnum::InvalidCall,
                           std::u16string(u"The document cannot be edited: ") + why + u".");
}

bool any_of(xml_node n, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (is(n, name)) return true;
  return false;
}

// Elements a range marker may stand in.
bool holds_markers(xml_node n) {
  return any_of(n, {"w:body", "w:p", "w:tbl", "w:tr", "w:tc", "w:sdtContent", "w:customXml", "w:smartTag",
                    "w:hyperlink", "w:fldSimple", "w:ins", "w:del", "w:moveTo", "w:moveFrom", "w:txbxContent",
                    "w:dir", "w:bdo", "m:oMath", "m:oMathPara"});
}

// The nearest ancestor that is a run, a paragraph or the start of a story (a text box, the body).
xml_node story_owner(xml_node n) {
  for (xml_node a = n.parent(); a; a = a.parent())
    if (any_of(a, {"w:r", "w:p", "w:txbxContent", "w:body"})) return a;
  return {};
}

bool inside_run(xml_node n) { return is(story_owner(n), "w:r"); }

bool text_like(xml_node n) { return any_of(n, {"w:t", "w:delText", "w:instrText", "w:delInstrText"}); }

// Holds nothing but (for a run) its properties.
bool hollow(xml_node n) {
  for (xml_node c : n.children())
    if (!is(c, "w:rPr")) return false;
  return true;
}

// Splits the run or text x right after its child `item` and puts the item between the two halves.
// Halves left hollow go.
void split_around(xml_node x, xml_node item) {
  xml_node parent = x.parent();
  xml_node rest = parent.insert_child_after(x.name(), x);
  for (pugi::xml_attribute a : x.attributes()) rest.append_attribute(a.name()) = a.value();
  if (is(x, "w:r")) {
    if (xml_node rpr = x.child("w:rPr"); rpr && rpr != item) rest.append_copy(rpr);
  } else if (!rest.attribute("xml:space")) {
    rest.append_attribute("xml:space") = "preserve";
    if (!x.attribute("xml:space")) x.append_attribute("xml:space") = "preserve";
  }
  while (xml_node s = item.next_sibling()) rest.append_move(s);
  parent.insert_move_after(item, x);
  if (hollow(rest)) parent.remove_child(rest);
  if (hollow(x)) parent.remove_child(x);
}

// Moves a marker or a run up until it stands where it belongs.
void lift(xml_node item, bool marker) {
  if (marker) {
    // What a marker holds follows it, in order.
    while (xml_node c = item.last_child()) item.parent().insert_move_after(c, item);
  }
  for (;;) {
    xml_node x = item.parent();
    if (!x || is(x, "w:body")) return;
    if (!inside_run(item) && (!marker || holds_markers(x))) return;
    if (is(x, "w:r") || text_like(x)) split_around(x, item);
    else if (is(x, "w:sectPr")) x.parent().insert_move_before(item, x);
    else x.parent().insert_move_after(item, x);
  }
}

// Keeps the first properties child `name` of n, at the front; drops the others.
void properties_first(xml_node n, const char* name) {
  xml_node first = n.child(name);
  if (!first) return;
  for (xml_node other = first.next_sibling(name); other;) {
    xml_node next = other.next_sibling(name);
    n.remove_child(other);
    other = next;
  }
  xml_node lead = n.first_child();
  while (lead && lead.type() != pugi::node_element) lead = lead.next_sibling();
  if (lead != first) n.prepend_move(first);
}

// A text element's character data, joined into one piece.
void single_text(xml_node t) {
  xml_node only = t.first_child();
  if (!only || (only.type() == pugi::node_pcdata && !only.next_sibling())) return;
  std::string joined;
  for (xml_node c : t.children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) joined += c.value();
  while (xml_node c = t.first_child()) t.remove_child(c);
  if (!joined.empty()) t.append_child(pugi::node_pcdata).set_value(joined.c_str());
}

// The next node in document order inside root (into children first when `down`).
xml_node next_node(xml_node n, xml_node root, std::size_t& depth, bool down = true) {
  if (down && n.first_child()) {
    ++depth;
    return n.first_child();
  }
  while (n && n != root) {
    if (xml_node s = n.next_sibling()) return s;
    n = n.parent();
    --depth;
  }
  return {};
}

// Moves the markers standing between blocks into the paragraphs beside them.
void anchor_block_markers(const std::vector<xml_node>& markers) {
  // Openers go to the front of the next paragraph: placed last first, so that several meeting
  // there keep their order. Closers are appended to the paragraph before, in order.
  std::vector<xml_node> forward, backward;
  for (xml_node m : markers) {
    bool opening = is_start_marker(m);
    xml_node to = opening ? next_paragraph(m) : previous_paragraph(m);
    if (!to) opening = !opening, to = opening ? next_paragraph(m) : previous_paragraph(m);
    if (!to) continue;  // no paragraph at all: the marker stays where it is
    (opening ? forward : backward).push_back(m);
  }
  for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
    xml_node p = next_paragraph(*it);
    Gap g = gap_at(p, 0);
    g.before ? g.parent.insert_move_before(*it, g.before) : g.parent.append_move(*it);
  }
  for (xml_node m : backward) previous_paragraph(m).append_move(m);
}

}  // namespace

void canonicalise(xml_node body) {
  // Check, and collect what must move, in document order (before anything moves).
  struct Item {
    xml_node node;
    bool marker;
  };
  std::vector<Item> items;
  std::size_t depth = 1;
  for (xml_node n = body.first_child(); n; n = next_node(n, body, depth)) {
    if (n.type() != pugi::node_element) continue;
    if (depth > kMaxDepth) throw cannot_handle(u"its elements are nested too deeply");
    if (is(n, "w:p") || is(n, "w:tbl")) {
      xml_node owner = story_owner(n);
      if (is(owner, "w:p") || is(owner, "w:r")) throw cannot_handle(u"a paragraph or table stands inside a paragraph");
    } else if (is(n, "w:body")) {
      throw cannot_handle(u"a body stands inside the body");
    } else if (is(n, "w:txbxContent")) {
      if (!is(story_owner(n), "w:r")) throw cannot_handle(u"a text box stands outside a run");
    } else if (is_marker(n)) {
      if (n.first_child() || !holds_markers(n.parent()) || inside_run(n)) items.push_back({n, true});
    } else if (is(n, "w:r")) {
      if (inside_run(n)) items.push_back({n, false});
    }
  }
  for (const Item& i : items) lift(i.node, i.marker);

  // A body has a paragraph (for a selection and markers to stand in), before its section's
  // properties.
  if (!first_paragraph(body)) {
    xml_node sect = body.child("w:sectPr");
    sect ? body.insert_child_before("w:p", sect) : body.append_child("w:p");
  }

  depth = 1;
  std::vector<xml_node> between_blocks;
  for (xml_node n = body.first_child(); n; n = next_node(n, body, depth)) {
    if (n.type() != pugi::node_element) continue;
    if (is(n, "w:p")) properties_first(n, "w:pPr");
    else if (is(n, "w:r")) properties_first(n, "w:rPr");
    else if (text_like(n)) single_text(n);
    else if (is_marker(n) && !paragraph_of(n)) between_blocks.push_back(n);
  }
  anchor_block_markers(between_blocks);
}

}  // namespace brenmoor254::word::detail
