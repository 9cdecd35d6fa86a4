// Wardley maps: a fixed 730 × 440 map with visibility up and evolution
// across, the evolution stages below it; components at their coordinates,
// pipelines as bars under their component, links and flows, evolve arrows,
// notes, numbered annotations with their legend, and accelerator arrows.
// A link repeated between one pair is drawn once; links and annotations
// are drawn up to the budget.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartNumbers.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/LeaderGrid.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/edges/RoundPorts.h"
#include "engine/diagram/maps/MapLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::MapLayouts {

namespace {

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
// ring, where the circle stands at least this far from both its ends' marks.
constexpr double kDetourGaps[] = {4, 8, 12}, kDetourFrom = 4 * kRing;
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

DiagramPaint paint(Role role) { return DiagramPaint::of(role); }

// The text split at every `separator`, empty pieces kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (size_t from = 0;;) {
    const size_t at = text.find(separator, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

std::optional<double> fieldNumber(std::string_view field) { return ChartLayouts::number(ChartLayouts::trimmed(field)); }

double at(const std::vector<double> &values, size_t i, double missing) { return i < values.size() ? values[i] : missing; }

// A coordinate on the map; a number whose coordinate would not be finite
// counts as 0, as any other text that is not a number does.
double mapX(double evolution) {
  const double x = kLeft + evolution * kWidth;
  return std::isfinite(x) ? x : kLeft;
}
double mapY(double visibility) {
  const double y = kBottom - visibility * kHeight;
  return std::isfinite(y) ? y : kBottom;
}

// The map point of a coordinate pair, 0.5 for a missing number.
Point pointOf(const std::string &pairText) {
  const std::vector<double> v = pair(pairText);
  return {mapX(at(v, 1, 0.5)), mapY(at(v, 0, 0.5))};
}

// `from` moved towards `to` by `limit`, at most 90 % of the way.
Point pulled(Point from, Point to, double limit) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  const double f = length < 0.001 ? 0.9 : std::min(0.9 * length, limit) / length;
  return {from.x + dx * f, from.y + dy * f};
}

// Where the line from `from`, inside `frame`, toward `to` leaves it.
Point leaving(const Rect &frame, Point from, Point to) {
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
Path arrowhead(Point far, Point near, double limit, double scale = 1) {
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

// Only the text lines of a block set flush left: the map draws no icon or
// formula pieces for these.
void appendLines(DiagramScene &scene, const DiagramText::Block &block, Point topLeft, Role role) {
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
  void standApart(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void fanApart(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void uncrossBeside(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void offEvolveRows(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const;
  void partLines(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn,
                 std::vector<std::vector<Point>> &bends) const;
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

// The first components, notes, evolves and accelerators within the
// budget's elements are drawn, each kind counted apart: a map of a
// thousand circles on one spot is no map, and each name looks for room
// among all before it.
void Map::bound() {
  shown_.assign(source_.elements.size(), false);
  for (size_t i = 0; i < shown_.size(); ++i) switch (source_.elements[i].kind) {
      case kComponent:
      case kAnchor: shown_[i] = components_.take(); break;
      case kNote: shown_[i] = notesShown_.take(); break;
      case kEvolve: shown_[i] = evolves_.take(); break;
      case kAccelerator: shown_[i] = accelerators_.take(); break;
      default: break;
    }
}

void Map::axes() {
  Path axes;
  axes.addLines({{kLeft, kTop}, {kLeft, kBottom}, {kRight, kBottom}});
  scene_.items.push_back(shape(std::move(axes), std::nullopt, paint(Role::edge), 1.5));
  // Names keep off the axes where they can, as off any line; an anchor's
  // name at the map's edge stands over one on a backing.
  for (const auto &[from, to] : {std::pair{Point{kLeft, kTop}, Point{kLeft, kBottom}}, std::pair{Point{kLeft, kBottom}, Point{kRight, kBottom}}}) {
    takeLine(from, to);
    linkLines_.takeLine(from, to);
  }
}

void Map::stages() {
  std::vector<std::string> names = {"Genesis", "Custom-Built", "Product (+rental)", "Commodity (+utility)"};
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kEvolution) continue;
    names.clear();
    const std::string stages = str(e.label);
    for (std::string_view name : split(stages, kField))
      if (!name.empty()) names.emplace_back(name);
    // A stage narrower than a few points names nothing a reader can see.
    if (names.size() > DiagramBudget::columns) {
      stagesLeftOut_ = names.size() - DiagramBudget::columns;
      names.resize(DiagramBudget::columns);
    }
    break;
  }
  const double n = double(names.size());
  gridAt_ = scene_.items.size();
  for (size_t i = 0; i < names.size(); ++i) {
    const double x = kLeft + kWidth * double(i) / n;
    if (i > 0) stageLines_.push_back(x);
    const DiagramText::Block name = small_.block(names[i], false, false);
    block(name, {x + kWidth / 2 / n, kBottom + 8 + name.size.height / 2}, Role::mutedText);
  }
  for (const auto &[word, y] : {std::pair{"Visible", kTop + 10}, std::pair{"Invisible", kBottom - 10}}) {
    const DiagramText::Block b = small_.block(word, false, false);
    block(b, {kLeft - 6 - b.size.width / 2, y}, Role::mutedText);
  }
}

// Components the source puts at one place would be drawn one over the
// other and read as one: each later one stands just beside, the least way
// off its place (across first, then up or down, then at a slant) where
// its circle meets no other; so does one under an anchor's name. Circles
// that only touch stay where the source puts them, as do a pipeline's
// members, whose bar sets their row.
void Map::setBeside() {
  std::vector<uint32_t> round;
  RectIndex written(64), settled(64);
  for (uint32_t i = 0; i < points_.size(); ++i)
    if (placed(i) && element(i).kind == kComponent && element(i).parent == LUMARD_NONE) {
      const Point p = *points_[i];
      written.insert(int(i), {{p.x - kRing, p.y - kRing}, {2 * kRing, 2 * kRing}});
      round.push_back(i);
    }
  const auto near = [&](const RectIndex &index, Point q, double within, uint32_t own) {
    return index.first(Rect{{q.x - within, q.y - within}, {2 * within, 2 * within}}, [&](int id) {
      const Point c = *points_[uint32_t(id)];
      return uint32_t(id) != own && std::hypot(c.x - q.x, c.y - q.y) < within;
    }) >= 0;
  };
  // Every place the source writes counts, and every place a circle now
  // stands at.
  std::vector<Point> from(points_.size());
  for (const uint32_t i : round) from[i] = *points_[i];
  const auto clear = [&](Point q, uint32_t own) {
    return written.first(Rect{{q.x - kBesideApart, q.y - kBesideApart}, {2 * kBesideApart, 2 * kBesideApart}},
                         [&](int id) {
                           const Point c = from[size_t(id)];
                           return uint32_t(id) != own && std::hypot(c.x - q.x, c.y - q.y) < kBesideApart - 0.01;
                         }) < 0 &&
           !near(settled, q, kBesideApart, own);
  };
  // An anchor is its name over its point: it slides clear of a circle
  // near, but one nearer its point than that stays under the name, hidden
  // as one under another circle is, and stands just beside the name as
  // it stands centred.
  struct Name {
    Point at;
    Rect frame;  // centred, a ring and a little wider
  };
  std::vector<Name> names;
  for (uint32_t i = 0; i < points_.size(); ++i)
    if (placed(i) && element(i).kind == kAnchor) {
      const graphics::Size size = anchorName(i).size;
      const Point a = *points_[i];
      names.push_back({a, Rect{{a.x - size.width / 2, a.y - size.height / 2}, size}.insetBy(-kRing - 2, -kRing - 2)});
    }
  const auto underName = [&](Point q) {
    return std::find_if(names.begin(), names.end(), [&](const Name &n) {
      return std::fabs(q.x - n.at.x) < kAnchorHold && std::fabs(q.y - n.at.y) < kAnchorHold;
    });
  };
  const auto offName = [&](uint32_t i, Point was, const Rect &name) -> std::optional<Point> {
    std::optional<Point> best;
    for (const Point q : {Point{was.x, name.minY()}, Point{was.x, name.maxY()}, Point{name.minX(), was.y}, Point{name.maxX(), was.y}})
      if (clear(q, i) && std::none_of(names.begin(), names.end(), [&](const Name &n) { return n.frame.contains(q); }) &&
          (!best || std::hypot(q.x - was.x, q.y - was.y) < std::hypot(best->x - was.x, best->y - was.y)))
        best = q;
    return best;
  };
  constexpr double kSlant = M_SQRT1_2;
  constexpr Point kWays[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kSlant, kSlant}, {-kSlant, kSlant}, {kSlant, -kSlant}, {-kSlant, -kSlant}};
  size_t moved = 0;
  for (const uint32_t i : round) {
    Point &p = *points_[i];
    if (const auto name = underName(p); moved < kBesideMost && name != names.end())
      if (const std::optional<Point> q = offName(i, p, name->frame)) {
        p = *q;
        ++moved;
      }
    if (moved < kBesideMost && near(settled, p, kOnePlace, i)) {
      const Point was = p;
      for (const double d : kBesideSteps) {
        const auto way = std::find_if(std::begin(kWays), std::end(kWays),
                                      [&](Point u) { return clear({was.x + d * u.x, was.y + d * u.y}, i); });
        if (way == std::end(kWays)) continue;
        p = {was.x + d * way->x, was.y + d * way->y};
        ++moved;
        break;
      }
    }
    settled.insert(int(i), {{p.x - kRing, p.y - kRing}, {2 * kRing, 2 * kRing}});
  }
}

// Each evolve arrow's place, on its component's row at the evolution
// given. Where a circle stands there (another component's, or its own
// where the evolution is where it stands), the arrow would point at that
// circle and its own circle hide behind it: the place slides along the
// row, the least way, to stand just beside, its arrow passing no circle
// the arrow to the place given did not.
void Map::evolvedPlaces() {
  evolved_.assign(source_.elements.size(), Point{});
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kEvolve || !shown(e) || !placed(e.a)) continue;
    const Point p = *points_[e.a];
    const double given = mapX(double(e.value));
    const auto near = [&](double x, double apart, const auto &counts) {
      const double from = std::min(x, p.x) - apart, to = std::max(x, p.x) + apart;
      std::vector<int> met;
      rings_.first(Rect{{from, p.y - apart}, {to - from, 2 * apart}}, [&](int id) {
        if (counts(centres_[size_t(id)])) met.push_back(id);
        return false;
      });
      std::sort(met.begin(), met.end());
      return size_t(std::unique(met.begin(), met.end()) - met.begin());
    };
    // Its circle, or its arrow's head, would meet a circle at `x`.
    const auto meets = [&](double x) {
      const double s = x >= p.x ? 1 : -1, tip = x - s * 6, base = tip - s * kHeadLength;
      const Rect head{{std::min(tip, base), p.y - 4.22}, {kHeadLength, 8.44}};
      const bool headed = arrowDrawn(p, {x, p.y});
      return near(x, kBesideApart, [&](Point c) {
               if (std::hypot(c.x - x, c.y - p.y) < kBesideApart - 0.01) return true;
               const double dx = std::max({head.minX() - c.x, c.x - head.maxX(), 0.0});
               const double dy = std::max({head.minY() - c.y, c.y - head.maxY(), 0.0});
               return headed && (c.x != p.x || c.y != p.y) && std::hypot(dx, dy) < kRing + 1.5;
             }) > 0;
    };
    // The circles other than its own the arrow to `x` runs through.
    const auto passes = [&](double x) {
      return near(x, kRing + 1, [&](Point c) {
        return (c.x != p.x || c.y != p.y) && std::fabs(c.y - p.y) < kRing + 1 &&
               (c.x - p.x) * (x - c.x) > 0;
      });
    };
    // The place whose arrow runs through the fewest circles, the nearest
    // of those, ahead before back.
    double x = given;
    if (meets(given)) {
      std::pair<size_t, double> best{passes(given) + 1, 0};
      // Evolution goes right: an evolution to where its component stands
      // slides that way.
      const double ahead = given < p.x - kOnePlace ? -1 : 1;
      for (double d = 1; d <= 2 * kBesideApart; ++d)
        for (const double s : {ahead, -ahead})
          if (const double q = given + s * d; !meets(q))
            if (const std::pair<size_t, double> here{passes(q), d}; here.first < best.first) {
              best = here;
              x = q;
            }
    }
    evolved_[size_t(&e - source_.elements.data())] = {x, p.y};
  }
}

// The stages' dashed lines, once every text stands, under every mark: a
// line breaks where it would cross a text, so that no name is struck
// through.
void Map::grid() {
  std::vector<DiagramItem> lines;
  for (const double x : stageLines_) {
    std::vector<std::pair<double, double>> gaps;
    for (const Rect &r : textFrames_)
      if (r.minX() - 1 < x && x < r.maxX() + 1) gaps.push_back({r.minY() - 1, r.maxY() + 1});
    std::sort(gaps.begin(), gaps.end());
    Path path;
    double from = kTop;
    for (const auto &[top, bottom] : gaps) {
      if (std::min(top, kBottom) > from) SceneParts::segment(path, {x, from}, {x, std::min(top, kBottom)});
      from = std::max(from, bottom);
    }
    if (from < kBottom) SceneParts::segment(path, {x, from}, {x, kBottom});
    if (!path.isEmpty())
      lines.push_back(shape(std::move(path), std::nullopt, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.3), 1, {4, 4}));
  }
  scene_.items.insert(scene_.items.begin() + std::ptrdiff_t(gridAt_), std::make_move_iterator(lines.begin()),
                      std::make_move_iterator(lines.end()));
}

// The bar's members on one row, and under it (over it, for a bar above
// its component) their names, each starting just right of its member on
// the nearest line where it meets no other name. The bar spans its
// members and their names; its near edge stands `gap` from the
// component's point.
Map::Bar Map::barOf(const std::vector<uint32_t> &group, Point component, bool below, double gap,
                    const PointSet &foreign) const {
  std::vector<uint32_t> order(group.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return points_[group[a]]->x < points_[group[b]]->x; });
  std::vector<graphics::Size> sizes;
  double line = 0;
  for (uint32_t m : group) {
    sizes.push_back(small_.block(str(element(m).label), false, false).size);
    line = std::max(line, sizes.back().height);
  }
  const double s = below ? 1 : -1;
  Bar bar{{}, component.y + s * (gap + kBarRow), std::vector<Rect>(group.size())};
  std::vector<double> ends;  // per line, where its last name ends
  double minX = INFINITY, maxX = -INFINITY, lines = 0;
  for (const uint32_t k : order) {
    const double x = points_[group[k]]->x, left = x + kNameIndent;
    const auto frameAt = [&](size_t at) {
      const double near = bar.row + s * (kNameDrop + double(at) * line);  // the line's edge nearer the row
      return Rect{{left, below ? near : near - sizes[k].height}, sizes[k]};
    };
    // The nearest line where the name meets no other, no text already
    // standing (an anchor's name) nor the circle of a component the bar
    // passes over.
    size_t at = 0;
    while (at < kBarLines && ((at < ends.size() && ends[at] + kNameApart > left) || !texts_.free(frameAt(at)) ||
                              foreign.any(frameAt(at).insetBy(-kRing, -kRing))))
      ++at;
    if (at == kBarLines) {
      at = std::find_if(ends.begin(), ends.end(), [&](double end) { return end + kNameApart <= left; }) - ends.begin();
      if (at == ends.size() && ends.size() >= kBarLines) at = size_t(std::min_element(ends.begin(), ends.end()) - ends.begin());
    }
    while (ends.size() <= at) ends.push_back(-INFINITY);
    ends[at] = std::max(ends[at], left + sizes[k].width);
    lines = std::max(lines, double(at + 1));
    bar.names[k] = frameAt(at);
    minX = std::min(minX, x - 14);
    maxX = std::max({maxX, x + 14, bar.names[k].maxX() + kBarPad});
  }
  const double nearEdge = component.y + s * gap, farEdge = bar.row + s * (kNameDrop + lines * line + kBarPad);
  bar.frame = Rect{{minX, std::min(nearEdge, farEdge)}, {maxX - minX, std::fabs(farEdge - nearEdge)}};
  return bar;
}

// Each pipeline's bar stands under its component, from its leftmost member
// to the end of its rightmost name, and its members move onto the bar's
// row; where another component, or a stage's name under the map, would
// stand inside the bar under it, the bar stands above its component
// instead (when that is freer: a text met is worse than a circle). Members
// belong to the first pipeline of a component; a repeated pipeline draws
// that group again, so a group is measured again only when its component
// has moved.
void Map::pipelines() {
  const auto &els = source_.elements;
  std::unordered_map<uint32_t, uint32_t> firstOf;                 // component → its first pipeline
  std::unordered_map<uint32_t, std::vector<uint32_t>> members;    // pipeline → members
  for (uint32_t i = 0; i < els.size(); ++i)
    if (els[i].kind == kPipeline) firstOf.try_emplace(els[i].a, i);
  std::vector<Point> others;  // what no bar may hold: the components in no pipeline
  for (uint32_t i = 0; i < els.size(); ++i) {
    if (!placed(i)) continue;
    if (els[i].parent != LUMARD_NONE) members[els[i].parent].push_back(i);
    else others.push_back(*points_[i]);
  }
  const PointSet foreign(std::move(others));
  const auto textsMet = [&](const Rect &r) {
    return texts_.free(r) ? 0 : std::count_if(textFrames_.begin(), textFrames_.end(), [&](const Rect &t) {
      return t.intersects(r);
    });
  };
  // The links between components in no pipeline stand where they are
  // drawn: a bar keeps its members' names off them where it can.
  LabelRoom foreignLinks;
  for (const LumardDiagramElement &e : els)
    if (e.kind == kLink && placed(e.a) && placed(e.b) && els[e.a].parent == LUMARD_NONE &&
        els[e.b].parent == LUMARD_NONE)
      foreignLinks.takeLine(*points_[e.a], *points_[e.b]);
  struct Drawn {
    Point center;
    std::optional<Rect> frame;
  };
  std::unordered_map<uint32_t, Drawn> bars;
  LabelRoom standing;  // the bars placed so far, with their members and names
  for (uint32_t i = 0; i < els.size(); ++i) {
    if (els[i].kind != kPipeline || !placed(els[i].a)) continue;
    const Point c = *points_[els[i].a];
    const uint32_t first = firstOf[els[i].a];
    const auto known = bars.find(first);
    if (known == bars.end() || known->second.center.x != c.x || known->second.center.y != c.y) {
      Drawn drawn{c, std::nullopt};
      if (const auto group = members.find(first); group != members.end() && !group->second.empty()) {
        // The links rising (or falling) to the component leave the row on
        // the side away from the names, so they pass none.
        // A bar over a text or another bar (its names or members on
        // another's) is worse than one holding a foreign circle, and that
        // worse than one a link crosses.
        const auto fault = [&](const Bar &b) {
          // A circle whose rim reaches into the bar counts, but for the
          // component's own circle at its near edge.
          const bool below = b.row > c.y;
          const Rect reach{{b.frame.minX() - 6, b.frame.minY() - (below ? 0 : 6)},
                           {b.frame.width() + 12, b.frame.height() + 6}};
          return 4 * (textsMet(b.frame) + (standing.free(b.frame) ? 0 : 1)) + (foreign.any(reach) ? 2 : 0) +
                 (foreignLinks.free(b.frame) ? 0 : 1);
        };
        // An anchor is its name: the bar stands clear of the name's frame,
        // as of a component's circle, else the name's letters lie on the
        // bar's edge and its members' circles.
        const auto gap = [&](bool below) {
          if (els[els[i].a].kind != kAnchor) return kBarGap;
          const Rect &name = anchorFrames_[els[i].a];
          return std::max(kBarGap, (below ? name.maxY() - c.y : c.y - name.minY()) + kBarGap - kRing);
        };
        Bar bar = barOf(group->second, c, true, gap(true), foreign);
        if (const int below = fault(bar); below > 0)
          if (Bar above = barOf(group->second, c, false, gap(false), foreign); fault(above) < below)
            bar = std::move(above);
        for (size_t k = 0; k < group->second.size(); ++k) {
          points_[group->second[k]]->y = bar.row;
          barNames_[group->second[k]] = bar.names[k];
        }
        drawn.frame = bar.frame;
        standing.take(bar.frame);
      }
      bars.insert_or_assign(first, drawn);
    }
    if (const std::optional<Rect> &frame = bars[first].frame) {
      scene_.items.push_back(shape(Path::rect(*frame), std::nullopt, paint(Role::nodeStroke), 1.2));
      takeBar(*frame);
    }
  }
  // The members' names, once every bar stands where it stays: texts placed
  // later keep clear of them.
  for (const std::optional<Rect> &name : barNames_)
    if (name) takeTextOnly(*name);
}

// Each pair's first link of a kind, whichever way it is written: a repeat
// would draw the same line on it.
void Map::links() {
  std::set<std::tuple<uint32_t, uint32_t, uint8_t>> seen;
  std::vector<const LumardDiagramElement *> drawn;
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kLink || !placed(e.a) || !placed(e.b)) continue;
    const bool turned = e.a > e.b;
    const uint8_t heads = e.flags & (kForward | kBackward);
    const uint8_t flags = turned && (heads == kForward || heads == kBackward) ? (e.flags ^ (kForward | kBackward)) : e.flags;
    if (seen.emplace(std::min(e.a, e.b), std::max(e.a, e.b), flags).second && links_.take()) drawn.push_back(&e);
  }
  std::vector<std::vector<Point>> bends(drawn.size());
  const std::vector<std::pair<Point, Point>> ends = linkEnds(drawn, bends);
  for (size_t k = 0; k < drawn.size(); ++k) link(*drawn[k], ends[k].first, ends[k].second, bends[k]);
}

// A line ends at a component's ring, and 10 short of an anchor's point or
// at the edge of its name, whichever is farther: it would otherwise strike
// through a long name on its way to the point. A head there keeps farther
// off, its wings being wider than the line.
Point Map::naturalEnd(uint32_t i, Point other, bool headed) const {
  const Point p = *points_[i];
  if (element(i).kind != kAnchor) return pulled(p, other, kRing);
  const double gap = headed ? 6 : 3;
  const Rect frame = anchorFrames_[i].insetBy(-gap, -gap);
  const Point near = pulled(p, other, 10);
  if (frame.contains(other)) return near;
  const Point edge = leaving(frame, p, other);
  return std::hypot(edge.x - p.x, edge.y - p.y) > std::hypot(near.x - p.x, near.y - p.y) ? edge : near;
}

// Each drawn link's start and end. Lines that leave one component at close
// angles start apart round its ring, so that they fan out rather than run
// as one thick line toward targets that lie near one another; an evolve
// arrow keeps its row and the links fan round it. At an anchor the ends
// move as far across their lines.
std::vector<std::pair<Point, Point>> Map::linkEnds(const std::vector<const LumardDiagramElement *> &drawn,
                                                   std::vector<std::vector<Point>> &bends) const {
  std::vector<std::pair<Point, Point>> out;
  std::unordered_map<uint32_t, std::vector<std::pair<size_t, bool>>> at;  // mark → (link, its start?)
  for (size_t k = 0; k < drawn.size(); ++k) {
    const LumardDiagramElement &e = *drawn[k];
    const bool flow = e.flags & kFlow;
    out.push_back({naturalEnd(e.a, *points_[e.b], flow && (e.flags & kBackward)),
                   naturalEnd(e.b, *points_[e.a], flow && (e.flags & kForward))});
    at[e.a].push_back({k, true});
    at[e.b].push_back({k, false});
  }
  std::unordered_map<uint32_t, std::vector<double>> evolved;  // component → its evolve arrows' angles
  for (const LumardDiagramElement &e : source_.elements)
    if (e.kind == kEvolve && shown(e) && placed(e.a) && at.count(e.a) && evolvedAt(e).x != points_[e.a]->x)
      evolved[e.a].push_back(evolvedAt(e).x > points_[e.a]->x ? 0 : M_PI);
  constexpr double kSeparate = 2 * kRing + 2;  // marks nearer than this keep the plain ends
  // Where another circle overlaps or touches a component's, a line leaving
  // it anywhere but toward its middle would seem to end at the other: its
  // ends stay where they point at its middle.
  const auto touched = [&](Point own) { return touchesAnother(own); };
  const double apart = 2 * std::asin(kPortApart / (2 * kRing));
  for (auto &[mark, ends] : at) {
    const Point p = *points_[mark];
    if (element(mark).kind == kComponent && touched(p)) continue;
    std::vector<RoundPorts::End> round;
    std::vector<std::pair<size_t, bool>> moving;
    for (const auto &[k, isStart] : ends) {
      const uint32_t other = isStart ? drawn[k]->b : drawn[k]->a;
      const Point q = *points_[other];
      if (std::hypot(q.x - p.x, q.y - p.y) < kSeparate) continue;
      round.push_back({std::atan2(q.y - p.y, q.x - p.x), double(k + 1) * (mark < other ? 1 : -1)});
      moving.push_back({k, isStart});
    }
    // An evolve arrow leaves from the middle along its row: it takes a
    // place among the ends so that none starts on it.
    for (const double angle : evolved[mark]) round.push_back({angle, 0});
    if (round.size() < 2) continue;
    const std::vector<double> turned = RoundPorts::spread(round, apart);
    for (size_t j = 0; j < moving.size(); ++j) {
      Point &end = moving[j].second ? out[moving[j].first].first : out[moving[j].first].second;
      const double was = round[j].angle, now = turned[j];
      if (element(mark).kind == kAnchor) {
        const double across = kRing * std::sin(now - was);
        end = {end.x - across * std::sin(was), end.y + across * std::cos(was)};
      } else {
        end = {p.x + kRing * std::cos(now), p.y + kRing * std::sin(now)};
      }
    }
  }
  standApart(out, drawn);
  fanApart(out, drawn);
  uncrossBeside(out, drawn);
  offEvolveRows(out, drawn);
  partLines(out, drawn, bends);
  return out;
}

bool Map::touchesAnother(Point own) const {
  return rings_.first(Rect{{own.x - 2 * kRing - 3, own.y - 2 * kRing - 3}, {4 * kRing + 6, 4 * kRing + 6}}, [&](int id) {
    const Point c = centres_[size_t(id)];
    return (c.x != own.x || c.y != own.y) && std::hypot(c.x - own.x, c.y - own.y) < 2 * kRing + 3;
  }) >= 0;
}

namespace {

using Line = std::pair<Point, Point>;

// The point of a straight line nearest `p`.
Point nearestOn(Point p, const Line &l) {
  const double dx = l.second.x - l.first.x, dy = l.second.y - l.first.y, length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((p.x - l.first.x) * dx + (p.y - l.first.y) * dy) / length2, 0.0, 1.0) : 0;
  return {l.first.x + t * dx, l.first.y + t * dy};
}

double gapTo(Point p, const Line &l) {
  const Point q = nearestOn(p, l);
  return std::hypot(p.x - q.x, p.y - q.y);
}

// How near two straight lines that do not cross come, and the end of
// either where they do.
std::pair<double, Point> nearest(const Line &l, const Line &m) {
  std::pair<double, Point> best{INFINITY, m.first};
  for (const auto &[from, to] : {std::pair{&l, &m}, std::pair{&m, &l}})
    for (const Point p : {from->first, from->second})
      if (const double d = gapTo(p, *to); d < best.first) best = {d, p};
  return best;
}

bool cross(const Line &l, const Line &m) {
  const auto side = [](Point p, Point q, Point r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  return side(l.first, l.second, m.first) * side(l.first, l.second, m.second) < 0 &&
         side(m.first, m.second, l.first) * side(m.first, m.second, l.second) < 0;
}

using Drawn = std::vector<const LumardDiagramElement *>;
using LinksAt = std::unordered_map<uint32_t, std::vector<size_t>>;

// Per mark, the drawn links with an end there.
LinksAt linksAt(const Drawn &drawn) {
  LinksAt at;
  for (size_t k = 0; k < drawn.size(); ++k) {
    at[drawn[k]->a].push_back(k);
    if (drawn[k]->b != drawn[k]->a) at[drawn[k]->b].push_back(k);
  }
  return at;
}

// Whether link `k` drawn as `moved` crosses a line that shares a mark with
// it and that its line as drawn did not cross: moved across, its end would
// pass another's round the ring, and the two would cross just off it.
bool crossesNeighbour(size_t k, const Line &moved, const std::vector<Line> &ends, const Drawn &drawn, const LinksAt &at) {
  for (const uint32_t mark : {drawn[k]->a, drawn[k]->b})
    for (const size_t o : at.at(mark))
      if (o != k && cross(moved, ends[o]) && !cross(ends[k], ends[o])) return true;
  return false;
}

// How far line `l` runs within a line's gap of line `m` at a slant under
// 15 degrees, beside `m` rather than past its ends: the length over which
// a reader sees the two as one. Across `m` and along it, a point's place
// changes evenly along `l`, so the stretch is where both stay in range.
// `fromStart` and `fromEnd`: how far from each of its ends `l` is not
// counted (lines leaving one circle read as a fan near it).
double runBeside(const Line &l, const Line &m, double fromStart = 0, double fromEnd = 0) {
  const double length = std::hypot(l.second.x - l.first.x, l.second.y - l.first.y);
  const double other = std::hypot(m.second.x - m.first.x, m.second.y - m.first.y);
  if (length <= 0 || other <= 0) return 0;
  const Point v{(m.second.x - m.first.x) / other, (m.second.y - m.first.y) / other};
  if (std::fabs((l.second.x - l.first.x) * v.y - (l.second.y - l.first.y) * v.x) / length >= std::sin(15 * M_PI / 180))
    return 0;
  const auto across = [&](Point p) { return (p.y - m.first.y) * v.x - (p.x - m.first.x) * v.y; };
  const auto along = [&](Point p) { return (p.x - m.first.x) * v.x + (p.y - m.first.y) * v.y; };
  double from = 0, to = 1;
  // Keeps the part of `l` where a value going from `f0` to `f1` along it
  // stays between `least` and `most`.
  const auto keep = [&](double f0, double f1, double least, double most) {
    if (std::fabs(f1 - f0) < 1e-12) {
      if (f0 <= least || f0 >= most) to = from;
      return;
    }
    const double t0 = (least - f0) / (f1 - f0), t1 = (most - f0) / (f1 - f0);
    from = std::max(from, std::min(t0, t1));
    to = std::min(to, std::max(t0, t1));
  };
  keep(across(l.first), across(l.second), -kLinesApart, kLinesApart);
  keep(along(l.first), along(l.second), 0, other);
  from = std::max(from, fromStart / length);
  to = std::min(to, 1 - fromEnd / length);
  return to > from ? (to - from) * length : 0;
}

}  // namespace

// Links between four different marks that lie nearly parallel and come
// within a line's width or two of one another, without crossing, read as
// one line: the later moves across, away from the earlier, as far as its
// ends' rings let it, so that the two stand apart; else, or as well, the
// earlier moves away from the later. An end at a circle that touches another stays (a
// line leaving it off its middle would seem to end at the other): the
// line then turns on it, its other end moving alone.
void Map::standApart(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const {
  const double parallel = std::sin(15 * M_PI / 180);
  RectIndex earlier(64);
  const auto bounds = [](const std::pair<Point, Point> &l) {
    return Rect{{std::min(l.first.x, l.second.x), std::min(l.first.y, l.second.y)},
                {std::fabs(l.second.x - l.first.x), std::fabs(l.second.y - l.first.y)}};
  };
  const auto movable = [&](uint32_t mark) { return element(mark).kind == kAnchor || !touchesAnother(*points_[mark]); };
  const LinksAt linked = linksAt(drawn);
  // Link `k` moved across, away from where line `o` comes nearest it,
  // when that parts the two without crossing either or a line sharing a
  // mark with `k`.
  const auto moveAway = [&](size_t k, size_t o) {
    Line &line = ends[k];
    const Line &l = ends[o];
    const uint32_t a = drawn[k]->a, b = drawn[k]->b;
    const double length = std::hypot(line.second.x - line.first.x, line.second.y - line.first.y);
    if (length <= 2 * kRing || !(movable(a) || movable(b))) return false;
    const Point u{(line.second.x - line.first.x) / length, (line.second.y - line.first.y) / length};
    const auto [gap, closest] = nearest(line, l);
    const Point n{-u.y, u.x};
    const Point there = gapTo(closest, line) < gapTo(closest, l) ? nearestOn(closest, l) : closest;
    const double side = (there.x - line.first.x) * n.x + (there.y - line.first.y) * n.y;
    const double s = (side > 0 ? -1 : 1) * kShiftAcross;
    const Line shifted{movable(a) ? movedAcross(a, line.first, u, s, 1) : line.first,
                       movable(b) ? movedAcross(b, line.second, u, s, -1) : line.second};
    if (nearest(shifted, l).first <= gap || cross(shifted, l) || crossesNeighbour(k, shifted, ends, drawn, linked))
      return false;
    line = shifted;
    return true;
  };
  for (size_t j = 0; j < drawn.size(); ++j) {
    const Line &line = ends[j];
    const uint32_t a = drawn[j]->a, b = drawn[j]->b;
    const double length = std::hypot(line.second.x - line.first.x, line.second.y - line.first.y);
    if (length > 2 * kRing) {
      const Point u{(line.second.x - line.first.x) / length, (line.second.y - line.first.y) / length};
      const int other = earlier.first(bounds(line).insetBy(-kLinesApart, -kLinesApart), [&](int i) {
        const auto &l = ends[size_t(i)];
        const uint32_t c = drawn[size_t(i)]->a, d = drawn[size_t(i)]->b;
        if (c == a || c == b || d == a || d == b || cross(line, l)) return false;
        const double ll = std::hypot(l.second.x - l.first.x, l.second.y - l.first.y);
        return ll > 0 && std::fabs(u.x * (l.second.y - l.first.y) - u.y * (l.second.x - l.first.x)) / ll < parallel &&
               nearest(line, l).first < kLinesApart;
      });
      // The earlier moves too where the later could not, or turned only
      // on one end and still comes near it there; it is filed again where
      // it now stands.
      if (other >= 0 && (!moveAway(j, size_t(other)) || nearest(ends[j], ends[size_t(other)]).first < kLinesApart) &&
          moveAway(size_t(other), j))
        earlier.insert(other, bounds(ends[size_t(other)]));
    }
    earlier.insert(int(j), bounds(ends[j]));
  }
}

// An end of a line along `u` at `mark`, moved `s` across the line: at an
// anchor straight across, at a component round its ring (`toward` the
// line's other end, +1 at its start and -1 at its end).
Point Map::movedAcross(uint32_t mark, Point end, Point u, double s, double toward) const {
  const Point n{-u.y, u.x};
  if (element(mark).kind == kAnchor) return Point{end.x + n.x * s, end.y + n.y * s};
  const Point c = *points_[mark];
  const double along = std::sqrt(kRing * kRing - s * s) * toward;
  return Point{c.x + u.x * along + n.x * s, c.y + u.y * along + n.y * s};
}

// Two links from one mark toward marks that lie nearly in one direction
// from it part at that mark round its ring, yet where the nearer target
// stands almost on the line to the farther one the two lines close up
// again toward it and read as one. A far end then moves across on its
// ring, away from the other line, so that the two stand apart all the
// way: the shorter line's, else the longer's where the shorter's would
// cross another line at its mark.
void Map::fanApart(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const {
  const double parallel = std::sin(15 * M_PI / 180);
  const LinksAt at = linksAt(drawn);
  const auto length = [](const Line &l) { return std::hypot(l.second.x - l.first.x, l.second.y - l.first.y); };
  const auto farOf = [&](size_t k, uint32_t mark) { return drawn[k]->a == mark ? drawn[k]->b : drawn[k]->a; };
  // The far end of link `k` (its end at `far`).
  const auto farEnd = [&](size_t k, uint32_t far) -> Point & { return drawn[k]->b == far ? ends[k].second : ends[k].first; };
  for (const auto &[mark, links] : at)
    for (size_t x = 0; x < links.size(); ++x)
      for (size_t y = x + 1; y < links.size(); ++y) {
        size_t shorter = links[x], longer = links[y];
        if (length(ends[shorter]) > length(ends[longer])) std::swap(shorter, longer);
        const uint32_t nearMark = farOf(shorter, mark), farMark = farOf(longer, mark);
        if (nearMark == farMark || nearMark == mark || farMark == mark) continue;
        const double sl = length(ends[shorter]), ll = length(ends[longer]);
        if (sl < 2 * kRing || ll <= 0) continue;
        const Line &s = ends[shorter], &l = ends[longer];
        if (std::fabs((s.second.x - s.first.x) * (l.second.y - l.first.y) - (s.second.y - s.first.y) * (l.second.x - l.first.x)) /
                (sl * ll) >= parallel)
          continue;
        const double gap = gapTo(farEnd(shorter, nearMark), l);
        if (gap >= kLinesApart) continue;
        for (const auto &[k, far, o] : {std::tuple{shorter, nearMark, longer}, std::tuple{longer, farMark, shorter}}) {
          if (element(far).kind == kComponent && touchesAnother(*points_[far])) continue;
          Line &line = ends[k];
          const double kl = length(line);
          const Point u{(line.second.x - line.first.x) / kl, (line.second.y - line.first.y) / kl};
          const Point end = farEnd(k, far), n{-u.y, u.x}, there = nearestOn(end, ends[o]);
          const double side = (there.x - end.x) * n.x + (there.y - end.y) * n.y;
          const bool atEnd = drawn[k]->b == far;
          const Point moved = movedAcross(far, end, u, (side > 0 ? -1 : 1) * kShiftAcross, atEnd ? -1 : 1);
          const Line shifted = atEnd ? Line{line.first, moved} : Line{moved, line.second};
          const double now = k == shorter ? gapTo(moved, ends[o]) : gapTo(farEnd(shorter, nearMark), shifted);
          if (now > gap && !cross(shifted, ends[o]) && !crossesNeighbour(k, shifted, ends, drawn, at)) {
            line = shifted;
            break;
          }
        }
      }
}

// Two links between four different marks that cross at a shallow slant
// just off one's circle, the other line running through that circle,
// read as one line from the circle to past the crossing: the end there
// moves round its ring to the other line's far side, so that the two no
// longer cross and stand apart from the circle on. Where the other line
// passes clear of the circle, the crossing stays: parting them would drive
// that line through the circle.
void Map::uncrossBeside(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const {
  const double parallel = std::sin(15 * M_PI / 180);
  const LinksAt linked = linksAt(drawn);
  const auto length = [](const Line &l) { return std::hypot(l.second.x - l.first.x, l.second.y - l.first.y); };
  const auto side = [](const Line &l, Point p) {
    return (l.second.x - l.first.x) * (p.y - l.first.y) - (l.second.y - l.first.y) * (p.x - l.first.x);
  };
  RectIndex index(64);
  const auto bounds = [](const Line &l) {
    return Rect{{std::min(l.first.x, l.second.x), std::min(l.first.y, l.second.y)},
                {std::fabs(l.second.x - l.first.x), std::fabs(l.second.y - l.first.y)}};
  };
  for (size_t k = 0; k < drawn.size(); ++k) index.insert(int(k), bounds(ends[k]).insetBy(-kRing, -kRing));
  // Line `x`'s end at `mark` moved round the ring past line `y`, when that
  // parts the two without crossing a line that shares a mark with `x`.
  const auto moveBeside = [&](size_t x, size_t y, uint32_t mark, bool atStart) {
    if (element(mark).kind == kComponent && touchesAnother(*points_[mark])) return false;
    const Line &line = ends[x];
    const double l = length(line);
    if (l <= 2 * kRing) return false;
    const Point u{(line.second.x - line.first.x) / l, (line.second.y - line.first.y) / l};
    const Point end = atStart ? line.first : line.second, far = atStart ? line.second : line.first;
    const double farSide = side(ends[y], far);
    for (const double across : {kShiftAcross, kRing - 0.5})
      for (const double sign : {1.0, -1.0}) {
        const Point moved = movedAcross(mark, end, u, sign * across, atStart ? 1 : -1);
        const Line shifted = atStart ? Line{moved, line.second} : Line{line.first, moved};
        if (side(ends[y], moved) * farSide <= 0 || cross(shifted, ends[y]) ||
            nearest(shifted, ends[y]).first < kLinesApart || crossesNeighbour(x, shifted, ends, drawn, linked))
          continue;
        ends[x] = shifted;
        return true;
      }
    return false;
  };
  for (size_t k = 0; k < drawn.size(); ++k)
    index.first(bounds(ends[k]), [&](int id) {
      const size_t o = size_t(id);
      const uint32_t a = drawn[k]->a, b = drawn[k]->b, c = drawn[o]->a, d = drawn[o]->b;
      if (o >= k || c == a || c == b || d == a || d == b || !cross(ends[k], ends[o])) return false;
      const Line &m = ends[k], &n = ends[o];
      if (std::fabs((m.second.x - m.first.x) * (n.second.y - n.first.y) - (m.second.y - m.first.y) * (n.second.x - n.first.x)) /
              (length(m) * length(n)) >= parallel)
        return false;
      // The end whose circle stands nearest the other line moves.
      std::tuple<double, size_t, size_t, uint32_t, bool> best{INFINITY, 0, 0, 0, false};
      for (const auto &[x, y] : {std::pair{k, o}, std::pair{o, k}})
        for (const bool atStart : {true, false}) {
          const uint32_t mark = atStart ? drawn[x]->a : drawn[x]->b;
          best = std::min(best, {gapTo(*points_[mark], ends[y]), x, y, mark, atStart});
        }
      const auto &[gap, x, y, mark, atStart] = best;
      if (gap < kRing) moveBeside(x, y, mark, atStart);
      return false;
    });
}

// A link leaving a component along the row its evolve arrow runs on, its
// far mark on or near that row, lay along the arrow's dashed line and was
// lost in it: its near end already leaves off the row round the ring, and
// its far end now moves across on its own ring, away from the arrow, so
// that the two stand apart all the way.
void Map::offEvolveRows(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn) const {
  const double parallel = std::sin(15 * M_PI / 180);
  const LinksAt at = linksAt(drawn);
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kEvolve || !shown(e) || !placed(e.a) || !at.count(e.a)) continue;
    const Point p = *points_[e.a], target = evolvedAt(e);
    if (std::fabs(target.x - p.x) <= 2 * kRing) continue;
    const Line arrow{p, pulled(target, p, 8)};
    for (const size_t k : at.at(e.a)) {
      const uint32_t far = drawn[k]->a == e.a ? drawn[k]->b : drawn[k]->a;
      if (far == e.a || (element(far).kind == kComponent && touchesAnother(*points_[far]))) continue;
      Line &line = ends[k];
      const bool atEnd = drawn[k]->b == far;
      const Point end = atEnd ? line.second : line.first;
      const double length = std::hypot(line.second.x - line.first.x, line.second.y - line.first.y);
      if (length <= 2 * kRing) continue;
      const Point u{(line.second.x - line.first.x) / length, (line.second.y - line.first.y) / length};
      // Along the row, toward the arrow's side of the component.
      if (std::fabs(u.y) >= parallel || (end.x - p.x) * (target.x - p.x) <= 0) continue;
      const auto gap = [&](const Line &l, Point farEnd) { return std::min(gapTo(farEnd, arrow), gapTo(arrow.second, l)); };
      const double was = gap(line, end);
      if (was >= kLinesApart) continue;
      // To the side the near end leaves the row on (the far end may stand
      // on the row itself), so that the line runs beside the arrow.
      const Point near = atEnd ? line.first : line.second;
      const auto side = [&](Point q) {
        return (arrow.second.x - arrow.first.x) * (q.y - arrow.first.y) - (arrow.second.y - arrow.first.y) * (q.x - arrow.first.x);
      };
      // The near end keeps a line's gap off the arrow too.
      Point from = near;
      if (gapTo(near, arrow) < kLinesApart)
        for (const double s : {kLinesApart, -kLinesApart})
          if (const Point q = movedAcross(e.a, near, u, s, atEnd ? 1 : -1); side(q) * side(near) >= 0) from = q;
      for (const double s : {kShiftAcross, -kShiftAcross}) {
        const Point moved = movedAcross(far, end, u, s, atEnd ? -1 : 1);
        const Line shifted = atEnd ? Line{from, moved} : Line{moved, from};
        if (side(moved) * side(from) > 0 && gap(shifted, moved) > was && !crossesNeighbour(k, shifted, ends, drawn, at)) {
          line = shifted;
          break;
        }
      }
    }
  }
}

// Whether an evolve arrow from `from` toward `target` is drawn: not where
// the two circles leave no room for half a head between them.
bool Map::arrowDrawn(Point from, Point target) const {
  const double room = std::fabs(target.x - from.x) - 2 * kRing - kHeadClear;
  return std::fabs(target.x - from.x) > 0.01 && room / kHeadLength >= kLeastHead;
}

// A link that runs along an evolve arrow's dashed line, or beside another
// link, for more than a few points (passing a component that stands on
// the arrow's row, ending at one, or heading for marks nearly in line) is
// lost in it, and one that passes a circle not its own, or an arrow's
// head, at its rim seems to end there: its ends move round their rings,
// across the link, to where it runs beside the arrows and the other links
// least and keeps farthest off those marks, crossing no line that shares
// a mark with it. Links sharing a mark count only a way off it, where the
// lines leaving one circle read as a fan.
void Map::partLines(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn,
                    std::vector<std::vector<Point>> &bends) const {
  std::vector<Line> arrows;
  // The evolved places' circles and the arrows' heads, each as the round
  // room it takes (a head's round its middle).
  std::vector<std::pair<Point, double>> evolved;
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kEvolve || !shown(e) || !placed(e.a)) continue;
    const Point p = *points_[e.a], target = evolvedAt(e);
    if (arrowDrawn(p, target)) {
      arrows.push_back({p, pulled(target, p, 8)});
      evolved.push_back({pulled(target, p, 6 + kHeadLength / 2), kHeadLength / 2 + 0.5});
    }
    evolved.push_back({target, kRing});
  }
  const LinksAt linked = linksAt(drawn);
  const auto bounds = [](const Line &l) {
    return Rect{{std::min(l.first.x, l.second.x), std::min(l.first.y, l.second.y)},
                {std::fabs(l.second.x - l.first.x), std::fabs(l.second.y - l.first.y)}};
  };
  RectIndex arrowIndex(64), circles(64);
  for (size_t k = 0; k < arrows.size(); ++k) arrowIndex.insert(int(k), bounds(arrows[k]));
  for (size_t k = 0; k < evolved.size(); ++k)
    circles.insert(int(k), Rect{{evolved[k].first.x - evolved[k].second, evolved[k].first.y - evolved[k].second},
                                {2 * evolved[k].second, 2 * evolved[k].second}});
  // Filed a ring wider than drawn: an end moves round its ring at most.
  RectIndex index(64);
  for (size_t k = 0; k < drawn.size(); ++k) index.insert(int(k), bounds(ends[k]).insetBy(-kRing - kLinesApart, -kRing - kLinesApart));
  // An index hands out what lies in each cell a probe covers, so one met
  // in several is counted once.
  const auto sumOver = [&](const RectIndex &in, const Rect &probe, const auto &runOf) {
    std::vector<int> met;
    in.first(probe, [&](int id) {
      met.push_back(id);
      return false;
    });
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());
    double run = 0;
    for (const int id : met) run += runOf(size_t(id));
    return run;
  };
  const auto alongArrows = [&](const Line &l) {
    return sumOver(arrowIndex, bounds(l).insetBy(-kLinesApart, -kLinesApart),
                   [&](size_t k) { return runBeside(l, arrows[k]); });
  };
  // How far a line comes inside a line's gap of an evolved place's ring
  // or an arrow's head, or of a component's ring other than its ends'.
  const auto grazing = [&](size_t k, const Line &l) {
    const Point pa = *points_[drawn[k]->a], pb = *points_[drawn[k]->b];
    const Rect probe = bounds(l).insetBy(-kRing - kLinesApart, -kRing - kLinesApart);
    return sumOver(circles, probe, [&](size_t e) {
             return std::max(0.0, evolved[e].second + kLinesApart - gapTo(evolved[e].first, l));
           }) +
           sumOver(rings_, probe, [&](size_t r) {
             const Point c = centres_[r];
             const bool own = (c.x == pa.x && c.y == pa.y) || (c.x == pb.x && c.y == pb.y);
             return own ? 0.0 : std::max(0.0, kRing + kLinesApart - gapTo(c, l));
           });
  };
  // Within this of a mark two links share, lines leaving it together read
  // as a fan from it.
  constexpr double kFanReach = 30;
  // `l` is link `k` or a piece of it: from its mark `a` when `fromA`, to
  // its mark `b` when `toB`. A bent link counts by its pieces.
  const auto besideOne = [&](size_t k, size_t o, const Line &l, bool fromA, bool toB) {
    const uint32_t a = drawn[k]->a, b = drawn[k]->b, c = drawn[o]->a, d = drawn[o]->b;
    if (o == k || (c == a && d == b) || (c == b && d == a)) return 0.0;
    const double fromStart = fromA && (c == a || d == a) ? kFanReach : 0, fromEnd = toB && (c == b || d == b) ? kFanReach : 0;
    double run = 0;
    Point from = ends[o].first;
    for (const Point to : bends[o]) {
      run += runBeside(l, {from, to}, fromStart, fromEnd);
      from = to;
    }
    return run + runBeside(l, {from, ends[o].second}, fromStart, fromEnd);
  };
  const auto besideLinks = [&](size_t k, const Line &l, bool fromA, bool toB) {
    return sumOver(index, bounds(l).insetBy(-kLinesApart, -kLinesApart),
                   [&](size_t o) { return besideOne(k, o, l, fromA, toB); });
  };
  // A point nearer a ring or a head weighs as a few points run beside
  // another line.
  constexpr double kGrazeWeight = 4;
  const auto together = [&](size_t k, const Line &l, bool fromA = true, bool toB = true) {
    return alongArrows(l) + kGrazeWeight * grazing(k, l) + besideLinks(k, l, fromA, toB);
  };
  // An end at a circle a text already stands over (an anchor's name) stays
  // where it points at the circle's middle: round the ring it would pass
  // the letters.
  const auto movable = [&](uint32_t mark) {
    if (element(mark).kind == kAnchor) return true;
    const Point c = *points_[mark];
    return !touchesAnother(c) && texts_.free(Rect{{c.x - 0.5, c.y - 0.5}, {1, 1}});
  };
  // How many points of a line, a point apart, lie in a text's frame.
  const auto throughTexts = [&](const Line &l) {
    const double length = std::hypot(l.second.x - l.first.x, l.second.y - l.first.y);
    const int steps = int(std::ceil(length));
    int in = 0;
    for (int i = 0; i <= steps; ++i) {
      const double t = steps > 0 ? double(i) / steps : 0;
      const Point p{l.first.x + t * (l.second.x - l.first.x), l.first.y + t * (l.second.y - l.first.y)};
      in += !texts_.free(Rect{{p.x - 0.5, p.y - 0.5}, {1, 1}});
    }
    return in;
  };
  // The round marks (circles other than its ends', an evolved place's, an
  // arrow's head), each as its centre and radius, that link `k` drawn as
  // `l` passes within a line's gap of, a way off its ends: a line through
  // one seems to end there, or to link it.
  const auto inTheWay = [&](size_t k, const Line &l) {
    const Point pa = *points_[drawn[k]->a], pb = *points_[drawn[k]->b];
    std::vector<std::pair<Point, double>> out;
    const auto meet = [&](Point c, double radius) {
      const auto from = [&](Point p) { return std::hypot(c.x - p.x, c.y - p.y); };
      if (from(pa) >= kDetourFrom && from(pb) >= kDetourFrom && gapTo(c, l) < radius + kLinesApart &&
          std::find_if(out.begin(), out.end(), [&](const auto &o) { return o.first.x == c.x && o.first.y == c.y; }) == out.end())
        out.push_back({c, radius});
      return false;
    };
    const Rect probe = bounds(l).insetBy(-kRing - kLinesApart, -kRing - kLinesApart);
    rings_.first(probe, [&](int id) { return meet(centres_[size_t(id)], kRing); });
    circles.first(probe, [&](int id) { return meet(evolved[size_t(id)].first, evolved[size_t(id)].second); });
    return out;
  };
  // An end at a component turns round its ring by the angle its piece
  // turns from the straight line `was`; an anchor's stays.
  const auto turned = [&](uint32_t mark, Point end, Point was, Point now) {
    if (element(mark).kind == kAnchor) return end;
    const double by = std::atan2(now.y - end.y, now.x - end.x) - std::atan2(was.y - end.y, was.x - end.x);
    const Point c = *points_[mark];
    const double dx = end.x - c.x, dy = end.y - c.y;
    return Point{c.x + dx * std::cos(by) - dy * std::sin(by), c.y + dx * std::sin(by) + dy * std::cos(by)};
  };
  // How far the route's pieces run beside lines and arrows, and whether
  // one meets a round mark, crosses a line sharing a mark with link `k`
  // or passes more text than `texts` points. A route tried differs from
  // the one it grew from in two pieces: each piece is read once, kept in
  // `known`.
  struct Reading {
    double run = 0;
    size_t marks = 0;
    bool crosses = false;
    int texts = 0;
  };
  struct Known {
    Line piece;
    bool fromA, toB;
    Reading reading;
  };
  const auto readPiece = [&](size_t k, const Line &piece, bool fromA, bool toB, std::vector<Known> &known) {
    for (const Known &p : known)
      if (p.fromA == fromA && p.toB == toB && p.piece.first.x == piece.first.x && p.piece.first.y == piece.first.y &&
          p.piece.second.x == piece.second.x && p.piece.second.y == piece.second.y)
        return p.reading;
    Reading r;
    r.crosses = crossesNeighbour(k, piece, ends, drawn, linked);
    if (!r.crosses) {
      r.run = together(k, piece, fromA, toB);
      r.marks = inTheWay(k, piece).size();
      r.texts = throughTexts(piece);
    }
    known.push_back({piece, fromA, toB, r});
    return r;
  };
  const auto read = [&](size_t k, const std::vector<Point> &route, std::vector<Known> &known) {
    Reading r;
    for (size_t i = 0; i + 1 < route.size() && !r.crosses; ++i) {
      const Reading p = readPiece(k, {route[i], route[i + 1]}, i == 0, i + 2 == route.size(), known);
      r.run += p.run;
      r.marks += p.marks;
      r.crosses = p.crosses;
      r.texts += p.texts;
    }
    return r;
  };
  // The first piece of a route that meets a round mark, and the first
  // such mark along it.
  const auto firstInTheWay = [&](size_t k, const std::vector<Point> &route) -> std::optional<std::tuple<size_t, Point, double>> {
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const std::vector<std::pair<Point, double>> marks = inTheWay(k, {route[i], route[i + 1]});
      if (marks.empty()) continue;
      const Point from = route[i];
      const auto first = std::min_element(marks.begin(), marks.end(), [&](const auto &x, const auto &y) {
        return std::hypot(x.first.x - from.x, x.first.y - from.y) < std::hypot(y.first.x - from.x, y.first.y - from.y);
      });
      return std::tuple{i, first->first, first->second};
    }
    return std::nullopt;
  };
  // The piece of a route that runs farthest beside another link, and of
  // that link's circles (not the route's own) the one nearest the piece:
  // going round it the piece stands off the whole line.
  const auto besideEnd = [&](size_t k, const std::vector<Point> &route) -> std::optional<std::tuple<size_t, Point, double>> {
    std::tuple<double, size_t, size_t> most{kLinesApart, 0, SIZE_MAX};
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const Line piece{route[i], route[i + 1]};
      index.first(bounds(piece).insetBy(-kLinesApart, -kLinesApart), [&](int o) {
        most = std::max(most, {besideOne(k, size_t(o), piece, i == 0, i + 2 == route.size()), i, size_t(o)});
        return false;
      });
    }
    const auto &[run, i, o] = most;
    if (o == SIZE_MAX) return std::nullopt;
    const Point pa = *points_[drawn[k]->a], pb = *points_[drawn[k]->b];
    std::optional<std::tuple<size_t, Point, double>> out;
    double nearest = INFINITY;
    for (const uint32_t mark : {drawn[o]->a, drawn[o]->b}) {
      const Point c = *points_[mark];
      const double gap = gapTo(c, {route[i], route[i + 1]});
      if (element(mark).kind == kComponent && std::hypot(c.x - pa.x, c.y - pa.y) >= kDetourFrom &&
          std::hypot(c.x - pb.x, c.y - pb.y) >= kDetourFrom && gap < nearest) {
        nearest = gap;
        out = std::tuple{i, c, kRing};
      }
    }
    return out;
  };
  // Link `k`, straight and running together with `cost`, bends round the
  // round marks in its way: the first piece that meets one bends round the
  // first it meets, a few points off its rim on either side, and so on,
  // its ends turning with its first and last pieces. Of the routes that
  // part it from every mark, through no more text and across no line that
  // shares a mark with it, it takes the one beside fewest lines (fewest
  // bends, nearest the straight line), where that runs it beside none.
  const auto detour = [&](size_t k, double cost) {
    const Line line = ends[k];
    if (inTheWay(k, line).empty() && cost <= kLinesApart) return false;
    const int texts = throughTexts(line);
    std::optional<std::vector<Point>> best;
    double least = std::min<double>(kLinesApart, cost - 1);
    std::vector<Known> known;
    const auto search = [&](const auto &self, const std::vector<Point> &route, double bentBy) -> void {
      const Reading r = read(k, route, known);
      if (r.crosses || r.texts > texts) return;
      if (r.marks == 0 && route.size() > 2 && r.run + 0.01 * bentBy <= least) {
        least = r.run + 0.01 * bentBy;
        best = route;
      }
      if (route.size() >= 2 + kMostDetours || (r.marks == 0 && r.run <= kLinesApart)) return;
      const std::optional<std::tuple<size_t, Point, double>> next = r.marks > 0 ? firstInTheWay(k, route) : besideEnd(k, route);
      if (!next) return;
      const auto &[i, c, radius] = *next;
      const Point from = route[i], to = route[i + 1];
      const double length = std::hypot(to.x - from.x, to.y - from.y);
      const Point n{-(to.y - from.y) / length, (to.x - from.x) / length};
      for (const double side : {1.0, -1.0})
        for (const double gap : kDetourGaps) {
          std::vector<Point> tried = route;
          tried.insert(tried.begin() + std::ptrdiff_t(i) + 1, {c.x + side * n.x * (radius + gap), c.y + side * n.y * (radius + gap)});
          tried.front() = turned(drawn[k]->a, line.first, line.second, tried[1]);
          tried.back() = turned(drawn[k]->b, line.second, line.first, tried[tried.size() - 2]);
          self(self, tried, bentBy + gap + 100);
        }
    };
    search(search, {line.first, line.second}, 0);
    if (!best) return false;
    ends[k] = {best->front(), best->back()};
    bends[k].assign(best->begin() + 1, best->end() - 1);
    return true;
  };
  for (size_t k = 0; k < drawn.size(); ++k) {
    const Line line = ends[k];
    const uint32_t a = drawn[k]->a, b = drawn[k]->b;
    const double length = std::hypot(line.second.x - line.first.x, line.second.y - line.first.y);
    if (a == b || length <= 2 * kRing || together(k, line) <= kLinesApart) continue;
    const Point u{(line.second.x - line.first.x) / length, (line.second.y - line.first.y) / length};
    Line best = line;
    double least = together(k, line);
    for (const double sa : {0.0, kShiftAcross, -kShiftAcross, kRing - 0.5, 0.5 - kRing})
      for (const double sb : {0.0, kShiftAcross, -kShiftAcross, kRing - 0.5, 0.5 - kRing}) {
        if ((sa == 0 && sb == 0) || (sa != 0 && !movable(a)) || (sb != 0 && !movable(b))) continue;
        const Line moved{sa != 0 ? movedAcross(a, line.first, u, sa, 1) : line.first,
                         sb != 0 ? movedAcross(b, line.second, u, sb, -1) : line.second};
        if (crossesNeighbour(k, moved, ends, drawn, linked)) continue;
        // Nor farther through a text standing already (an anchor's name,
        // a member's) than the line as it was.
        if (const double run = together(k, moved); run < least - 1 && throughTexts(moved) <= throughTexts(line)) {
          least = run;
          best = moved;
        }
      }
    ends[k] = best;
    if (detour(k, least)) {
      // (A rect of no size joins as nothing: the bends widen it one by one.)
      double x0 = std::min(ends[k].first.x, ends[k].second.x), x1 = std::max(ends[k].first.x, ends[k].second.x);
      double y0 = std::min(ends[k].first.y, ends[k].second.y), y1 = std::max(ends[k].first.y, ends[k].second.y);
      for (const Point p : bends[k]) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      index.insert(int(k), Rect{{x0, y0}, {x1 - x0, y1 - y0}}.insetBy(-kRing - kLinesApart, -kRing - kLinesApart));
    }
  }
}

// A link is drawn straight, or bent where it goes round round marks in its
// way; a head goes by the piece at its end, a label by the middle of the
// longest piece (a bend stands beside a mark).
void Map::link(const LumardDiagramElement &e, Point start, Point end, const std::vector<Point> &bends) {
  const bool flow = e.flags & kFlow;
  // Between two components at one point the line has no length: nothing
  // of it or its heads would show, only its label.
  const bool seen = std::hypot(end.x - start.x, end.y - start.y) > 0.01;
  std::vector<Point> route{start};
  route.insert(route.end(), bends.begin(), bends.end());
  route.push_back(end);
  if (seen) {
    Path path;
    path.moveTo(start);
    for (size_t i = 1; i < route.size(); ++i) {
      room_.takeLine(route[i - 1], route[i]);
      linkLines_.takeLine(route[i - 1], route[i]);
      path.lineTo(route[i]);
    }
    scene_.items.push_back(shape(std::move(path), std::nullopt,
                                 flow ? DiagramPaint::of(DiagramRole::series(1)) : paint(Role::edge), flow ? 1.5 : 1,
                                 flow ? std::vector<double>{5, 3} : std::vector<double>{}));
  }
  const DiagramPaint head = DiagramPaint::of(DiagramRole::series(1));
  for (const auto &[bit, far, near] :
       {std::tuple{kForward, end, route[route.size() - 2]}, std::tuple{kBackward, start, route[1]}}) {
    if (!seen || !flow || !(e.flags & bit)) continue;
    Path tip = arrowhead(far, near, 7);
    take(tip.bounds());  // a name over a head would hide it
    scene_.items.push_back(shape(std::move(tip), head, head, 1));
  }
  if (e.label.len > 0) {
    const DiagramText::Block label = small_.block(str(e.label), false, false);
    if (!label.empty()) {
      size_t longest = 0;
      const auto length = [&](size_t i) { return std::hypot(route[i + 1].x - route[i].x, route[i + 1].y - route[i].y); };
      for (size_t i = 1; i + 1 < route.size(); ++i)
        if (length(i) > length(longest)) longest = i;
      const Point mid{(route[longest].x + route[longest + 1].x) / 2, (route[longest].y + route[longest + 1].y) / 2};
      std::vector<Rect> places = LabelRoom::around(mid, 1, 2, label.size);
      places.insert(places.begin(), {{mid.x - label.size.width / 2, mid.y - 8 - label.size.height / 2}, label.size});
      linkLabels_.push_back({label, std::move(places), Role::mutedText});
    }
  }
}

void Map::evolveMark(const LumardDiagramElement &e) {
  if (!placed(e.a)) return;
  const Point p = *points_[e.a];
  const Point target = evolvedAt(e);
  const DiagramPaint error = paint(Role::error);
  // An evolution to where the component stands has no arrow to show, only
  // its circle and name. On a short arrow the head shrinks to keep clear
  // of the component's ring, else its base would butt against the circle
  // and read as part of it; where even half a head finds no room between
  // the two circles, they stand side by side without one.
  const double scale = std::min(1.0, (std::fabs(target.x - p.x) - 2 * kRing - kHeadClear) / kHeadLength);
  if (arrowDrawn(p, target)) {
    scene_.items.push_back(
        shape(SceneParts::segment(p, pulled(target, p, 8)), std::nullopt, error, 1.2, {4, 3}));
    takeLine(p, pulled(target, p, 8));
    Path head = arrowhead(target, p, 6, scale);
    take(head.bounds());
    scene_.items.push_back(shape(std::move(head), error, error, 1));
  }
  scene_.items.push_back(shape(circle(target, 6), paint(Role::labelBackground), error, 1.2));
  take({{target.x - 6, target.y - 6}, {12, 12}});
}

// Up and right of the evolved place, else around it.
void Map::evolveName(const LumardDiagramElement &e) {
  if (!placed(e.a)) return;
  const Point target = evolvedAt(e);
  const DiagramText::Block name = small_.block(str(element(e.a).label), false, false);
  std::vector<Rect> places = LabelRoom::around(target, 6, 4, name.size);
  places.insert(places.begin(), {{target.x + 10, target.y - 10 - name.size.height / 2}, name.size});
  const Rect r = place(places);
  append(scene_, name.items({r.midX(), r.midY()}, paint(Role::error)));
}

// An anchor is its name, at its point: its frame is taken before the
// bars, so that they and every other text keep clear of it.
void Map::anchorFrames() {
  for (uint32_t i = 0; i < source_.elements.size(); ++i)
    if (placed(i) && element(i).kind == kAnchor) {
      anchorFrames_[i] = anchorPlace(i);
      takeText(anchorFrames_[i]);
    }
}

DiagramText::Block Map::anchorName(uint32_t i) const { return text_.block(str(element(i).label), false, true); }

void Map::componentMark(uint32_t i) {
  const LumardDiagramElement &e = element(i);
  const Point p = *points_[i];
  if (e.kind == kAnchor) return;
  const DiagramText::Block b = small_.block(str(e.label), false, false);
  const Rect name = namePlace(i, b).first;
  if (e.flags & kInertia) {
    // Beside the circle, but below the name when the name stands there.
    double top = p.y - 10, bottom = p.y + 10;
    if (name.intersects(Rect{{p.x + 12, top}, {5, 20}})) {
      top = std::max(top, name.maxY() + 2);
      bottom = std::max(bottom, top + 12);
    }
    const Rect bar{{p.x + 12, top}, {5, bottom - top}};
    scene_.items.push_back(shape(Path::rect(bar), paint(Role::text), std::nullopt, 0));
    take(bar);
  }
  for (const auto &[bit, series] : {std::pair{kBuild, 2}, std::pair{kBuy, 1}, std::pair{kOutsource, 3}}) {
    if (!(e.flags & bit)) continue;
    scene_.items.push_back(
        shape(circle(p, 13), DiagramPaint::faded(DiagramRole::series(series), 0.4), std::nullopt, 0));
    break;
  }
  scene_.items.push_back(shape(circle(p, 6), paint(Role::labelBackground), paint(Role::nodeStroke), 1.5));
  takeRound(p, 6);
}

// Label offsets: 5 to the right, 10 up (a pipeline member's name where its
// bar stacks it), unless given; one whose place would not be finite is not
// given. Whether both were given.
std::pair<Rect, bool> Map::namePlace(uint32_t i, const DiagramText::Block &b) const {
  const Point p = *points_[i];
  const std::string positionText = str(element(i).style);
  const std::vector<std::string_view> position = split(positionText, kField);
  int given = 0;
  const auto offset = [&](size_t k, double base, double fallback) {
    const std::optional<double> v = k < position.size() ? fieldNumber(position[k]) : std::nullopt;
    const bool ok = v && std::isfinite(base + *v);
    given += ok;
    return ok ? *v : fallback;
  };
  const double lx = offset(2, p.x, 5), ly = offset(3, p.y, -10);
  if (given < 2 && barNames_[i]) return {*barNames_[i], false};
  return {Rect{{p.x + lx, p.y + ly - b.size.height / 2}, b.size}, given == 2};
}

// Where a set line's glyphs have ink; none for a line without any.
std::optional<Rect> inkOf(const DiagramTextLine &line) {
  const Rect image = line.line ? line.line->imageBounds() : Rect{};
  if (image.width() <= 0) return std::nullopt;
  return Rect{{line.at.x + image.minX(), line.at.y - image.maxY()}, image.size};
}

// Where a block set in `frame` has its letters: a point inside it across,
// from a capital's top over its first baseline to a descender's foot under
// its last, and up or down wherever its glyphs' ink reaches beyond (an
// emoji stands deeper below its baseline than letters do). A mark or line
// that only grazes the frame leaves them clear.
Rect letters(const DiagramText::Block &b, const Rect &frame) {
  if (b.baselines.empty()) return frame;
  const double top = frame.minY() + b.baselines.front() - 0.72 * b.ascent;
  const double bottom = frame.minY() + b.baselines.back() + 0.16 * b.ascent;
  double inkTop = top, inkBottom = bottom;
  for (const DiagramItem &item : b.leftItems(frame.origin, paint(Role::text)))
    if (const auto *line = std::get_if<DiagramTextLine>(&item.payload); line && line->line)
      if (const Rect image = line->line->imageBounds(); image.width() > 0) {
        inkTop = std::min(inkTop, line->at.y - image.maxY());
        inkBottom = std::max(inkBottom, line->at.y - image.minY());
      }
  return Rect{{frame.minX() + 1, inkTop}, {std::max(0.0, frame.width() - 2), std::max(0.0, inkBottom - inkTop)}};
}

// Whether the letters of `b` set in `frame` stand clear of every
// component's ring (radius 6, stroked 1.5 wide): they may touch one at
// their corner, as a name up and right of its point does, never along
// their side.
bool Map::clearOfRings(const DiagramText::Block &b, const Rect &frame) const {
  const Rect ink = letters(b, frame);
  return rings_.first(ink.insetBy(-1, -1), [&](int id) {
    const Point c = centres_[size_t(id)];
    const double dx = std::max({ink.minX() - c.x, c.x - ink.maxX(), 0.0});
    const double dy = std::max({ink.minY() - c.y, c.y - ink.maxY(), 0.0});
    const double d = std::hypot(dx, dy);
    return d < 6 || (d < 6.75 && std::min(dx, dy) < 2);
  }) < 0;
}

// How far a name set in `frame` stands from its circle at `p`, as a reader
// pairs them: 0 beside it (within a line of its ring), 1 farther but
// nearer it than any other circle, 2 nearer another circle than its own.
int Map::away(Point p, const Rect &frame, double line) const {
  const auto gap = [&](Point c) {
    const double dx = std::max({frame.minX() - (c.x + kRing), (c.x - kRing) - frame.maxX(), 0.0});
    const double dy = std::max({frame.minY() - (c.y + kRing), (c.y - kRing) - frame.maxY(), 0.0});
    return std::hypot(dx, dy);
  };
  const double own = gap(p);
  const bool nearer = rings_.first(frame.insetBy(-own - kRing, -own - kRing), [&](int id) {
    const Point c = centres_[size_t(id)];
    return (c.x != p.x || c.y != p.y) && gap(c) < own;
  }) >= 0;
  return nearer ? 2 : own > line ? 1 : 0;
}

// The first of `places` free of marks and texts whose letters keep off
// every ring and that stands no nearer another circle than its own at
// `p`; else the first such that stands nearer another; else the first
// free one that touches a ring.
std::optional<Rect> Map::firstFree(const DiagramText::Block &b, const std::vector<Rect> &places, Point p) const {
  const double line = b.size.height / double(std::max<size_t>(1, b.baselines.size()));
  for (const Rect &r : places)
    if (room_.free(r) && clearOfRings(b, r) && away(p, r, line) < 2) return r;
  for (const Rect &r : places)
    if (room_.free(r) && clearOfRings(b, r)) return r;
  return room_.first(places);
}

// The places no farther from `p` than a reader still takes a name to be
// its point's.
void nearby(std::vector<Rect> &places, const std::vector<Rect> &candidates, Point p) {
  for (const Rect &r : candidates) {
    const double dx = std::max({r.minX() - p.x, p.x - r.maxX(), 0.0}), dy = std::max({r.minY() - p.y, p.y - r.maxY(), 0.0});
    if (std::hypot(dx, dy) <= kNameReach) places.push_back(r);
  }
}

// The frames of `b` whose letters stand a little off the ring of the
// circle at `p`, the usual place first: right of it, above and below it
// starting near it, left of it, and at its corners.
std::vector<Rect> besideFrames(const DiagramText::Block &b, Point p, const Rect &usual) {
  const Rect ink = letters(b, Rect{{0, 0}, b.size});
  const double w = ink.width(), h = ink.height(), d = kRing + 0.75 + kBesideGap;
  const auto frame = [&](double x, double y) { return Rect{{x - ink.minX(), y - ink.minY()}, b.size}; };
  std::vector<Rect> out{usual};
  for (const double y : {p.y - h / 2, p.y - h + 3, p.y - 3}) out.push_back(frame(p.x + d, y));
  for (const double x : {p.x - 3, p.x - w / 2, p.x - w + 3}) {
    out.push_back(frame(x, p.y - d - h));
    out.push_back(frame(x, p.y + d));
  }
  for (const double y : {p.y - h / 2, p.y - h + 3, p.y - 3}) out.push_back(frame(p.x - d - w, y));
  const double corner = kRing * M_SQRT1_2 + kBesideGap / 2;
  for (const auto &[sx, sy] : {std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, -1}, std::pair{-1, 1}})
    out.push_back(frame(sx > 0 ? p.x + corner : p.x - corner - w, sy > 0 ? p.y + corner : p.y - corner - h));
  return out;
}

// The first frame beside the circle at `p` free of every mark, line and
// text, whose letters keep off every ring and stand nearer it than any
// other circle.
// `bar`: a pipeline's bar that holds the circle, where its name may stand
// beside it, wholly inside, as a member's does.
std::optional<Rect> Map::besideFree(const DiagramText::Block &b, Point p, const Rect &usual, const Rect *bar) const {
  const double line = b.size.height / double(std::max<size_t>(1, b.baselines.size()));
  const auto free = [&](const Rect &r) {
    if (!bar) return room_.free(r);
    const Rect inside = bar->insetBy(1, 1);
    return inside.contains(r.origin) && inside.contains({r.maxX(), r.maxY()}) && solid_.free(r) && linkLines_.free(r);
  };
  for (const Rect &r : besideFrames(b, p, usual))
    if (free(r) && clearOfRings(b, r) && away(p, letters(b, r), line) == 0) return r;
  return std::nullopt;
}

// Whether the backings of `b` set in `frame` (each line's ink and a point
// round it, as drawn where a link crosses it) hide no part of a mark, a
// ring's rim among them: where one would, the name is left unbacked.
bool Map::backable(const DiagramText::Block &b, const Rect &frame) const {
  for (const DiagramItem &item : b.leftItems(frame.origin, paint(Role::text))) {
    const auto *line = std::get_if<DiagramTextLine>(&item.payload);
    const std::optional<Rect> ink = line ? inkOf(*line) : std::nullopt;
    if (!ink) continue;
    const Rect back = ink->insetBy(-1, -1);
    if (hidesRim(back) || !marks_.free(back)) return false;
  }
  return true;
}

// Whether a backing would hide part of a component's ring, its stroke's
// width with it.
bool Map::hidesRim(const Rect &back) const {
  return rings_.first(back, [&](int id) {
    const Point c = centres_[size_t(id)];
    const double dx = std::max({back.minX() - c.x, c.x - back.maxX(), 0.0});
    const double dy = std::max({back.minY() - c.y, c.y - back.maxY(), 0.0});
    return std::hypot(dx, dy) < kRing + 0.75;
  }) >= 0;
}

// The frame beside the circle at `p` that the fewest links cross, and no
// more than a couple, free of every other mark, line and text: the name
// stands on a backing there, and the links break round its letters.
std::optional<Rect> Map::besideOverLinks(const DiagramText::Block &b, Point p, const Rect &usual) const {
  const double line = b.size.height / double(std::max<size_t>(1, b.baselines.size()));
  std::optional<Rect> best;
  size_t fewest = kLinksUnder + 1;
  for (const Rect &r : besideFrames(b, p, usual)) {
    const Rect ink = letters(b, r);
    // Its letters' box and each line's ink, a point wider: the backing.
    const Rect back = ink.insetBy(-1, -1);
    if (!texts_.free(r) || !marks_.free(back) || hidesRim(back) || !backable(b, r) || away(p, ink, line) != 0) continue;
    if (const size_t met = linkLines_.met(ink); met < fewest) {
      fewest = met;
      best = r;
    }
  }
  return best;
}

// The name at the nearest free place a leader from its circle's ring
// reaches crossing nothing, else crossing links only; false where none is.
// `outOfBar`: the circle stands inside a pipeline's bar, which holds no
// room for its name, and the leader may cross the bar's edge out of it.
bool Map::ledName(const DiagramText::Block &b, Point p, double reach, bool outOfBar) {
  const auto clear = [&](const Rect &r) { return clearOfRings(b, r); };
  const LabelRoom &lines = outOfBar ? solid_ : marks_;
  std::optional<LabelRoom::Led> led;
  if (!outOfBar) led = room_.led(p, kRing + 0.75, b.size, reach, clear);
  if (!led || !clear(led->frame)) led = room_.led(p, kRing + 0.75, b.size, reach, clear, &lines);
  // Else at a place a few links cross, on a backing that breaks them, as
  // beside its circle: a name led there still reads as its circle's,
  // which one loose farther off does not.
  const auto fewLinks = [&](const Rect &r) {
    return clear(r) && linkLines_.met(letters(b, r)) <= kLinksUnder && backable(b, r);
  };
  if (!led || !clear(led->frame)) led = marks_.led(p, kRing + 0.75, b.size, reach, fewLinks, &lines);
  if (!led || !fewLinks(led->frame)) return false;
  scene_.items.push_back(ChartLayouts::polyline({led->from, led->to}, paint(Role::mutedText), 0.75));
  takeLeader(led->from, led->to);
  takeText(led->frame);
  nameAt(b, led->frame);
  return true;
}

// The grid bent leaders find their way on: every text and leader standing
// closes its cells, every circle and bar costs a way through it.
LeaderGrid &Map::leaderGrid() {
  if (grid_) return *grid_;
  grid_.emplace(Rect{{kLeft - kBendMargin, kTop - kBendMargin}, {kWidth + 2 * kBendMargin, kHeight + 2 * kBendMargin}},
                kBendCell);
  for (const Rect &r : textFrames_) grid_->block(r);
  for (const auto &[a, b] : leaders_) grid_->blockLine(a, b);
  for (const Point &c : centres_) grid_->mark({{c.x - kRing - 1, c.y - kRing - 1}, {2 * kRing + 2, 2 * kRing + 2}});
  for (const Rect &bar : bars_) grid_->mark(bar);
  return *grid_;
}

// Whether a line from `a` to `b` keeps a point off every ring but the one
// at `own`.
bool Map::clearOfOtherRings(Point a, Point b, Point own) const {
  const Rect span = Rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
  return rings_.first(span.insetBy(-kRing - 1, -kRing - 1), [&](int id) {
    const Point c = centres_[size_t(id)];
    return (c.x != own.x || c.y != own.y) && gapTo(c, {a, b}) < kRing + 1;
  }) < 0;
}

// A name every straight leader from its circle meets a text or a mark on
// the way to any free place: a leader that bends round them, pieces
// crossing no text, leader, circle or arrow, to the nearest place free of
// every mark and line (`overLinks`: or crossed by a few links, on a
// backing that breaks them).
bool Map::bentName(const DiagramText::Block &b, Point p, bool overLinks) {
  if (bent_ >= kMostBent) return false;
  const Rect own{{p.x - kRing - 2, p.y - kRing - 2}, {2 * kRing + 4, 2 * kRing + 4}};
  const auto free = [&](const Rect &r) {
    if (!clearOfRings(b, r)) return false;
    if (!overLinks) return room_.free(r);
    return marks_.free(r) && linkLines_.met(letters(b, r)) <= kLinksUnder && backable(b, r);
  };
  const auto straight = [&](Point a, Point c) { return solid_.freeLine(a, c, own) && clearOfOtherRings(a, c, p); };
  const std::optional<LeaderGrid::Led> led = leaderGrid().route(p, kRing + 0.75, b.size, free, straight);
  if (!led) return false;
  // No longer than a straight leader may reach: a reader follows it.
  double length = 0;
  for (size_t k = 1; k < led->points.size(); ++k)
    length += std::hypot(led->points[k].x - led->points[k - 1].x, led->points[k].y - led->points[k - 1].y);
  if (length > kFarLeaderReach) return false;
  ++bent_;
  scene_.items.push_back(ChartLayouts::polyline(led->points, paint(Role::mutedText), 0.75));
  for (size_t k = 1; k < led->points.size(); ++k) takeLeader(led->points[k - 1], led->points[k]);
  takeText(led->frame);
  nameAt(b, led->frame);
  return true;
}

// A name stands where the source puts it, or at its usual place when that
// is free, else at the first free place around its point.
void Map::componentName(uint32_t i) {
  const LumardDiagramElement &e = element(i);
  const Point p = *points_[i];
  const std::string name = str(e.label);
  names_.push_back(unicode::decodeUtf8(name));
  if (e.kind == kAnchor) {
    const DiagramText::Block b = anchorName(i);
    const Rect &r = anchorFrames_[i];
    append(scene_, b.items({r.midX(), r.midY()}, paint(Role::text)));
    scene_.labels.push_back({b.plain, r});
    return;
  }
  const DiagramText::Block b = small_.block(name, false, false);
  const auto [usual, given] = namePlace(i, b);
  // A pipeline member's name stands where its bar stacked it (taken with
  // the bar). A name the source places stays there unless it would meet
  // another text: then it moves to the nearest free place on its side,
  // where one is near. Others (and those) move out from their point,
  // nearest first, on a crowded map, and then wrap narrower.
  if (!given && barNames_[i]) return nameAt(b, usual);
  if (given) {
    const std::optional<Rect> r =
        room_.free(letters(b, usual)) && clearOfRings(b, usual) ? usual : sidePlace(p, usual);
    if (r) {
      takeText(*r);
      return nameAt(b, *r);
    }
  }
  // Beside its circle where that is free (inside a bar that holds the
  // circle, as a member's name stands); else beside it over links, on a
  // backing that breaks them; else at the end of a leader from its ring,
  // out of such a bar last; the whole name before the narrow at each step.
  // Only then a place farther off with no leader.
  const DiagramText::Block narrow = narrow_.block(name, false, false);
  const auto holding = std::find_if(bars_.begin(), bars_.end(), [&](const Rect &bar) { return bar.contains(p); });
  const bool inBar = holding != bars_.end();
  std::vector<const Rect *> within{nullptr};
  if (inBar) within.push_back(&*holding);
  for (const Rect *bar : within)
    for (const DiagramText::Block *block : {&b, &narrow})
      if (const std::optional<Rect> r = besideFree(*block, p, usual, bar)) {
        takeText(*r);
        return nameAt(*block, *r);
      }
  for (const DiagramText::Block *block : {&b, &narrow})
    if (const std::optional<Rect> r = besideOverLinks(*block, p, usual)) {
      takeText(*r);
      return nameAt(*block, *r);
    }
  // A long leader out of a crowd still ties a name to its circle, which a
  // name loose farther off does not.
  for (const double reach : {kLeaderReach, kFarLeaderReach})
    for (const DiagramText::Block *block : {&b, &narrow})
      if (ledName(*block, p, reach)) return;
  if (inBar)
    for (const double reach : {kLeaderReach, kFarLeaderReach})
      for (const DiagramText::Block *block : {&b, &narrow})
        if (ledName(*block, p, reach, true)) return;
  for (const bool overLinks : {false, true})
    for (const DiagramText::Block *block : {&b, &narrow})
      if (bentName(*block, p, overLinks)) return;
  std::vector<Rect> places{usual};
  for (const double gap : {3.0, 14.0, 28.0}) nearby(places, LabelRoom::around(p, 6, gap, b.size), p);
  if (const std::optional<Rect> r = firstFree(b, places, p)) return nameAt(b, place({*r}));
  std::vector<Rect> narrowPlaces;
  for (const double gap : {3.0, 14.0, 28.0}) nearby(narrowPlaces, LabelRoom::around(p, 6, gap, narrow.size), p);
  if (const std::optional<Rect> r = firstFree(narrow, narrowPlaces, p)) return nameAt(narrow, place({*r}));
  // No place near is free of every mark: one a little farther that is,
  // else the one near clear of every text and ring that the fewest marks
  // and lines meet (the whole name before the narrow), else one clear of
  // texts.
  narrowPlaces.insert(narrowPlaces.begin(), Rect{{usual.midX() - narrow.size.width / 2, usual.minY()}, narrow.size});
  if (const std::optional<Rect> r = freePlace(room_, narrowPlaces, std::span(kFartherRings).first(kClearRings))) {
    takeText(*r);
    return nameAt(narrow, *r);
  }
  std::optional<std::pair<Rect, bool>> best;
  std::pair<int, size_t> fewest{3, SIZE_MAX};
  for (const auto &[block, list, isNarrow] :
       {std::tuple{&b, &places, false}, std::tuple{&narrow, &narrowPlaces, true}})
    for (const Rect &r : *list)
      if (texts_.free(r) && clearOfRings(*block, r))
        if (const std::pair<int, size_t> met{away(p, r, block->size.height / double(std::max<size_t>(1, block->baselines.size()))),
                                              room_.met(letters(*block, r))};
            met < fewest) {
          fewest = met;
          best = {r, isNarrow};
        }
  if (best) {
    takeText(best->first);
    return nameAt(best->second ? narrow : b, best->first);
  }
  nameAt(narrow, place(narrowPlaces));
}

// The nearest place round `usual` on the same side of `p` as it (left or
// right, or above or below for a name centred over its point) that is
// clear of every mark and line as well as every text, where one stands in
// the nearer rings; else the nearest clear of every text and mark (a link
// it crosses breaks round it on a backing); none where no such place is
// near: the name then looks for room as one the source does not place.
std::optional<Rect> Map::sidePlace(Point p, const Rect &usual) const {
  const double dx = usual.midX() - p.x, dy = usual.midY() - p.y;
  const bool across = std::fabs(dx) > 2;
  const auto offSide = [&](const Rect &r) {
    return across ? (r.midX() - p.x) * dx <= 0 : (r.midY() - p.y) * dy < 0;
  };
  const auto ring = [&](double gap) {
    std::vector<Rect> places = LabelRoom::around({usual.midX(), usual.midY()}, 0, gap, usual.size);
    std::erase_if(places, offSide);
    return places;
  };
  const std::span<const double> rings(kFartherRings);
  for (const double gap : rings.first(kClearRings))
    if (const std::optional<Rect> r = room_.first(ring(gap))) return *r;
  // At each distance, clear of marks before clear of texts only: never
  // farther than the nearest place clear of texts, which moved names off
  // a pipeline's bar 50 points from their circles.
  for (const double gap : rings)
    if (const std::optional<Rect> r = marks_.first(ring(gap))) return *r;
  return std::nullopt;
}

void Map::nameAt(const DiagramText::Block &b, const Rect &r) {
  appendLines(scene_, b, r.origin, Role::text);
  scene_.labels.push_back({b.plain, r});
}

// An anchor's name is centred on its point, unless it meets a text or a
// ring there (a stage or axis word, an anchor or component near by): then
// it slides the least way clear of them that still keeps its point inside
// it, so its links still end at it.
Rect Map::anchorPlace(uint32_t i) const {
  const Point p = *points_[i];
  const graphics::Size size = anchorName(i).size;
  const Rect centred{{p.x - size.width / 2, p.y - size.height / 2}, size};
  // Shifts 4 points apart across and 2 up and down, nearest first.
  const int across = int(std::max(0.0, size.width / 2 - 2) / 4), upDown = int(std::max(0.0, size.height / 2 - 2) / 2);
  std::vector<std::pair<double, double>> shifts;
  for (int i = -across; i <= across; ++i)
    for (int j = -upDown; j <= upDown; ++j) shifts.push_back({4.0 * i, 2.0 * j});
  std::stable_sort(shifts.begin(), shifts.end(), [](const auto &a, const auto &b) {
    return std::hypot(a.first, a.second) < std::hypot(b.first, b.second);
  });
  std::vector<Rect> places;
  for (const auto &[dx, dy] : shifts) places.push_back(centred.offsetBy(dx, dy));
  // Clear of every component's ring and evolved place too where it can
  // be: a ring under the name hides letters, and the name's links would
  // seem to end at it.
  std::vector<Point> rings;
  for (uint32_t k = 0; k < points_.size(); ++k) {
    const LumardDiagramElement &e = element(k);
    if (e.kind == kComponent && points_[k]) rings.push_back(*points_[k]);
    if (e.kind == kEvolve && shown(e) && placed(e.a)) rings.push_back({mapX(double(e.value)), points_[e.a]->y});
  }
  const auto ringFree = [&](const Rect &r) {
    return std::none_of(rings.begin(), rings.end(), [&](Point c) { return r.insetBy(-7, -7).contains(c); });
  };
  std::vector<Rect> ringless;
  std::copy_if(places.begin(), places.end(), std::back_inserter(ringless), ringFree);
  if (const std::optional<Rect> r = texts_.first(ringless)) return *r;
  return texts_.first(places).value_or(centred);
}

// A note's top left corner is its point, unless the note would stand over
// a text placed before it (an anchor's name, another note) or a mark (a
// circle, a head, a bar; a link it may cross, on a backing): then the
// nearest place a little way round it clear of them, else the nearest
// clear of texts.
// How far past the map's edge a note may move to stand clear.
constexpr double kNoteMargin = 24;

Rect Map::notePlace(const LumardDiagramElement &e) {
  const Rect given{pointOf(str(e.style)), notes_.block(str(e.label), false, false).size};
  // A note moved off its point stays on the map, or no farther past its
  // edges than its point puts it: standing out beside the map, it would
  // widen the picture and shrink all of it on the page.
  const Rect map = Rect{{mapX(0), mapY(1)}, {mapX(1) - mapX(0), mapY(0) - mapY(1)}}.unionWith(given);
  const auto within = [](const Rect &area, const Rect &r) {
    const Rect grown = area.insetBy(-0.5, -0.5);
    return grown.contains(r.origin) && grown.contains({r.maxX(), r.maxY()});
  };
  const auto onMap = [&](const Rect &r) { return within(map, r); };
  // Its backing, a point wider, must hide no mark either.
  const auto clear = [&](const Rect &r, const Rect &area) {
    return within(area, r) && texts_.free(r) && marks_.free(r.insetBy(-1, -1)) &&
           rings_.first(r.insetBy(-kRing - 2, -kRing - 2), [](int) { return true; }) < 0;
  };
  std::optional<Rect> found = clear(given, given) ? std::optional(given) : std::nullopt;
  // On the map first; else a little past its edge, in the margin it has.
  for (const Rect &area : {map, map.insetBy(-kNoteMargin, -kNoteMargin)})
    for (const double gap : std::span(kFartherRings).first(kClearRings))
      for (const Rect &r : LabelRoom::around({given.midX(), given.midY()}, 0, gap, given.size))
        if (!found && clear(r, area)) found = r;
  if (!found)
    if (const std::optional<Rect> free = freePlace(texts_, {given}, kFartherRings); free && onMap(*free)) found = free;
  const Rect r = found.value_or(given);
  takeText(r);
  return r;
}

void Map::note(const LumardDiagramElement &e, const Rect &r) {
  const DiagramText::Block b = notes_.block(str(e.label), false, false);
  appendLines(scene_, b, r.origin, Role::mutedText);
  scene_.labels.push_back({b.plain, Rect{r.origin, b.size}});
}

// Each annotation's numbered circles, the number inside its own circle.
void Map::annotationMarks() {
  for (const LumardDiagramElement &e : source_.elements) {
    if (e.kind != kAnnotation || !annotations_.take()) continue;
    const std::string number = str(e.id), pairs = str(e.style);
    for (std::string_view coordinates : split(pairs, ';')) {
      if (coordinates.empty()) continue;
      const Point p = pointOf(std::string(coordinates));
      scene_.items.push_back(shape(circle(p, 9), paint(Role::labelBackground), paint(Role::nodeStroke), 1.2));
      take({{p.x - 9, p.y - 9}, {18, 18}});
      block(number, p, Role::text);
    }
    if (legend_) *legend_ += '\n';
    legend_ = legend_.value_or("") + number + ". " + str(e.label);
  }
}

void Map::legend() {
  if (!legend_) return;
  const std::string &legend = *legend_;
  std::vector<double> corner;
  for (const LumardDiagramElement &e : source_.elements)
    if (e.kind == kBox) {
      corner = pair(str(e.style));
      break;
    }
  const DiagramText::Block b = small_.block(legend, false, false);
  const Point origin = legendCorner({b.size.width + 16, b.size.height + 12},
                                    {mapX(at(corner, 1, 0.02)), mapY(at(corner, 0, 0.95))});
  scene_.items.push_back(shape(Path::rect(Rect{origin, {b.size.width + 16, b.size.height + 12}}),
                               paint(Role::labelBackground), paint(Role::nodeStroke), 1));
  appendLines(scene_, b, {origin.x + 8, origin.y + 6}, Role::text);
}

// On a crowded map a name may find no place clear of every link: where a
// link crosses a text, the text stands on a backing of paper,
// so the line breaks round its letters rather than striking them. A text
// whose backing would hide part of a mark (a circle, a head, a bar) is left
// as it is: a mark lost is worse than a line through a name.
void Map::backTexts(size_t from) {
  RectIndex marks(64);
  std::vector<Rect> markBounds;
  std::vector<bool> round;  // a circle, met only within its radius
  for (size_t i = 0; i < from; ++i) {
    const auto *shape = std::get_if<DiagramShape>(&scene_.items[i].payload);
    if (!shape || !shape->path) continue;
    if (shape->fill) {
      const Rect r = shape->path->bounds().insetBy(-shape->lineWidth / 2, -shape->lineWidth / 2);
      const auto &elements = shape->path->elements();
      const bool curved = std::any_of(elements.begin(), elements.end(),
                                      [](const PathElement &e) { return e.kind == PathElementKind::curveTo; });
      marks.insert(int(markBounds.size()), r);
      markBounds.push_back(r);
      round.push_back(curved && std::fabs(r.width() - r.height()) < 0.5);
      continue;
    }
  }
  // A block's lines are backed before its first line, so that no backing
  // covers the line above it.
  std::vector<DiagramItem> items(std::make_move_iterator(scene_.items.begin()),
                                 std::make_move_iterator(scene_.items.begin() + std::ptrdiff_t(from)));
  const auto isText = [&](size_t i) { return std::holds_alternative<DiagramTextLine>(scene_.items[i].payload); };
  for (size_t i = from; i < scene_.items.size();) {
    size_t end = i + 1;
    while (isText(i) && end < scene_.items.size() && isText(end)) ++end;
    for (size_t k = i; k < end && isText(k); ++k) {
      // The glyphs' ink, not the line's typographic box: a name just under
      // its circle keeps the circle whole.
      const std::optional<Rect> ink = inkOf(std::get<DiagramTextLine>(scene_.items[k].payload));
      const Rect back = ink ? ink->insetBy(-1, -1) : Rect{};
      // The index hands out every mark filed in a cell the backing
      // covers: only one it truly overlaps keeps the backing away.
      const auto meets = [&](int m) {
        const Rect &r = markBounds[size_t(m)];
        if (!round[size_t(m)]) return r.intersects(back);
        const double dx = std::max({back.minX() - r.midX(), 0.0, r.midX() - back.maxX()});
        const double dy = std::max({back.minY() - r.midY(), 0.0, r.midY() - back.maxY()});
        return std::hypot(dx, dy) < r.width() / 2;
      };
      if (ink && !linkLines_.free(*ink) && marks.first(back, meets) < 0)
        items.push_back(shape(Path::rect(back), paint(Role::labelBackground), std::nullopt, 0));
    }
    for (; i < end; ++i) items.push_back(std::move(scene_.items[i]));
  }
  scene_.items = std::move(items);
}

// The wanted corner when the legend covers nothing there; else the first
// free corner inside the map; else beside the map, where nothing stands.
Point Map::legendCorner(graphics::Size size, Point wanted) const {
  const auto free = [&](Point corner) {
    const Rect r{corner, size};
    return room_.free(r);
  };
  constexpr double inset = 8;
  for (const Point corner : {wanted, Point{kLeft + inset, kTop + inset}, Point{kRight - inset - size.width, kTop + inset},
                             Point{kLeft + inset, kBottom - inset - size.height},
                             Point{kRight - inset - size.width, kBottom - inset - size.height}})
    if (free(corner)) return corner;
  return {kRight + 16, kTop};
}

void Map::accelerator(const LumardDiagramElement &e) {
  const Point p = pointOf(str(e.style));
  const bool de = e.flags & 1;
  const double s = de ? -1 : 1;
  Path arrow;
  arrow.addLines({{p.x - 30 * s, p.y - 8}, {p.x + 10 * s, p.y - 8}, {p.x + 10 * s, p.y - 16}, {p.x + 30 * s, p.y},
                  {p.x + 10 * s, p.y + 16}, {p.x + 10 * s, p.y + 8}, {p.x - 30 * s, p.y + 8}});
  arrow.closeSubpath();
  scene_.items.push_back(shape(std::move(arrow), DiagramPaint::faded(DiagramRole::series(de ? 3 : 2), 0.35),
                               paint(Role::nodeStroke), 1));
  take({{p.x - 30, p.y - 16}, {60, 32}});
}

// Under its arrow, else around it.
void Map::acceleratorName(const LumardDiagramElement &e) {
  const Point p = pointOf(str(e.style));
  const DiagramText::Block b = small_.block(str(e.label), false, false);
  std::vector<Rect> places = LabelRoom::around(p, 16, 2, b.size);
  places.insert(places.begin(), {{p.x - b.size.width / 2, p.y + 26 - b.size.height / 2}, b.size});
  const Rect r = place(places);
  append(scene_, b.items({r.midX(), r.midY()}, paint(Role::text)));
}

DiagramScene Map::scene() {
  const auto &els = source_.elements;
  bound();
  axes();
  stages();
  for (uint32_t i = 0; i < els.size(); ++i) {
    if ((els[i].kind != kComponent && els[i].kind != kAnchor) || !shown_[i]) continue;
    const std::vector<double> v = pair(str(els[i].style));
    points_[i] = Point{mapX(at(v, 1, 0.5)), mapY(at(v, 0, 0.5))};
  }
  setBeside();
  // Every mark first, then the texts: no mark hides a text, and names find
  // room clear of every mark and of the notes the source places.
  anchorFrames();
  pipelines();
  for (uint32_t i = 0; i < els.size(); ++i)
    if (placed(i) && els[i].kind == kComponent) {
      const Point c = *points_[i];
      rings_.insert(int(centres_.size()), {{c.x - 6, c.y - 6}, {12, 12}});
      centres_.push_back(c);
    }
  evolvedPlaces();
  links();
  for (const LumardDiagramElement &e : els)
    if (e.kind == kEvolve && shown(e)) evolveMark(e);
  for (uint32_t i = 0; i < els.size(); ++i)
    if (placed(i)) componentMark(i);
  for (const LumardDiagramElement &e : els)
    if (e.kind == kAccelerator && shown(e)) accelerator(e);
  annotationMarks();
  std::vector<Rect> notes;
  for (const LumardDiagramElement &e : els)
    if (e.kind == kNote && shown(e)) notes.push_back(notePlace(e));
  const size_t textsFrom = scene_.items.size();
  for (uint32_t i = 0; i < els.size(); ++i)
    if (placed(i)) componentName(i);
  for (const LumardDiagramElement &e : els)
    if (e.kind == kEvolve && shown(e)) evolveName(e);
  for (const Pending &label : linkLabels_) {
    const Rect r = place(label.places);
    append(scene_, label.block.items({r.midX(), r.midY()}, paint(label.role)));
  }
  for (size_t n = 0; const LumardDiagramElement &e : els)
    if (e.kind == kNote && shown(e)) note(e, notes[n++]);
  for (const LumardDiagramElement &e : els)
    if (e.kind == kAccelerator && shown(e)) acceleratorName(e);
  backTexts(textsFrom);
  for (uint32_t i = 0; i < els.size(); ++i)
    if ((els[i].kind == kComponent || els[i].kind == kAnchor) && !shown_[i])
      names_.push_back(unicode::decodeUtf8(str(els[i].label)));
  grid();
  // The legend last, placed clear of everything the map shows.
  legend();
  std::u16string description = u"Wardley map: ";
  for (size_t i = 0; i < names_.size(); ++i) description += (i > 0 ? u", " : u"") + names_[i];
  scene_.description = std::move(description);
  DiagramBudget::addMoreLineBelowItems(scene_, text_, links_.leftOut(), u"link", u"links");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, annotations_.leftOut(), u"annotation", u"annotations");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, components_.leftOut(), u"component", u"components");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, notesShown_.leftOut(), u"note", u"notes");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, evolves_.leftOut(), u"evolution", u"evolutions");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, accelerators_.leftOut(), u"accelerator", u"accelerators");
  DiagramBudget::addMoreLineBelowItems(scene_, text_, stagesLeftOut_, u"stage", u"stages");
  return std::move(scene_);
}

}  // namespace

std::vector<double> pair(std::string_view text) {
  std::vector<double> out;
  for (std::string_view field : split(text, kField)) out.push_back(fieldNumber(field).value_or(0));
  return out;
}

DiagramScene wardley(const DiagramSource &source, const DiagramText &text) { return Map(source, text).scene(); }

}  // namespace lumard::MapLayouts
