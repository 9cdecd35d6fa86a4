// Railroad (syntax) diagrams: each rule's expression laid out bottom-up into
// pieces that know their width and reach above and below their track; a
// container places its children at offsets, and the rule's finished piece
// shifts every item into place once. The first rules within the budget
// are drawn; the description names every rule.
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/ItemShift.h"
#include "engine/diagram/maps/MapLayouts.h"
#include "engine/diagram/scene/NodeShape.h"
#include "platform/unicode/Utf.h"

namespace lumard::MapLayouts {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

std::vector<DiagramItem> moved(std::vector<DiagramItem> items, double dx, double dy) {
  shiftItems(items, dx, dy);
  return items;
}

void Piece::place(Piece child, double dx, double dy) {
  parts.push_back(Part{items.size(), dx, dy, std::move(child)});
}

void Piece::flatten(double dx, double dy, std::vector<DiagramItem> &out) && {
  size_t done = 0;
  auto ownUpTo = [&](size_t end) {
    const size_t from = out.size();
    out.insert(out.end(), std::make_move_iterator(items.begin() + ptrdiff_t(done)),
               std::make_move_iterator(items.begin() + ptrdiff_t(end)));
    shiftItems(std::span(out).subspan(from), dx, dy);
    done = end;
  };
  for (Part &part : parts) {
    ownUpTo(part.after);
    std::move(part.piece).flatten(dx + part.dx, dy + part.dy, out);
  }
  ownUpTo(items.size());
}

namespace {

constexpr double r = 10;  // radius of every rounded track corner
// The parser bounds a rule's depth well below this; elements from elsewhere
// are cut off here rather than exhausting the stack.
constexpr int kMaxDepth = 256;

enum NodeKind : uint8_t {
  kRule = 0, kTerminal, kNonterminal, kSequence, kChoice, kOptional, kZeroOrMore, kOneOrMore, kSpecial
};
// A terminal that stands for a set of characters ("[a-z]", "%x30-39").
constexpr uint8_t kCharacterSet = 1;

// How a box's outline reads: text to type, a rule's name, a set of
// characters, or a special sequence.
enum class Outline { pill, rect, pointed, dashed };

DiagramItem track(Path path) {
  return {DiagramShape{std::make_shared<const Path>(std::move(path)), std::nullopt, DiagramPaint::of(Role::edge), 1.5, {}}};
}

DiagramItem line(Point a, Point b) {
  Path p;
  p.moveTo(a);
  p.lineTo(b);
  return track(std::move(p));
}

class Railroad {
 public:
  Railroad(const DiagramSource &source, const DiagramText &text)
      : source_(source), text_(text), small_(text.small()), children_(source.elements.size()) {
    const auto &els = source.elements;
    for (size_t i = 0; i < els.size(); ++i)
      if (els[i].parent < els.size() && els[i].parent != i) children_[els[i].parent].push_back(uint32_t(i));
  }

  DiagramScene scene();

 private:
  Piece piece(uint32_t index, int depth);
  // Leaves keep their locals out of the recursive descent's frames, which a
  // deeply nested rule stacks hundreds high.
  [[gnu::noinline]] Piece box(const std::string &shown, Outline outline);
  [[gnu::noinline]] Piece predicate(uint32_t index, Piece c);
  Piece sequence(uint32_t index, int depth);
  Piece branches(uint32_t index, bool optional, int depth);
  Piece loop(uint32_t index, bool zero, int depth);
  Piece first(uint32_t index, int depth) {
    return children_[index].empty() ? Piece{} : piece(children_[index].front(), depth + 1);
  }

  const DiagramSource &source_;
  const DiagramText &text_;
  DiagramText small_;
  std::vector<std::vector<uint32_t>> children_;
};

Piece Railroad::box(const std::string &shown, Outline outline) {
  const DiagramText::Block b = small_.block(shown, false, false);
  Piece p;
  const double h = b.size.height + 10;
  // Pointed ends need room of their own beside the text.
  p.width = b.size.width + 20 + (outline == Outline::pointed ? h / 2 : 0);
  p.up = p.down = h / 2;
  const Rect frame{{0, -h / 2}, {p.width, h}};
  Path path;
  switch (outline) {
    case Outline::pill: {
      // Text of several lines keeps the ends of a one-line pill: a round
      // end as tall as the box would cut into its first and last lines.
      const double round = std::min(h, b.lineHeight + 10) / 2;
      path = Path::roundedRect(frame, round, round);
      break;
    }
    case Outline::pointed: path = NodeShape(NodeShape::hexagon).path(frame); break;
    case Outline::rect:
    case Outline::dashed: path = Path::rect(frame); break;
  }
  const bool typed = outline == Outline::pill || outline == Outline::pointed;
  p.items.push_back({DiagramShape{std::make_shared<const Path>(std::move(path)),
                                  DiagramPaint::of(typed ? Role::nodeFill : Role::labelBackground),
                                  DiagramPaint::of(Role::nodeStroke), 1.3,
                                  outline == Outline::dashed ? std::vector<double>{4, 3} : std::vector<double>{}}});
  auto text = b.items({p.width / 2, 0}, DiagramPaint::of(Role::text));
  p.items.insert(p.items.end(), text.begin(), text.end());
  return p;
}

// A PEG predicate ("&" must follow, "!" must not): a dashed frame around
// its mark and the item it tests, so the item does not read as consumed.
Piece Railroad::predicate(uint32_t index, Piece c) {
  constexpr double pad = 6;
  const DiagramText::Block b = text_.block(source_.text(source_.elements[index].label), false, true);
  const double lw = b.size.width;
  Piece p;
  p.up = std::max(c.up, b.size.height / 2) + pad;
  p.down = std::max(c.down, b.size.height / 2) + pad;
  const double childX = pad + lw + pad;
  p.width = childX + c.width + pad;
  p.tracks = c.tracks;
  p.items.push_back({DiagramShape{
      std::make_shared<const Path>(Path::roundedRect(Rect{{0, -p.up}, {p.width, p.up + p.down}}, 4, 4)),
      std::nullopt, DiagramPaint::of(Role::mutedText), 1.2, {4, 3}}});
  auto mark = b.items({pad + lw / 2, 0}, DiagramPaint::of(Role::text));
  p.items.insert(p.items.end(), mark.begin(), mark.end());
  p.items.push_back(line({childX + c.width, 0}, {p.width, 0}));
  p.place(std::move(c), childX, 0);
  return p;
}

// A sequence reads left to right on one track, which a page fits to its
// width: past this width the items left out are one dashed box saying how
// many.
constexpr double kWidestSequence = 4 * DiagramBudget::readableWidth;

Piece Railroad::sequence(uint32_t index, int depth) {
  Piece p;
  bool firstChild = true;
  const std::vector<uint32_t> &kids = children_[index];
  for (size_t k = 0; k < kids.size(); ++k) {
    Piece c = piece(kids[k], depth + 1);
    const bool last = !firstChild && p.width + 14 + c.width > kWidestSequence;
    if (last) c = box(unicode::encodeUtf8(DiagramBudget::moreText(kids.size() - k, u"item", u"items")), Outline::dashed);
    if (!firstChild) {
      p.items.push_back(line({p.width, 0}, {p.width + 14, 0}));
      p.width += 14;
    }
    firstChild = false;
    const double x = p.width;
    p.width += c.width;
    p.up = std::max(p.up, c.up);
    p.down = std::max(p.down, c.down);
    p.tracks = std::max(p.tracks, c.tracks);
    p.place(std::move(c), x, 0);
    if (last) break;
  }
  return p;
}

Piece Railroad::branches(uint32_t index, bool optional, int depth) {
  std::vector<Piece> all;
  if (optional) all.emplace_back();
  // Each branch's track runs down past the ones above it: past the budget
  // the alternatives left out are one dashed box saying how many.
  const std::vector<uint32_t> &kids = children_[index];
  const size_t shown = std::min(kids.size(), DiagramBudget::elements);
  for (size_t k = 0; k < shown; ++k) all.push_back(piece(kids[k], depth + 1));
  if (shown < kids.size()) {
    const std::u16string more = DiagramBudget::moreText(kids.size() - shown, u"alternative", u"alternatives");
    all.push_back(box(unicode::encodeUtf8(more), Outline::dashed));
  }
  Piece p;
  p.width = 4 * r;
  if (all.empty()) return p;
  double W = 0;
  for (const Piece &b : all) W = std::max(W, b.width);
  const double width = p.width = W + 4 * r;
  p.up = all.front().up;
  p.tracks = 0;
  for (const Piece &b : all) p.tracks += b.tracks;
  double y = 0, lastDown = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    Piece &b = all[i];
    if (i > 0) y += lastDown + b.up + 10;
    lastDown = b.down;
    const double x = 2 * r + (W - b.width) / 2;
    if (i == 0) {
      p.items.push_back(line({0, 0}, {x, 0}));
      p.items.push_back(line({x + b.width, 0}, {width, 0}));
    } else {
      Path path;
      path.moveTo({0, 0});
      path.quadCurveTo({r, 0}, {r, r});
      path.lineTo({r, y - r});
      path.quadCurveTo({r, y}, {2 * r, y});
      path.lineTo({x, y});
      path.moveTo({x + b.width, y});
      path.lineTo({width - 2 * r, y});
      path.quadCurveTo({width - r, y}, {width - r, y - r});
      path.lineTo({width - r, r});
      path.quadCurveTo({width - r, 0}, {width, 0});
      p.items.push_back(track(std::move(path)));
    }
    p.place(std::move(b), x, y);
  }
  p.down = y + lastDown;
  return p;
}

Piece Railroad::loop(uint32_t index, bool zero, int depth) {
  Piece c = first(index, depth);
  Piece p;
  const double width = p.width = c.width + 4 * r;
  const double cw = c.width, cup = c.up, cdown = c.down;
  const size_t tracks = c.tracks;
  p.items.push_back(line({0, 0}, {2 * r, 0}));
  p.place(std::move(c), 2 * r, 0);
  p.items.push_back(line({2 * r + cw, 0}, {width, 0}));
  const double m = r + cdown + 4;
  Path back;
  back.moveTo({width - 2 * r, 0});
  back.quadCurveTo({width - r, 0}, {width - r, r});
  back.lineTo({width - r, m - r});
  back.quadCurveTo({width - r, m}, {width - 2 * r, m});
  back.lineTo({2 * r, m});
  back.quadCurveTo({r, m}, {r, m - r});
  back.lineTo({r, r});
  back.quadCurveTo({r, 0}, {2 * r, 0});
  p.items.push_back(track(std::move(back)));
  if (const std::string prefix = source_.text(source_.elements[index].label); !prefix.empty()) {
    auto label = small_.block(prefix, false, false).items({width / 2, m + 8}, DiagramPaint::of(Role::mutedText));
    p.items.insert(p.items.end(), label.begin(), label.end());
  }
  if (zero) {
    const double n = r + cup + 4;
    Path around;
    around.moveTo({0, 0});
    around.quadCurveTo({r, 0}, {r, -r});
    around.lineTo({r, r - n});
    around.quadCurveTo({r, -n}, {2 * r, -n});
    around.lineTo({width - 2 * r, -n});
    around.quadCurveTo({width - r, -n}, {width - r, r - n});
    around.lineTo({width - r, -r});
    around.quadCurveTo({width - r, 0}, {width, 0});
    p.items.push_back(track(std::move(around)));
  }
  p.up = zero ? cup + 2 * r + 4 : cup;
  p.down = cdown + 2 * r + 4;
  p.tracks = tracks + (zero ? 2 : 1);
  return p;
}

Piece Railroad::piece(uint32_t index, int depth) {
  if (depth > kMaxDepth) return {};
  const LumardDiagramElement &e = source_.elements[index];
  switch (e.kind) {
    case kTerminal:
      if (e.flags & kCharacterSet) return box(source_.text(e.label), Outline::pointed);
      return box("\"" + source_.text(e.label) + "\"", Outline::pill);
    case kNonterminal: return box(source_.text(e.label), Outline::rect);
    case kSpecial:
      if (children_[index].empty()) return box(source_.text(e.label), Outline::dashed);
      return predicate(index, first(index, depth));
    case kSequence: return sequence(index, depth);
    case kChoice: return branches(index, false, depth);
    case kOptional: return branches(index, true, depth);
    case kZeroOrMore: return loop(index, true, depth);
    case kOneOrMore: return loop(index, false, depth);
    default: return {};
  }
}

DiagramScene Railroad::scene() {
  DiagramScene scene;
  double y = 0, w = 0;
  std::u16string names;
  const auto &els = source_.elements;
  // Rules stand one under another: a long grammar only makes the page
  // taller, so a rule takes rows, one for its name and one for each track
  // stacked in it.
  DiagramBudget::Allowance rows(DiagramBudget::rows);
  size_t rulesLeftOut = 0;
  for (uint32_t i = 0; i < els.size(); ++i) {
    if (els[i].kind != kRule) continue;
    const bool drawn = !children_[i].empty() && rows.leftOut() == 0;
    Piece p = drawn ? piece(children_[i].front(), 1) : Piece{};
    if (!rows.take(1 + (drawn ? p.tracks : 0))) {
      names += (names.empty() ? u"" : u", ") + DiagramText::plain(source_.text(els[i].label));
      ++rulesLeftOut;
      continue;
    }
    const DiagramText::Block name = text_.block(source_.text(els[i].label), false, true);
    const double nw = name.size.width, nh = name.size.height;
    auto nameItems = name.items({nw / 2, y + nh / 2}, DiagramPaint::of(Role::text));
    scene.items.insert(scene.items.end(), nameItems.begin(), nameItems.end());
    scene.labels.push_back({name.plain, Rect{{0, y}, {nw, nh}}});
    if (!names.empty()) names += u", ";
    names += name.plain;
    y += nh + 8;
    if (!drawn) continue;
    const double Y = y + p.up;
    // The bars and the track's ends are one path: thousands of rules
    // draw a few items each.
    Path ends;
    for (double x : {10.0, 14.0, p.width + 46, p.width + 50}) {
      ends.moveTo({x, Y - 8});
      ends.lineTo({x, Y + 8});
    }
    for (const auto &[from, to] : {std::pair{14.0, 30.0}, std::pair{p.width + 30, p.width + 46}}) {
      ends.moveTo({from, Y});
      ends.lineTo({to, Y});
    }
    scene.items.push_back(track(std::move(ends)));
    const double pw = p.width, down = p.down;
    std::move(p).flatten(30, Y, scene.items);
    w = std::max(w, pw + 52);
    y = Y + down + 26;
  }
  scene.size = {std::max(w, 1.0), std::max(y, 1.0)};
  scene.description = u"Railroad diagram of " + names;
  DiagramBudget::addMoreLine(scene, text_, rulesLeftOut, u"rule", u"rules");
  return scene;
}

}  // namespace

DiagramScene railroad(const DiagramSource &source, const DiagramText &text) {
  return Railroad(source, text).scene();
}

}  // namespace lumard::MapLayouts
