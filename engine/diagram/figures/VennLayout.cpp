// Venn diagrams: one translucent circle per set, the centres on a ring
// around the origin (sizes do not scale them), each set's label and texts
// stacked outside its centre, a union's between its sets. Drawn about the
// origin; the renderer's normalisation places and sizes the scene. The
// first sets within the budget are drawn, with the first unions among
// them within it, and the first texts within it.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <unordered_map>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "engine/diagram/figures/VennPlacement.h"
#include "engine/diagram/figures/VennRefine.h"
#include "platform/unicode/Utf.h"

namespace lumard::FigureLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kRadius = VennPlacement::kRadius;
constexpr double kFillAlpha = 0.3;
constexpr double kLargestCustomAlpha = 0.45;
constexpr double kSetPush = 0.45 * kRadius;
constexpr double kUnionPush = 0.3 * kRadius;

struct Set {
  std::string name, label;
  uint32_t element;
};

Point pushed(Point p, double by) {
  const double length = std::max(std::hypot(p.x, p.y), 0.001);
  return {p.x + p.x / length * by, p.y + p.y / length * by};
}

struct Union {
  uint32_t element;
  std::vector<size_t> members;  // set positions, the first set of each name
  std::string label, names;     // names: the members' labels joined with " and "
};

// The sets that share a union, as a table of n × n; each union's members
// once, however often it names them.
std::vector<bool> sharing(size_t n, const std::vector<Union> &unions) {
  std::vector<bool> out(n * n, false);
  for (const Union &u : unions) {
    std::vector<bool> named(n, false);
    std::vector<size_t> members;
    for (size_t m : u.members)
      if (!named[m]) named[m] = true, members.push_back(m);
    for (size_t a : members)
      for (size_t b : members) out[a * n + b] = true;
  }
  return out;
}

// A label in a lens keeps this far inside its outlines.
constexpr double kLensRoom = 8;

// Placing sets apart costs n² a pass: past this many the ring stays.
constexpr size_t kMostPlaced = 64;

// The stack sizes of the unions of exactly two sets, by pair (a * n + b,
// a < b), each form the largest of the pair's unions.
std::unordered_map<size_t, std::vector<graphics::Size>> pairStacks(
    size_t n, const std::vector<Union> &unions, const std::function<std::vector<graphics::Size>(const Union &)> &sizes) {
  std::unordered_map<size_t, std::vector<graphics::Size>> out;
  for (const Union &u : unions) {
    const auto range = std::minmax_element(u.members.begin(), u.members.end());
    const size_t low = *range.first, high = *range.second;
    if (low == high || std::any_of(u.members.begin(), u.members.end(), [&](size_t m) { return m != low && m != high; }))
      continue;
    std::vector<graphics::Size> &to = out[low * n + high];
    const std::vector<graphics::Size> these = sizes(u);
    to.resize(std::max(to.size(), these.size()), {0, 0});
    for (size_t i = 0; i < these.size(); ++i)
      to[i] = {std::max(to[i].width, these[i].width), std::max(to[i].height, these[i].height)};
  }
  return out;
}

// Pushed `by` away from `from`; not at all when the two nearly coincide.
Point awayFrom(Point p, Point from, double by) {
  const double dx = p.x - from.x, dy = p.y - from.y, length = std::hypot(dx, dy);
  if (length < 0.001) return p;
  return {p.x + dx / length * by, p.y + dy / length * by};
}

// Widths a stack tries in turn: the usual one, then narrower where that
// fits no place in its region.
constexpr std::array<double, 3> kWraps{0, 110, 80};
constexpr double kPlateAlpha = 0.55;
constexpr graphics::Size kPlatePad{3, 1};
// The most lines of a stack its lens is sized for.
constexpr size_t kLinesMeasured = 8;

// The first free place of a stack of some size (of those that fit its
// region, or of all), by a room's test.
using PlaceFor = std::function<std::optional<Rect>(graphics::Size, bool fitting, const std::function<bool(const Rect &)> &)>;
// Whether a point stands in a stack's region or, when `loose`, inside at
// least the circles of it.
using Holds = std::function<bool(Point, bool loose)>;

struct Stacker {
  const DiagramText &text;
  DiagramText small;
  DiagramScene scene{{1, 1}};
  DiagramBudget::Allowance texts{DiagramBudget::elements};
  LabelRoom room{2};
  // Stacks set over others, where no place was free.
  size_t crowded = 0;

  struct Typeset {
    std::vector<DiagramText::Block> blocks;
    graphics::Size size;  // with its plate's padding
  };
  // The label (bold, full size) when not empty, then the first `lines` of
  // the owned texts, wrapped at `wrap` (0: the usual width).
  Typeset typeset(const std::string &label, const std::vector<std::string> &owned, size_t lines, double wrap,
                  bool plated) const {
    DiagramText title = text, body = small;
    if (wrap > 0) title.maxWidth = body.maxWidth = wrap;
    Typeset out{{}, {0, 0}};
    if (!label.empty()) out.blocks.push_back(title.block(label, false, true));
    for (size_t i = 0; i < lines && i < owned.size(); ++i) out.blocks.push_back(body.block(owned[i], false, false));
    for (const DiagramText::Block &b : out.blocks)
      out.size = {std::max(out.size.width, b.size.width), out.size.height + b.size.height};
    if (plated) out.size = {out.size.width + 2 * kPlatePad.width, out.size.height + 2 * kPlatePad.height};
    return out;
  }

  // The sizes of a stack at each wrap, as `stack` would typeset it.
  std::vector<graphics::Size> sizes(const std::string &label, const std::vector<std::string> &owned) const {
    std::vector<graphics::Size> out;
    if (label.empty() && owned.empty()) return out;
    for (double wrap : kWraps) out.push_back(typeset(label, owned, kLinesMeasured, wrap, true).size);
    return out;
  }

  // The label when not empty, then the owned texts the budget leaves room
  // for, as one stack: at the first of its places that fits its region and
  // meets no stack set before, wrapped narrower where only that fits; else
  // at the first place free of other stacks, on a backing of the page's
  // label ground that the outlines it straddles pass behind: centred in its
  // region where it can be, else centred inside its circles, so that it
  // still reads as that region's name. Stacks over
  // overlapping fills stand on a veil of that ground (`plated`): the tints
  // of two or three circles together are too light for a dark page's text
  // and too dark for a light page's.
  // Whether the stack stands in its region or inside its circles (or has
  // nothing to show).
  bool stack(const PlaceFor &place, const Holds &holds, const std::string &label, const std::vector<std::string> &owned,
             bool plated) {
    const size_t shown = texts.takeUpTo(owned.size());
    if (shown == 0 && label.empty()) return true;
    const auto free = [&](const Rect &r) { return room.free(r); };
    std::optional<Typeset> usual;
    std::optional<graphics::Size> tried;
    for (double wrap : kWraps) {
      Typeset form = typeset(label, owned, shown, wrap, plated);
      // A text narrower than the wrap sets as it did wider.
      if (tried && tried->width == form.size.width && tried->height == form.size.height) continue;
      tried = form.size;
      if (const auto frame = place(form.size, true, free)) {
        draw(form.blocks, *frame, plated);
        return true;
      }
      if (!usual) usual = typeset(label, owned, shown, wrap, true);
    }
    // Centred in its region, else inside its circles, narrower where only
    // that finds it room there.
    for (const bool loose : {false, true})
      for (double wrap : kWraps) {
        const Typeset form = wrap == kWraps[0] ? *usual : typeset(label, owned, shown, wrap, true);
        const auto centred = [&](const Rect &r) { return free(r) && holds({r.midX(), r.midY()}, loose); };
        if (const auto frame = place(form.size, false, centred)) {
          draw(form.blocks, *frame, true, true);
          return true;
        }
      }
    std::optional<Rect> frame = place(usual->size, false, free);
    if (!frame) {
      frame = place(usual->size, false, [](const Rect &) { return true; });
      ++crowded;
    }
    draw(usual->blocks, frame.value_or(Rect{{0, 0}, usual->size}), true, true);
    return false;
  }

  // Takes what another stacker from the same start has set.
  void adopt(Stacker &&other) {
    scene = std::move(other.scene);
    texts = other.texts;
    room = std::move(other.room);
    crowded = other.crowded;
  }

  void draw(const std::vector<DiagramText::Block> &blocks, const Rect &frame, bool plated, bool backed = false) {
    room.take(frame);
    if (plated)
      scene.items.push_back(SceneParts::shape(
          Path::roundedRect(frame, 3, 3),
          backed ? DiagramPaint::of(Role::labelBackground)
                 : DiagramPaint::faded(DiagramRole::of(Role::labelBackground), kPlateAlpha),
          std::nullopt, 0));
    const Rect inner = plated ? frame.insetBy(kPlatePad.width, kPlatePad.height) : frame;
    double top = inner.minY();
    for (const DiagramText::Block &b : blocks) {
      const Point at{inner.midX(), top + b.size.height / 2};
      for (DiagramItem &item : b.items(at, DiagramPaint::of(Role::text))) scene.items.push_back(std::move(item));
      scene.labels.push_back({b.plain, Rect{{at.x - b.size.width / 2, top}, b.size}});
      top += b.size.height;
    }
  }
};

// How much of a circle's diameter a stack takes, in its most compact form,
// with room to spare, where the diameter runs at 45 degrees to it.
double span(const std::vector<graphics::Size> &forms) {
  double least = 0;
  for (size_t i = 0; i < forms.size(); ++i)
    least = i == 0 ? (forms[i].width + forms[i].height) * std::numbers::sqrt2 / 2
                   : std::min(least, (forms[i].width + forms[i].height) * std::numbers::sqrt2 / 2);
  return forms.empty() ? 0 : least + 2 * kLensRoom;
}

// How wide a lens must be, along the line between its circles' centres at
// `angle`, to hold a frame of `size` with room to spare: the frame's extent
// along the line, and the depth the lens loses toward its tips across it.
double lensFor(graphics::Size size, double angle, double ra, double rb) {
  const double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
  const double along = size.width * c + size.height * s, across = size.width * s + size.height * c;
  return along + 2 * kLensRoom + across * across / 8 * (1 / ra + 1 / rb);
}

// Whether a stack of one of these forms fits somewhere in the region of
// exactly `inside`.
bool fits(const std::vector<VennPlacement::Circle> &circles, const std::vector<bool> &inside,
          const std::vector<graphics::Size> &forms) {
  return forms.empty() || std::any_of(forms.begin(), forms.end(), [&](graphics::Size size) {
           return VennPlacement::fits(circles, inside, size);
         });
}

// Moving circles until more names find their regions scores every region
// at each move: past this many sets the first layout stays.
constexpr size_t kMostRefined = 10;

// The most times the unions' names are set, in different orders.
constexpr int kUnionTries = 3;

// Rounds of growing the circles whose stacks find no room, and the share
// each grows by.
constexpr int kGrowingRounds = 3;
constexpr double kGrowth = 1.15;

// The circles of sets that stand apart where they share no union: each
// large enough for its own stack beside the lenses it overlaps by, a hub
// for its partners around it; grown a few rounds where a stack of a set
// (`setStacks`) or of a pair's union (`pairStacks`, by a * n + b) still
// finds no room in its region.
std::vector<VennPlacement::Circle> apartCircles(
    const std::vector<bool> &share, const std::vector<std::vector<graphics::Size>> &setStacks,
    const std::unordered_map<size_t, std::vector<graphics::Size>> &pairStacks) {
  const size_t n = setStacks.size();
  std::vector<double> radii;
  // The lens a pair's stack needs in its most compact form there: the
  // circles keep room of their own beside it.
  const VennPlacement::LensNeed need = [&](size_t a, size_t b, double angle) {
    const auto found = pairStacks.find(std::min(a, b) * n + std::max(a, b));
    if (found == pairStacks.end()) return 0.0;
    const double ra = radii.empty() ? kRadius : radii[a], rb = radii.empty() ? kRadius : radii[b];
    double lens = 1e300;
    for (const graphics::Size &size : found->second) lens = std::min(lens, lensFor(size, angle, ra, rb));
    return lens;
  };
  std::vector<double> least(n, kRadius);
  for (size_t i = 0; i < n; ++i) least[i] = std::max(kRadius, span(setStacks[i]) / 2);
  for (const auto &[pair, sizes] : pairStacks)
    for (size_t i : {pair / n, pair % n}) least[i] = std::max(least[i], (span(setStacks[i]) + span(sizes)) / 2);
  std::vector<VennPlacement::Circle> circles(n);
  // Past about two partners a set no plane holds them all overlapping
  // only where unions say: sized circles would only pile up, so all keep
  // the usual size there and the sets sharing no union stand apart first.
  size_t pairs = 0;
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) pairs += share[a * n + b];
  if (pairs + 3 > 2 * n) {
    const std::vector<double> usual(n, kRadius);
    const std::vector<Point> centres = VennPlacement::centres(usual, share, {}, false);
    for (size_t i = 0; i < n; ++i) circles[i] = {centres[i], kRadius};
    if (n <= kMostRefined) VennRefine::refine(circles, share, {setStacks, pairStacks});
    return circles;
  }
  for (int round = 0;; ++round) {
    radii.clear();
    radii = VennPlacement::radii(least, share, need);
    const std::vector<Point> centres = VennPlacement::centres(radii, share, need, true);
    for (size_t i = 0; i < n; ++i) circles[i] = {centres[i], radii[i]};
    if (round == kGrowingRounds) break;
    bool grown = false;
    const auto grow = [&](size_t i) { least[i] = std::max(least[i], radii[i] * kGrowth), grown = true; };
    for (size_t i = 0; i < n; ++i) {
      std::vector<bool> inside(n, false);
      inside[i] = true;
      if (!fits(circles, inside, setStacks[i])) grow(i);
    }
    for (const auto &[pair, sizes] : pairStacks) {
      std::vector<bool> inside(n, false);
      inside[pair / n] = inside[pair % n] = true;
      // The smaller circle grows: a lens is bounded by it.
      const size_t a = pair / n, b = pair % n;
      if (fits(circles, inside, sizes)) continue;
      if (radii[a] <= radii[b]) grow(a);
      if (radii[b] <= radii[a]) grow(b);
    }
    if (!grown) break;
  }
  return circles;
}

}  // namespace

DiagramScene venn(const DiagramSource &source, const DiagramText &text) {
  std::vector<Set> sets;
  std::unordered_map<std::string, CSSStyle> styles;  // by target text
  std::unordered_map<uint32_t, std::vector<std::string>> owned;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind == 0) sets.push_back({source.text(e.id), source.text(e.label), uint32_t(i)});
    if (e.kind == 2 && e.parent < source.elements.size()) owned[e.parent].push_back(source.text(e.label));
    if (e.kind == 3) styles[source.text(e.id)].merge(CSSStyle(source.text(e.style)));
  }
  if (sets.empty()) return DiagramScene({0, 0});

  // A union's members are the first set of each name.
  std::unordered_map<std::string, size_t> first;
  for (size_t i = sets.size(); i-- > 0;) first[sets[i].name] = i;
  std::vector<Union> unions;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind != 1) continue;
    Union u{uint32_t(i), {}, source.text(e.label), {}};
    const std::string ids = source.text(e.id);
    for (size_t from = 0; from <= ids.size();) {
      const size_t comma = std::min(ids.find(',', from), ids.size());
      if (const auto found = first.find(ids.substr(from, comma - from)); comma > from && found != first.end()) {
        u.names += (u.members.empty() ? "" : " and ") + sets[found->second].label;
        u.members.push_back(found->second);
      }
      from = comma + 1;
    }
    if (!u.members.empty()) unions.push_back(std::move(u));
  }
  std::vector<std::u16string> entries;
  for (const Set &set : sets) entries.push_back(unicode::decodeUtf8(set.label));
  for (const Union &u : unions)
    if (!u.label.empty()) entries.push_back(unicode::decodeUtf8(u.label + " (" + u.names + ")"));
  // The sets drawn, and the unions among them.
  const size_t n = std::min(sets.size(), DiagramBudget::elements), setsLeftOut = sets.size() - n;
  sets.resize(n);
  const size_t allUnions = unions.size();
  std::erase_if(unions, [&](const Union &u) {
    return std::any_of(u.members.begin(), u.members.end(), [&](size_t m) { return m >= n; });
  });
  // The first unions within the budget: each label is a search for a place
  // free of those before it, and past a few hundred they only pile up.
  if (unions.size() > DiagramBudget::elements) unions.resize(DiagramBudget::elements);

  // Two or three sets without unions keep the classic overlapping ring;
  // once unions name the overlaps, sets sharing none stand apart however
  // few they are.
  const bool placing = (n >= 4 || (n >= 2 && !unions.empty())) && n <= kMostPlaced;
  const std::vector<bool> share = placing ? sharing(n, unions) : std::vector<bool>();
  const bool apart = placing && std::find(share.begin(), share.end(), false) != share.end();
  const auto ownedBy = [&](uint32_t element) {
    const auto found = owned.find(element);
    return found == owned.end() ? std::vector<std::string>() : found->second;
  };
  Stacker s{text, text.small()};
  std::vector<VennPlacement::Circle> circles(n, {{0, 0}, VennPlacement::kRadius});
  std::vector<std::vector<graphics::Size>> setStacks;
  std::unordered_map<size_t, std::vector<graphics::Size>> pairs;
  if (placing) {
    for (const Set &set : sets) setStacks.push_back(s.sizes(set.label, ownedBy(set.element)));
    pairs = pairStacks(n, unions, [&](const Union &u) { return s.sizes(u.label, ownedBy(u.element)); });
  }
  if (apart) {
    circles = apartCircles(share, setStacks, pairs);
  } else {
    const double ring = n == 1 ? 0 : n == 2 ? 68.2 : 79.2;
    for (size_t i = 0; i < n; ++i) {
      const double angle = 2 * std::numbers::pi * double(i) / double(n) - std::numbers::pi / 2 +
                           (n == 2 ? std::numbers::pi / 2 : 0);
      circles[i].centre = {ring * std::cos(angle), ring * std::sin(angle)};
    }
    // Four or more sets, every pair of them sharing a union: a ring leaves
    // the pairs across it no lens of their own.
    if (placing && n >= 4 && n <= kMostRefined && !pairs.empty())
      VennRefine::refine(circles, share, {setStacks, pairs});
  }
  // Whether a point stands in the region of exactly `inside`, or inside at
  // least those circles.
  const auto holdsOf = [&](const std::vector<bool> &inside) -> Holds {
    return [&circles, inside](Point p, bool loose) {
      for (size_t i = 0; i < circles.size(); ++i) {
        const bool in = std::hypot(p.x - circles[i].centre.x, p.y - circles[i].centre.y) < circles[i].radius;
        if (inside[i] ? !in : in && !loose) return false;
      }
      return true;
    };
  };
  // A stack's place in the region of exactly `inside`, nearest `preferred`.
  const auto placeFor = [&](std::vector<bool> inside, Point preferred) -> PlaceFor {
    return [&circles, inside = std::move(inside), preferred](graphics::Size size, bool fitting,
                                                              const std::function<bool(const Rect &)> &free) {
      return VennPlacement::firstPlace(circles, inside, size, preferred, fitting, free);
    };
  };

  for (size_t i = 0; i < n; ++i) {
    const auto style = styles.find(sets[i].name);
    DiagramPaint fill = DiagramPaint::faded(DiagramRole::series(int(i)), kFillAlpha);
    std::optional<DiagramPaint> stroke;
    if (style != styles.end()) {
      if (style->second.fill) fill = *style->second.fill;
      if (fill.kind == DiagramPaint::Kind::custom) fill.color.alpha = std::min(fill.color.alpha, kLargestCustomAlpha);
      stroke = style->second.stroke;
    }
    const Point c = circles[i].centre;
    const double r = circles[i].radius;
    s.scene.items.push_back(SceneParts::shape(Path::ellipse({{c.x - r, c.y - r}, {2 * r, 2 * r}}), fill,
                                              stroke.value_or(DiagramPaint::of(DiagramRole::series(int(i)))), 2));
  }
  for (size_t i = 0; i < n; ++i) {
    const Point centre = circles[i].centre;
    Point anchor = n == 1 ? centre : pushed(centre, kSetPush);
    if (apart) {
      // Out of the lenses: away from the sets it overlaps.
      Point partners{0, 0};
      size_t count = 0;
      for (size_t j = 0; j < n; ++j)
        if (j != i && share[i * n + j])
          partners = {partners.x + circles[j].centre.x, partners.y + circles[j].centre.y}, ++count;
      // A hub, its partners all round, keeps its name in its middle.
      anchor = count == 0 || count >= 3
                   ? centre
                   : awayFrom(centre, {partners.x / double(count), partners.y / double(count)}, kSetPush);
    }
    std::vector<bool> inside(n, false);
    inside[i] = true;
    s.stack(placeFor(inside, anchor), holdsOf(inside), sets[i].label, ownedBy(sets[i].element), false);
  }

  const auto unionStack = [&](Stacker &to, const Union &u) {
    std::vector<bool> inside(n, false);
    Point sum{0, 0};
    for (size_t m : u.members) sum = {sum.x + circles[m].centre.x, sum.y + circles[m].centre.y}, inside[m] = true;
    const double matched = double(u.members.size());
    Point anchor{sum.x / matched, sum.y / matched};
    if (apart && std::count(inside.begin(), inside.end(), true) == 2) {
      // The middle of the two circles' lens.
      const VennPlacement::Circle &a = circles[u.members.front()];
      const VennPlacement::Circle &b = circles[*std::find_if(u.members.begin(), u.members.end(), [&](size_t m) {
        return m != u.members.front();
      })];
      const double d = std::max(std::hypot(b.centre.x - a.centre.x, b.centre.y - a.centre.y), 0.001);
      const double along = (a.radius + d - b.radius) / 2;
      anchor = {a.centre.x + (b.centre.x - a.centre.x) / d * along, a.centre.y + (b.centre.y - a.centre.y) / d * along};
    } else if (u.members.size() < n && !apart) {
      anchor = pushed(anchor, kUnionPush);
    }
    return to.stack(placeFor(inside, anchor), holdsOf(inside), u.label, ownedBy(u.element), true);
  };
  // Each union's stack in `order` (of `unions`), on `to`: the ones that
  // found no place inside their circles.
  const auto placeUnions = [&](Stacker &to, const std::vector<size_t> &order) {
    std::vector<size_t> lost;
    for (const size_t k : order)
      if (!unionStack(to, unions[k])) lost.push_back(k);
    return lost;
  };
  std::vector<size_t> order(unions.size());
  std::iota(order.begin(), order.end(), size_t(0));
  Stacker done = s;
  std::vector<size_t> lost = placeUnions(done, order);
  // A name set earlier can take the only room inside a narrow lens that a
  // later name needs, which then stands outside its circles: the names
  // lost so far go first in another try, the best try kept (fewer lost,
  // and no more standing over another).
  std::vector<size_t> promoted;
  for (int tried = 1; tried < kUnionTries && !lost.empty(); ++tried) {
    for (const size_t k : lost)
      if (std::find(promoted.begin(), promoted.end(), k) == promoted.end()) promoted.push_back(k);
    std::vector<size_t> next = promoted;
    for (const size_t k : order)
      if (std::find(promoted.begin(), promoted.end(), k) == promoted.end()) next.push_back(k);
    if (next == order) break;
    order = std::move(next);
    Stacker again = s;
    const std::vector<size_t> now = placeUnions(again, order);
    if (now.size() < lost.size() && again.crowded <= done.crowded) {
      done.adopt(std::move(again));
      lost = now;
    }
  }

  std::u16string description = u"Venn diagram: ";
  for (size_t i = 0; i < entries.size(); ++i) description += (i ? u", " : u"") + entries[i];
  done.scene.description = std::move(description);
  DiagramBudget::addMoreLineBelowItems(done.scene, text, setsLeftOut, u"set", u"sets");
  DiagramBudget::addMoreLineBelowItems(done.scene, text, allUnions - unions.size(), u"union", u"unions");
  DiagramBudget::addMoreLineBelowItems(done.scene, text, done.texts.leftOut(), u"text", u"texts");
  return std::move(done.scene);
}

}  // namespace lumard::FigureLayouts
