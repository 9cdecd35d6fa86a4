#include "engine/layout/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "engine/layout/CodeIndent.h"
#include "engine/math/PageMath.h"
#include "platform/dispatch/ConcurrentPerform.h"
#include "platform/text/AttributedString.h"
#include "platform/text/Typesetter.h"
#include "platform/unicode/Utf.h"

namespace lumard {

namespace {

using FontKey = TextBuilder::FontKey;

bool isBreakSpace(uint8_t b) { return b == ' ' || b == '\t'; }

// A word longer than this is wider than any line: the typesetter breaks it
// between clusters, a window at a time, rather than measuring it whole.
constexpr size_t longestMeasuredWord = 1024;

// The size a piece is set at: code, then scripts, then small text shrink it.
double pieceSize(const InlineStyle &style, double size, double codeScale) {
  if (style.code) size *= codeScale;
  if (style.script != 0) size *= 0.75;
  if (style.small) size *= 0.85;
  return size;
}

// The walk folds the block's own bold flag into every piece's style.
FontKey pieceKey(const InlineStyle &style, double size) {
  return FontKey{style.bold, style.italic || style.image, style.code, size};
}

// The gap the text builder leaves on each side of inline code.
double codePad(double size) { return std::round(size * 0.35); }

// The length of the word segment starting at `start`: up to a tab, a space
// or the end, or just after a hyphen that may end a line.
size_t segmentEnd(std::string_view bytes, size_t start) {
  size_t i = start;
  while (i < bytes.size() && !isBreakSpace(uint8_t(bytes[i]))) {
    const bool hyphen = bytes[i] == '-';
    ++i;
    if (hyphen && i - start >= 2 && i < bytes.size() && bytes[i] != ' ') break;
  }
  return i;
}

// The bytes after which a word too wide for a table cell may break, as a
// web view breaks a long address.
bool isMarkByte(char b) { return b == '/' || b == '-' || b == '.' || b == '?' || b == '&' || b == '='; }

// The offset just after the next place at or after `from` where a word may
// break should it fit no cell line whole: after a mark byte that has more of
// the word on both sides and is not followed by another (`://` stays whole).
size_t nextMark(std::string_view word, size_t from) {
  for (size_t i = std::max<size_t>(from, 1); i + 1 < word.size(); ++i)
    if (isMarkByte(word[i]) && !isMarkByte(word[i + 1])) return i + 1;
  return std::string_view::npos;
}

// Table cells break their too wide words at marks; other blocks leave such
// words to the typesetter.
bool breaksAtMarks(const MarkdownDocument &document, uint32_t node) {
  return node < document.nodes().size() && document.kind(node) == MarkdownDocument::Kind::tableCell;
}

}  // namespace

bool TextMeasurer::refuses(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0FFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
         (c >= 0x2E80 && c <= 0xA3CF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

double TextMeasurer::width(std::string_view word, const FontKey &font, double kern) {
  WordKey key{text_.style.faceID, font, kern, std::string(word)};
  // The words measured last, by hash: a table cell's words are asked for
  // twice in a row, for its column's width and for its lines.
  if (recent_.empty()) recent_.resize(recentSlots);
  Recent &slot = recent_[WordKeyHash{}(key) % recentSlots];
  if (slot.used && slot.key == key) return slot.width;
  if (auto it = local_.find(key); it != local_.end()) return it->second;
  // A text of many distinct words (a generated table, a log) would grow
  // the local copy without end: it starts afresh instead.
  const auto keepLocally = [this](WordKey key, double width) {
    if (local_.size() >= localLimit) local_.clear();
    local_.emplace(std::move(key), width);
  };
  if (auto shared = shares_ ? WordWidthCache::shared().find(key) : std::nullopt) {
    keepLocally(std::move(key), *shared);
    return *shared;
  }
  // Measured outside any lock: two threads may measure one word, both
  // storing the same width.
  text::Attributes attributes;
  attributes.font = text_.font(font);
  if (kern != 0) attributes.kern = kern;
  text::AttributedString string(unicode::decodeUtf8(word), attributes);
  const long length = string.length();
  const double w = text::Typesetter(std::move(string)).width({0, length});
  if (shares_) {
    // Kept locally only once met again: most words met once stay so.
    WordWidthCache::shared().store(key, w);
  } else {
    keepLocally(key, w);
  }
  slot = {std::move(key), w, true};
  return w;
}

bool TextMeasurer::scan(std::string_view bytes, const FontKey &key, double kern, Breaker &into) {
  BreakerFeed feed{into};
  return scanInto(bytes, key, kern, feed, false);
}

template <class Feed>
void TextMeasurer::markBreaks(std::string_view segment, const FontKey &key, double kern, long units, double width,
                              Feed &into) {
  // The width before each mark is that of the pieces before it: the word's
  // own width stays as measured whole.
  double before = 0;
  long unitsBefore = 0;
  for (size_t from = 0, at = nextMark(segment, 0); at != std::string_view::npos; from = at, at = nextMark(segment, at)) {
    const std::string_view piece = segment.substr(from, at - from);
    before += this->width(piece, key, kern);
    unitsBefore += long(unicode::utf16Length(piece));
    into.markBreak(units - unitsBefore, width - before);
  }
}

template <class Feed>
bool TextMeasurer::scanInto(std::string_view bytes, const FontKey &key, double kern, Feed &into, bool marks) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = uint8_t(bytes[i]);
    if (b == '\t') {
      into.tab();
      ++i;
      continue;
    }
    if (b == ' ') {
      size_t n = 0;
      while (i + n < bytes.size() && bytes[i + n] == ' ') ++n;
      const double space = width(" ", key, kern);
      into.space(double(n) * space, long(n));
      i += n;
      continue;
    }
    const size_t end = segmentEnd(bytes, i);
    if (end - i > longestMeasuredWord) return false;
    long units = 0;
    for (size_t j = i; j < end;) {
      const uint8_t lead = uint8_t(bytes[j]);
      if (lead < 0x80) {
        ++units;
        ++j;
        continue;
      }
      size_t k = j;
      const char32_t c = unicode::decodeUtf8Scalar(bytes.substr(0, end), k);
      if (refuses(c)) return false;
      units += c > 0xFFFF ? 2 : 1;  // as many units as the decoded text holds
      j = std::max(k, j + 1);
    }
    const std::string_view segment = bytes.substr(i, end - i);
    const double segmentWidth = width(segment, key, kern);
    into.word(segmentWidth, units);
    if (marks) markBreaks(segment, key, kern, units, segmentWidth, into);
    if (segment.size() >= 2 && segment.back() == '-' && end < bytes.size()) into.close();
    i = end;
  }
  return true;
}

// What each piece of a block's inline walk feeds the breaker; abandoned
// once a piece holds a script written without spaces.
template <class Feed>
class TextMeasurer::InlineFeed {
 public:
  // `inCode`: the piece before the first one fed ends a run of code that
  // goes on. `marks`: words too wide for a line may break at their marks.
  InlineFeed(TextMeasurer &measurer, double size, double kern, Feed &feed, bool marks, bool inCode = false)
      : measurer_(measurer), size_(size), kern_(kern), feed_(feed), marks_(marks), inCode_(inCode) {}

  bool abandoned = false;

  void operator()(const InlinePiece &piece) {
    if (abandoned) return;
    const double s = pieceSize(piece.style, size_, measurer_.text_.style.codeScale);
    const FontKey key = pieceKey(piece.style, s);
    if (isCodePiece(piece)) {
      // A run of code pieces is set off by the code gap at its two ends.
      if (!inCode_ && codePad(s) > 0) feed_.word(codePad(s), 0);
      inCode_ = true;
      closingPad_ = codePad(s);
    } else {
      endCode();
    }
    switch (piece.kind) {
      case InlinePiece::Kind::text: {
        if (!measurer_.scanInto(piece.bytes, key, kern_, feed_, marks_)) {
          abandoned = true;
          return;
        }
        break;
      }
      case InlinePiece::Kind::literal:
        if (!measurer_.scanInto(unicode::encodeUtf8(piece.literal), key, kern_, feed_, marks_)) abandoned = true;
        break;
      case InlinePiece::Kind::space:
        feed_.space(measurer_.width(" ", key, kern_), 1);
        break;
      case InlinePiece::Kind::lineBreak:
        feed_.hardBreak(1);
        break;
      case InlinePiece::Kind::image:
        feed_.word(piece.size.width, 1);
        break;
      case InlinePiece::Kind::math: {
        const PageMath *math = measurer_.text_.math.get();
        if (!math) break;
        const double textSize = formulaTextSize(piece.style, size_);
        const auto extent = math->extent(piece.node, textSize);
        if (!extent) break;
        const auto widths = extent->widths;
        for (size_t i = 0; i < widths.size(); ++i) {
          feed_.word(widths[i], 1);
          if (i + 1 < widths.size()) feed_.close();
        }
        break;
      }
    }
  }

  // The closing gap of a run of code that the fed pieces end with, unless
  // `codeFollows` (the run goes on in pieces fed elsewhere).
  void endCode(bool codeFollows = false) {
    if (!inCode_ || codeFollows) return;
    inCode_ = false;
    if (closingPad_ > 0 && !abandoned) feed_.word(closingPad_, 0);
  }

 private:
  TextMeasurer &measurer_;
  const double size_;
  const double kern_;
  Feed &feed_;
  const bool marks_;
  bool inCode_ = false;
  double closingPad_ = 0;
};

namespace {

// Pieces kept for parts at most: a paragraph of many small pieces (a
// million emphasis pairs) is measured in one walk rather than copied.
constexpr size_t mostPieces = 1 << 16;

// A block's pieces in parts of about `partBytes` bytes of text each; a
// plain text piece longer than that is cut where a run of spaces starts,
// which feeds the breaker the same steps as the whole piece. None when the
// block has too many pieces.
std::vector<std::vector<InlinePiece>> pieceParts(const MarkdownDocument &document, uint32_t block, bool bold,
                                                 const ImageSizes &images, const InlineFormulas *math,
                                                 size_t partBytes) {
  // Each child gives a piece or more (but for the rare raw tag an HTML
  // block took in): a block of too many children is not gathered at all.
  size_t children = 0;
  for ([[maybe_unused]] uint32_t child : document.children(block))
    if (++children > mostPieces) return {};
  std::vector<std::vector<InlinePiece>> parts(1);
  size_t bytes = 0;
  size_t count = 0;
  const auto add = [&](const InlinePiece &piece) {
    if (++count > mostPieces) return false;
    if (bytes >= partBytes) {
      parts.emplace_back();
      bytes = 0;
    }
    parts.back().push_back(piece);
    bytes += piece.bytes.size() + piece.literal.size() + 1;
    return true;
  };
  // The walk ends at the first piece too many.
  document.walkInlinesWhile(block, bold, images, math, [&](const InlinePiece &piece) {
    if (piece.kind != InlinePiece::Kind::text || piece.style.code || piece.bytes.size() <= partBytes)
      return add(piece);
    InlinePiece cut = piece;
    std::string_view rest = piece.bytes;
    while (!rest.empty()) {
      // The first run of spaces past the part's length that follows a word.
      size_t at = rest.size() <= partBytes ? std::string_view::npos : rest.find(' ', partBytes);
      while (at != std::string_view::npos && at > 0 && rest[at - 1] == ' ') --at;
      if (at == 0) {
        const size_t word = rest.find_first_not_of(' ');
        at = word == std::string_view::npos ? word : rest.find(' ', word);
      }
      const size_t end = at == std::string_view::npos ? rest.size() : at;
      cut.bytes = rest.substr(0, end);
      if (!add(cut)) return false;
      rest.remove_prefix(end);
    }
    return true;
  });
  if (count > mostPieces) return {};
  return parts;
}

}  // namespace

std::optional<TextMeasurer::Lines> TextMeasurer::breakInlines(const MarkdownDocument &document, uint32_t block,
                                                              double size, bool bold, double kern, double width,
                                                              size_t lineLimit, const std::function<bool()> &stop,
                                                              bool inParts) {
  // A first screen's few lines need no more than their words.
  if (inParts && lineLimit == SIZE_MAX && document.bytes(block).size() > 2 * partBytes) {
    return breakInParts(document, block, size, bold, kern, width, stop);
  }
  Breaker breaker = inlineBreaker(width);
  BreakerFeed feed{breaker};
  InlineFeed<BreakerFeed> walk(*this, size, kern, feed, breaksAtMarks(document, block));
  bool stopped = false;
  size_t pieces = 0;
  // The walk ends with the last line wanted, or once the paragraph surely
  // overflows: the first screen of a huge paragraph reads no further.
  const auto deliver = [&](const InlinePiece &piece) {
    if (walk.abandoned || breaker.lines.size() >= lineLimit || breaker.wordSurelyOverflows()) return false;
    if (stop && ++pieces % 4096 == 0 && stop()) {
      stopped = true;
      return false;
    }
    walk(piece);
    return true;
  };
  // By reference: the walk's callback then costs no allocation, which a
  // million short blocks laid on every core would queue for.
  document.walkInlinesWhile(block, bold, text_.imageSizes, text_.math.get(), std::ref(deliver));
  walk.endCode();
  if (walk.abandoned) return std::nullopt;
  if (stopped || breaker.lines.size() >= lineLimit) return linesSoFar(breaker, lineLimit);
  if (breaker.wordSurelyOverflows()) return std::nullopt;  // as closing the word would find
  return finishOrRefuse(breaker);
}

// Lines already emitted are final; the rest is not walked.
std::optional<TextMeasurer::Lines> TextMeasurer::linesSoFar(const Breaker &breaker, size_t lineLimit) {
  if (breaker.overflowed) return std::nullopt;
  return Lines(breaker.lines.begin(), breaker.lines.begin() + long(std::min(lineLimit, breaker.lines.size())));
}

std::optional<TextMeasurer::Lines> TextMeasurer::breakInParts(const MarkdownDocument &document, uint32_t block,
                                                              double size, bool bold, double kern, double width,
                                                              const std::function<bool()> &stop) {
  // A huge paragraph's words are measured a part at a time over the cores,
  // each part on its own tape with its own measurer, and the tapes fed to
  // the breaker in order: the steps of one walk.
  const std::vector<std::vector<InlinePiece>> parts =
      pieceParts(document, block, bold, text_.imageSizes, text_.math.get(), partBytes);
  if (parts.empty()) {
    // Too many pieces to keep: one walk breaks them, its formulas measured
    // over the cores first.
    if (const PageMath *math = text_.math.get()) measureFormulas(*math, document, block, size, bold, stop);
    return breakInlines(document, block, size, bold, kern, width, SIZE_MAX, stop, false);
  }
  enum class Part : char { measured, abandoned, skipped };
  std::vector<BreakTape> tapes(parts.size());
  std::vector<Part> state(parts.size(), Part::skipped);
  dispatch::concurrentPerform(parts.size(), [&](size_t k) {
    if (stop && stop()) return;  // a cancelled pass measures no more parts
    TextMeasurer measurer(text_, false);
    // A run of code may go on from one part into the next.
    const auto codeAt = [&](size_t part, bool last) {
      return part < parts.size() && !parts[part].empty() &&
             isCodePiece(last ? parts[part].back() : parts[part].front());
    };
    InlineFeed<BreakTape> walk(measurer, size, kern, tapes[k], breaksAtMarks(document, block),
                               k > 0 && codeAt(k - 1, true));
    for (const InlinePiece &piece : parts[k]) walk(piece);
    walk.endCode(codeAt(k + 1, false));
    state[k] = walk.abandoned ? Part::abandoned : Part::measured;
  });
  Breaker breaker = inlineBreaker(width);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (state[k] == Part::abandoned) return std::nullopt;
    if (state[k] == Part::skipped) return linesSoFar(breaker, SIZE_MAX);
    tapes[k].replay(0, tapes[k].size(), breaker);
  }
  return finishOrRefuse(breaker);
}

void TextMeasurer::measureFormulas(const PageMath &math, const MarkdownDocument &document, uint32_t block,
                                   double size, bool bold, const std::function<bool()> &stop) {
  // Formulas are handed to the page's math a batch at a time as the walk
  // gathers them, so a million formulas are never listed at once; within a
  // batch, parsing the next group goes alongside setting this one. A
  // cancelled pass stops between batches and within the walk.
  constexpr size_t batch = 32768;
  std::vector<std::pair<uint32_t, double>> formulas;
  bool stopped = false;
  size_t pieces = 0;
  document.walkInlinesWhile(block, bold, text_.imageSizes, &math, [&](const InlinePiece &piece) {
    if (stop && ++pieces % 4096 == 0 && stop()) {
      stopped = true;
      return false;
    }
    if (piece.kind != InlinePiece::Kind::math) return true;
    formulas.emplace_back(piece.node, formulaTextSize(piece.style, size));
    if (formulas.size() == batch) {
      math.measure(formulas, stop);
      formulas.clear();
    }
    return true;
  });
  if (!stopped) math.measure(formulas, stop);
}

Breaker TextMeasurer::inlineBreaker(double width) {
  // Inline text names no tab stops: it gets the typesetter's default ones.
  return Breaker(width, width, text::defaultTabInterval);
}

// The lines, or none when any word, the last one included, is wider than its
// line: the typesetter then breaks it between clusters instead of letting it
// run past the column (a paragraph that is one long URL).
std::optional<TextMeasurer::Lines> TextMeasurer::finishOrRefuse(Breaker &breaker) {
  if (breaker.overflowed) return std::nullopt;
  Lines lines = breaker.finish();
  if (breaker.overflowed) return std::nullopt;
  return lines;
}

std::optional<TextMeasurer::Lines> TextMeasurer::breakCode(const MarkdownDocument &document, uint32_t block,
                                                           double width, double hangingIndent) {
  const FontKey key{false, false, true, text_.style.fontSize * text_.style.codeScale};
  Breaker breaker(width, width - hangingIndent, 4 * this->width(" ", key, 0));
  bool first = true;
  for (uint32_t line : document.children(block)) {
    if (!first) breaker.hardBreak(1);
    first = false;
    // A hanging indent is two cells of the code face.
    const std::string_view bytes = document.bytes(line);
    breaker.continuationLimit = width - continuationIndent(hangingIndent, leadingWidth(bytes, hangingIndent / 2), width);
    if (!scan(bytes, key, 0, breaker)) return std::nullopt;
  }
  return finishOrRefuse(breaker);
}

// What each piece of an inline walk adds to the width range: words run
// between white space and breaks, formulas break between their segments.
class TextMeasurer::RangeWalk {
 public:
  RangeWalk(TextMeasurer &measurer, double size, double kern, bool marks)
      : measurer_(measurer), size_(size), kern_(kern), marks_(marks) {}

  void operator()(const InlinePiece &piece) {
    const double s = pieceSize(piece.style, size_, measurer_.text_.style.codeScale);
    const FontKey key = pieceKey(piece.style, s);
    if (isCodePiece(piece)) {
      if (!inCode_) openingPad_ = codePad(s);
      inCode_ = true;
      closingPad_ = codePad(s);
    } else {
      endCode();
    }
    switch (piece.kind) {
      case InlinePiece::Kind::text:
        measure(piece.bytes, key);
        break;
      case InlinePiece::Kind::literal:
        measure(unicode::encodeUtf8(piece.literal), key);
        break;
      case InlinePiece::Kind::space:
        breakWord();
        max_ += measurer_.width(" ", key, kern_);
        break;
      case InlinePiece::Kind::lineBreak:
        breakWord();
        break;
      case InlinePiece::Kind::image:
        word_ += piece.size.width;
        piece_ += piece.size.width;
        max_ += piece.size.width;
        break;
      case InlinePiece::Kind::math: {
        const PageMath *math = measurer_.text_.math.get();
        if (!math) break;
        const double textSize = formulaTextSize(piece.style, size_);
        if (const auto extent = math->extent(piece.node, textSize)) {
          for (double w : extent->widths) {
            min_ = std::max(min_, w);
            narrowest_ = std::max(narrowest_, w);
            max_ += w;
          }
        }
        break;
      }
    }
  }

  WidthRange result() {
    endCode();
    return {std::max(min_, word_), max_, std::max(narrowest_, piece_)};
  }

 private:
  // A run of code's two gaps count with the word it ends in.
  void endCode() {
    if (!inCode_) return;
    inCode_ = false;
    word_ += openingPad_ + closingPad_;
    piece_ += openingPad_ + closingPad_;
    max_ += openingPad_ + closingPad_;
  }

  void breakWord() {
    min_ = std::max(min_, word_);
    word_ = 0;
    narrowest_ = std::max(narrowest_, piece_);
    piece_ = 0;
  }

  // The pieces of a word between its marks, when it may break at them.
  void measurePieces(std::string_view word, const FontKey &key, double whole) {
    size_t from = 0;
    if (marks_) {
      for (size_t at = nextMark(word, 0); at != std::string_view::npos; from = at, at = nextMark(word, at)) {
        piece_ += measurer_.width(word.substr(from, at - from), key, kern_);
        narrowest_ = std::max(narrowest_, piece_);
        piece_ = 0;
      }
    }
    piece_ += from == 0 ? whole : measurer_.width(word.substr(from), key, kern_);
  }

  void measure(std::string_view bytes, const FontKey &key) {
    size_t i = 0;
    while (i < bytes.size()) {
      if (isBreakSpace(uint8_t(bytes[i]))) {
        breakWord();
        max_ += measurer_.width(" ", key, kern_);
        ++i;
        continue;
      }
      size_t end = i;
      while (end < bytes.size() && !isBreakSpace(uint8_t(bytes[end]))) ++end;
      const double w = measurer_.width(bytes.substr(i, end - i), key, kern_);
      word_ += w;
      max_ += w;
      measurePieces(bytes.substr(i, end - i), key, w);
      i = end;
    }
  }

  TextMeasurer &measurer_;
  const double size_;
  const double kern_;
  const bool marks_;
  double word_ = 0, min_ = 0, max_ = 0;
  double piece_ = 0, narrowest_ = 0;  // as word_ and min_, words broken at their marks
  bool inCode_ = false;
  double openingPad_ = 0, closingPad_ = 0;
};

TextMeasurer::WidthRange TextMeasurer::widthRange(const MarkdownDocument &document, uint32_t node, double size,
                                                  bool bold, double kern) {
  RangeWalk range(*this, size, kern, breaksAtMarks(document, node));
  document.walkInlines(node, bold, text_.imageSizes, text_.math.get(), [&](const InlinePiece &piece) { range(piece); });
  return range.result();
}

TextMeasurer::Measured TextMeasurer::measure(const MarkdownDocument &document, uint32_t node, double size, bool bold,
                                             double kern, BreakTape &tape) {
  const size_t from = tape.size();
  const bool marks = breaksAtMarks(document, node);
  RangeWalk range(*this, size, kern, marks);
  InlineFeed<BreakTape> walk(*this, size, kern, tape, marks);
  document.walkInlines(node, bold, text_.imageSizes, text_.math.get(), [&](const InlinePiece &piece) {
    range(piece);
    walk(piece);
  });
  walk.endCode();
  if (walk.abandoned) tape.truncate(from);
  return {range.result(), !walk.abandoned};
}

std::optional<TextMeasurer::Lines> TextMeasurer::breakRecorded(const BreakTape &tape, size_t from, size_t to,
                                                               double width) {
  Breaker breaker = inlineBreaker(width);
  tape.replay(from, to, breaker);
  return finishOrRefuse(breaker);
}

}  // namespace lumard
