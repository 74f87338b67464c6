#pragma once
// How wide text is set, without a layout engine (private to platform/word): for each character
// the wider of Helvetica Bold (the metrics of Arial and Liberation Sans in bold) and DejaVu Sans
// Bold (what a renderer without Arial's metrics sets Arial in), and a twentieth more, so that a
// text in the usual sans-serif faces, bold or not, fits the width measured for it.
#include <string_view>

namespace brenmoor254::word::detail {

// Widths in twentieths of a point of a UTF-8 text set at `half_points` (w:sz units): of the whole
// text on one line, and of its widest piece a line may not be broken in (lines break at blanks
// and tabs, and after a hyphen).
struct TextWidths {
  long line = 0;
  long word = 0;
};
TextWidths measure(std::string_view utf8, int half_points);
inline long text_twips(std::string_view utf8, int half_points) { return measure(utf8, half_points).line; }
inline long longest_word_twips(std::string_view utf8, int half_points) { return measure(utf8, half_points).word; }

}  // namespace brenmoor254::word::detail
