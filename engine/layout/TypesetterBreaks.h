// Line breaking by the typesetter, for text the word measurer refuses:
// ICU's line break opportunities, never splitting a grapheme cluster.
#pragma once

#include <vector>

#include "platform/text/AttributedString.h"
#include "platform/text/TextRange.h"

namespace lumard {

// Lines of `available` width; lines after a soft wrap lose `hangingIndent`.
// Every line holds at least one whole grapheme cluster, however narrow.
std::vector<text::TextRange> typesetterBreaks(const text::AttributedString &text, double available,
                                              double hangingIndent);

}  // namespace lumard
