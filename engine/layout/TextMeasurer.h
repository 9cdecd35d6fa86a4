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

#include "engine/layout/BreakTape.h"
#include "engine/layout/Breaker.h"
#include "engine/flow/TextBuilder.h"
#include "engine/layout/WordWidthCache.h"
#include "platform/memory/BufferVector.h"
#include "platform/text/TextRange.h"

namespace lumard {

class PageMath;

class TextMeasurer {
 public:
  using Lines = std::vector<text::TextRange>;
  struct WidthRange {
    double min = 0;  // the widest piece that cannot be broken
    double max = 0;  // the whole content on one line
    // As `min`, when words too wide for a table cell break at their marks
    // (after `/`, `-`, `.`, `?`, `&`, `=`); `min` outside table cells.
    double narrowest = 0;
  };

  // One measurer is used by one thread at a time. One that does not share
  // widths keeps its own only, so measurers on many threads measuring
  // distinct words (a huge table's chunks) do not queue for the shared cache.
  explicit TextMeasurer(const TextBuilder &text, bool sharesWidths = true) : text_(text), shares_(sharesWidths) {}
  const TextBuilder &text() const { return text_; }
  // Where the lines of the blocks laid with this measurer are kept: a
  // buffer of the pass's own, or the heap when none.
  void keepLinesIn(memory::MonotonicBuffer *buffer) { lineBuffer_ = buffer; }
  memory::MonotonicBuffer *lineBuffer() const { return lineBuffer_; }

  // The typographic width of a word (UTF-8).
  double width(std::string_view word, const TextBuilder::FontKey &font, double kern);

  // A block of more than twice this many bytes is huge.
  static constexpr size_t partBytes = 64 * 1024;
  // At most `lineLimit` lines, the first: the walk stops once it has them,
  // or once `stop` answers true (asked every few thousand pieces). All of a
  // huge block's lines are measured in parts over the cores unless
  // `inParts` is false; the lines are the same.
  std::optional<Lines> breakInlines(const MarkdownDocument &document, uint32_t block, double size, bool bold,
                                    double kern, double width, size_t lineLimit = SIZE_MAX,
                                    const std::function<bool()> &stop = {}, bool inParts = true);
  std::optional<Lines> breakCode(const MarkdownDocument &document, uint32_t block, double width,
                                 double hangingIndent);
  WidthRange widthRange(const MarkdownDocument &document, uint32_t node, double size, bool bold, double kern);

  // One walk for both: the width range of a node's content and, appended
  // to `tape`, what breaking it takes; `recorded` false (and nothing
  // appended) when the content needs the typesetter.
  struct Measured {
    WidthRange range;
    bool recorded = false;
  };
  Measured measure(const MarkdownDocument &document, uint32_t node, double size, bool bold, double kern,
                   BreakTape &tape);
  // The lines of the content recorded in steps [from, to) of a tape, as
  // breakInlines gives them at that width.
  static std::optional<Lines> breakRecorded(const BreakTape &tape, size_t from, size_t to, double width);

  // Scans a run of UTF-8 bytes into a breaker; false when the text holds a
  // script that is written without spaces or a word too long to measure.
  bool scan(std::string_view bytes, const TextBuilder::FontKey &key, double kern, Breaker &into);

  // Whether the fast path refuses a code point.
  static bool refuses(char32_t c);

 private:
  // Words kept by one measurer before it falls back on the shared cache.
  static constexpr size_t localLimit = 1 << 15;

  template <class Feed>
  class InlineFeed;
  class RangeWalk;

  template <class Feed>
  bool scanInto(std::string_view bytes, const TextBuilder::FontKey &key, double kern, Feed &into, bool marks);
  // Tells `into` where the word segment just fed may break should it fit
  // no line whole.
  template <class Feed>
  void markBreaks(std::string_view segment, const TextBuilder::FontKey &key, double kern, long units, double width,
                  Feed &into);
  static Breaker inlineBreaker(double width);
  // Measures a huge block's formulas over the cores, so that the walk
  // breaking its lines finds them measured.
  void measureFormulas(const PageMath &math, const MarkdownDocument &document, uint32_t block, double size, bool bold,
                       const std::function<bool()> &stop);
  std::optional<Lines> breakInParts(const MarkdownDocument &document, uint32_t block, double size, bool bold,
                                    double kern, double width, const std::function<bool()> &stop);
  static std::optional<Lines> linesSoFar(const Breaker &breaker, size_t lineLimit);
  static std::optional<Lines> finishOrRefuse(Breaker &breaker);
  struct Recent {
    WordKey key;
    double width = 0;
    bool used = false;
  };
  static constexpr size_t recentSlots = 256;

  const TextBuilder &text_;
  const bool shares_;
  memory::MonotonicBuffer *lineBuffer_ = nullptr;
  std::vector<Recent> recent_;  // by hash, made on first use
  WordWidths local_;
};

}  // namespace lumard
