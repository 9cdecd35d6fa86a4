// The typesetter's leaves: glyphs, glyph runs, lines of text, text runs,
// spaces, symbols and raw text.
#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/math/MathTypesetter.h"
#include "platform/text/AttributedString.h"
#include "platform/unicode/Boundaries.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

// Reads the bits as a float rather than converting the number: 0x3F800000 gives 1.
float f32(uint32_t bits) { return std::bit_cast<float>(bits); }

// Points per unit, where 10 points make one em.
double pointsPer(uint32_t unit) {
  // The scale is TeX's, 72.27 points to the inch: a centimetre is 72.27 / 2.54, a bp 72.27 / 72
  // and a px 72.27 / 96. A unit not listed counts as points.
  switch (unit) {
    case LUMARD_TEX_PC:
      return 12;
    case LUMARD_TEX_CM:
      return 28.452755905511808;
    case LUMARD_TEX_MM:
      return 2.8452755905511813;
    case LUMARD_TEX_IN:
      return 72.27;
    case LUMARD_TEX_BP:
      return 1.00375;
    case LUMARD_TEX_DD:
      return 1.070008643042351;
    case LUMARD_TEX_CC:
      return 12.84010371650821;
    case LUMARD_TEX_ND:
      return 1.0669781931464175;
    case LUMARD_TEX_NC:
      return 12.80373831775701;
    case LUMARD_TEX_SP:
      return 1.0 / 65536;
    case LUMARD_TEX_PX:
      return 0.7528125;
    default:
      return 1;
  }
}

std::u16string utf16(std::u32string_view scalars) {
  std::u16string out;
  for (char32_t c : scalars) {
    // Scalars past the 16-bit range become a surrogate pair: U+1D465 less 0x10000 is 0xD465, whose
    // upper bits give D835 and lower ten bits DC65.
    if (c >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// UTF-16 of pool or source text: ASCII, the common case, copied unit by
// unit; the rest through the repairing decoder.
std::u16string utf16(std::string_view bytes) {
  // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and pass
  // for ASCII.
  if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 0x80; }))
    return unicode::decodeUtf8(bytes);
  return std::u16string(bytes.begin(), bytes.end());
}

// Lines of text made once and shared: a document's unknown commands and
// text runs repeat from formula to formula, and shaping is the dearest
// part of setting them. Emptied whole past its limit.
class LineCache {
 public:
  static LineCache &shared() {
    static LineCache cache;
    return cache;
  }

  // Shaping happens outside the lock, so two threads may make the same line; `emplace` keeps the
  // first, and the other caller still gets its own. Texts over 256 units skip the map both ways.
  MathTypesetter::MadeLine get(std::u16string_view text, const text::Font &font) {
    if (text.size() <= longest) {
      std::lock_guard lock(mutex_);
      // Looked up by view: a hit copies neither the font nor the text.
      if (auto found = lines_.find(View{font, text}); found != lines_.end()) return found->second;
    }
    Key key{font, std::u16string(text)};
    text::Attributes attributes;
    attributes.font = font;
    // The key holds only font and text, so the colour must stay out of the line; `lineBox` passes
    // the ink beside it.
    attributes.foregroundFromContext = true;
    auto line = std::make_shared<const text::Line>(
        text::Line::make(text::AttributedString(key.text, std::move(attributes))));
    const MathTypesetter::MadeLine made{line, line->imageBounds()};
    if (text.size() > longest) return made;
    std::lock_guard lock(mutex_);
    // Lines already placed in boxes survive this, since they are held by shared pointers.
    if (lines_.size() >= limit) lines_.clear();
    lines_.emplace(std::move(key), made);
    return made;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  // Long texts seldom repeat: kept, they would only hold memory.
  static constexpr size_t limit = 4096, longest = 256;
  struct Key {
    text::Font font;
    std::u16string text;
  };
  // Borrows the caller's font and text, so it must not outlive the look-up.
  struct View {
    const text::Font &font;
    std::u16string_view text;
  };
  // A key is hashed through its view, since a find by view works only if both forms of the same
  // entry hash alike.
  struct Hash {
    using is_transparent = void;
    size_t operator()(const Key &key) const noexcept { return (*this)(View{key.font, key.text}); }
    size_t operator()(const View &view) const noexcept {
      return view.font.hash() * 31 + std::hash<std::u16string_view>()(view.text);
    }
  };
  struct Equal {
    using is_transparent = void;
    static View viewOf(const Key &key) { return {key.font, key.text}; }
    static View viewOf(const View &view) { return view; }
    template <typename A, typename B>
    bool operator()(const A &a, const B &b) const noexcept {
      const View x = viewOf(a), y = viewOf(b);
      return x.text == y.text && x.font == y.font;
    }
  };
  std::mutex mutex_;
  std::unordered_map<Key, MathTypesetter::MadeLine, Hash, Equal> lines_;
};

}  // namespace

MathTypesetter::MadeLine MathTypesetter::madeLine(std::u16string_view text, const text::Font &font) {
  return LineCache::shared().get(text, font);
}

void MathTypesetter::clearLines() { LineCache::shared().clear(); }

namespace {

// One glyph of the math font at the origin (a single return, so the box is
// made in the caller's place).
MathBox singleGlyph(const MathFont::GlyphWithMetrics &found, const text::Font &font, const MathInk &ink) {
  const MathFont::GlyphMetrics &m = found.metrics;
  MathBox box;
  box.width = m.advance;
  box.ascent = m.ascent;
  box.descent = m.descent;
  box.italic = m.italic;
  // `lineBox` does not set this, so only a box made from a single font glyph names its glyph.
  box.glyph.emplace(font, found.glyph);
  box.append(MathDrawOp::Glyphs{font, {found.glyph}, {{0, 0}}, ink});
  return box;
}

}  // namespace

// Several scalars, or one the face lacks, go through shaping as a line in the same face.
MathBox MathTypesetter::glyphBox(std::u32string_view text, const Context &context, const MathInk &ink) const {
  const text::Font &font = context.font->fontFor(context.style);
  if (text.size() == 1)
    if (const MathFont::GlyphWithMetrics *found = context.font->glyphWithMetrics(text[0], font))
      return singleGlyph(*found, font, ink);
  return lineBox(utf16(text), font, ink);
}

// Places the text cluster by cluster, so a combining mark stays with its base, and each cluster
// goes through `glyphBox` without being shaped with its neighbours.
MathBox MathTypesetter::glyphRun(std::u16string_view text, const Context &context) const {
  MathBox box;
  double x = 0;
  size_t start = 0;
  for (size_t end : unicode::boundaries(unicode::BoundaryKind::grapheme, text)) {
    const std::u16string_view cluster = text.substr(start, end - start);
    // Moved on before the space test, or the `continue` would leave the space in the next cluster.
    start = end;
    if (cluster == u" ") {
      x += 0.2 * styleSize(context);
      continue;
    }
    const std::u32string scalars = unicode::decodeUtf8Scalars(unicode::encodeUtf8(cluster));
    MathBox piece = glyphBox(scalars, context, MathInk::text());
    box.take(piece, x, 0);
    x += piece.width;
  }
  // Set from the running position so that trailing spaces, which draw nothing, still count.
  box.width = x;
  return box;
}

MathBox MathTypesetter::lineBox(std::u16string_view text, const text::Font &font, MathInk ink) const {
  const MadeLine made = madeLine(text, font);
  MathBox box;
  box.width = made.line->width();
  if (!made.ink.isEmpty()) {
    box.ascent = std::max(made.ink.maxY(), 0.0);
    box.descent = std::max(-made.ink.minY(), 0.0);
  }
  // A line of spaces has no ink and would be flat; it gets 0.7 of the line's ascent, 5.6 for an
  // ascent of 8.
  if (box.ascent == 0 && box.descent == 0 && text.find(u' ') != std::u16string_view::npos)
    box.ascent = 0.7 * made.line->typographicBounds().ascent;
  box.append({MathDrawOp::Line{made.line, {0, 0}, ink}});
  return box;
}

// The high byte of `face` chooses the route: 2 sets the run in the math face, while other values
// use a text font, with 16, 17 and 19 each turning on one of its flags.
MathBox MathTypesetter::textRun(std::u16string_view text, const Context &context) const {
  const unsigned t = context.face >> 8;
  if (t == 2) return glyphRun(text, context);
  const double size = styleSize(context) * textScale_;
  const text::Font font = textFont_(t == 16, t == 17, t == 19, size);
  MathBox box = lineBox(text, font, MathInk::text());
  const auto &line = std::get<MathDrawOp::Line>(box.ops().front().op).line;
  // Lifts low runs to a common height: with ink up to 4.5, capitals at 6.6 and a line ascent of 9,
  // the box gets 6.6. Reading the line from the first op relies on `lineBox` having appended it.
  box.ascent = std::max(box.ascent, std::min(font.capHeight(), line->typographicBounds().ascent));
  return box;
}

// Gathers neighbouring spaces and symbols in `pending` so that they are shaped as one run; any
// other child is collected and joined as a box of its own. The box ends with the italic correction
// of its last piece.
MathBox MathTypesetter::textNode(uint32_t node, const Context &outer) {
  Context context = outer;
  // The node's font replaces the high byte and the outer low byte stays: font 2 inside face 0x0105
  // gives 0x0205.
  context.face = uint16_t((list_.nodes[node].font & 0xFF) << 8 | (outer.face & 0xFF));
  MathBox box;
  double x = 0;
  std::u16string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    MathBox run = textRun(pending, context);
    box.take(run, x, 0);
    x += run.width;
    box.italic = run.italic;
    pending.clear();
  };
  for (uint32_t child : childrenOf(node)) {
    const LumardTexNode &n = list_.nodes[child];
    if (n.kind == LUMARD_TEX_SPACE && (n.flags & 1)) {
      pending += u' ';
    } else if (n.kind == LUMARD_TEX_SYMBOL) {
      pending += utf16(list_.text(n.a, n.b));
    } else {
      // The waiting text comes before this child, so it must be placed first to advance `x`.
      flush();
      // A `$…$` inside text is math again: the math face, not the text's.
      Context inner = context;
      if (n.kind == LUMARD_TEX_STYLE_SWITCH && n.first_child != MathList::none) inner.face = 0;
      std::vector<Atom> atoms;
      collect(child, inner, atoms);
      MathBox piece = join(atoms, inner, false);
      box.take(piece, x, 0);
      x += piece.width;
      box.italic = piece.italic;
    }
  }
  // Text at the end has no later child to flush it, and the width must include it.
  flush();
  box.width = x;
  return box;
}

MathBox MathTypesetter::space(const LumardTexNode &node, const Context &context) const {
  const double s = styleSize(context);
  MathBox box;
  const double amount = f32(node.a);
  // Flagged spaces ignore the amount and take a quarter em. Absolute units scale with the style,
  // as ten points count as one em: 1 cm is about 28.45 at size 10 and twice that at size 20. In
  // mu, 18 make an em, so 9 mu at size 10 is 5.
  if (node.flags & 1)
    box.width = 0.25 * s;
  else if (node.b == LUMARD_TEX_EM)
    box.width = amount * s;
  else if (node.b == LUMARD_TEX_EX)
    box.width = amount * s * 0.431;
  else if (node.b == LUMARD_TEX_MU)
    box.width = amount * s / 18;
  else
    box.width = s * (pointsPer(node.b) * amount / 10);
  // The amount comes from raw bits and may be infinite or NaN, which would spoil each position
  // summed after it.
  if (!std::isfinite(box.width)) box.width = 0;
  return box;
}

MathBox MathTypesetter::symbol(const LumardTexNode &node, const Context &context) const {
  const std::string_view bytes = list_.text(node.a, node.b);
  // Inside text the characters go out as written, without the `alphabet` mapping.
  if (context.face >> 8) return textRun(utf16(bytes), context);
  if (bytes.size() == 1 && uint8_t(bytes[0]) < 0x80) {
    // Most symbols are one ASCII letter, digit or sign.
    char32_t c = char32_t(bytes[0]);
    // Flag 8 keeps the character as it is. The view passed on points at the local `c`, which lives
    // until `glyphBox` returns.
    if (!(node.flags & 8)) c = alphabet(c, uint8_t(context.face & 0xFF), !(node.flags & 4));
    return glyphBox(std::u32string_view(&c, 1), context, MathInk::text());
  }
  std::u32string scalars = unicode::decodeUtf8Scalars(bytes);
  if (!(node.flags & 8)) scalars = alphabet(scalars, uint8_t(context.face & 0xFF), !(node.flags & 4));
  return glyphBox(scalars, context, MathInk::text());
}

// Finds its text through `code` and `b`, unlike `symbol`, which uses `a` and `b`. At style size 10
// and text scale 1 the font is 9 points.
MathBox MathTypesetter::rawText(const LumardTexNode &node, const Context &context) const {
  const text::Font mono = textFont_(false, false, true, styleSize(context) * textScale_ * 0.9);
  return lineBox(utf16(list_.text(node.code, node.b)), mono, MathInk::error());
}

}  // namespace lumard
