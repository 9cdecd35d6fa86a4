#include "engine/layout/TextMeasurer.h"

#include <algorithm>
#include <cmath>

#include "engine/math/PageMath.h"
#include "platform/text/AttributedString.h"
#include "platform/text/Line.h"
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

// Segment widths of a formula box, between its inline break points.
std::vector<double> segmentWidths(const MathBox &box) {
  std::vector<double> widths;
  double x = 0;
  for (const auto &[op, at] : box.breaks) {
    widths.push_back(std::max(0.0, at - x));
    x = at;
  }
  widths.push_back(std::max(0.0, box.width - x));
  return widths;
}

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

}  // namespace

bool TextMeasurer::refuses(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0FFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
         (c >= 0x2E80 && c <= 0xA3CF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

double TextMeasurer::width(std::string_view word, const FontKey &font, double kern) {
  WordKey key{text_.style.faceID, font, kern, std::string(word)};
  if (auto it = local_.find(key); it != local_.end()) return it->second;
  if (auto shared = WordWidthCache::shared().find(key)) {
    local_.emplace(std::move(key), *shared);
    return *shared;
  }
  // Measured outside any lock: two threads may measure one word, both
  // storing the same width.
  text::Attributes attributes;
  attributes.font = text_.font(font);
  if (kern != 0) attributes.kern = kern;
  const double w = text::Line::make(text::AttributedString(unicode::decodeUtf8(word), attributes)).width();
  WordWidthCache::shared().store(key, w);
  local_.emplace(std::move(key), w);
  return w;
}

bool TextMeasurer::scan(std::string_view bytes, const FontKey &key, double kern, Breaker &into) {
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
      into.closeWord();
      into.pendingSpace += double(n) * space;
      into.position += long(n);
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
    into.openWord();
    into.wordWidth += width(segment, key, kern);
    into.position += units;
    if (segment.size() >= 2 && segment.back() == '-' && end < bytes.size()) into.closeWord();
    i = end;
  }
  return true;
}

std::optional<TextMeasurer::Lines> TextMeasurer::breakInlines(const MarkdownDocument &document, uint32_t block,
                                                              double size, bool bold, double kern, double width,
                                                              size_t lineLimit, const std::function<bool()> &stop) {
  // Inline text names no tab stops: it gets the typesetter's default ones.
  Breaker breaker(width, width, text::defaultTabInterval);
  bool abandoned = false;
  const double codeScale = text_.style.codeScale;
  const PageMath *math = text_.math.get();
  bool stopped = false;
  size_t pieces = 0;
  document.walkInlines(block, bold, text_.imageSizes, math, [&](const InlinePiece &piece) {
    if (abandoned || stopped || breaker.lines.size() >= lineLimit) return;
    if (stop && ++pieces % 4096 == 0 && stop()) {
      stopped = true;
      return;
    }
    const double s = pieceSize(piece.style, size, codeScale);
    const FontKey key = pieceKey(piece.style, s);
    switch (piece.kind) {
      case InlinePiece::Kind::text: {
        const double pad = piece.style.code ? codePad(s) : 0;
        if (pad > 0) {
          breaker.openWord();
          breaker.wordWidth += pad;
        }
        if (!scan(piece.bytes, key, kern, breaker)) {
          abandoned = true;
          return;
        }
        if (pad > 0) {
          breaker.openWord();
          breaker.wordWidth += pad;
        }
        break;
      }
      case InlinePiece::Kind::literal:
        if (!scan(unicode::encodeUtf8(piece.literal), key, kern, breaker)) abandoned = true;
        break;
      case InlinePiece::Kind::space: {
        const double space = this->width(" ", key, kern);
        breaker.closeWord();
        breaker.pendingSpace += space;
        breaker.position += 1;
        break;
      }
      case InlinePiece::Kind::lineBreak:
        breaker.hardBreak(1);
        break;
      case InlinePiece::Kind::image:
        breaker.openWord();
        breaker.wordWidth += piece.size.width;
        breaker.position += 1;
        break;
      case InlinePiece::Kind::math: {
        if (!math) break;
        double textSize = size;
        if (piece.style.script != 0) textSize *= 0.75;
        if (piece.style.small) textSize *= 0.85;
        const auto box = math->box(piece.node, textSize);
        if (!box) break;
        const auto widths = segmentWidths(*box);
        for (size_t i = 0; i < widths.size(); ++i) {
          breaker.openWord();
          breaker.wordWidth += widths[i];
          breaker.position += 1;
          if (i + 1 < widths.size()) breaker.closeWord();
        }
        break;
      }
    }
  });
  if (abandoned) return std::nullopt;
  if (stopped || breaker.lines.size() >= lineLimit) {
    // Lines already emitted are final; the rest is not walked.
    if (breaker.overflowed) return std::nullopt;
    return Lines(breaker.lines.begin(), breaker.lines.begin() + long(std::min(lineLimit, breaker.lines.size())));
  }
  return finishOrRefuse(breaker);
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
    if (!scan(document.bytes(line), key, 0, breaker)) return std::nullopt;
  }
  return finishOrRefuse(breaker);
}

TextMeasurer::WidthRange TextMeasurer::widthRange(const MarkdownDocument &document, uint32_t node, double size,
                                                  bool bold, double kern) {
  double word = 0, min = 0, max = 0;
  const double codeScale = text_.style.codeScale;
  const PageMath *math = text_.math.get();
  auto breakWord = [&] {
    min = std::max(min, word);
    word = 0;
  };
  auto measure = [&](std::string_view bytes, const FontKey &key) {
    size_t i = 0;
    while (i < bytes.size()) {
      if (isBreakSpace(uint8_t(bytes[i]))) {
        breakWord();
        max += width(" ", key, kern);
        ++i;
        continue;
      }
      size_t end = i;
      while (end < bytes.size() && !isBreakSpace(uint8_t(bytes[end]))) ++end;
      const double w = width(bytes.substr(i, end - i), key, kern);
      word += w;
      max += w;
      i = end;
    }
  };
  document.walkInlines(node, bold, text_.imageSizes, math, [&](const InlinePiece &piece) {
    const double s = pieceSize(piece.style, size, codeScale);
    const FontKey key = pieceKey(piece.style, s);
    switch (piece.kind) {
      case InlinePiece::Kind::text:
        measure(piece.bytes, key);
        if (piece.style.code) {
          word += 2 * codePad(s);
          max += 2 * codePad(s);
        }
        break;
      case InlinePiece::Kind::literal:
        measure(unicode::encodeUtf8(piece.literal), key);
        break;
      case InlinePiece::Kind::space:
        breakWord();
        max += width(" ", key, kern);
        break;
      case InlinePiece::Kind::lineBreak:
        breakWord();
        break;
      case InlinePiece::Kind::image:
        word += piece.size.width;
        max += piece.size.width;
        break;
      case InlinePiece::Kind::math: {
        if (!math) break;
        double textSize = size;
        if (piece.style.script != 0) textSize *= 0.75;
        if (piece.style.small) textSize *= 0.85;
        if (const auto box = math->box(piece.node, textSize)) {
          for (double w : segmentWidths(*box)) {
            min = std::max(min, w);
            max += w;
          }
        }
        break;
      }
    }
  });
  return {std::max(min, word), max};
}

}  // namespace lumard
