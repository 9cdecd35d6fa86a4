// What the Wardley map's layout shares between its files: the map's
// measures, the element kinds of its source, small geometry, and the map
// being laid out, whose links are routed apart from its marks and texts.
#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartNumbers.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/LeaderGrid.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/maps/MapLayouts.h"

namespace lumard::WardleyMap {

using MapLayouts::pair;
using graphics::Path;
using graphics::PathElement;
using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using ChartLayouts::append;
using ChartLayouts::circle;
using SceneParts::shape;

constexpr double kLeft = 30, kTop = 10, kWidth = 730, kHeight = 440;
constexpr double kRight = kLeft + kWidth, kBottom = kTop + kHeight;
constexpr char kField = '\x1F';
// A pipeline bar's near edge stands this far from its component's centre
// (just clear of its circle), its members' row this far inside the bar,
// and their names this far from the row (clear of their circles), each
// starting this far right of its member, this far from the next name on
// its line, and the bar's edge this far beyond the names.
constexpr double kBarGap = 7, kBarRow = 16, kNameDrop = 7, kNameIndent = 5, kNameApart = 6, kBarPad = 4;
// The most lines a bar stacks its members' names on: a real pipeline
// needs a few; past this a crowd of members shares the last lines.
constexpr size_t kBarLines = 64;
// How many times a bar moves on past an anchor's name it would hold (each
// move may bring it onto the next).
constexpr size_t kBarPushes = 3;
// Notes are sentences set on the map itself: they wrap only when long.
constexpr double kNoteWrap = 360;
// A name that finds no room on a crowded map wraps to this width.
constexpr double kNarrowWrap = 70;
// The farthest a name moves from its point.
constexpr double kNameReach = 60;
// How far a name's letters stand off its circle's ring, beside it; how
// many links a name beside its circle may stand over, on a backing; and
// how far a leader reaches from the ring where no place beside is free.
constexpr double kBesideGap = 2.5;
constexpr size_t kLinksUnder = 4;
constexpr double kLeaderReach = 90, kFarLeaderReach = 200;
// A name walled in on every side takes a leader that bends round the
// texts in its way, on a grid of cells this wide over the map and the
// margin round it; at most this many on one map.
constexpr double kBendCell = 3, kBendMargin = 80;
constexpr size_t kMostBent = 64;
// A component's ring, and how far apart round it the lines that leave it
// at close angles start.
constexpr double kRing = 6, kPortApart = 3.5;
// How far a short evolve arrow's head keeps off its component's ring, and
// the least part of a whole head still drawn.
constexpr double kHeadClear = 2, kLeastHead = 0.5;
// Links from different marks nearer than this side by side read as one;
// the later moves this far across on its rings.
constexpr double kLinesApart = 3, kShiftAcross = 4.5;
// A link with a circle in its way bends round it one of these far off its
// ring; round another link's circle, to stand off that link's line, only
// where the circle stands at least this far from both its ends' marks.
constexpr double kDetourGaps[] = {4, 8, 12}, kDetourFrom = 4 * kRing;
// A link that crosses another line at a slant they read as one at steps
// across it this far off it on either side, at this slant (degrees).
constexpr double kJogAcross = 4, kJogSlant = 30;
// The most marks one link bends round.
constexpr size_t kMostDetours = 3;
// How far a text moves round its usual place when no place near is free;
// the last rings only to stand clear of other texts, over marks.
constexpr double kFartherRings[] = {8, 16, 28, 44, 64, 88, 120};
// Circles nearer than this stand at one place, drawn one over the other;
// one set beside another keeps this far from every circle's centre (a few
// points of paper between the rings), no farther off its place than the
// last of these, and at most this many move: a crowd piled on one spot
// stays where the source puts it.
constexpr double kOnePlace = 2, kBesideApart = 2 * kRing + 4;
constexpr double kBesideSteps[] = {kBesideApart, kBesideApart + 4, kBesideApart + 10, kBesideApart + 18};
constexpr size_t kBesideMost = 64;
// An anchor's name slides over its point until the point stands 2 from its
// edge, and keeps a ring and a point off a circle's centre: a circle this
// near its point, across and up, it cannot leave uncovered.
constexpr double kAnchorHold = 2 + kRing + 1;
constexpr size_t kClearRings = 4;

enum Kind : uint8_t { kComponent, kAnchor, kLink, kEvolve, kPipeline, kNote, kAnnotation, kBox, kEvolution,
                      kAccelerator };
constexpr uint8_t kForward = 1, kBackward = 2, kFlow = 4;
constexpr uint8_t kInertia = 1, kBuild = 2, kBuy = 4, kOutsource = 8;

inline DiagramPaint paint(Role role) { return DiagramPaint::of(role); }

// The text split at every `separator`, empty pieces kept.
inline std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (size_t from = 0;;) {
    const size_t at = text.find(separator, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

inline std::optional<double> fieldNumber(std::string_view field) { return ChartLayouts::number(ChartLayouts::trimmed(field)); }

inline double at(const std::vector<double> &values, size_t i, double missing) { return i < values.size() ? values[i] : missing; }

// A coordinate on the map; a number whose coordinate would not be finite
// counts as 0, as any other text that is not a number does.
inline double mapX(double evolution) {
  const double x = kLeft + evolution * kWidth;
  return std::isfinite(x) ? x : kLeft;
}
inline double mapY(double visibility) {
  const double y = kBottom - visibility * kHeight;
  return std::isfinite(y) ? y : kBottom;
}

// The map point of a coordinate pair, 0.5 for a missing number.
inline Point pointOf(const std::string &pairText) {
  const std::vector<double> v = pair(pairText);
  return {mapX(at(v, 1, 0.5)), mapY(at(v, 0, 0.5))};
}

// `from` moved towards `to` by `limit`, at most 90 % of the way.
inline Point pulled(Point from, Point to, double limit) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  const double f = length < 0.001 ? 0.9 : std::min(0.9 * length, limit) / length;
  return {from.x + dx * f, from.y + dy * f};
}

// Where the line from `from`, inside `frame`, toward `to` leaves it.
inline Point leaving(const Rect &frame, Point from, Point to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  double t = INFINITY;
  if (dx != 0) t = std::min(t, ((dx > 0 ? frame.maxX() : frame.minX()) - from.x) / dx);
  if (dy != 0) t = std::min(t, ((dy > 0 ? frame.maxY() : frame.minY()) - from.y) / dy);
  return std::isfinite(t) ? Point{from.x + t * dx, from.y + t * dy} : from;
}

// The map's own arrowhead: a triangle 8.2 long and 8.44 wide (times
// `scale`) whose tip is `far` pulled back towards `near` by at most
// `limit`.
constexpr double kHeadLength = 8.2;
inline Path arrowhead(Point far, Point near, double limit, double scale = 1) {
  const Point tip = pulled(far, near, limit);
  const double length = std::max(std::hypot(tip.x - near.x, tip.y - near.y), 0.001);
  const double ux = (tip.x - near.x) / length, uy = (tip.y - near.y) / length;
  const double back = kHeadLength * scale, wing = 4.22 * scale;
  const Point base{tip.x - back * ux, tip.y - back * uy};
  Path head;
  head.addLines({tip, {base.x - wing * uy, base.y + wing * ux}, {base.x + wing * uy, base.y - wing * ux}});
  head.closeSubpath();
  return head;
}

using Line = std::pair<Point, Point>;

// The point of a straight line nearest `p`.
inline Point nearestOn(Point p, const Line &l) {
  const double dx = l.second.x - l.first.x, dy = l.second.y - l.first.y, length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((p.x - l.first.x) * dx + (p.y - l.first.y) * dy) / length2, 0.0, 1.0) : 0;
  return {l.first.x + t * dx, l.first.y + t * dy};
}

inline double gapTo(Point p, const Line &l) {
  const Point q = nearestOn(p, l);
  return std::hypot(p.x - q.x, p.y - q.y);
}

// Only the text lines of a block set flush left: the map draws no icon or
// formula pieces for these.
inline void appendLines(DiagramScene &scene, const DiagramText::Block &block, Point topLeft, Role role) {
  for (DiagramItem &item : block.leftItems(topLeft, paint(role)))
    if (std::holds_alternative<DiagramTextLine>(item.payload)) scene.items.push_back(std::move(item));
}

// Fixed points, and whether any stands in a rectangle: the points sorted
// across, each run of them holding its heights sorted (a merge-sort tree),
// so one question costs a few binary searches however many points stand
// on the map, or at one place.
class PointSet {
 public:
  explicit PointSet(std::vector<Point> points) : n_(points.size()) {
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x; });
    xs_.reserve(n_);
    for (const Point &p : points) xs_.push_back(p.x);
    size_t size = 1;
    while (size < n_) size *= 2;
    ys_.resize(2 * size);
    for (size_t i = 0; i < n_; ++i) ys_[size + i] = {points[i].y};
    for (size_t node = size - 1; node >= 1; --node) {
      const auto &l = ys_[2 * node], &r = ys_[2 * node + 1];
      ys_[node].resize(l.size() + r.size());
      std::merge(l.begin(), l.end(), r.begin(), r.end(), ys_[node].begin());
    }
    leaves_ = size;
  }

  bool any(const Rect &r) const {
    if (n_ == 0) return false;
    size_t lo = size_t(std::lower_bound(xs_.begin(), xs_.end(), r.minX()) - xs_.begin()) + leaves_;
    size_t hi = size_t(std::upper_bound(xs_.begin(), xs_.end(), r.maxX()) - xs_.begin()) + leaves_;
    const auto holds = [&](size_t node) {
      const auto &ys = ys_[node];
      const auto at = std::lower_bound(ys.begin(), ys.end(), r.minY());
      return at != ys.end() && *at <= r.maxY();
    };
    for (; lo < hi; lo /= 2, hi /= 2) {
      if ((lo & 1) && holds(lo++)) return true;
      if ((hi & 1) && holds(--hi)) return true;
    }
    return false;
  }

 private:
  size_t n_, leaves_ = 1;
  std::vector<double> xs_;
  std::vector<std::vector<double>> ys_;  // per node of the tree, its points' heights sorted
};

class Map {
 public:
  Map(const DiagramSource &source, const DiagramText &text)
      : source_(source), text_(text), small_(text.small(0.85, 160)), narrow_(text.small(0.85, kNarrowWrap)),
        notes_(text.small(0.85, kNoteWrap)),
        points_(source.elements.size()), anchorFrames_(source.elements.size()), barNames_(source.elements.size()) {}

  DiagramScene scene();

 private:
  const LumardDiagramElement &element(uint32_t i) const { return source_.elements[i]; }
  bool placed(uint32_t i) const { return i < points_.size() && points_[i].has_value(); }
  // Whether element `i` is within the budget of its kind (see bound()).
  bool shown(const LumardDiagramElement &e) const { return shown_[size_t(&e - source_.elements.data())]; }
  void bound();
  std::string str(LumardStr s) const { return source_.text(s); }

  void axes();
  void stages();
  void setBeside();
  void evolvedPlaces();
  Point evolvedAt(const LumardDiagramElement &e) const { return evolved_[size_t(&e - source_.elements.data())]; }
  void grid();
  void anchorFrames();
  void pipelines();
  // A pipeline's bar, its members' row and their names' frames (in the
  // group's order), the bar below its component or above it.
  struct Bar {
    Rect frame;
    double row;
    std::vector<Rect> names;
  };
  Bar barOf(const std::vector<uint32_t> &group, Point component, bool below, double gap, const PointSet &foreign) const;
  void links();
  std::vector<std::pair<Point, Point>> linkEnds(const std::vector<const LumardDiagramElement *> &drawn,
                                                std::vector<std::vector<Point>> &bends) const;
  Point naturalEnd(uint32_t i, Point other, bool headed) const;
  bool touchesAnother(Point own) const;
  std::vector<std::vector<uint32_t>> blobs(std::vector<uint32_t> marks) const;
  std::optional<Point> leavingBlob(Point from, double angle, double reach) const;
  void standApart(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void fanApart(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void uncrossBeside(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void offEvolveRows(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void partLines(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn,
                 std::vector<std::vector<Point>> &bends, const std::unordered_map<uint32_t, uint32_t> &blobOf) const;
  bool arrowDrawn(Point from, Point target) const;
  Point movedAcross(uint32_t mark, Point end, Point u, double s, double toward) const;
  void link(const LumardDiagramElement &e, Point start, Point end, const std::vector<Point> &bends);
  void evolveMark(const LumardDiagramElement &e);
  void evolveName(const LumardDiagramElement &e);
  void componentMark(uint32_t i);
  void componentName(uint32_t i);
  DiagramText::Block anchorName(uint32_t i) const;
  std::pair<Rect, bool> namePlace(uint32_t i, const DiagramText::Block &b) const;
  bool clearOfRings(const DiagramText::Block &b, const Rect &frame) const;
  int away(Point p, const Rect &frame, double line) const;
  std::optional<Rect> firstFree(const DiagramText::Block &b, const std::vector<Rect> &places, Point p) const;
  std::optional<Rect> besideFree(const DiagramText::Block &b, Point p, const Rect &usual,
                                 const Rect *bar = nullptr) const;
  std::optional<Rect> besideOverLinks(const DiagramText::Block &b, Point p, const Rect &usual) const;
  bool backable(const DiagramText::Block &b, const Rect &frame) const;
  bool hidesRim(const Rect &back) const;
  bool ledName(const DiagramText::Block &b, Point p, double reach, bool outOfBar = false);
  bool bentName(const DiagramText::Block &b, Point p, bool overLinks);
  LeaderGrid &leaderGrid();
  bool clearOfOtherRings(Point a, Point b, Point own) const;
  void nameAt(const DiagramText::Block &b, const Rect &r);
  std::optional<Rect> sidePlace(Point p, const Rect &usual) const;
  // A round mark's room: the middle of it, so that a name may stand at
  // its rim (as a component's own name does, up and right of it).
  void takeRound(Point p, double radius) {
    const double inner = 0.75 * radius;
    take({{p.x - inner, p.y - inner}, {2 * inner, 2 * inner}});
  }
  // A mark or a line other than a link: a name keeps off it even on a
  // backing, which breaks only links.
  void take(const Rect &r) {
    room_.take(r);
    marks_.take(r);
    solid_.take(r);
  }
  void takeLine(Point a, Point b) {
    room_.takeLine(a, b);
    marks_.takeLine(a, b);
    solid_.takeLine(a, b);
  }
  // A pipeline's bar: no name stands in it, but a leader may cross its
  // edge, a single line, out of it.
  void takeBar(const Rect &r) {
    room_.take(r);
    marks_.take(r);
    bars_.push_back(r);
  }
  Rect anchorPlace(uint32_t i) const;
  Rect notePlace(const LumardDiagramElement &e);
  void note(const LumardDiagramElement &e, const Rect &r);
  void annotationMarks();
  void legend();
  void backTexts(size_t from);
  void accelerator(const LumardDiagramElement &e);
  void acceleratorName(const LumardDiagramElement &e);
  // The first free place of `places`; where none is free, the nearest free
  // place in wider rings round the first, so a text on a crowded map moves
  // a little farther rather than over another text. Where even those meet
  // a mark, the first of them clear of every text: a name over a line or a
  // circle still reads, one over another name does not.
  Rect place(const std::vector<Rect> &places) {
    const std::span<const double> rings(kFartherRings);
    std::optional<Rect> r = freePlace(room_, places, rings.first(kClearRings));
    if (!r) r = freePlace(texts_, places, rings);
    takeText(r.value_or(places.front()));
    return r.value_or(places.front());
  }
  static std::optional<Rect> freePlace(const LabelRoom &room, const std::vector<Rect> &places,
                                       std::span<const double> rings) {
    std::optional<Rect> r = room.first(places);
    const Rect &front = places.front();
    for (const double gap : rings) {
      if (r) break;
      r = room.first(LabelRoom::around({front.midX(), front.midY()}, 0, gap, front.size));
    }
    return r;
  }
  // A text's frame: marks and later texts stand clear of it.
  void takeText(const Rect &r) {
    take(r);
    takeTextOnly(r);
  }
  void takeTextOnly(const Rect &r) {
    texts_.take(r);
    solid_.take(r);
    textFrames_.push_back(r);
    if (grid_) grid_->block(r);
  }
  // A leader: later texts and leaders keep off it.
  void takeLeader(Point a, Point b) {
    takeLine(a, b);
    leaders_.push_back({a, b});
    if (grid_) grid_->blockLine(a, b);
  }
  void block(std::string_view text, Point center, Role role) { block(small_.block(text, false, false), center, role); }
  void block(const DiagramText::Block &b, Point center, Role role) {
    takeText({{center.x - b.size.width / 2, center.y - b.size.height / 2}, b.size});
    append(scene_, b.items(center, paint(role)));
  }
  Point legendCorner(graphics::Size size, Point wanted) const;

  // A text that waits until every mark is drawn, so that no mark drawn
  // later hides it and it can stand clear of them all.
  struct Pending {
    DiagramText::Block block;
    std::vector<Rect> places;
    Role role;
  };

  const DiagramSource &source_;
  const DiagramText &text_;
  DiagramText small_;
  DiagramText narrow_;
  DiagramText notes_;
  // What the map shows at its places (marks and texts): names stand clear
  // of it where they can, and the legend must not cover it.
  LabelRoom room_;
  LabelRoom marks_;  // all of it but the links
  LabelRoom solid_;  // all of it but the links and the pipelines' bars
  LabelRoom texts_;  // the texts alone among them
  std::vector<Rect> bars_;  // the pipelines' bars
  std::vector<Rect> textFrames_;  // every text's frame, for the stage lines to pass them
  std::vector<std::pair<Point, Point>> leaders_;  // every name's leader, piece by piece
  std::optional<LeaderGrid> grid_;  // made when a name first needs a bent leader
  size_t bent_ = 0;                 // the bent leaders drawn
  std::vector<double> stageLines_;  // where the stages part, across
  size_t gridAt_ = 0;  // the scene item the stage lines go before: under every mark
  std::vector<Pending> linkLabels_;
  // The links and the axes: a text one crosses stands on a backing, which
  // breaks the line round its letters.
  LabelRoom linkLines_;
  std::optional<std::string> legend_;  // the annotations' lines, once one is drawn
  std::vector<std::optional<Point>> points_;
  std::vector<Point> evolved_;  // per evolve element: its evolved place
  std::vector<Rect> anchorFrames_;  // per element: an anchor's name as placed
  // The components' circles, once the bars stand: a name's letters keep
  // off their rings, which room_ holds only the middle of.
  std::vector<Point> centres_;
  RectIndex rings_{64};
  // Per element: a pipeline member's name, stacked on its bar with the
  // other members' names.
  std::vector<std::optional<Rect>> barNames_;
  std::vector<std::u16string> names_;
  DiagramScene scene_{graphics::Size{1, 1}};
  DiagramBudget::Allowance links_{DiagramBudget::links};
  DiagramBudget::Allowance annotations_{DiagramBudget::elements};
  std::vector<bool> shown_;
  DiagramBudget::Allowance components_{DiagramBudget::elements};
  DiagramBudget::Allowance notesShown_{DiagramBudget::elements};
  DiagramBudget::Allowance evolves_{DiagramBudget::elements};
  DiagramBudget::Allowance accelerators_{DiagramBudget::elements};
  size_t stagesLeftOut_ = 0;
};

}  // namespace lumard::WardleyMap
