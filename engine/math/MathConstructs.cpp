// The typesetter's constructs: scripts and limits, large operators,
// fractions, radicals, delimiters and \left ... \right groups, accents,
// bars, braces, extensible arrows and enclosures, and glyph stretching.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/math/MathTypesetter.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using C = MathTable::Constant;

// Node fields are integers; a length such as a fraction's rule thickness travels in one as the
// bits of a float, so it is reinterpreted here, not converted.
float f32(uint32_t bits) { return std::bit_cast<float>(bits); }

// Zero counts as no character at all, which gives an empty delimiter or an accent without a mark.
// Surrogates and values past the Unicode range are turned away before the cast to char32_t.
bool validScalar(uint32_t c) { return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Red sits in the top byte and alpha in the lowest: 0x336699FF gives 0.2, 0.4, 0.6 and 1.
graphics::Color colorOf(uint32_t a) {
  return graphics::Color::rgb((a >> 24) / 255.0, ((a >> 16) & 0xFF) / 255.0, ((a >> 8) & 0xFF) / 255.0,
                              (a & 0xFF) / 255.0);
}

// The lowest and highest ink of a box's glyphs, in its own coordinates;
// its metric descent and ascent when it draws no glyph.
std::pair<double, double> inkExtent(const MathBox &box) {
  double low = INFINITY, high = -INFINITY;
  // Looks at the box's own glyph operations only, not into groups. That suits the boxes of
  // stretchedBox, which append their glyphs directly.
  for (const MathDrawOp &op : box.ops())
    if (const auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op))
      for (size_t i = 0; i < g->glyphs.size() && i < g->positions.size(); ++i) {
        const graphics::Rect ink = g->font.bounds(g->glyphs[i]);
        // A blank glyph has no ink to measure, and its empty rectangle must not stretch the
        // extent.
        if (ink.isEmpty()) continue;
        low = std::min(low, g->positions[i].y + ink.minY());
        high = std::max(high, g->positions[i].y + ink.maxY());
      }
  // The bounds are still crossed only when no ink was found. The descent is a depth below the
  // baseline, so it is negated to become a y.
  if (low > high) return {-box.descent, box.ascent};
  return {low, high};
}

// Marks from these two ranges are seated on the base by accent; other marks are stacked above it
// with a gap.
bool combining(uint32_t c) { return (c >= 0x300 && c <= 0x36F) || (c >= 0x20D0 && c <= 0x20FF); }

}  // namespace

// Works on a copy of the context, so only the style differs for this list and the caller's context
// stays as it was. `skip` passes over leading children: scripts uses it for primes it has already
// set.
MathBox MathTypesetter::listWith(uint32_t node, const Context &context, MathStyle style, size_t skip) {
  Context inner = context;
  inner.style = style;
  return layoutList(node, inner, skip);
}

// The primes (′ ″ ‴ ⁗) a superscript list opens with.
size_t MathTypesetter::leadingPrimes(uint32_t list) const {
  size_t count = 0;
  for (uint32_t child : childrenOf(list)) {
    const LumardTexNode &n = list_.nodes[child];
    const bool prime = n.kind == LUMARD_TEX_SYMBOL && ((n.code >= 0x2032 && n.code <= 0x2034) || n.code == 0x2057);
    // Only an unbroken run at the start counts: two primes and a 2 give 2, but a 2 followed by a
    // prime gives 0.
    if (!prime) break;
    ++count;
  }
  return count;
}

// The first `count` children of a list, primes, at the style of the list's
// nucleus.
MathBox MathTypesetter::primes(uint32_t list, size_t count, const Context &context) {
  Row atoms;
  for (uint32_t child : childrenOf(list)) {
    // The stop counts atoms gathered, not children visited, so it relies on each prime adding one
    // atom.
    if (atoms->size() == count) break;
    collect(child, context, atoms);
  }
  return join(atoms, context, false);
}

// Finds a form of the glyph at least `size` long along one axis. The first variant that reaches
// the size wins, so variants must run from small to large; then an assembly of parts is tried, and
// last the final variant, however short. With variants of 10, 14 and 20, a size of 12 takes 14,
// and 30 takes the assembly, or 20 if there is none. Size 0 takes the first variant.
MathBox MathTypesetter::stretchedBox(uint16_t glyph, const text::Font &font, double size, bool vertical,
                                     const MathFont &math) const {
  const auto &map = vertical ? math.mathTable->vertical : math.mathTable->horizontal;
  auto single = [&](uint16_t g) {
    const MathFont::GlyphMetrics m = math.metrics(g, font);
    MathBox box;
    box.width = m.advance;
    box.ascent = m.ascent;
    box.descent = m.descent;
    box.italic = m.italic;
    box.append({MathDrawOp::Glyphs{font, {g}, {{0, 0}}, MathInk::text()}});
    return box;
  };
  auto found = map.find(glyph);
  // A glyph without a construction cannot stretch and comes back at its natural size, whatever
  // size was asked for.
  if (found == map.end()) return single(glyph);
  const MathTable::Construction &c = found->second;
  for (const MathTable::Variant &v : c.variants)
    if (math.scaled(v.advance, font) >= size) return single(v.glyph);
  if (c.assembly) {
    if (std::optional<MathFont::Stretched> s = math.assemble(*c.assembly, font, size)) {
      MathDrawOp::Glyphs op{font, {}, {}, MathInk::text()};
      MathBox box;
      // Lifts the whole assembly so that its bottom rests on the baseline: a first part with
      // descent 3 at offset 0 is placed at y 3. The box can then take the full length as its
      // ascent and leave its descent 0.
      const double firstDescent = s->parts.empty() ? 0 : math.metrics(s->parts[0].first, font).descent;
      for (const auto &[g, offset] : s->parts) {
        const MathFont::GlyphMetrics m = math.metrics(g, font);
        op.glyphs.push_back(g);
        if (vertical) {
          op.positions.push_back({0, offset + firstDescent});
          box.width = std::max(box.width, m.advance);
        } else {
          op.positions.push_back({offset, 0});
          box.ascent = std::max(box.ascent, m.ascent);
          box.descent = std::max(box.descent, m.descent);
        }
      }
      if (vertical)
        box.ascent = s->length;
      else
        box.width = s->length;
      box.append({std::move(op)});
      return box;
    }
  }
  return single(c.variants.empty() ? glyph : c.variants.back().glyph);
}

// The result is centred on the math axis, not seated on the baseline, so that it matches fraction
// bars and operators of the same style.
MathBox MathTypesetter::delimiterAt(uint32_t scalar, double height, const Context &context) const {
  const double s = styleSize(context);
  MathBox box;
  // An empty delimiter draws nothing but still takes up room: 1.2 at a style size of 10.
  if (!validScalar(scalar)) {
    box.width = 0.12 * s;
    return box;
  }
  // The mapped character serves only the glyph lookup: the less-than and greater-than signs become
  // angle brackets, and U+2223 the plain bar.
  uint32_t mapped = scalar == '<' ? 0x27E8 : scalar == '>' ? 0x27E9 : scalar == 0x2223 ? '|' : scalar;
  const text::Font &font = context.font->fontFor(context.style);
  std::optional<uint16_t> glyph = MathFont::glyph(char32_t(mapped), font);
  if (!glyph) {
    // Without a font glyph the character as written, not the mapped one, is set, and `height` has
    // no effect.
    const char32_t c = char32_t(scalar);
    return glyphBox(std::u32string_view(&c, 1), context, MathInk::text());
  }
  const MathBox stretched = stretchedBox(*glyph, font, height, true, *context.font);
  // Moves the middle of the glyph to the axis: ascent 12 and descent 2 put the middle at 5, so
  // with the axis at 2.5 the glyph is placed at y -2.5.
  box.place(stretched, 0, context.font->value(C::axisHeight, context.style) -
                              (stretched.ascent - stretched.descent) / 2);
  // Placing a box carries over its drawing and extents; the italic has to be copied by hand.
  box.italic = stretched.italic;
  return box;
}

// Set once: the content is laid out with its \middle delimiters at height 0
// (so nested groups are set once each), then only those delimiters are set
// again at the group's height.
MathBox MathTypesetter::leftRight(uint32_t node, const Context &context) {
  const Parts children = partsOf(node);
  if (children.empty()) return MathBox{};
  const double s = styleSize(context);
  const uint32_t content = children[0];
  Context measuring = context;
  measuring.delimiterHeight = 0;
  std::vector<Atom> atoms;
  // A \middle keeps the context and colour in force where it stands.
  struct Middle {
    size_t index;
    uint32_t node;
    Context context;
    std::optional<graphics::Color> color;
  };
  std::vector<Middle> middles;
  Context running = measuring;
  // A bare \color colours everything after it in the group, as it does
  // in any other list.
  std::optional<graphics::Color> color;
  for (uint32_t child : childrenOf(content)) {
    const LumardTexNode &c = list_.nodes[child];
    if (c.first_child == MathList::none && c.kind == LUMARD_TEX_COLOR_SWITCH) {
      color = colorOf(c.a);
      continue;
    }
    // A childless switch acts on `running` for the children after it and adds no atom of its own.
    if (c.first_child == MathList::none && switched(c, running)) continue;
    // Recorded before collect runs, so the index is the place the delimiter's atom is about to
    // take. Context and colour are copied because later switches may change both.
    if (c.kind == LUMARD_TEX_DELIMITER) middles.push_back({atoms.size(), child, running, color});
    // Only the atoms this child adds are tinted, so material before the colour switch keeps its
    // ink. Tinting leaves custom inks alone, so a colour set deeper inside survives.
    const size_t from = atoms.size();
    collect(child, running, atoms);
    if (color)
      for (size_t i = from; i < atoms.size(); ++i) atoms[i].box.tint(*color);
  }
  // The measuring join gets a copy, because the atoms are needed intact for the second join once
  // the delimiters have been replaced.
  std::vector<Atom> measured = atoms;
  const MathBox first = join(measured, context, false);
  const double a = context.font->value(C::axisHeight, context.style);
  // The farthest reach of the content from the axis, up or down. Delimiters are centred on the
  // axis, so twice this covers both sides.
  const double e = std::max(first.ascent - a, first.descent + a);
  // As in TeX, a delimiter may fall a little short of its content, by a share or by a fixed
  // amount, whichever leaves it taller. With s 10, e 10 gives max(18.02, 15) = 18.02, while e 40
  // gives max(72.08, 75) = 75.
  const double h = std::max(2 * e * 0.901, 2 * e - 0.5 * s);
  MathBox inner = first;
  if (!middles.empty()) {
    for (const Middle &middle : middles) {
      // A \middle at the end that added no atom has nothing to replace.
      if (middle.index >= atoms.size()) continue;
      MathBox box = delimiterAt(list_.nodes[middle.node].code, h, middle.context);
      if (middle.color) box.tint(*middle.color);
      // Only the box is exchanged; the atom keeps its class, so the second join spaces it by the
      // same class as the first.
      atoms[middle.index].box = std::move(box);
    }
    // Joined afresh, since a taller delimiter can also be wider and then moves everything after
    // it.
    inner = join(atoms, context, false);
  }
  const LumardTexNode &n = list_.nodes[node];
  MathBox left = delimiterAt(n.code, h, context);
  MathBox right = delimiterAt(n.b, h, context);
  MathBox box;
  // Taking moves the drawing out but leaves the extents, so the widths of the three boxes can
  // still be read below.
  box.take(left, 0, 0);
  box.take(inner, left.width, 0);
  box.take(right, left.width + inner.width, 0);
  box.width = left.width + inner.width + right.width;
  box.italic = right.italic;
  return box;
}

// Builds either a symbol, when the node has a code, centred on the axis and possibly enlarged, or
// a name set from the node's children. `limits` and `italic` go back to scripts, which decides
// from them where the scripts stand.
MathTypesetter::Operator MathTypesetter::largeOperator(uint32_t node, const Context &context) {
  const LumardTexNode &n = list_.nodes[node];
  Operator op;
  // Flag 1 demands limits and wins over flag 2, which forbids them. With neither, only display
  // style puts scripts above and below.
  op.limits = (n.flags & 1) || (!(n.flags & 2) && context.style.level == MathStyle::display);
  if (n.code) {
    const text::Font &font = context.font->fontFor(context.style);
    const std::u32string text = [&] {
      std::u32string t;
      for (char16_t c : unicode::decodeUtf8(list_.text(n.a, n.b))) t.push_back(c);
      return t;
    }();
    // The node's text only decides whether a font glyph is looked up; the glyph itself comes from
    // the code.
    const std::u32string scalars = text;
    std::optional<uint16_t> glyph =
        scalars.empty() ? std::nullopt : MathFont::glyph(char32_t(n.code), font);
    if (!glyph) {
      op.box = glyphBox(std::u32string(1, char32_t(n.code)), context, MathInk::text());
      op.box.italic = 0;
      return op;
    }
    uint16_t g = *glyph;
    if (context.style.level == MathStyle::display) {
      // Only display style enlarges the symbol: the first variant whose scaled advance reaches
      // this minimum replaces the base glyph.
      const double target = context.font->value(C::displayOperatorMinHeight, context.style);
      auto found = context.font->mathTable->vertical.find(g);
      if (found != context.font->mathTable->vertical.end() && !found->second.variants.empty()) {
        const MathTable::Construction &c = found->second;
        std::optional<uint16_t> chosen;
        for (const MathTable::Variant &v : c.variants)
          if (context.font->scaled(v.advance, font) >= target) {
            chosen = v.glyph;
            break;
          }
        if (!chosen && !(c.assembly && context.font->assemble(*c.assembly, font, target))) chosen = c.variants.back().glyph;
        if (chosen) g = *chosen;
      }
    }
    const MathFont::GlyphMetrics m = context.font->metrics(g, font);
    // Shifts the symbol so that its middle lies on the axis. With ascent 8, descent 2 and axis
    // 2.5, c is -0.5, and the extents below become 7.5 and 2.5.
    const double c = context.font->value(C::axisHeight, context.style) - (m.ascent - m.descent) / 2;
    op.box.append({MathDrawOp::Glyphs{font, {g}, {{0, c}}, MathInk::text()}});
    op.box.width = m.advance;
    op.box.ascent = m.ascent + c;
    op.box.descent = m.descent - c;
    op.box.italic = m.italic;
    op.box.glyph = std::make_pair(font, g);
    op.italic = m.italic;
    return op;
  }
  // Operator names: upright glyph runs.
  Context upright = context;
  // Replaces the high byte of the face only; the low byte stays as the surroundings set it.
  upright.face = uint16_t(2 << 8 | (context.face & 0xFF));
  double x = 0;
  for (uint32_t child : childrenOf(node)) {
    MathBox piece;
    if (list_.nodes[child].kind == LUMARD_TEX_TEXT) {
      // The symbols of a text child are gathered into one string first, so a name is set as a
      // single run rather than letter by letter. Children of other kinds are passed over.
      std::u16string text;
      for (uint32_t sym : childrenOf(child))
        if (list_.nodes[sym].kind == LUMARD_TEX_SYMBOL) text += unicode::decodeUtf8(list_.text(list_.nodes[sym].a, list_.nodes[sym].b));
      piece = glyphRun(text, upright);
    } else {
      std::vector<Atom> atoms;
      collect(child, upright, atoms);
      piece = join(atoms, upright, false);
    }
    op.box.place(piece, x, 0);
    x += piece.width;
    // The last piece decides the box's italic. The operator's own `italic`, by which scripts
    // shifts limits and subscripts, is not set for names.
    op.box.italic = piece.italic;
  }
  op.box.width = x;
  return op;
}

// Sets a nucleus with its scripts. parts[0] is the nucleus; flag 1 says that parts[1] is a
// subscript, flag 2 that parts[2] is a superscript. An operator with limits gets them centred
// above and below; everything else gets them at its right, with shifts taken from the font and
// enlarged where boxes would come too close.
MathTypesetter::Atom MathTypesetter::scripts(uint32_t node, const Context &context) {
  const Parts parts = partsOf(node);
  const LumardTexNode &n = list_.nodes[node];
  const MathStyle style = context.style;
  const MathFont &font = *context.font;
  // The nucleus.
  AtomClass cls = AtomClass::ord;
  MathBox nucleus;
  bool isOperator = false;
  Operator op;
  // A nucleus of one node is set as an atom, so that its class passes to the result. Longer lists
  // and nested scripts are set as lists and count as ordinary.
  const Parts inside = partsOf(parts[0]);
  if (inside.size() == 1 && list_.nodes[inside[0]].kind == LUMARD_TEX_LARGE_OP) {
    op = largeOperator(inside[0], context);
    // Only the box is moved out; `op.limits` and `op.italic` are still read further down.
    nucleus = std::move(op.box);
    cls = AtomClass::op;
    isOperator = true;
  } else if (inside.size() == 1 && list_.nodes[inside[0]].kind != LUMARD_TEX_SCRIPTS) {
    if (std::optional<Atom> single = atom(inside[0], context)) {
      nucleus = std::move(single->box);
      cls = single->cls;
    } else {
      nucleus = layoutList(parts[0], context);
    }
  } else {
    nucleus = layoutList(parts[0], context);
  }
  const MathStyle scriptLevel = scriptStyle(style);
  std::optional<MathBox> sub, sup, prime;
  // Subscripts are always cramped, while a superscript is cramped only if its surroundings are.
  if (n.flags & 1) sub = listWith(parts[1], context, {scriptLevel.level, true});
  // A math font draws its primes raised already, as the superscript they
  // stand for: they go beside the nucleus at its own size, and a
  // superscript written after them follows them.
  const size_t primeCount = (n.flags & 2) && !(isOperator && op.limits) ? leadingPrimes(parts[2]) : 0;
  if (primeCount > 0) prime = primes(parts[2], primeCount, context);
  // A list of nothing but primes leaves no superscript. Otherwise the primes are skipped so that
  // they are not drawn twice: two primes and a 2 leave just the 2.
  if ((n.flags & 2) && (primeCount == 0 || primeCount < list_.childCount(parts[2])))
    sup = listWith(parts[2], context, {scriptLevel.level, style.cramped}, primeCount);

  if (isOperator && op.limits) {
    const double w = nucleus.width, J = op.italic;
    // The widest of the three sets the width and the others are centred in it: an operator 10 wide
    // under a limit of 16 starts at x 3. A slanted operator moves its upper limit right and its
    // lower one left, each by half the italic.
    const double W = std::max({w, sup ? sup->width : 0.0, sub ? sub->width : 0.0, 0.0});
    MathBox box;
    box.place(nucleus, (W - w) / 2, 0);
    // The space above the operator is the larger of the least gap and what the least baseline rise
    // leaves after the script's descent. With a gap of 2, a rise of 3 and a descent of 2 it is
    // max(2, 1) = 2, and the baseline lies 4 above the operator's top.
    if (sup)
      box.place(*sup, J / 2 + (W - sup->width) / 2,
                nucleus.ascent +
                    std::max(font.value(C::upperLimitGapMin, style),
                             font.value(C::upperLimitBaselineRiseMin, style) - sup->descent) +
                    sup->descent);
    if (sub)
      box.place(*sub, (W - sub->width) / 2 - J / 2,
                -(sub->ascent + nucleus.descent +
                  std::max(font.value(C::lowerLimitGapMin, style),
                           font.value(C::lowerLimitBaselineDropMin, style) - sub->ascent)));
    // Set back to W: half the italic may push a limit past the right edge, and that overhang must
    // not widen the box.
    box.width = W;
    return {AtomClass::op, std::move(box)};
  }

  double u = 0, v = 0;
  // Scripts on a single glyph start from the font's fixed shifts. On a larger box they start from
  // its top and bottom, so they move out with it. An operator also carries `glyph`, hence the
  // separate test.
  if (!nucleus.glyph || isOperator) {
    u = nucleus.ascent - font.value(C::superscriptBaselineDropMax, scriptLevel);
    v = nucleus.descent + font.value(C::subscriptBaselineDropMin, scriptLevel);
  }
  const C shiftUp = style.cramped ? C::superscriptShiftUpCramped : C::superscriptShiftUp;
  // A tall nucleus lifts its primes as far as it would lift a superscript.
  const double primeRise = std::max(0.0, u - font.value(shiftUp, style));
  // The rise must satisfy three demands: the height of the nucleus, the font's usual shift, and
  // keeping the bottom of the superscript high enough above the baseline.
  if (sup)
    u = std::max({u, font.value(shiftUp, style), sup->descent + font.value(C::superscriptBottomMin, style)});
  if (sup && sub) {
    v = std::max(v, font.value(C::subscriptShiftDown, style));
    // The space between the superscript's bottom and the subscript's top. With u 4, descent 1,
    // subscript ascent 5 and v 3 it is 3 - 2 = 1.
    const double gap = (u - sup->descent) - (sub->ascent - v);
    const double minGap = font.value(C::subSuperscriptGapMin, style);
    if (gap < minGap) {
      // The subscript first gives way alone: with a least gap of 2, v goes from 3 to 4. If the
      // superscript's bottom, here 3, is still under the font's limit, say 3.5, both scripts rise
      // by the 0.5 missing, which leaves the gap at 2.
      v += minGap - gap;
      const double d = font.value(C::superscriptBottomMaxWithSubscript, style) - (u - sup->descent);
      if (d > 0) {
        u += d;
        v -= d;
      }
    }
  } else if (sub) {
    // Without a superscript above it, a tall subscript is only kept from reaching too high beside
    // the nucleus.
    v = std::max({v, font.value(C::subscriptShiftDown, style), sub->ascent - font.value(C::subscriptTopMax, style)});
  }
  double right = nucleus.width;
  // A superscript starts past the italic overhang of a slanted letter, while a subscript tucks in
  // under it. An operator's width is used as it is for the superscript, and its subscript is
  // pulled back by the italic.
  double supX = isOperator ? nucleus.width : nucleus.width + nucleus.italic;
  const double subX = isOperator ? nucleus.width - op.italic : nucleus.width;
  // Measured: the nucleus's drawing moves into the box.
  MathBox box = std::move(nucleus);
  // The italic has already gone into the script positions, and with scripts the box is no longer a
  // single glyph, so neither may be seen by an enclosing construct.
  box.italic = 0;
  box.glyph.reset();
  if (prime) {
    box.take(*prime, supX, primeRise);
    // The superscript begins after the primes, but the subscript keeps its place against the
    // nucleus and may lie beneath them.
    supX += prime->width;
    right = std::max(right, supX);
  }
  if (sup) {
    box.take(*sup, supX, u);
    right = std::max(right, supX + sup->width);
  }
  if (sub) {
    box.take(*sub, subX, -v);
    right = std::max(right, subX + sub->width);
  }
  box.width = right + font.value(C::spaceAfterScript, style);
  return {cls, std::move(box)};
}

// Sets both parts, finds how far each moves from the baseline, with or without a bar, and centres
// them over each other. Delimiters, if the node names them, are added around the finished stack.
MathBox MathTypesetter::fraction(uint32_t node, const Context &context) {
  const Parts parts = partsOf(node);
  const LumardTexNode &n = list_.nodes[node];
  const MathFont &font = *context.font;
  const double s = styleSize(context);
  MathStyle F = context.style;
  // The field holds a style level plus one: 0 keeps the surrounding style, 1 to 4 pick a level,
  // and anything higher means text style.
  if (n.font != 0) F.level = n.font - 1 <= 3 ? MathStyle::Level(n.font - 1) : MathStyle::text;
  MathBox num = listWith(parts[0], context, F.numerator());
  MathBox den = listWith(parts[1], context, F.denominator());
  // Flag 2 gives the thickness as a multiple of the style size; otherwise the font's own is used.
  const double t = (n.flags & 2) ? s * f32(n.a) : font.value(C::fractionRuleThickness, F);
  const double a = font.value(C::axisHeight, F);
  const bool D = F.level == MathStyle::display;
  double up, down;
  // Flag 1 or a thickness of 0 leaves the bar out, as in a binomial, and the parts are then spaced
  // against each other instead of against the bar.
  const bool bar = !(n.flags & 1) && t > 0;
  if (!bar) {
    up = font.value(D ? C::stackTopDisplayStyleShiftUp : C::stackTopShiftUp, F);
    down = font.value(D ? C::stackBottomDisplayStyleShiftDown : C::stackBottomShiftDown, F);
    const double min = font.value(D ? C::stackDisplayStyleGapMin : C::stackGapMin, F);
    const double gap = (up - num.descent) - (den.ascent - down);
    if (gap < min) {
      // The missing space is shared equally: a gap of 1 where 3 is needed moves each part by 1.
      up += (min - gap) / 2;
      down += (min - gap) / 2;
    }
  } else {
    // The numerator takes the font's shift unless its bottom would come too near the bar. With
    // axis 2.5, thickness 0.4, gap 1 and descent 2, it needs at least 2.5 + 0.2 + 1 + 2 = 5.7.
    up = std::max(font.value(D ? C::fractionNumeratorDisplayStyleShiftUp : C::fractionNumeratorShiftUp, F),
                  a + t / 2 + font.value(D ? C::fractionNumDisplayStyleGapMin : C::fractionNumeratorGapMin, F) +
                      num.descent);
    // The same below the bar, measured from its lower edge: an ascent of 7 and a gap of 1 need 8 -
    // 2.3 = 5.7.
    down = std::max(font.value(D ? C::fractionDenominatorDisplayStyleShiftDown : C::fractionDenominatorShiftDown, F),
                    font.value(D ? C::fractionDenomDisplayStyleGapMin : C::fractionDenominatorGapMin, F) +
                        den.ascent - (a - t / 2));
  }
  const double p = 0.12 * s;
  // The padding on each side is half covered by the bar. At s 10 a part 20 wide gives W 22.4, and
  // the bar runs from 0.6 to 21.8, overhanging the part by 0.6 at both ends.
  const double W = std::max(num.width, den.width) + 2 * p;
  MathBox box;
  box.take(num, (W - num.width) / 2, up);
  box.take(den, (W - den.width) / 2, -down);
  if (bar) box.append({MathDrawOp::Rule{graphics::Rect(p / 2, a - t / 2, W - p, t), MathInk::text()}});
  box.width = W;
  // When only one delimiter is given, the other side still goes through delimiterAt and gets the
  // width of an empty one.
  if (!n.code && !n.b) return box;
  // The delimiters depend on the style and font size, not on how tall the parts are: at size 10
  // they ask for 24 in display style and 12 otherwise.
  const double h = (D ? 2.4 : 1.2) * font_->fontFor(context.style).size();
  MathBox left = delimiterAt(n.code, h, context);
  MathBox right = delimiterAt(n.b, h, context);
  MathBox out;
  out.take(left, 0, 0);
  out.take(box, left.width, 0);
  out.take(right, left.width + box.width, 0);
  return out;
}

MathBox MathTypesetter::radical(uint32_t node, const Context &context) {
  const Parts parts = partsOf(node);
  const MathFont &font = *context.font;
  const MathStyle style = context.style;
  MathBox body = listWith(parts[0], context, {style.level, true});
  const double t = font.value(C::radicalRuleThickness, style);
  double gap = font.value(style.level == MathStyle::display ? C::radicalDisplayStyleVerticalGap : C::radicalVerticalGap, style);
  const double extra = font.value(C::radicalExtraAscender, style);
  const text::Font &f = font.fontFor(style);
  std::optional<uint16_t> glyph = MathFont::glyph(U'\u221A', f);
  // A font without the root sign yields the body alone.
  if (!glyph) return body;
  const double target = t + gap + body.ascent + body.descent;
  const MathBox sign = stretchedBox(*glyph, f, target, true, font);
  const double signHeight = sign.ascent + sign.descent;
  // A sign taller than needed shares its surplus: with a target of 20 and a sign of 24 the gap
  // grows by 2, and the sign's foot reaches 2 below the body.
  if (signHeight > target) gap += (signHeight - target) / 2;
  // r is the top of the rule, and c places the sign so that its top meets it; the two must agree
  // or the join shows a step.
  const double r = body.ascent + gap + t;
  const double c = r - sign.ascent;
  MathBox box;
  double x0 = 0;
  if (parts.size() > 1) {
    const MathBox degree = listWith(parts[1], context, {MathStyle::scriptScript, true});
    const double kb = font.value(C::radicalKernBeforeDegree, style);
    const double ka = font.value(C::radicalKernAfterDegree, style);
    // The kern after the degree is often negative, drawing the sign in under it: 3 + 5 - 6 puts
    // the sign at 2. The clamp keeps the sign from starting left of the box.
    x0 = std::max(0.0, kb + degree.width + ka);
    // The degree's bottom lies a percentage of the sign's height above the sign's foot: 60 percent
    // of a sign 20 high is 12.
    box.place(degree, kb,
              degree.descent + c - sign.descent +
                  signHeight * (*font.mathTable)[C::radicalDegreeBottomRaisePercent] / 100.0);
  }
  box.place(sign, x0, c);
  box.append({MathDrawOp::Rule{graphics::Rect(x0 + sign.width, body.ascent + gap, body.width, t), MathInk::text()}});
  box.take(body, x0 + sign.width, 0);
  box.width = x0 + sign.width + body.width;
  // Leaves the font's extra white space above the rule, which nothing drawn would account for.
  box.ascent = std::max(box.ascent, r + extra);
  return box;
}

// Places a mark over or under a base set in cramped style. Flag 1 puts the mark below, flag 2
// makes it wide, fitted to the base; a plain mark is taken at its smallest size. A missing base
// gives an empty box, and a mark the font lacks leaves the base alone.
MathBox MathTypesetter::accent(uint32_t node, const Context &context) {
  const Parts parts = partsOf(node);
  if (parts.empty()) return MathBox{};
  const LumardTexNode &n = list_.nodes[node];
  const MathFont &font = *context.font;
  const MathStyle style = context.style;
  MathBox base = listWith(parts[0], context, {style.level, true});
  const text::Font &f = font.fontFor(style);
  std::optional<uint16_t> glyph = validScalar(n.code) ? MathFont::glyph(char32_t(n.code), f) : std::nullopt;
  if (!glyph) return base;
  const bool wide = n.flags & 2;
  const MathBox mark = wide ? wideAccent(*glyph, f, base.width, font) : stretchedBox(*glyph, f, 0, false, font);
  // Kept before the reset, because the attachment point further down depends on which glyph the
  // base is.
  const auto baseGlyph = base.glyph;
  base.glyph.reset();
  // A wide accent broader than its base widens the box on both sides, so
  // it never reaches into its neighbours.
  const double grow = wide ? std::max(0.0, (mark.width - base.width) / 2) : 0;
  MathBox box;
  box.place(base, grow, 0);
  box.italic = base.italic;
  box.breaks = base.breaks;
  box.tags = base.tags;
  double x = (base.width - mark.width) / 2 + grow, y;
  if (n.flags & 1) {
    // Hangs the mark's top one gap beneath the base: descent 2, gap 1 and mark ascent 3 give y -6,
    // with the top at -3.
    y = -(base.descent + font.value(C::underbarVerticalGap, style) + mark.ascent);
  } else if (!combining(n.code)) {
    y = base.ascent + font.value(C::overbarVerticalGap, style) + mark.descent;
  } else {
    // Combining marks are drawn to sit right over a base of the font's accentBaseHeight, so only
    // the excess lifts them: ascent 7 against 4.5 gives 2.5. A lower base leaves the mark where
    // the font drew it.
    y = std::max(base.ascent - font.value(C::accentBaseHeight, style), 0.0);
    if (!(n.flags & 2)) {
      // The horizontal point where mark and base meet: the font's own value if it lists one, else
      // the middle of the glyph's ink.
      auto attachment = [&](uint16_t g, const text::Font &in) {
        auto found = font.mathTable->topAccentAttachments.find(g);
        if (found != font.mathTable->topAccentAttachments.end()) return font.scaled(found->second, in);
        return in.bounds(g).midX();
      };
      const double baseAttach = baseGlyph ? attachment(baseGlyph->second, baseGlyph->first) : base.width / 2;
      // Brings the two points together: 6 on the base and -2 on the mark put the mark at x 8. A
      // base that is not one glyph uses half its width.
      x = baseAttach - attachment(*glyph, f);
    }
  }
  box.place(mark, x, y);
  // A plain mark that sticks out to the side must not add space around its base, so the width is
  // set again after placing.
  box.width = std::max(base.width, mark.width);
  return box;
}

// The widest size variant that stays within the base (and a tolerance of
// a tenth of an em), as TeX picks a wide hat; an arrow or group too short
// for the base is stretched to it; else the narrowest variant.
MathBox MathTypesetter::wideAccent(uint16_t glyph, const text::Font &f, double width, const MathFont &font) const {
  const auto found = font.mathTable->horizontal.find(glyph);
  if (found == font.mathTable->horizontal.end() || found->second.variants.empty())
    return stretchedBox(glyph, f, width, false, font);
  const MathTable::Construction &c = found->second;
  const double limit = width + 0.1 * f.size();
  std::optional<uint16_t> fits;
  // The last fit wins, which relies on variants running from narrow to wide. For a base of 20 at
  // font size 10 the limit is 21, so of 8, 15 and 22 the one of 15 is chosen.
  for (const MathTable::Variant &v : c.variants)
    if (font.scaled(v.advance, f) <= limit) fits = v.glyph;
  // Stretching is left for bases wider than the widest variant, and needs an assembly: with
  // variants up to 22, a base of 40 is stretched, but one of 20 is not.
  if (c.assembly && font.scaled(c.variants.back().advance, f) < width) return stretchedBox(glyph, f, width, false, font);
  return stretchedBox(fits.value_or(c.variants.front().glyph), f, 0, false, font);
}

// Puts something over the base, or under it with flag 1. Code 0 stacks the second part as a limit,
// an overline or underscore draws a rule, and any other character is stretched to the base as a
// brace with the second part beyond it.
MathBox MathTypesetter::overUnder(uint32_t node, const Context &context) {
  const Parts parts = partsOf(node);
  if (parts.empty()) return MathBox{};
  const LumardTexNode &n = list_.nodes[node];
  const MathFont &font = *context.font;
  const MathStyle style = context.style;
  const bool under = n.flags & 1;
  const MathBox base = layoutList(parts[0], context);
  std::optional<MathBox> script;
  if (parts.size() > 1) script = listWith(parts[1], context, {scriptStyle(style).level, style.cramped});
  if (n.code == 0) {
    if (!script) return base;
    const double W = std::max({base.width, script->width, 0.0});
    MathBox box;
    box.place(base, (W - base.width) / 2, 0);
    if (!under)
      box.place(*script, (W - script->width) / 2,
                base.ascent +
                    std::max(font.value(C::upperLimitGapMin, style),
                             font.value(C::upperLimitBaselineRiseMin, style) - script->descent) +
                    script->descent);
    else
      box.place(*script, (W - script->width) / 2,
                -(script->ascent + base.descent +
                  std::max(font.value(C::lowerLimitGapMin, style),
                           font.value(C::lowerLimitBaselineDropMin, style) - script->ascent)));
    box.width = W;
    return box;
  }
  if (n.code == 0x203E || n.code == '_') {
    // Starts from a copy of the base, so its width, italic, breaks and tags all carry over and
    // only the extent on the rule's side changes.
    MathBox box = base;
    if (!under) {
      const double gap = font.value(C::overbarVerticalGap, style), t = font.value(C::overbarRuleThickness, style);
      box.append({MathDrawOp::Rule{graphics::Rect(0, base.ascent + gap, base.width, t), MathInk::text()}});
      // The font's extra space lies beyond the rule: ascent 7, gap 1, thickness 0.4 and extra 0.4
      // make 8.8.
      box.ascent = base.ascent + gap + t + font.value(C::overbarExtraAscender, style);
    } else {
      const double gap = font.value(C::underbarVerticalGap, style), t = font.value(C::underbarRuleThickness, style);
      // The rectangle starts at its lower edge, so the thickness is subtracted too: descent 2, gap
      // 1 and thickness 0.4 put it from -3.4 up to -3.
      box.append({MathDrawOp::Rule{graphics::Rect(0, -(base.descent + gap + t), base.width, t), MathInk::text()}});
      box.descent = base.descent + gap + t + font.value(C::underbarExtraDescender, style);
    }
    return box;
  }
  const text::Font &f = font.fontFor(style);
  std::optional<uint16_t> glyph = validScalar(n.code) ? MathFont::glyph(char32_t(n.code), f) : std::nullopt;
  if (!glyph) return base;
  const MathBox brace = stretchedBox(*glyph, f, base.width, false, font);
  const double W = std::max({brace.width, base.width, script ? script->width : 0.0});
  // In both directions `below` separates the base from the brace, and `above` the brace from the
  // script.
  const double below = font.value(C::stretchStackGapBelowMin, style);
  const double above = font.value(C::stretchStackGapAboveMin, style);
  // Gaps are measured to the brace's ink: a brace glyph's ink may start
  // well above its baseline.
  const auto [inkBottom, inkTop] = inkExtent(brace);
  MathBox box;
  box.place(base, (W - base.width) / 2, 0);
  if (!under) {
    // Sets the brace's ink, not its baseline, one gap above the base: with ascent 7, gap 1 and ink
    // starting at 5, y is 3 and the ink begins at 8.
    const double y = below + base.ascent - inkBottom;
    box.place(brace, (W - brace.width) / 2, y);
    if (script) box.place(*script, (W - script->width) / 2, y + inkTop + above + script->descent);
  } else {
    // The mirror image: the highest ink of the brace ends one gap under the base's descent.
    const double y = -(below + base.descent + inkTop);
    box.place(brace, (W - brace.width) / 2, y);
    if (script) box.place(*script, (W - script->width) / 2, y + inkBottom - above - script->ascent);
  }
  box.width = W;
  return box;
}

MathBox MathTypesetter::extensibleArrow(uint32_t node, const Context &context) {
  const Parts parts = partsOf(node);
  const LumardTexNode &n = list_.nodes[node];
  const MathFont &font = *context.font;
  const MathStyle style = context.style;
  const double s = styleSize(context);
  const MathStyle script = scriptStyle(style);
  const MathBox over = parts.size() > 0 ? listWith(parts[0], context, {script.level, style.cramped}) : MathBox{};
  const std::optional<MathBox> under =
      parts.size() > 1 ? std::optional(listWith(parts[1], context, {script.level, true})) : std::nullopt;
  // The arrow reaches past its longer label by one style size in all: labels of 12 and 20 at size
  // 10 ask for 30.
  const double L = s + std::max(over.width, under ? under->width : 0.0);
  const text::Font &f = font.fontFor(style);
  std::optional<uint16_t> glyph = validScalar(n.code) ? MathFont::glyph(char32_t(n.code), f) : std::nullopt;
  if (!glyph) return over;
  const MathBox arrow = stretchedBox(*glyph, f, L, false, font);
  // The arrow may come out longer or shorter than asked, so all parts are centred in the larger
  // length.
  const double H = std::max(L, arrow.width);
  const double g = font.value(C::upperLimitGapMin, style) / 2;
  MathBox box;
  box.place(arrow, (H - arrow.width) / 2, 0);
  box.place(over, (H - over.width) / 2, arrow.ascent + g + over.descent);
  // A label without width is left out, so that it adds no depth under the arrow.
  if (under && under->width != 0) box.place(*under, (H - under->width) / 2, -(under->ascent + g + arrow.descent));
  box.width = H;
  return box;
}

// Codes 4 to 7 draw strikes across the content; the others pad it and may add a fill and a frame.
// Each strike or frame line is 0.04 of the style size wide.
MathBox MathTypesetter::enclose(uint32_t node, const Context &context) {
  const LumardTexNode &n = list_.nodes[node];
  const double s = styleSize(context);
  MathBox inner = layoutList(node, context);
  const double w = 0.04 * s;
  if (n.code >= 4 && n.code <= 7) {
    // A strike must overshoot its material, or it lies on a letter's own
    // diagonal: one glyph gets 0.2 em above and below, longer material
    // 0.2 em on each side.
    const bool single = inner.glyph.has_value();
    const double side = n.code == 7 || single ? 0 : 0.2 * s, pad = n.code != 7 && single ? 0.2 * s : 0;
    MathBox box;
    box.place(inner, side, 0);
    box.width = inner.width + 2 * side;
    box.ascent = std::max(box.ascent, inner.ascent + pad);
    box.descent = std::max(box.descent, inner.descent + pad);
    // Corners are taken after the overshoot has been added, so a diagonal crosses the padded box
    // from end to end. Code 4 rises to the right, 5 falls, and 6 draws both.
    const double x0 = 0, y0 = -box.descent, x1 = box.width, y1 = box.ascent;
    graphics::Path path;
    if (n.code == 4 || n.code == 6) {
      path.moveTo({x0, y0});
      path.lineTo({x1, y1});
    }
    if (n.code == 5 || n.code == 6) {
      path.moveTo({x0, y1});
      path.lineTo({x1, y0});
    }
    if (n.code == 7) {
      // The level strike runs at the axis through the content's own width; it gets no overshoot.
      const double axis = context.font->value(C::axisHeight, context.style);
      path.moveTo({0, axis});
      path.lineTo({inner.width, axis});
    }
    box.append({MathDrawOp::Stroke{std::move(path), w, false, MathInk::text()}});
    return box;
  }
  const double p = 0.3 * s;
  // In y-up space the rectangle starts at its lower edge. Content 20 wide with ascent 7 and
  // descent 2, padded by 3, gives x 0, y -5, width 26 and height 15.
  const graphics::Rect R(0, -(inner.descent + p), inner.width + 2 * p, inner.ascent + inner.descent + 2 * p);
  MathBox box;
  if (n.a) {
    // Text on a fixed fill takes the ink that reads on it, on light and
    // dark pages alike.
    const graphics::Color fill = colorOf(n.a);
    // The fill goes in before the content, so that it lies behind it; the content must get its new
    // ink before it is placed below.
    box.append({MathDrawOp::Fill{R, MathInk::custom(fill)}});
    inner.setOnFill(fill);
  }
  // Insetting by half the line width keeps the outer edge of the frame on the padded rectangle,
  // not beyond it. A zero colour means the frame follows the text colour.
  if (n.code == 0 || n.code == 2 || n.code == 3 || n.code == 8 || n.code == 9)
    box.append({MathDrawOp::Stroke{graphics::Path::rect(R.insetBy(w / 2, w / 2)), w, false,
                                   n.b ? MathInk::custom(colorOf(n.b)) : MathInk::text()}});
  box.place(inner, p, 0);
  // The padding counts towards the size whether or not a frame or fill was drawn.
  box.width = inner.width + 2 * p;
  box.ascent = inner.ascent + p;
  box.descent = inner.descent + p;
  return box;
}

}  // namespace lumard
