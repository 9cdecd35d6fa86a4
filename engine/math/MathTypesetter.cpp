/*
 * Turns a checked node list into one drawable box. Each list is first flattened into a row of
 * atoms, where switches with their contents dissolve into the row around them, and each remaining
 * node is built into a box with a spacing class. join then settles the classes, inserts the gaps
 * and merges the boxes. Style, font and face travel down in a context, while a node with the wrong
 * number of children raises broken_, which makes layout discard the result and show the source.
 * Row storage is recycled per thread.
 */
#include "engine/math/MathTypesetter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using AtomClass = MathTypesetter::AtomClass;

// In mu; a negative entry applies only in display and text style.
constexpr std::array<std::array<int8_t, 8>, 8> spacingTable{{
    {0, 3, -4, -5, 0, 0, 0, -3},
    {3, 3, 0, -5, 0, 0, 0, -3},
    {-4, -4, 0, 0, -4, 0, 0, -4},
    {-5, -5, 0, 0, -5, 0, 0, -5},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, -4, -5, 0, 0, 0, -3},
    {-3, -3, 0, -3, -3, -3, -3, -3},
    {-3, 3, -4, -5, -3, 0, -3, -3},
}};

// Indexed by the size switch's number less one; number 6 is the normal size.
constexpr std::array<double, 11> sizeFactors{0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.44, 1.728, 2.074, 2.488};

// The space between two atoms, `mu` the style's math unit; `small` in
// script styles, where the negative entries give none.
double gapBetween(AtomClass left, AtomClass right, double mu, bool small) {
  // none has to leave here, as the table has no row or column for it. At a size of 18, mu is 1: an
  // entry of -4 gives 4 in text style and 0 in script style, while an entry of 3 gives 3 in both.
  if (left == AtomClass::none || right == AtomClass::none) return 0;
  const int e = spacingTable[size_t(left)][size_t(right)];
  if (e >= 0) return e * mu;
  return small ? 0 : -e * mu;
}

// An atom made straight into a row's storage: the element is initialised
// from the conversion's result, with no move between.
template <typename Make>
struct MadeInPlace {
  Make make;
  // Runs inside emplace_back, so the callable must not touch the vector that is being extended.
  operator MathTypesetter::Atom() const { return make(); }
};
// Deduced from the callable (older compilers deduce no aggregate).
template <typename Make>
MadeInPlace(Make) -> MadeInPlace<Make>;

// Numbers above 8 fall back to ord, so a class taken from a node always has a known value.
AtomClass classOf(uint8_t cls) { return cls <= 8 ? AtomClass(cls) : AtomClass::ord; }

float f32(uint32_t bits) { return std::bit_cast<float>(bits); }

// A box that draws nothing but has width, such as a space, does not count as empty.
bool empty(const MathBox &box) { return box.ops().empty() && box.width == 0; }

}  // namespace

namespace {

// The storage of finished rows, emptied, for the next rows on the thread.
struct SpareRows {
  // Limits what a thread holds on to: at most 64 vectors, each with room for at most 256 atoms.
  static constexpr size_t kept = 64, keptCapacity = 256;
  std::vector<std::vector<MathTypesetter::Atom>> lists;
};

SpareRows &spareRows() {
  // One pool per thread, so rows need no lock. A row destroyed on another thread leaves its
  // storage there.
  thread_local SpareRows spare;
  return spare;
}

}  // namespace

MathTypesetter::Row::Row() {
  SpareRows &spare = spareRows();
  if (!spare.lists.empty()) {
    atoms_ = std::move(spare.lists.back());
    spare.lists.pop_back();
  }
}

MathTypesetter::Row::~Row() {
  // clear destroys the boxes but keeps the capacity, which is what makes the vector worth storing.
  // A vector that never allocated or grew too large is freed as usual.
  atoms_.clear();
  SpareRows &spare = spareRows();
  if (atoms_.capacity() > 0 && atoms_.capacity() <= SpareRows::keptCapacity && spare.lists.size() < SpareRows::kept)
    spare.lists.push_back(std::move(atoms_));
}

MathTypesetter::MathTypesetter(const MathList &list, std::shared_ptr<const MathFont> font, TextFont textFont,
                               double textScale)
    : list_(list), font_(std::move(font)), textFont_(std::move(textFont)), textScale_(textScale) {}

MathBox MathTypesetter::errorBox() const {
  const text::Font mono = textFont_(false, false, true, font_->text.size() * textScale_ * 0.9);
  return lineBox(shownSource(list_.source), mono, MathInk::error());
}

std::u16string MathTypesetter::shownSource(std::string_view source) {
  // A formula read as source shows as one line: past this many units no
  // page shows more of it, and a megabyte of it would make a line of
  // millions of glyphs. Copying takes the source whole from the document.
  constexpr size_t shownUnits = 2000;
  // A UTF-8 character takes at most 4 bytes, and no UTF-16 unit needs more than 3, so 8000 bytes
  // of valid text decode to more than 2000 units. A character split at the end of this prefix
  // therefore lies beyond the cut below.
  std::u16string text = unicode::decodeUtf8(source.substr(0, 4 * shownUnits));
  if (text.size() <= shownUnits && source.size() <= 4 * shownUnits) return text;
  size_t cut = std::min(text.size(), shownUnits);
  // Drops the first half of a surrogate pair whose second half falls past the cut, leaving 1999
  // units before the ellipsis.
  if (cut > 0 && unicode::isHighSurrogate(text[cut - 1])) --cut;
  text.resize(cut);
  text += u'\u2026';
  return text;
}

MathBox MathTypesetter::layout() {
  // This has to come before any walk: the code below indexes nodes without a test and recurses as
  // deep as the tree.
  if (list_.error || !list_.holds(list_.root) ||
      !lumard_tex_check(list_.nodes.data(), list_.nodes.size(), list_.root, list_.strings.size(),
                        LUMARD_TEX_MAX_TREE_DEPTH))
    return errorBox();
  Context context;
  context.style = {list_.display ? MathStyle::display : MathStyle::text, false};
  context.font = font_;
  Row atoms;
  collectChildren(list_.root, context, atoms);
  MathBox box = join(atoms, context, !list_.display);
  // Read only after the whole tree is laid out, since the flag can be raised at any depth and the
  // nodes above it carry on regardless.
  if (broken_) return errorBox();
  if (!list_.display && !box.tags.empty()) box = box.withTagsPlaced(font_->text.size());
  return box;
}

// Lays out a node's children as a row of their own, leaving out the first skip of them. Such a row
// offers no line breaks; only the top row of an inline formula does.
MathBox MathTypesetter::layoutList(uint32_t node, const Context &context, size_t skip) {
  Row atoms;
  collectChildren(node, context, atoms, skip);
  return join(atoms, context, false);
}

bool MathTypesetter::applySwitch(const LumardTexNode &node, Context &context) const {
  switch (node.kind) {
    case LUMARD_TEX_STYLE_SWITCH:
      context.style.level = node.a <= 3 ? MathStyle::Level(node.a) : MathStyle::text;
      return true;
    case LUMARD_TEX_SIZE_SWITCH: {
      // The factor applies to font_, not to the font in the context, so nested size switches
      // replace each other: with a base size of 10, number 8 gives 14.4 wherever it stands. The
      // clamp keeps 0 and numbers above 11 inside the array.
      const double factor = sizeFactors[std::clamp<uint32_t>(node.a, 1, 11) - 1];
      if (auto sized = MathFont::at(factor * font_->size)) context.font = std::move(sized);
      return true;
    }
    case LUMARD_TEX_FONT_SWITCH:
      // The face holds two independent choices, one in each byte, and a switch replaces one and
      // keeps the other. From 0x0203, the number 5 gives 0x0205 and the number 16 gives 0x1003.
      if (node.a < 15)
        context.face = uint16_t((context.face & 0xFF00) | (node.a & 0xFF));
      else
        context.face = uint16_t((node.a & 0xFF) << 8 | (context.face & 0xFF));
      return true;
    default:
      return false;
  }
}

// A switch without children applies to the siblings after it; one with a
// child to that child only. Either way its content joins the surrounding
// list, so spacing works across it.
void MathTypesetter::collectChildren(uint32_t node, Context context, std::vector<Atom> &atoms, size_t skip) {
  // The context came in by value, so what a bare switch changes here ends with this list. The loop
  // below both counts the children and moves first past the skipped ones; if skip exceeds the
  // count, first stops at the end.
  const Children children = childrenOf(node);
  size_t count = 0;
  auto first = children.begin();
  for (auto at = children.begin(); at != children.end(); ++at)
    if (++count <= skip) ++first;
  atoms.reserve(atoms.size() + count);
  for (auto at = first; at != children.end(); ++at) {
    const LumardTexNode &child = list_.nodes[*at];
    const bool bare = child.first_child == MathList::none;
    if (bare && child.kind == LUMARD_TEX_COLOR_SWITCH) {
      // The remaining siblings are gathered apart so that the tint reaches them and not the atoms
      // already in the row. This inner loop uses them all up, hence the return after it.
      std::vector<Atom> rest;
      Context inner = context;
      for (auto next = ++Children::iterator(at); next != children.end(); ++next) {
        const LumardTexNode &sibling = list_.nodes[*next];
        if (sibling.first_child == MathList::none && switched(sibling, inner)) continue;
        collect(*next, inner, rest);
      }
      // One byte per component from the top down, scaled to 0 to 1: 0xFF800000 gives 1, about 0.5,
      // 0 and 0.
      const uint32_t a = child.a;
      const graphics::Color color = graphics::Color::rgb((a >> 24) / 255.0, ((a >> 16) & 0xFF) / 255.0,
                                                         ((a >> 8) & 0xFF) / 255.0, (a & 0xFF) / 255.0);
      for (Atom &atom : rest) {
        atom.box.tint(color);
        atoms.push_back(std::move(atom));
      }
      return;
    }
    if (bare && switched(child, context)) continue;
    collect(*at, context, atoms);
  }
}

// Adds whatever a node contributes to the row, which may be no atom, one or several. Switches
// splice their children in as separate atoms, so these keep their classes for join; the other
// kinds go through atom.
void MathTypesetter::collect(uint32_t node, const Context &context, std::vector<Atom> &atoms) {
  const LumardTexNode &n = list_.nodes[node];
  switch (n.kind) {
    case LUMARD_TEX_STYLE_SWITCH:
    case LUMARD_TEX_SIZE_SWITCH:
    case LUMARD_TEX_FONT_SWITCH: {
      Context inner = context;
      switched(n, inner);
      collectChildren(node, inner, atoms);
      return;
    }
    case LUMARD_TEX_COLOR_SWITCH: {
      std::vector<Atom> inner;
      collectChildren(node, context, inner);
      const uint32_t a = n.a;
      const graphics::Color color = graphics::Color::rgb((a >> 24) / 255.0, ((a >> 16) & 0xFF) / 255.0,
                                                         ((a >> 8) & 0xFF) / 255.0, (a & 0xFF) / 255.0);
      for (Atom &atom : inner) {
        atom.box.tint(color);
        atoms.push_back(std::move(atom));
      }
      return;
    }
    case LUMARD_TEX_TAG:
      return;
    case LUMARD_TEX_SYMBOL:
      // The commonest atom, made in place.
      atoms.emplace_back(MadeInPlace{[&] { return Atom{classOf(n.cls), symbol(n, context)}; }});
      return;
    default:
      if (std::optional<Atom> made = atom(node, context)) atoms.push_back(std::move(*made));
  }
}

std::optional<MathTypesetter::Atom> MathTypesetter::atom(uint32_t node, const Context &context) {
  const LumardTexNode &n = list_.nodes[node];
  const double s = styleSize(context);
  switch (n.kind) {
    case LUMARD_TEX_LIST:
    case LUMARD_TEX_CELL: {
      MathBox box = layoutList(node, context);
      // An empty group leaves no atom, so it takes no part in spacing.
      if (empty(box)) return std::nullopt;
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_SYMBOL:
      return Atom{classOf(n.cls), symbol(n, context)};
    case LUMARD_TEX_TEXT:
      return Atom{AtomClass::ord, textNode(node, context)};
    case LUMARD_TEX_SPACE:
      return Atom{AtomClass::none, space(n, context)};
    case LUMARD_TEX_SCRIPTS:
      // The counts are tested here, before the builder for the kind is called. Raising broken_
      // gives up the whole formula, not just this node.
      if (list_.childCount(node) != 3) {
        broken_ = true;
        return std::nullopt;
      }
      return scripts(node, context);
    case LUMARD_TEX_FRACTION:
      if (list_.childCount(node) != 2) {
        broken_ = true;
        return std::nullopt;
      }
      return Atom{AtomClass::inner, fraction(node, context)};
    case LUMARD_TEX_RADICAL:
      if (list_.childCount(node) < 1) {
        broken_ = true;
        return std::nullopt;
      }
      return Atom{AtomClass::ord, radical(node, context)};
    case LUMARD_TEX_ENCLOSE:
      return Atom{AtomClass::ord, enclose(node, context)};
    case LUMARD_TEX_ACCENT:
      return Atom{AtomClass::ord, accent(node, context)};
    case LUMARD_TEX_ARRAY:
      return Atom{AtomClass::ord, array(node, context)};
    case LUMARD_TEX_LARGE_OP:
      return Atom{AtomClass::op, largeOperator(node, context).box};
    case LUMARD_TEX_LEFT_RIGHT:
      return Atom{AtomClass::inner, leftRight(node, context)};
    case LUMARD_TEX_DELIMITER:
      return Atom{AtomClass::ord, delimiterAt(n.code, context.delimiterHeight, context)};
    case LUMARD_TEX_BIG_DELIMITER: {
      static constexpr double factors[] = {1.2, 1.2, 1.8, 2.4, 3.0};
      // Numbers above 4 use the last factor. At a font size of 10, number 3 asks for a height of
      // 24.
      const double factor = factors[std::min<uint32_t>(n.a, 4)];
      return Atom{classOf(n.cls), delimiterAt(n.code, factor * font_->fontFor(context.style).size(), context)};
    }
    case LUMARD_TEX_OVER_UNDER:
      return Atom{classOf(n.cls), overUnder(node, context)};
    case LUMARD_TEX_XARROW:
      return Atom{AtomClass::rel, extensibleArrow(node, context)};
    case LUMARD_TEX_STYLE_SWITCH:
    case LUMARD_TEX_SIZE_SWITCH:
    case LUMARD_TEX_FONT_SWITCH:
    case LUMARD_TEX_COLOR_SWITCH: {
      // collect splices these kinds itself and never sends them here. For a direct call the
      // content has to fit one atom, so it is joined and becomes ordinary.
      std::vector<Atom> atoms;
      collect(node, context, atoms);
      return Atom{AtomClass::ord, join(atoms, context, false)};
    }
    case LUMARD_TEX_PHANTOM: {
      MathBox box = layoutList(node, context);
      // Only the drawing goes; the measures stay and still take up room. 1 keeps just the width, 2
      // just the height and depth.
      box.clearOps();
      if (n.a == 1) box.ascent = box.descent = 0;
      if (n.a == 2) box.width = 0;
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_SMASH: {
      MathBox box = layoutList(node, context);
      if (n.a == 0 || n.a == 1) box.ascent = 0;
      if (n.a == 0 || n.a == 2) box.descent = 0;
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_RULE: {
      // The node's integer fields hold the bits of floats, as multiples of the style size. With a
      // size of 10, height 0.5 and raise -0.2 give an ascent of 3 and a descent of 2; a rule
      // wholly below the baseline gets ascent 0.
      const double width = s * f32(n.a), height = s * f32(n.b), raise = s * f32(n.code);
      MathBox box;
      box.append({MathDrawOp::Rule{graphics::Rect(0, raise, width, height), MathInk::text()}});
      box.width = width;
      box.ascent = std::max(height + raise, 0.0);
      box.descent = raise <= 0 ? -raise : 0;
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_RAISE: {
      MathBox box;
      box.place(layoutList(node, context), 0, s * f32(n.a));
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_LAP: {
      const MathBox inner = layoutList(node, context);
      // For a content width of 12 the shift is -12, 0 or -6: the content ends at, starts at or is
      // centred on the current point. The width is cleared after placing, so what follows starts
      // at that same point.
      const double x = n.a == 0 ? -inner.width : n.a == 1 ? 0 : -inner.width / 2;
      MathBox box;
      box.place(inner, x, 0);
      box.width = 0;
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_CLASSED:
      return Atom{classOf(n.cls), layoutList(node, context)};
    case LUMARD_TEX_MATH_CHOICE: {
      const Parts children = partsOf(node);
      // The level picks the child, so all four must be there; otherwise the node adds nothing.
      if (children.size() != 4) return std::nullopt;
      return Atom{AtomClass::ord, layoutList(children[context.style.level], context)};
    }
    case LUMARD_TEX_VCENTER: {
      const MathBox inner = layoutList(node, context);
      MathBox box;
      // Moves the middle of the box onto the axis. With ascent 8, descent 2 and the axis at 2.5
      // the middle is at 3, so the box moves by -0.5.
      box.place(inner, 0, context.font->value(MathTable::axisHeight, context.style) - (inner.ascent - inner.descent) / 2);
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_BOLD_COPY: {
      MathBox box = layoutList(node, context);
      // A separate copy is needed because box is about to be extended with its own contents.
      const MathBox copy = box;
      box.place(copy, 0.025 * s, 0);
      return Atom{AtomClass::ord, std::move(box)};
    }
    case LUMARD_TEX_RAW_TEXT:
      return Atom{AtomClass::ord, rawText(n, context)};
    default:
      return std::nullopt;
  }
}

double MathTypesetter::spacing(AtomClass left, AtomClass right, const Context &context) const {
  return gapBetween(left, right, styleSize(context) / 18, context.style.level >= MathStyle::script);
}

// Uses the atoms up: their classes may be rewritten and their drawings move into the result. The
// class pass must finish before any gap is computed, since a later atom can still change the one
// before it.
MathBox MathTypesetter::join(std::vector<Atom> &atoms, const Context &context, bool breakable) const {
  // Binary atoms without an operand on one side become ordinary.
  long previous = -1;
  for (size_t i = 0; i < atoms.size(); ++i) {
    AtomClass &cls = atoms[i].cls;
    if (cls == AtomClass::none) continue;
    const AtomClass before = previous < 0 ? AtomClass::none : atoms[size_t(previous)].cls;
    // In a row of ord, bin, bin, ord the second bin has no left operand and becomes ord, while the
    // first stays. Atoms of class none are skipped, so a space between two atoms does not hide one
    // from the other.
    if (cls == AtomClass::bin && (previous < 0 || before == AtomClass::bin || before == AtomClass::op ||
                                  before == AtomClass::rel || before == AtomClass::open || before == AtomClass::punct))
      cls = AtomClass::ord;
    if ((cls == AtomClass::rel || cls == AtomClass::close || cls == AtomClass::punct) && before == AtomClass::bin)
      atoms[size_t(previous)].cls = AtomClass::ord;
    previous = long(i);
  }
  // A binary atom at the end has no right operand either.
  if (previous >= 0 && atoms[size_t(previous)].cls == AtomClass::bin) atoms[size_t(previous)].cls = AtomClass::ord;

  MathBox out;
  if (atoms.empty()) return out;
  const bool several = atoms.size() > 1;
  if (several) {
    size_t count = 0;
    for (const Atom &atom : atoms) count += MathBox::placedCount(atom.box);
    if (count > 0) out.reserve(count);
  }
  const double mu = styleSize(context) / 18;
  const bool small = context.style.level >= MathStyle::script;
  double x = 0;
  std::optional<AtomClass> last;
  for (Atom &atom : atoms) {
    double gap = 0;
    if (atom.cls != AtomClass::none) {
      if (last) gap = gapBetween(*last, atom.cls, mu, small);
      // Must run before the atom is taken: the pair records the index of the atom's first drawing
      // operation and the x where it starts, gap included. A break comes after a binary or
      // relation, but not before a relation, a closing atom or punctuation.
      if (breakable && last && (*last == AtomClass::bin || *last == AtomClass::rel) && atom.cls != AtomClass::rel &&
          atom.cls != AtomClass::close && atom.cls != AtomClass::punct)
        out.breaks.emplace_back(out.ops().size(), x + gap);
      last = atom.cls;
    }
    // Tags are placed beside their own atom before it merges into a longer row; a single atom
    // passes them on unplaced at the end.
    if (several && !atom.box.tags.empty()) atom.box = atom.box.withTagsPlaced(styleSize(context));
    out.take(atom.box, x + gap, 0);
    // The width is read after take, so take must leave the atom's measures in place.
    x += gap + atom.box.width;
  }
  out.width = x;
  // The italic value belongs to the right edge, so the last atom supplies it. The early return for
  // an empty row keeps back valid.
  out.italic = atoms.back().box.italic;
  if (!several) {
    // The atom's drawing has moved into the row already; the rest follows.
    out.glyph = std::move(atoms.front().box.glyph);
    out.tags = std::move(atoms.front().box.tags);
  }
  return out;
}

}  // namespace lumard
