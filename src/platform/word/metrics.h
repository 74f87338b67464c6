#pragma once
// How wide text is set, without a layout engine (private to platform/word): for each character
// the wider of Helvetica Bold (the metrics of Arial and Liberation Sans in bold) and DejaVu Sans
// Bold (what a renderer without Arial's metrics sets Arial in), and a twentieth more, so that a
// text in the usual sans-serif faces, bold or not, fits the width measured for it.
#include <string_view>

namespace brenmoor254::word::detail {

// Width in twentieths of a point of a UTF-8 text set at `half_points` (w:sz units).
long text_twips(std::string_view utf8, int half_points);
// Width of the widest piece a line may not be broken in: lines break at blanks and tabs, and
// after a hyphen.
long longest_word_twips(std::string_view utf8, int half_points);

}  // namespace brenmoor254::word::detail
