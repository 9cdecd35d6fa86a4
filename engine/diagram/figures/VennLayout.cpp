// Venn diagrams: one translucent circle per set, the centres on a ring
// around the origin (sizes do not scale them), each set's label and texts
// stacked outside its centre, a union's between its sets. Drawn about the
// origin; the renderer's normalisation places and sizes the scene. The
// first sets within the budget are drawn, with the unions among them, and
// the first texts within it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::FigureLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kRadius = 110;
constexpr double kFillAlpha = 0.3;
constexpr double kLargestCustomAlpha = 0.45;
constexpr double kSetPush = 0.45 * kRadius;
constexpr double kUnionPush = 0.3 * kRadius;

struct Set {
  std::string name, label;
  uint32_t element;
  Point centre;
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

// Placing sets apart costs n² a pass: past this many the ring stays.
constexpr size_t kMostPlaced = 64;
constexpr double kNear = 165;   // the farthest two sets of a union stand: a lens 55 wide
constexpr double kClose = 120;  // the nearest they stand: a lens no wider than 100
constexpr double kApart = 2 * kRadius + 10;
constexpr int kPlacingPasses = 400;

// Four sets or more where some pair shares no union: the centres pulled
// into reach of their union partners and pushed clear of the others, pair
// by pair, from a ring wide enough to hold every circle apart; so a
// circle overlaps only the circles it shares a union with. Where that
// cannot all hold, the last passes keep the sets of no shared union apart.
std::vector<Point> placedApart(size_t n, const std::vector<bool> &share) {
  const double ring = kApart / (2 * std::sin(std::numbers::pi / double(n)));
  std::vector<Point> c(n);
  for (size_t i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * double(i) / double(n) - std::numbers::pi / 2;
    c[i] = {ring * std::cos(angle), ring * std::sin(angle)};
  }
  const auto relax = [&](bool partners) {
    double worst = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        const bool near = share[i * n + j];
        if (near && !partners) continue;
        double dx = c[j].x - c[i].x, dy = c[j].y - c[i].y, d = std::hypot(dx, dy);
        if (d < 1e-6) dx = std::cos(double(i + j)), dy = std::sin(double(i + j)), d = 1e-6;
        const double goal = near ? std::clamp(d, kClose, kNear) : std::max(d, kApart);
        const double half = (goal - d) / 2;
        if (half == 0) continue;
        worst = std::max(worst, std::fabs(half));
        c[i] = {c[i].x - dx / d * half, c[i].y - dy / d * half};
        c[j] = {c[j].x + dx / d * half, c[j].y + dy / d * half};
      }
    return worst;
  };
  // A pass looks at every pair: a step of the diagram's meter each.
  const auto more = [&] { return DiagramBudget::draw(n * n / 2); };
  for (int pass = 0; pass < kPlacingPasses && more() && relax(true) > 0.01; ++pass) {
  }
  for (int pass = 0; pass < kPlacingPasses && more() && relax(false) > 0.01; ++pass) {
  }
  // About the origin, as the ring is.
  Point mean{0, 0};
  for (const Point &p : c) mean = {mean.x + p.x / double(n), mean.y + p.y / double(n)};
  for (Point &p : c) p = {p.x - mean.x, p.y - mean.y};
  return c;
}

// Pushed `by` away from `from`; not at all when the two nearly coincide.
Point awayFrom(Point p, Point from, double by) {
  const double dx = p.x - from.x, dy = p.y - from.y, length = std::hypot(dx, dy);
  if (length < 0.001) return p;
  return {p.x + dx / length * by, p.y + dy / length * by};
}

// Stacks move at most this many steps of `kStackStep` off their anchor to
// stand clear of the stacks before them.
constexpr int kStackSteps = 12;
constexpr double kStackStep = 10;
// A stack that finds no room so wraps to this width and tries again.
constexpr double kNarrowWrap = 110;

struct Stacker {
  const DiagramText &text;
  DiagramText small;
  double lineEstimate;
  DiagramScene scene{{1, 1}};
  DiagramBudget::Allowance texts{DiagramBudget::elements};
  LabelRoom room{2};

  // The label (bold, full size) when not empty, then the owned texts the
  // budget leaves room for, centred on `anchor` as a stack of their
  // estimated height; where that meets a stack set before, the nearest
  // place around it that meets none.
  void stack(Point anchor, const std::string &label, const std::vector<std::string> &owned) {
    const size_t shown = texts.takeUpTo(owned.size());
    const size_t lines = shown + (label.empty() ? 0 : 1);
    if (lines == 0) return;
    // Typeset at the usual width, or narrower where that finds no room.
    const auto typeset = [&](double wrap, std::vector<DiagramText::Block> &blocks) {
      DiagramText title = text, body = small;
      if (wrap > 0) title.maxWidth = body.maxWidth = wrap;
      graphics::Size size{0, 0};
      for (size_t i = 0; i < lines; ++i) {
        const bool first = !label.empty() && i == 0;
        blocks.push_back(first ? title.block(label, false, true)
                               : body.block(owned[i - (label.empty() ? 0 : 1)], false, false));
        size = {std::max(size.width, blocks.back().size.width), size.height + blocks.back().size.height};
      }
      return size;
    };
    std::vector<DiagramText::Block> blocks;
    const graphics::Size size = typeset(0, blocks);
    const Rect usual{{anchor.x - size.width / 2, anchor.y - lineEstimate * double(lines) / 2}, size};
    std::optional<Rect> frame = room.first(placesNear(usual));
    if (!frame) {
      std::vector<DiagramText::Block> narrow;
      const graphics::Size small = typeset(kNarrowWrap, narrow);
      const Rect near{{anchor.x - small.width / 2, anchor.y - small.height / 2}, small};
      // Narrower, it may go a little farther.
      if ((frame = room.first(placesNear(near, 2 * kStackSteps)))) blocks = std::move(narrow);
    }
    draw(blocks, frame.value_or(usual));
  }

  // A frame and the places around it, nearest first.
  static std::vector<Rect> placesNear(const Rect &usual, int steps = kStackSteps) {
    std::vector<Rect> places{usual};
    for (int k = 1; k <= steps; ++k) {
      const double d = k * kStackStep;
      for (const Point shift : {Point{0, d}, Point{0, -d}, Point{d, 0}, Point{-d, 0}, Point{d, d}, Point{-d, d},
                                Point{d, -d}, Point{-d, -d}})
        places.push_back(usual.offsetBy(shift.x, shift.y));
    }
    return places;
  }

  void draw(const std::vector<DiagramText::Block> &blocks, const Rect &frame) {
    room.take(frame);
    double top = frame.minY();
    for (const DiagramText::Block &b : blocks) {
      const Point at{frame.midX(), top + b.size.height / 2};
      for (DiagramItem &item : b.items(at, DiagramPaint::of(Role::text))) scene.items.push_back(std::move(item));
      scene.labels.push_back({b.plain, Rect{{at.x - b.size.width / 2, top}, b.size}});
      top += b.size.height;
    }
  }
};

}  // namespace

DiagramScene venn(const DiagramSource &source, const DiagramText &text) {
  std::vector<Set> sets;
  std::unordered_map<std::string, CSSStyle> styles;  // by target text
  std::unordered_map<uint32_t, std::vector<std::string>> owned;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind == 0) sets.push_back({source.text(e.id), source.text(e.label), uint32_t(i), {}});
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

  // Two or three sets without unions keep the classic overlapping ring;
  // once unions name the overlaps, sets sharing none stand apart however
  // few they are.
  const bool placing = (n >= 4 || (n >= 2 && !unions.empty())) && n <= kMostPlaced;
  const std::vector<bool> share = placing ? sharing(n, unions) : std::vector<bool>();
  const bool apart = placing && std::find(share.begin(), share.end(), false) != share.end();
  if (apart) {
    const std::vector<Point> centres = placedApart(n, share);
    for (size_t i = 0; i < n; ++i) sets[i].centre = centres[i];
  } else {
    const double ring = n == 1 ? 0 : n == 2 ? 68.2 : 79.2;
    for (size_t i = 0; i < n; ++i) {
      const double angle = 2 * std::numbers::pi * double(i) / double(n) - std::numbers::pi / 2 +
                           (n == 2 ? std::numbers::pi / 2 : 0);
      sets[i].centre = {ring * std::cos(angle), ring * std::sin(angle)};
    }
  }
  const auto ownedBy = [&](uint32_t element) {
    const auto found = owned.find(element);
    return found == owned.end() ? std::vector<std::string>() : found->second;
  };

  const DiagramText small = text.small();
  Stacker s{text, small, (small.font.ascent() + small.font.descent()) * 1.2};
  for (size_t i = 0; i < n; ++i) {
    const auto style = styles.find(sets[i].name);
    DiagramPaint fill = DiagramPaint::faded(DiagramRole::series(int(i)), kFillAlpha);
    std::optional<DiagramPaint> stroke;
    if (style != styles.end()) {
      if (style->second.fill) fill = *style->second.fill;
      if (fill.kind == DiagramPaint::Kind::custom) fill.color.alpha = std::min(fill.color.alpha, kLargestCustomAlpha);
      stroke = style->second.stroke;
    }
    const Point c = sets[i].centre;
    s.scene.items.push_back(SceneParts::shape(Path::ellipse({{c.x - kRadius, c.y - kRadius}, {2 * kRadius, 2 * kRadius}}),
                                              fill, stroke.value_or(DiagramPaint::of(DiagramRole::series(int(i)))), 2));
  }
  for (size_t i = 0; i < n; ++i) {
    const Set &set = sets[i];
    Point anchor = n == 1 ? set.centre : pushed(set.centre, kSetPush);
    if (apart) {
      // Out of the lenses: away from the sets it overlaps, if any.
      Point partners{0, 0};
      size_t count = 0;
      for (size_t j = 0; j < n; ++j)
        if (j != i && share[i * n + j]) partners = {partners.x + sets[j].centre.x, partners.y + sets[j].centre.y}, ++count;
      anchor = count == 0 ? set.centre
                          : awayFrom(set.centre, {partners.x / double(count), partners.y / double(count)}, kSetPush);
    }
    s.stack(anchor, set.label, ownedBy(set.element));
  }

  for (const Union &u : unions) {
    Point sum{0, 0};
    for (size_t m : u.members) sum = {sum.x + sets[m].centre.x, sum.y + sets[m].centre.y};
    const double matched = double(u.members.size());
    const Point mean{sum.x / matched, sum.y / matched};
    // Apart, the mean of its sets lies in their common part already.
    s.stack(u.members.size() < n && !apart ? pushed(mean, kUnionPush) : mean, u.label, ownedBy(u.element));
  }

  std::u16string description = u"Venn diagram: ";
  for (size_t i = 0; i < entries.size(); ++i) description += (i ? u", " : u"") + entries[i];
  s.scene.description = std::move(description);
  DiagramBudget::addMoreLineBelowItems(s.scene, text, setsLeftOut, u"set", u"sets");
  DiagramBudget::addMoreLineBelowItems(s.scene, text, allUnions - unions.size(), u"union", u"unions");
  DiagramBudget::addMoreLineBelowItems(s.scene, text, s.texts.leftOut(), u"text", u"texts");
  return std::move(s.scene);
}

}  // namespace lumard::FigureLayouts
