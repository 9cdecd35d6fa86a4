// Breaks running text into lines without building attributed strings:
// words are measured once and cached, lines broken greedily. Positions are
// UTF-16 offsets into the text the text builder makes for the same block.
// A result of none means the text needs the typesetter (a script written
// without spaces, a word wider than the line, an abandoned walk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/layout/Breaker.h"
#include "engine/flow/TextBuilder.h"
#include "engine/layout/WordWidthCache.h"
#include "platform/text/TextRange.h"

namespace lumard {

class TextMeasurer {
 public:
  using Lines = std::vector<text::TextRange>;
  struct WidthRange {
    double min = 0;  // the widest piece that cannot be broken
    double max = 0;  // the whole content on one line
  };

  // One measurer is used by one thread at a time.
  explicit TextMeasurer(const TextBuilder &text) : text_(text) {}

  // The typographic width of a word (UTF-8).
  double width(std::string_view word, const TextBuilder::FontKey &font, double kern);

  // At most `lineLimit` lines, the first: the walk stops once it has them,
  // or once `stop` answers true (asked every few thousand pieces).
  std::optional<Lines> breakInlines(const MarkdownDocument &document, uint32_t block, double size, bool bold,
                                    double kern, double width, size_t lineLimit = SIZE_MAX,
                                    const std::function<bool()> &stop = {});
  std::optional<Lines> breakCode(const MarkdownDocument &document, uint32_t block, double width,
                                 double hangingIndent);
  WidthRange widthRange(const MarkdownDocument &document, uint32_t node, double size, bool bold, double kern);

  // Scans a run of UTF-8 bytes into a breaker; false when the text holds a
  // script that is written without spaces or a word too long to measure.
  bool scan(std::string_view bytes, const TextBuilder::FontKey &key, double kern, Breaker &into);

  // Whether the fast path refuses a code point.
  static bool refuses(char32_t c);

 private:
  static std::optional<Lines> finishOrRefuse(Breaker &breaker);
  const TextBuilder &text_;
  WordWidths local_;
};

}  // namespace lumard
