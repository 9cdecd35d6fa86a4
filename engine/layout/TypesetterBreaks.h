// Line breaking by the typesetter, for text the word measurer refuses:
// ICU's line break opportunities, never splitting a grapheme cluster.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "platform/text/AttributedString.h"
#include "platform/text/TextRange.h"

namespace lumard {

// Lines of `available` width; lines after a soft wrap lose `hangingIndent`.
// Every line holds at least one whole grapheme cluster, however narrow.
// At most `lineLimit` lines, the first ones: a screen of a huge text. Of a
// `text` that is only a prefix, the lines its end cannot have cut short.
// A huge text asks `stop` before each window and ends its lines there once
// it answers true (a layout no longer wanted).
std::vector<text::TextRange> typesetterBreaks(const text::AttributedString &text, double available,
                                              double hangingIndent,
                                              size_t lineLimit = std::numeric_limits<size_t>::max(),
                                              bool isPrefix = false, const std::function<bool()> &stop = {});

// The same with the indent of each continuation line given by its start
// (code lines continue past their own indentation); none: no indent.
std::vector<text::TextRange> typesetterBreaks(const text::AttributedString &text, double available,
                                              const std::function<double(long)> &continuationIndent,
                                              size_t lineLimit, bool isPrefix, const std::function<bool()> &stop);

}  // namespace lumard
