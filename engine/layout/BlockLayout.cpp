// One flow block into a laid block: pictures fitted to the column, tables
// handed to the table layout, everything else broken into lines by the word
// measurer or, where it gives up, by the typesetter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <span>

#include "engine/diagram/PageDiagrams.h"
#include "engine/style/AttributeKeys.h"
#include "engine/layout/CodeIndent.h"
#include "engine/layout/PageLayout.h"
#include "engine/layout/TableLayout.h"
#include "engine/layout/TextMeasurer.h"
#include "engine/layout/TextWindows.h"
#include "engine/layout/TypesetterBreaks.h"
#include "engine/math/MathRun.h"
#include "engine/math/PageMath.h"

namespace lumard {

namespace {

constexpr double minimumWidth = 40;

LaidBlock picture(double available, graphics::Size natural, double scale, uint8_t align, bool fitted) {
  double dw;
  double dh;
  double x;
  if (fitted) {
    dw = std::min(available, natural.width);
    dh = natural.width >= 1 ? dw * natural.height / natural.width : dw * natural.height;
    x = align == 1 ? (available - dw) / 2 : align == 2 ? available - dw : 0;
  } else {
    dw = natural.width * scale;
    dh = natural.height * scale;
    x = std::max((available - dw) / 2, 0.0);
  }
  LaidBlock out;
  out.height = dh;
  out.image = graphics::Rect(x, 0, dw, dh);
  return out;
}

// The UTF-16 length of UTF-8 bytes, counted from the lead bytes.
long utf16Length(std::string_view bytes) {
  long n = 0;
  for (unsigned char b : bytes) {
    if (b >= 0x80 && b <= 0xBF) continue;
    n += b >= 0xF0 ? 2 : 1;
  }
  return n;
}

// Each source line of a code block: the UTF-16 offset at which it ends and
// where its continuation lines start, past its own indentation.
struct CodeLine {
  long end = 0;
  double indent = 0;
};

std::vector<CodeLine> codeLines(const PageFlow &flow, const FlowBlock &block, double width) {
  std::vector<CodeLine> lines;
  if (block.node == FlowBlock::none) return lines;
  const MarkdownDocument &document = *flow.document;
  long counter = 0;
  bool first = true;
  for (uint32_t child : document.children(block.node)) {
    if (!first) counter += 1;  // the line separator
    first = false;
    const std::string_view bytes = document.bytes(child);
    counter += utf16Length(bytes);
    // A hanging indent is two cells of the code face.
    const double lead = leadingWidth(bytes, block.hangingIndent / 2);
    lines.push_back({counter, continuationIndent(block.hangingIndent, lead, width)});
  }
  return lines;
}

// The source line holding a text offset (the last one past the end).
const CodeLine *codeLineAt(const std::vector<CodeLine> &lines, long offset) {
  auto it = std::lower_bound(lines.begin(), lines.end(), offset, [](const CodeLine &l, long o) { return l.end < o; });
  if (it == lines.end()) return lines.empty() ? nullptr : &lines.back();
  return &*it;
}

bool hasChildren(const MarkdownDocument &document, uint32_t node) {
  const auto children = document.children(node);
  return children.begin() != children.end();
}

bool growLinesByWalk(const PageFlow &flow, const FlowBlock &block, std::span<LineBox> lines, double lineHeight);

LaidBlock textBlock(const PageFlow &flow, size_t index, double available, TextMeasurer &measurer,
                    size_t lineLimit, const PageLayout::IsCancelled &isCancelled) {
  const FlowBlock &block = flow.blocks()[index];
  const MarkdownDocument &document = *flow.document;
  std::optional<std::vector<text::TextRange>> ranges;
  // Only a huge block is cut short: an ordinary block's first screen is
  // the full layout's.
  const size_t limit = block.characterCount > windowedTextLength ? lineLimit : SIZE_MAX;
  bool partial = false;
  if (block.content.tag == FlowBlock::Content::Tag::inlines && block.node != FlowBlock::none) {
    if (!hasChildren(document, block.node)) {
      LaidBlock out;
      out.height = block.paddingTop + block.paddingBottom;
      out.contentInset = block.paddingLeft;
      return out;
    }
    static const PageLayout::IsCancelled never;
    const bool huge = block.characterCount > windowedTextLength;
    ranges = measurer.breakInlines(document, block.node, block.content.size, block.content.bold, block.content.kern,
                                   available, limit, huge ? isCancelled : never);
    // A walk stopped by a cancelled pass leaves the block partial too.
    partial = ranges && (ranges->size() >= limit || (huge && isCancelled && isCancelled()));
  } else if (block.content.tag == FlowBlock::Content::Tag::code && block.node != FlowBlock::none) {
    ranges = measurer.breakCode(document, block.node, available, block.hangingIndent);
  }
  std::optional<text::AttributedString> text;
  bool textMade = false;
  if (!ranges && limit != SIZE_MAX && block.content.tag == FlowBlock::Content::Tag::inlines) {
    // The top of a huge paragraph from a prefix of its text: the whole
    // would cost the first screen a text of megabytes.
    for (long prefix = 2 * windowedTextLength;; prefix *= 2) {
      text = flow.makeText(index, prefix);
      if (!text) break;
      const bool whole = text->length() < prefix;
      ranges = lumard::typesetterBreaks(*text, available, block.hangingIndent, limit, !whole);
      if (whole || ranges->size() >= limit) {
        partial = !whole;
        break;
      }
    }
    textMade = text.has_value();
  }
  const std::vector<CodeLine> sourceLines =
      block.hangingIndent > 0 ? codeLines(flow, block, available) : std::vector<CodeLine>{};
  if (!ranges) {
    text = flow.makeText(index);
    textMade = true;
    if (!text || text->length() == 0) {
      LaidBlock out;
      out.height = block.lineHeight + block.paddingTop + block.paddingBottom;
      out.contentInset = block.paddingLeft;
      return out;
    }
    std::function<double(long)> indent;
    if (block.hangingIndent > 0) {
      indent = [&](long start) {
        const CodeLine *line = codeLineAt(sourceLines, start);
        return line ? line->indent : block.hangingIndent;
      };
    }
    ranges = lumard::typesetterBreaks(*text, available, indent,
                                      text->length() > windowedTextLength ? lineLimit : SIZE_MAX, false,
                                      isCancelled);
  }
  long laidUnits = 0;
  for (const text::TextRange &range : *ranges) laidUnits += range.length;

  const double a = block.baseFont.ascent();
  const double d = block.baseFont.descent();
  const double lineHeight = block.lineHeight;
  const double top = block.paddingTop;
  LaidBlock out;
  out.contentInset = block.paddingLeft;
  out.lines = memory::BufferVector<LineBox>(measurer.lineBuffer());
  out.lines.reserve(ranges->size());
  double x = 0;
  for (size_t k = 0; k < ranges->size(); ++k) {
    const text::TextRange range = (*ranges)[k];
    LineBox line;
    line.origin = {x, a + (lineHeight - (a + d)) / 2 + top + double(k) * lineHeight};
    line.range = range;
    line.ascent = a;
    line.descent = d;
    line.alignWidth = block.align != 0 ? available - x : 0;
    line.align = block.align;
    out.lines.push_back(line);
    if (block.hangingIndent > 0) {
      // A line that ends its source line lets the next start at 0; one
      // wrapped continues past its source line's indentation.
      const long e = range.end();
      const CodeLine *line = codeLineAt(sourceLines, range.location);
      const bool ended = !line || e == line->end || e - 1 == line->end;
      x = ended ? 0 : line->indent;
    }
  }
  double height = top + double(std::max<size_t>(out.lines.size(), 1)) * lineHeight;
  if (block.hasImages) {
    const bool grown = textMade ? text && PageLayout::growLines(out.lines, *text, lineHeight, 0)
                                : growLinesByWalk(flow, block, out.lines, lineHeight);
    if (grown) {
      height = top;
      for (const LineBox &line : out.lines) height += line.lineHeight > 0 ? line.lineHeight : lineHeight;
    }
  }
  out.isPartial = partial || (textMade && laidUnits < text->length());
  if (out.isPartial && !ranges->empty()) {
    // The rest at the laid lines' average length, its length guessed from
    // the source when the text was not made whole.
    const long length = partial ? std::max(long(block.characterCount), laidUnits) : text->length();
    const double perLine = double(laidUnits) / double(ranges->size());
    height += std::ceil(double(std::max(length - laidUnits, 0L)) / std::max(perLine, 1.0)) * lineHeight;
  }
  out.height = height + block.paddingBottom;
  return out;
}

// What an inline picture needs above and below the baseline.
struct Needed {
  double ascent = 0;
  double descent = 0;
};

Needed needed(const text::AttributedString &text, text::TextRange range) {
  Needed need;
  long i = range.location;
  while (i < range.end()) {
    text::TextRange run;
    const text::Attributes &attributes = text.attributesAt(i, &run);
    if (attributes.find(AttributeKey::lumardImage) && attributes.delegate) {
      if (auto extent = std::dynamic_pointer_cast<const ImageExtent>(attributes.delegate->payload)) {
        need.ascent = std::max(need.ascent, extent->size.height);
      }
    }
    if (auto math = std::dynamic_pointer_cast<const MathRun>(attributes.object(AttributeKey::lumardMath))) {
      need.ascent = std::max(need.ascent, math->box.ascent);
      need.descent = std::max(need.descent, math->box.descent);
    }
    i = std::max(run.end(), i + 1);
  }
  return need;
}

// Moves each line down by what the lines above grew, and grows it to what
// its pictures need.
bool growByNeeds(std::span<LineBox> lines, const std::vector<Needed> &needs, double lineHeight) {
  double shift = 0;
  bool changed = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    LineBox &line = lines[k];
    const Needed &need = needs[k];
    const double da = std::max(need.ascent - line.ascent, 0.0);
    const double dd = std::max(need.descent - line.descent, 0.0);
    line.origin.y += shift + da;
    if (da > 0 || dd > 0) {
      line.ascent += da;
      line.descent += dd;
      line.lineHeight = (line.lineHeight > 0 ? line.lineHeight : lineHeight) + da + dd;
      changed = true;
    } else if (shift > 0) {
      changed = true;  // the line moved
    }
    shift += da + dd;
  }
  return changed;
}

// Grows lines as growLines does, from the pictures' sizes found by walking
// the block's pieces: no text is made, so a paragraph of a million formulas
// costs no run per formula.
bool growLinesByWalk(const PageFlow &flow, const FlowBlock &block, std::span<LineBox> lines, double lineHeight) {
  if (lines.empty()) return false;
  const MarkdownDocument &document = *flow.document;
  const TextBuilder &builder = *flow.textBuilder;
  const PageMath *math = builder.math.get();
  std::vector<Needed> needs(lines.size());
  size_t k = 0;
  long offset = 0;
  // The offsets count as the block's text does (one character per piece of
  // a formula, per picture, space and break).
  const auto place = [&](const Needed &need) {
    while (k < lines.size() && lines[k].range.end() <= offset) ++k;
    if (k < lines.size() && lines[k].range.location <= offset) {
      needs[k].ascent = std::max(needs[k].ascent, need.ascent);
      needs[k].descent = std::max(needs[k].descent, need.descent);
    }
    ++offset;
  };
  document.walkInlinesWhile(block.node, block.content.bold, builder.imageSizes, math, [&](const InlinePiece &piece) {
    if (piece.kind == InlinePiece::Kind::image) {
      place({piece.size.height, 0});
    } else if (piece.kind != InlinePiece::Kind::math) {
      offset += textUnits(piece);
    } else if (math) {
      const double size = formulaTextSize(piece.style, block.content.size);
      if (const std::optional<MathExtent> extent = math->extent(piece.node, size)) {
        for (size_t i = 0; i < extent->widths.size(); ++i) place({extent->ascent, extent->descent});
      }
    }
    return offset < lines.back().range.end();
  });
  return growByNeeds(lines, needs, lineHeight);
}

}  // namespace

bool PageLayout::growLines(std::span<LineBox> lines, const text::AttributedString &text, double lineHeight,
                           long offset) {
  std::vector<Needed> needs(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    const text::TextRange range{lines[k].range.location + offset, lines[k].range.length};
    if (range.location >= 0 && range.end() <= text.length()) needs[k] = needed(text, range);
  }
  return growByNeeds(lines, needs, lineHeight);
}

LaidBlock PageLayout::layoutBlock(const PageFlow &flow, size_t index, double width, TextMeasurer &measurer,
                                  size_t lineLimit, const IsCancelled &isCancelled) {
  const FlowBlock &block = flow.blocks()[index];
  const double available =
      std::max(width - block.indent - block.paddingLeft - block.paddingRight, minimumWidth);
  using Tag = FlowBlock::Kind::Tag;
  const graphics::Size natural = block.kind.size;
  switch (block.kind.tag) {
    case Tag::image:
      return picture(available, natural, 1, block.align, true);
    case Tag::math: {
      const double scale = natural.width <= available ? 1 : std::max(available / natural.width, 0.7);
      return picture(available, natural, scale, block.align, false);
    }
    case Tag::diagram: {
      // Laid out here, the first time a layout reaches it.
      const auto &diagrams = flow.textBuilder->diagrams;
      const auto scene = diagrams ? diagrams->scene(block.kind.node) : nullptr;
      if (!scene) return LaidBlock{};
      const double scale = std::min(available / std::max(scene->size.width, 1.0), 1.0);
      return picture(available, scene->size, scale, block.align, false);
    }
    case Tag::rule: {
      LaidBlock out;
      out.height = 1;
      return out;
    }
    case Tag::table:
      return TableLayout::layout(flow, index, width, measurer, lineLimit);
    case Tag::heading:
    case Tag::paragraph:
    case Tag::code:
    case Tag::placeholder:
      break;
  }
  return textBlock(flow, index, available, measurer, lineLimit, isCancelled);
}

LaidBlock PageLayout::layoutBlock(const PageFlow &flow, size_t index, double width) {
  TextMeasurer measurer(*flow.textBuilder);
  return layoutBlock(flow, index, width, measurer);
}

}  // namespace lumard
