#pragma once
// Editing WordprocessingML paragraphs in place (private to platform/word).
//
// Text model: a paragraph's characters are the contents of its runs in document order, including
// runs nested in hyperlinks, fields, insertions and content controls (deleted runs excluded).
// A w:t contributes its UTF-8 bytes; a tab, break, symbol or drawing one character; field codes
// and render hints none. Offsets are counted in these units and never leave the engine.
// Bookmark and comment markers take no room: several may sit at one offset, in their XML order.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace brenmoor254::word::detail {

bool is(pugi::xml_node n, const char* name);
// A range marker: the start or end of a bookmark, comment, permission or move range.
bool is_marker(pugi::xml_node n);
// Whether the start kind of a marker (a bookmark start, a comment range start...).
bool is_start_marker(pugi::xml_node n);
// Whether a comes before b in document order (false when they are the same node; an ancestor
// comes before its descendants).
bool precedes(pugi::xml_node a, pugi::xml_node b);

// The next element after n in document order inside root (into n's children first); null at the
// end of root.
pugi::xml_node next_element(pugi::xml_node n, pugi::xml_node root);

// Characters of a run.
std::size_t run_length(pugi::xml_node r);
// Characters of a paragraph and their total.
std::string paragraph_text(pugi::xml_node p);
std::size_t paragraph_length(pugi::xml_node p);

// A place between nodes inside a paragraph: new content goes before `before` in `parent`
// (appended at the end of `parent` when `before` is null).
struct Gap {
  pugi::xml_node parent;
  pugi::xml_node before;
};

// The gap at a character offset. Offset 0 is right after the paragraph properties (before any
// marker); the paragraph's length is its very end (after every marker); other offsets are right
// after the character before them, splitting a run where needed.
Gap gap_at(pugi::xml_node p, std::size_t offset);
// Characters before a node of the paragraph (the node itself not counted).
std::size_t offset_of(pugi::xml_node p, pugi::xml_node node);

// The paragraph holding a node (the node itself when it is one); null when none (a node between
// the blocks of the body or of a text box).
pugi::xml_node paragraph_of(pugi::xml_node n);

// Splits p at the gap: p keeps what is before, a new paragraph inserted after p receives the rest
// and a copy of p's properties (a section break goes with the second part). Returns the new one.
pugi::xml_node split_paragraph(pugi::xml_node p, Gap gap);
// A new empty paragraph with the properties of `like`, inserted before or after `where`.
pugi::xml_node new_paragraph_like(pugi::xml_node like, pugi::xml_node where, bool after);
// Moves q's content to the end of p and removes q.
void merge_paragraphs(pugi::xml_node p, pugi::xml_node q);

// Removes the characters [from, to) of a paragraph; markers in between stay. `removing` (when
// given) is told of each run before it goes.
void delete_chars(pugi::xml_node p, std::size_t from, std::size_t to,
                  const std::function<void(pugi::xml_node)>& removing = {});

// The run properties a new run at this gap takes: the run before it, else the run after it, else
// the paragraph mark's. Returns an empty node when there are none.
pugi::xml_node formatting_at(pugi::xml_node p, Gap gap);

// Inserts text at the gap as runs formatted like `rpr` (may be empty). Each CR LF, CR or LF starts
// a new paragraph; a tab becomes a tab. Characters XML cannot carry are dropped.
// Returns the paragraph and offset just after the inserted text.
struct TextEnd {
  pugi::xml_node paragraph;
  std::size_t offset;
};
TextEnd insert_text(pugi::xml_node p, Gap gap, std::u16string_view text, pugi::xml_node rpr);

// The first paragraph of a story (the body, a cell, a text box's content), tables and content
// controls entered; null when it has none.
pugi::xml_node first_paragraph(pugi::xml_node story);
// Text as UTF-8 without what XML cannot carry: other control characters than tab, CR and LF and
// the non-characters U+FFFE and U+FFFF are dropped, a lone surrogate becomes U+FFFD.
std::string clean_utf8(std::u16string_view s);

// The next paragraph in document order after p's own content (into and out of tables); null at
// the end of the body.
pugi::xml_node next_paragraph(pugi::xml_node p);
// The paragraph before n's own content in document order (into and out of tables); null at the
// start of the body.
pugi::xml_node previous_paragraph(pugi::xml_node n);
// Whether paragraph b comes after paragraph a in document order (false when they are the same).
bool paragraph_before(pugi::xml_node a, pugi::xml_node b);

// The element names of a schema sequence, in order.
using Order = std::span<const char* const>;
Order run_properties_order();
Order paragraph_properties_order();
Order table_properties_order();
Order cell_properties_order();

// The child element `name`, created where the schema sequence puts it when it is missing. Existing
// children not named in `order` count as coming after every named one.
pugi::xml_node ensure_child(pugi::xml_node parent, const char* name, Order order);

// Calls f with the run properties of every run of a block (paragraph, cell, table) and of its
// paragraph marks, creating them where missing.
void for_each_run_properties(pugi::xml_node block, const std::function<void(pugi::xml_node)>& f);

// Makes every run of a block (paragraph, cell, table) bold, including its paragraph marks.
void set_bold(pugi::xml_node block, bool bold);

}  // namespace brenmoor254::word::detail
