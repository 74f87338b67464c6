#pragma once
// The form a document body is brought into when it is loaded, which the editing functions of
// ooxml.h rely on (private to platform/word).
//
// - Range markers (bookmark, comment, permission and move range starts and ends) stand between
//   runs or blocks, never inside a run, a text or a properties element. A marker found inside a
//   text splits the text and its run there, so it keeps its character position; a marker inside a
//   properties element follows that element (precedes it for a section's properties). Whatever a
//   marker holds itself follows it.
// - Markers stand inside paragraphs: one between blocks moves to the start of the next paragraph
//   when it opens a range, to the end of the paragraph before it when it closes one (the other way
//   when there is no such paragraph), keeping the order of markers that meet there.
// - A run holds no other run (outside text boxes): an inner run is lifted out at its place the
//   same way.
// - A text element holds one piece of character data (other content is dropped).
// - Paragraph and run properties come first in their element, once.
// - The body has a paragraph (one is added before the section properties when it has none).
//
// Bodies this cannot make sense of are refused with error 5 (invalid procedure call or argument):
// nesting deeper than kMaxDepth elements, a paragraph or table inside a paragraph other than
// through a text box, a text box outside a run, a body inside the body.
#include <cstddef>

#include <pugixml.hpp>

namespace brenmoor254::word::detail {

inline constexpr std::size_t kMaxDepth = 256;

void canonicalise(pugi::xml_node body);

}  // namespace brenmoor254::word::detail
