// Quadrant charts: a 400-point square of four tinted quadrants with their
// titles, the axis end texts outside it, and every point with two readable
// coordinates as a dot styled by its classes and its own properties.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/LeaderGrid.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "platform/unicode/Utf.h"

namespace lumard::ChartLayouts {

namespace {

using graphics::Point;
using graphics::Rect;
using Block = DiagramText::Block;
using Role = DiagramRole::Kind;

constexpr Rect kPlot{40, 10, 400, 400};
// How far from its dot a name may stand at the end of a leader line; and,
// for a dot deep in a crowd whose places in that reach are all taken, how
// far its leader may run out of the crowd (a leader read to its end names
// the dot, where a list under the chart only says it is there).
constexpr double kLeaderReach = 120;
constexpr double kFarReach = 200;

// Quadrant k's square: 1 top right, 2 top left, 3 bottom left, 4 bottom right.
Rect quadrantRect(int k) {
  const bool right = k == 1 || k == 4, bottom = k == 3 || k == 4;
  return {kPlot.minX() + (right ? 200 : 0), kPlot.minY() + (bottom ? 200 : 0), 200, 200};
}

// The four properties a point reads; a class is resolved to them once, so
// a point naming a class of many properties copies four texts, not the
// class.
struct Properties {
  std::optional<std::string> radius, color, strokeColor, strokeWidth;

  // "key: value" pieces between commas, a later key replacing an earlier.
  void read(std::string_view text) {
    for (size_t from = 0; from <= text.size();) {
      const size_t comma = std::min(text.find(',', from), text.size());
      const std::string_view piece = text.substr(from, comma - from);
      from = comma + 1;
      const size_t colon = piece.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view key = trimmed(piece.substr(0, colon)), value = trimmed(piece.substr(colon + 1));
      if (key.empty() || value.empty()) continue;
      std::optional<std::string> *slot = key == "radius"         ? &radius
                                         : key == "color"        ? &color
                                         : key == "stroke-color" ? &strokeColor
                                         : key == "stroke-width" ? &strokeWidth
                                                                 : nullptr;
      if (slot) *slot = std::string(value);
    }
  }

  void merge(const Properties &other) {
    for (auto [mine, theirs] : {std::pair{&radius, &other.radius}, {&color, &other.color},
                                {&strokeColor, &other.strokeColor}, {&strokeWidth, &other.strokeWidth}})
      if (*theirs) *mine = *theirs;
  }
};

std::optional<graphics::Color> colorOf(const std::optional<std::string> &text) {
  return text ? CSSStyle::color(*text) : std::nullopt;
}

double strokeWidth(const std::optional<std::string> &text) {
  if (!text) return 0;
  std::string plain = *text;
  for (size_t at; (at = plain.find("px")) != std::string::npos;) plain.erase(at, 2);
  // Bounded by the square like the radius.
  return std::clamp(number(plain).value_or(0), 0.0, kPlot.width() / 2);
}

// A coordinate inside the unit square: negatives at 0, past 1 at 1.
double clamped(double v) { return v > 0 ? std::min(v, 1.0) : 0; }

// The x axis's end texts stand under the square, below the headings set
// under its halves (`below`: how far each half's heading reaches down).
void axisEnds(DiagramScene &scene, const DiagramSource &source, const LumardDiagramElement &e,
              const DiagramText &small, LabelRoom &room, const std::array<double, 2> &below) {
  const bool x = source.text(e.id) == "x";
  const DiagramPaint muted = DiagramPaint::of(Role::mutedText);
  for (const auto &[text, low] : {std::pair{source.text(e.label), true}, {source.text(e.style), false}}) {
    const Block b = small.block(text, false, false);
    const double foot = std::max(kPlot.maxY(), below[low ? 0 : 1]);
    const Point at = x ? Point{kPlot.minX() + (low ? 100 : 300), foot + 8 + b.size.height / 2}
                       : Point{kPlot.minX() - 8 - b.size.width / 2, kPlot.minY() + (low ? 300 : 100)};
    append(scene, b.items(at, muted));
    room.take(Rect{{at.x - b.size.width / 2, at.y - b.size.height / 2}, b.size});
  }
}

// A quadrant's title at the quadrant's top, or, where a dot would hide it
// there, lower down in it by half its height, centred or flush with either
// side; then in steps of a few points; where every place has a dot, the
// one meeting the fewest (the highest of those).
std::pair<Point, size_t> titleCenter(const Rect &q, const Block &b, const LabelRoom &room,
                                     const std::vector<Rect> &dots) {
  constexpr double kFineStep = 4;
  const double half = b.size.width / 2;
  std::pair<Point, size_t> best{{q.midX(), q.minY() + 12 + b.size.height / 2}, SIZE_MAX};
  for (const double step : {b.size.height / 2, kFineStep})
    for (double y = q.minY() + 12 + b.size.height / 2; y + b.size.height / 2 <= q.maxY(); y += std::max(step, 1.0))
      for (double x : {q.midX(), q.minX() + 6 + half, q.maxX() - 6 - half}) {
        const Rect frame{{x - half, y - b.size.height / 2}, b.size};
        if (room.free(frame)) return {{x, y}, 0};
        // Counted only while it may still lower the fewest.
        if (step == kFineStep && best.second > 1) {
          const size_t met =
              size_t(std::count_if(dots.begin(), dots.end(), [&](const Rect &d) { return d.intersects(frame); }));
          if (met < best.second) best = {{x, y}, met};
        }
      }
  return best;
}

// Whether a frame crosses one of the lines the quadrants' outlines draw.
bool onBorder(const Rect &r) {
  const auto across = [](double line, double low, double high) { return low + 1 < line && line < high - 1; };
  const bool inY = r.maxY() > kPlot.minY() && r.minY() < kPlot.maxY();
  const bool inX = r.maxX() > kPlot.minX() && r.minX() < kPlot.maxX();
  for (double k : {0.0, 0.5, 1.0})
    if ((inY && across(kPlot.minX() + k * kPlot.width(), r.minX(), r.maxX())) ||
        (inX && across(kPlot.minY() + k * kPlot.height(), r.minY(), r.maxY())))
      return true;
  return false;
}

// A muted line under `above`, across the square's width and at most six
// lines deep, naming the points the chart found no room to name: as many
// as fit, then how many more.
void nameTheUnnamed(DiagramScene &scene, const DiagramText &small, const std::vector<std::u16string> &names,
                    const Rect &above) {
  DiagramText wrapped = small;
  wrapped.maxWidth = kPlot.width();
  constexpr size_t kLines = 6;
  const auto line = [&](size_t listed) {
    std::u16string text = u"Unnamed for want of room: ";
    for (size_t i = 0; i < listed; ++i) text += (i ? u", " : u"") + names[i];
    if (listed < names.size())
      text += u" \u2026 and " + unicode::decodeUtf8(std::to_string(names.size() - listed)) + u" more";
    return wrapped.block(text, false, false);
  };
  // The most names that fit, by halving: a crowd leaves hundreds.
  size_t fits = 0, over = names.size() + 1;
  while (over - fits > 1) {
    const size_t mid = fits + (over - fits) / 2;
    (line(mid).lines.size() <= kLines ? fits : over) = mid;
  }
  const Block b = line(fits);
  const Rect frame{{above.minX(), above.maxY() + 12}, b.size};
  append(scene, b.leftItems(frame.origin, DiagramPaint::of(Role::mutedText)));
  scene.labels.push_back({b.plain, frame});
}

struct Dot {
  const LumardDiagramElement *element;
  Point at;
  double radius;
  Properties properties;
  double x, y;  // as written
};

// How closely other dots crowd each: the sum of how much nearer than
// `kCrowd` each stands, by a sweep along x (bounded, for a crowd of
// hundreds on one spot).
constexpr double kCrowd = 30;
constexpr size_t kMostLooked = 64;
std::vector<double> crowding(const std::vector<Dot> &dots) {
  std::vector<size_t> byX(dots.size());
  std::vector<double> out(dots.size(), 0);
  for (size_t i = 0; i < dots.size(); ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return dots[a].at.x < dots[b].at.x; });
  for (size_t k = 0; k < byX.size(); ++k)
    for (size_t m = k + 1; m < std::min(byX.size(), k + kMostLooked) && dots[byX[m]].at.x - dots[byX[k]].at.x <= kCrowd; ++m) {
      const Point a = dots[byX[k]].at, b = dots[byX[m]].at;
      const double near = kCrowd - std::hypot(a.x - b.x, a.y - b.y);
      if (near <= 0) continue;
      out[byX[k]] += near;
      out[byX[m]] += near;
    }
  return out;
}

// A second try at naming the dots is made for up to this many unnamed:
// the inner dots of a cluster, not a crowd that has no room.
constexpr size_t kRetriedDots = 16;

// The names drawn so far, and the room they leave: `room` holds what
// names keep clear of, `leaderRoom` the texts and leaders alone.
struct Naming {
  std::vector<DiagramItem> items;  // leaders and names
  std::vector<DiagramScene::Label> labels;
  std::vector<size_t> unnamed;  // dot positions
  std::vector<size_t> strays;   // named beside their dot with another nearer
  LabelRoom room, leaderRoom;
  // The names' frames grown up and down by most of a line: a name set
  // closer over or under another reads as one text with it.
  LabelRoom stacked;
  // Each name placed, with its leader (none beside its dot), so that the
  // naming can be drawn again without some of them.
  struct Placed {
    size_t dot;
    Rect frame;
    std::vector<Point> leader;
  };
  std::vector<Placed> placed;

  // The names a reader misses or pairs with another dot.
  size_t misread() const { return unnamed.size() + strays.size(); }

  // Dot `i`'s name, after its leader when it has one.
  void place(size_t i, const Block &b, const Rect &frame) {
    for (DiagramItem &item : b.items({frame.midX(), frame.midY()}, DiagramPaint::of(Role::text)))
      items.push_back(std::move(item));
    labels.push_back({b.plain, frame});
    room.take(frame);
    leaderRoom.take(frame);
    stacked.take(frame.insetBy(1, -0.8 * b.lineHeight));
    placed.push_back({i, frame, std::move(leader_)});
    leader_.clear();
  }
  void lead(Point from, Point to) { leadAlong({from, to}); }
  void leadAlong(const std::vector<Point> &points) {
    items.push_back(polyline(points, DiagramPaint::of(Role::mutedText), 0.75));
    for (size_t k = 1; k < points.size(); ++k) {
      room.takeLine(points[k - 1], points[k]);
      leaderRoom.takeLine(points[k - 1], points[k]);
    }
    leader_ = points;
  }

 private:
  std::vector<Point> leader_;  // the next name's
};

// How far a dot's square lies from a frame.
double gapTo(const Dot &d, const Rect &r) {
  const double dx = std::max({0.0, r.minX() - (d.at.x + d.radius), (d.at.x - d.radius) - r.maxX()});
  const double dy = std::max({0.0, r.minY() - (d.at.y + d.radius), (d.at.y - d.radius) - r.maxY()});
  return std::hypot(dx, dy);
}

// Each dot's name beside it, under it first; where every place beside it
// is taken, at the nearest free place further out, read by a leader line
// from the dot; in `order`; those a crowd walls in last, at the end of
// leaders running out of the crowd; after what `out` has drawn.
Naming nameDots(const std::vector<Dot> &dots, const std::vector<Block> &names, const std::vector<size_t> &order,
                Naming out, bool ownFirst) {
  LabelRoom &room = out.room, &leaderRoom = out.leaderRoom;
  const auto inside = [](const Rect &r) { return !onBorder(r); };
  std::vector<size_t> walledIn;
  for (size_t i : order) {
    const Dot &d = dots[i];
    const Block &b = names[i];
    const std::vector<Rect> places = LabelRoom::around(d.at, d.radius, 4, b.size);
    const std::span<const Rect> beside = std::span(places).first(LabelRoom::kBeside);
    // A reader pairs a name with the dot nearest it: with `ownFirst`, a
    // place beside its own dot where no other stands nearer, else a leader,
    // comes before a place beside it nearer another.
    // Measured on the letters' ink, which stands lower in its frame than
    // the frame's top: that is the gap a reader sees.
    const Rect ink = b.inkAt({b.size.width / 2, b.size.height / 2}).value_or(Rect{{0, 0}, b.size});
    const auto ownNearest = [&](const Rect &frame) {
      const Rect r{{frame.minX() + ink.minX(), frame.minY() + ink.minY()}, ink.size};
      const double own = gapTo(d, r);
      // Only dots across the name's own width, or within `own` of its
      // ends, can stand nearer (a name beside its dot reaches far to one
      // side of it).
      return std::none_of(dots.begin(), dots.end(), [&](const Dot &o) {
        return &o != &d && o.at.x >= r.minX() - o.radius - own && o.at.x <= r.maxX() + o.radius + own &&
               gapTo(o, r) + 0.5 < own;
      });
    };
    // A name within one quadrant first, off the lines between them.
    const auto firstBeside = [&](bool withinOne, bool own) {
      std::optional<Rect> found;
      for (const Rect &r : beside)
        if (!found && (!withinOne || inside(r)) && room.free(r) && (!own || (ownNearest(r) && out.stacked.free(r))))
          found = r;
      return found;
    };
    std::optional<Rect> frame = firstBeside(true, ownFirst);
    if (!frame) frame = firstBeside(false, ownFirst);
    bool led = false;
    if (!frame) {
      std::optional<LabelRoom::Led> leader = room.led(d.at, d.radius, b.size, kLeaderReach, inside);
      if (!leader) leader = room.led(d.at, d.radius, b.size, kLeaderReach, inside, &leaderRoom);
      if (leader) {
        out.lead(leader->from, leader->to);
        frame = leader->frame;
        led = true;
      }
    }
    if (!frame && ownFirst) frame = firstBeside(true, false);
    if (!frame && ownFirst) frame = firstBeside(false, false);
    if (!frame) {
      walledIn.push_back(i);
      continue;
    }
    if (!led && !ownNearest(*frame)) out.strays.push_back(i);
    out.place(i, b, *frame);
  }
  // Their leaders run last, so that they take no place a nearer name had.
  for (size_t i : walledIn) {
    const Dot &d = dots[i];
    if (const std::optional<LabelRoom::Led> led =
            room.led(d.at, d.radius, names[i].size, kFarReach, inside, &leaderRoom)) {
      out.lead(led->from, led->to);
      out.place(i, names[i], led->frame);
    } else {
      out.unnamed.push_back(i);
    }
  }
  return out;
}

// The dots joined to one of `seeds` through dots standing within `kCrowd`
// of one another, seeds first; at most `kMostCalled`, as a column holds no
// more.
constexpr size_t kMostCalled = 64;
std::vector<size_t> crowdOf(const std::vector<Dot> &dots, const std::vector<size_t> &seeds) {
  std::vector<size_t> byX(dots.size());
  for (size_t i = 0; i < dots.size(); ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return dots[a].at.x < dots[b].at.x; });
  std::vector<bool> in(dots.size(), false);
  std::vector<size_t> out;
  for (size_t s : seeds)
    if (!in[s] && out.size() < kMostCalled) in[s] = true, out.push_back(s);
  for (size_t k = 0; k < out.size() && out.size() < kMostCalled; ++k) {
    const Point a = dots[out[k]].at;
    auto m = std::lower_bound(byX.begin(), byX.end(), a.x - kCrowd, [&](size_t i, double x) { return dots[i].at.x < x; });
    for (; m != byX.end() && dots[*m].at.x <= a.x + kCrowd && out.size() < kMostCalled; ++m)
      if (!in[*m] && std::hypot(dots[*m].at.x - a.x, dots[*m].at.y - a.y) <= kCrowd) in[*m] = true, out.push_back(*m);
  }
  return out;
}

// A crowd's names in a column on either side of it, each on the side of
// the crowd its dot stands, stacked from the top and read by a leader from
// the dot: the places beside a crowd's outer dots wall its inner ones in,
// where a column leaves a way out between each name and the next.
void nameInColumns(const std::vector<Dot> &dots, const std::vector<Block> &names, const std::vector<size_t> &crowd,
                   Naming &out) {
  constexpr double kAside = 12, kBetween = 3, kStep = 2;
  Rect span{dots[crowd.front()].at, {0, 0}};
  for (size_t i : crowd) {
    const Dot &d = dots[i];
    span = span.unionWith(Rect{{d.at.x - d.radius, d.at.y - d.radius}, {2 * d.radius, 2 * d.radius}});
  }
  const auto leftOf = [&](size_t i) { return dots[i].at.x < span.midX(); };
  double aside[2] = {kAside, kAside};  // how far each column stands from the crowd
  const auto frameAt = [&](size_t i, bool left, double y) {
    const graphics::Size size = names[i].size;
    return Rect{{left ? span.minX() - aside[left] - size.width : span.maxX() + aside[left], y}, size};
  };
  // The leader from the dot's ring to the middle of the name's near side.
  const auto leader = [&](size_t i, bool left, const Rect &frame) {
    const Dot &d = dots[i];
    const Point end{left ? frame.maxX() + kStep : frame.minX() - kStep, frame.midY()};
    const double length = std::hypot(end.x - d.at.x, end.y - d.at.y);
    const Point u{(end.x - d.at.x) / length, (end.y - d.at.y) / length};
    return std::pair{Point{d.at.x + u.x * (d.radius + 1), d.at.y + u.y * (d.radius + 1)}, end};
  };
  // First in the order their leaders fan out from the crowd's far side: a
  // dot deep in the crowd and one at its edge at the same height meet the
  // column at different heights.
  const auto fanned = [&](size_t i) {
    const bool left = leftOf(i);
    const Point focus{left ? span.maxX() + kAside : span.minX() - kAside, span.midY()}, at = dots[i].at;
    const double column = left ? span.minX() - kAside : span.maxX() + kAside;
    return focus.y + (at.y - focus.y) * (column - focus.x) / (at.x - focus.x);
  };
  std::vector<size_t> byY = crowd;
  std::stable_sort(byY.begin(), byY.end(), [&](size_t a, size_t b) { return fanned(a) < fanned(b); });
  std::vector<size_t> columns[2];
  for (size_t i : byY) columns[leftOf(i)].push_back(i);
  double top[2];
  for (const bool left : {true, false}) {
    double height = 0, middle = 0, first = INFINITY;
    for (size_t i : columns[left]) {
      height += names[i].size.height + kBetween, middle += dots[i].at.y;
      first = std::min(first, dots[i].at.y - names[i].size.height / 2);
    }
    const size_t count = columns[left].size();
    top[left] = count ? std::min(middle / double(count) - height / 2, first) : span.minY();
  }
  // Whether a name may stand at `frame`: clear of what is drawn, its
  // leader crossing no text or other leader.
  const auto clear = [&](size_t i, bool left, const Rect &frame) {
    const Dot &d = dots[i];
    const Rect own{d.at.x - d.radius - 2, d.at.y - d.radius - 2, 2 * d.radius + 4, 2 * d.radius + 4};
    const auto [start, end] = leader(i, left, frame);
    return out.room.free(frame) && out.leaderRoom.freeLine(start, end, own);
  };
  // Each name at the first clear place down its column from the last
  // name's foot, off the quadrants' borders where that moves it less than
  // a line or two; a name no place there suits stays at the foot.
  size_t walled = 0;  // names the last stacking found no clear place for
  const auto stack = [&](const std::vector<size_t> &column, bool left) {
    std::vector<Rect> frames;
    walled = 0;
    double y = top[left];
    for (size_t i : column) {
      const double near = y + 2 * names[i].size.height;
      std::optional<Rect> frame;
      for (const bool offBorders : {true, false})
        for (double down = y; !frame && down < (offBorders ? near : y + kPlot.height()); down += kStep)
          if (const Rect f = frameAt(i, left, down); (!offBorders || !onBorder(f)) && clear(i, left, f)) frame = f;
      walled += !frame;
      frames.push_back(frame.value_or(frameAt(i, left, y)));
      y = frames.back().maxY() + kBetween;
    }
    return frames;
  };
  // Then, where two leaders cross, their names trade places, which
  // shortens the two: a leader crossing another reads as joining the
  // other's name. The trades are weighed on the column stacked again by
  // arithmetic, each name keeping the room a text left above it in the
  // last stacking, as stacking asks the room at every step; bounded, as
  // names of unlike heights shift those between them.
  const auto untangle = [&](std::vector<size_t> &column, bool left) {
    std::vector<Rect> frames = stack(column, left);
    for (int pass = 0; pass < 3; ++pass) {
      std::vector<double> skipped(column.size());
      for (size_t k = 0; k < column.size(); ++k)
        skipped[k] = frames[k].minY() - (k ? frames[k - 1].maxY() + kBetween : top[left]);
      bool traded = false;
      for (size_t round = 0; round < 8 * column.size(); ++round) {
        std::vector<std::pair<Point, Point>> lines;
        double y = top[left];
        for (size_t k = 0; k < column.size(); ++k) {
          const Rect frame = frameAt(column[k], left, y + skipped[k]);
          lines.push_back(leader(column[k], left, frame));
          y = frame.maxY() + kBetween;
        }
        std::optional<std::pair<size_t, size_t>> crossing;
        for (size_t a = 0; a < lines.size() && !crossing; ++a)
          for (size_t b = a + 1; b < lines.size() && !crossing; ++b)
            if (LabelRoom::linesCross(lines[a].first, lines[a].second, lines[b].first, lines[b].second))
              crossing = {a, b};
        if (!crossing) break;
        std::swap(column[crossing->first], column[crossing->second]);
        traded = true;
      }
      if (!traded) break;
      frames = stack(column, left);
    }
    return frames;
  };
  // A name where its column's stack puts it, where its leader crosses no
  // text or other leader; else the first such place down the column from
  // there, or up from there, while its leader stays within reach.
  const auto inColumn = [&](size_t i, bool left, const Rect &planned) {
    const auto fits = [&](const Rect &frame) {
      if (!clear(i, left, frame)) return false;
      const auto [start, end] = leader(i, left, frame);
      out.lead(start, end);
      out.place(i, names[i], frame);
      return true;
    };
    if (fits(planned)) return true;
    const Dot &d = dots[i];
    for (const double step : {kStep, -kStep})
      for (double y = planned.minY() + step;; y += step) {
        const Rect frame = frameAt(i, left, y);
        const auto [start, end] = leader(i, left, frame);
        if (std::hypot(end.x - start.x, end.y - start.y) > kFarReach) {
          if (step > 0 ? y > d.at.y : frame.maxY() < d.at.y) break;
          continue;
        }
        if (!onBorder(frame) && fits(frame)) return true;
      }
    return false;
  };
  // A column that a text below walls in starts higher, by a line at a
  // time, where that leaves fewer names walled in: stacking steps down
  // past a text above it by itself. Where a text beside the crowd walls it
  // in both ways, the column stands farther out, its leaders passing the
  // text's end.
  constexpr double kRaise = 16, kOut = 48;
  constexpr int kRaises = 10, kOuts = 2;
  const auto raise = [&](const std::vector<size_t> &column, bool left) {
    const double from = top[left];
    stack(column, left);
    struct Best {
      size_t walled;
      double top, aside;
    } best{walled, from, kAside};
    for (int out = 0; out <= kOuts && best.walled > 0; ++out)
      for (int k = out ? 0 : 1; k <= kRaises && best.walled > 0; k += out ? 2 : 1) {
        top[left] = from - k * kRaise;
        aside[left] = kAside + out * kOut;
        stack(column, left);
        if (walled < best.walled) best = {walled, top[left], aside[left]};
      }
    top[left] = best.top;
    aside[left] = best.aside;
  };
  std::vector<size_t> homeless;
  for (const bool side : {true, false}) {
    raise(columns[side], side);
    const std::vector<Rect> frames = untangle(columns[side], side);
    for (size_t k = 0; k < frames.size(); ++k)
      if (!inColumn(columns[side][k], side, frames[k])) homeless.push_back(columns[side][k]);
    if (!frames.empty()) top[side] = frames.back().maxY() + kBetween;
  }
  // A name its own column has no room for, under the other column.
  for (size_t i : homeless) {
    const bool side = !leftOf(i);
    if (inColumn(i, side, frameAt(i, side, top[side])))
      top[side] = std::max(top[side], out.labels.back().frame.maxY() + kBetween);
    else
      out.unnamed.push_back(i);
  }
}

// The naming drawn again with the names it leaves unnamed or beside
// their dot with another nearer each at the end of a leader that may bend
// round the texts walling its dot in: the nearest place whose way there
// crosses no text, name or leader, and other dots only where going round
// them is far longer. A name beside its dot that no leader finds a place
// for stays where it stood. `drawn`: the titles and axis texts.
Naming ledAround(const std::vector<Dot> &dots, const std::vector<Block> &names, const std::vector<DiagramItem> &drawn,
                 const LabelRoom &dotRoom, const Naming &start, const Naming &chosen) {
  if (chosen.misread() == 0) return chosen;
  constexpr double kCell = 3, kMargin = 24;
  // A leader bends round at most this many names' ways: past that a
  // crowd too deep for any way out is named in the line below the chart.
  constexpr size_t kMostLed = 64;
  std::vector<bool> stray(dots.size(), false);
  for (size_t i : chosen.strays) stray[i] = true;
  Naming out = start;
  std::vector<Rect> strayFrames;
  for (const Naming::Placed &p : chosen.placed) {
    if (stray[p.dot]) {
      strayFrames.push_back(p.frame);
      continue;
    }
    if (!p.leader.empty()) out.leadAlong(p.leader);
    out.place(p.dot, names[p.dot], p.frame);
  }
  std::vector<Rect> texts = strayFrames;
  for (const DiagramItem &item : drawn)
    if (std::holds_alternative<DiagramTextLine>(item.payload))
      if (const auto box = item.bounds()) texts.push_back(*box);
  for (const Naming::Placed &p : out.placed) texts.push_back(p.frame);
  Rect bounds = kPlot;
  graphics::Size largest{0, 0};
  for (const Rect &r : texts) bounds = bounds.unionWith(r);
  for (const Dot &d : dots) bounds = bounds.unionWith(Rect{{d.at.x - d.radius, d.at.y - d.radius}, {2 * d.radius, 2 * d.radius}});
  // The unnamed first: a name missing is worse than one a reader may pair
  // with the wrong dot.
  std::vector<size_t> toLead = chosen.unnamed;
  toLead.insert(toLead.end(), chosen.strays.begin(), chosen.strays.end());
  for (size_t i : toLead)
    largest = {std::max(largest.width, names[i].size.width), std::max(largest.height, names[i].size.height)};
  LeaderGrid grid(bounds.insetBy(-largest.width - kMargin, -largest.height - kMargin), kCell);
  for (const Rect &r : texts) grid.block(r);
  for (const Naming::Placed &p : out.placed)
    for (size_t k = 1; k < p.leader.size(); ++k) grid.blockLine(p.leader[k - 1], p.leader[k]);
  for (const Dot &d : dots) grid.mark(Rect{{d.at.x - d.radius, d.at.y - d.radius}, {2 * d.radius, 2 * d.radius}});
  for (size_t k = 0; k < toLead.size(); ++k) {
    const size_t i = toLead[k];
    const Dot &d = dots[i];
    const Rect own{d.at.x - d.radius - 2, d.at.y - d.radius - 2, 2 * d.radius + 4, 2 * d.radius + 4};
    // The names still beside their dots keep their places for now.
    const auto offStrays = [&](const Rect &r) {
      return std::none_of(strayFrames.begin(), strayFrames.end(), [&](const Rect &f) { return f.intersects(r); });
    };
    std::optional<LeaderGrid::Led> led;
    if (k < kMostLed)
      led = grid.route(
          d.at, d.radius, names[i].size, [&](const Rect &frame) { return out.room.free(frame) && offStrays(frame); },
          [&](Point a, Point b) { return out.leaderRoom.freeLine(a, b, own) && dotRoom.freeLine(a, b, own); });
    const auto was = std::find_if(chosen.placed.begin(), chosen.placed.end(),
                                  [&](const Naming::Placed &p) { return p.dot == i; });
    if (led) {
      out.leadAlong(led->points);
      out.place(i, names[i], led->frame);
      grid.block(led->frame);
      for (size_t m = 1; m < led->points.size(); ++m) grid.blockLine(led->points[m - 1], led->points[m]);
    } else if (stray[i] && was != chosen.placed.end()) {
      out.place(i, names[i], was->frame);
      out.strays.push_back(i);
    } else {
      out.unnamed.push_back(i);
    }
    if (stray[i] && was != chosen.placed.end())
      strayFrames.erase(std::find_if(strayFrames.begin(), strayFrames.end(),
                                     [&](const Rect &f) { return f == was->frame; }));
  }
  return out;
}

// What a laying out of the chart left: points unnamed, titles inside the
// square.
struct Left {
  size_t unnamed = 0;
  bool titlesInside = false;
};

// The chart with each quadrant's title inside its quadrant where one
// place there keeps clear of the dots, or, with `headingsOutside`, every
// title heading its quadrant from outside the square.
DiagramScene laidOut(const DiagramSource &source, const DiagramText &text, bool headingsOutside, Left &left) {
  const DiagramText small = text.small();
  DiagramScene scene({1, 1});
  for (int k = 1; k <= 4; ++k)
    scene.items.push_back(shape(graphics::Path::rect(quadrantRect(k)), DiagramPaint::faded(DiagramRole::series(k - 1), 0.18),
                                DiagramPaint::of(Role::labelBackground), 2));
  std::unordered_map<std::string, Properties> classes;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 3) {
      Properties p;
      p.read(source.text(e.style));
      classes[source.text(e.id)] = std::move(p);
    }

  // The dots first, placed by their data: the texts keep clear of them.
  std::u16string entries;
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  std::vector<Dot> dots;
  std::vector<Rect> dotSquares;
  LabelRoom dotRoom;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != 2) continue;
    const std::vector<std::string> items = values(source.text(e.style));
    const std::optional<double> x = items.size() >= 2 ? number(items[0]) : std::nullopt;
    const std::optional<double> y = items.size() >= 2 ? number(items[1]) : std::nullopt;
    if (!x || !y) continue;
    if (!shown.take()) {
      entries += u", " + DiagramText::plain(source.text(e.label)) + u" (" + unicode::decodeUtf8(format(*x)) + u", " +
                 unicode::decodeUtf8(format(*y)) + u")";
      continue;
    }
    Properties p;
    const std::string names = source.text(e.id);
    for (size_t from = 0; from < names.size();) {
      const size_t space = std::min(names.find(' ', from), names.size());
      if (const auto found = classes.find(names.substr(from, space - from)); found != classes.end()) p.merge(found->second);
      from = space + 1;
    }
    if (items.size() >= 3) {
      Properties own;
      own.read(items[2]);
      p.merge(own);
    }
    // At most the square's half: a radius of 1e6 would draw a disc a
    // thousand charts wide and the chart a speck in it.
    const double r = std::clamp(p.radius ? number(*p.radius).value_or(5) : 5, 0.0, kPlot.width() / 2);
    const Point at{kPlot.minX() + clamped(*x) * 400, kPlot.maxY() - clamped(*y) * 400};
    dots.push_back({&e, at, r, std::move(p), *x, *y});
    dotSquares.push_back(Rect{{at.x - r, at.y - r}, {2 * r, 2 * r}});
    dotRoom.take(dotSquares.back());
  }

  LabelRoom room = dotRoom;
  std::vector<std::vector<DiagramItem>> overDots;
  std::array<double, 2> below{kPlot.maxY(), kPlot.maxY()};  // the feet of the headings under each half
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 1 && e.value >= 1 && e.value < 5) {
      const Rect q = quadrantRect(int(e.value));
      // A long title that finds no place clear of the dots tries smaller
      // sizes, its bold letters too, before it is drawn over any.
      Block b = text.block(source.text(e.label), false, true);
      auto [at, met] = titleCenter(q, b, dotRoom, dotSquares);
      for (const double scale : {0.85, 0.7}) {
        if (met == 0) break;
        DiagramText shrunk = text.small(scale, q.width() - 12);
        shrunk.bold = text.bold.withSize(text.bold.size() * scale);
        Block smaller = shrunk.block(source.text(e.label), false, true);
        const auto [smallAt, smallMet] = titleCenter(q, smaller, dotRoom, dotSquares);
        if (smallMet < met) b = std::move(smaller), at = smallAt, met = smallMet;
      }
      // One that would still hide a dot heads its quadrant from outside
      // the square, over a top one and under a bottom one, at full size.
      if (met > 0 || headingsOutside) {
        DiagramText heading = text;
        heading.maxWidth = q.width() - 12;
        Block outer = heading.block(source.text(e.label), false, true);
        const bool top = q.minY() == kPlot.minY();
        const double half = outer.size.height / 2;
        const Point outside{q.midX(), top ? kPlot.minY() - 6 - half : kPlot.maxY() + 6 + half};
        const Rect frame{{outside.x - outer.size.width / 2, outside.y - half}, outer.size};
        const size_t outsideMet = size_t(std::count_if(dotSquares.begin(), dotSquares.end(),
                                                       [&](const Rect &d) { return d.intersects(frame); }));
        if (outsideMet < met || headingsOutside) {
          b = std::move(outer), at = outside, met = outsideMet;
          if (!top) below[q.minX() == kPlot.minX() ? 0 : 1] = frame.maxY();
        }
      }
      left.titlesInside = left.titlesInside || kPlot.contains(at);
      // A title no place keeps clear of the dots is drawn over them: each
      // of its lines over a dot on a veil of paper, through which the dot
      // shows, so that the dark dot does not swallow its letters.
      std::vector<DiagramItem> items = b.items(at, DiagramPaint::of(Role::text));
      if (met == 0) {
        append(scene, std::move(items));
      } else {
        std::vector<DiagramItem> veiled;
        for (DiagramItem &item : items) {
          const std::optional<Rect> box = item.bounds();
          if (box && !dotRoom.free(*box))
            veiled.push_back(shape(graphics::Path::rect(box->insetBy(-2, 0)),
                                   DiagramPaint::faded(DiagramRole::of(Role::labelBackground), 0.8), std::nullopt, 0));
          veiled.push_back(std::move(item));
        }
        overDots.push_back(std::move(veiled));
      }
      room.take(Rect{{at.x - b.size.width / 2, at.y - b.size.height / 2}, b.size});
      scene.labels.push_back({b.plain, q});
    }
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 0) axisEnds(scene, source, e, small, room, below);

  // A name stands beside its dot, under it first; where every place beside
  // it is taken, at the nearest free place further out, read by a leader
  // line from the dot; where none is in reach, the line below the chart
  // names the point.
  for (const Dot &d : dots) {
    const Properties &p = d.properties;
    const auto fill = colorOf(p.color), stroke = colorOf(p.strokeColor);
    scene.items.push_back(shape(circle(d.at, d.radius), fill ? DiagramPaint::custom(*fill) : DiagramPaint::of(Role::nodeStroke),
                                stroke ? std::optional(DiagramPaint::custom(*stroke)) : std::nullopt,
                                strokeWidth(p.strokeWidth)));
  }
  // Leaders keep off the texts and one another, and off the dots while
  // they can; a dot buried in a cluster has its leader drawn over its
  // neighbours.
  LabelRoom leaderRoom;
  const auto takeTexts = [&](const std::vector<DiagramItem> &items) {
    for (const DiagramItem &item : items)
      if (std::holds_alternative<DiagramTextLine>(item.payload))
        if (const auto box = item.bounds()) leaderRoom.take(*box);
  };
  takeTexts(scene.items);
  for (const std::vector<DiagramItem> &title : overDots) takeTexts(title);
  std::vector<Block> names;
  std::vector<size_t> order;
  for (const Dot &d : dots) {
    names.push_back(small.block(source.text(d.element->label), false, false));
    entries += (entries.empty() ? u"" : u", ") + names.back().plain + u" (" + unicode::decodeUtf8(format(d.x)) + u", " +
               unicode::decodeUtf8(format(d.y)) + u")";
    order.push_back(order.size());
  }
  // The dots inside a cluster first, while ways out of it are open.
  const std::vector<double> crowded = crowding(dots);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return crowded[a] > crowded[b]; });
  // Names clear of other dots first; leaders take room, so in a crowd
  // that names fewer, names beside their dots anyhow.
  Naming start;
  start.room = room;
  start.leaderRoom = leaderRoom;
  Naming naming = nameDots(dots, names, order, start, true);
  const auto keepFewer = [&](Naming other) {
    if (other.misread() < naming.misread()) naming = std::move(other);
  };
  // A crowd whose inner dots the names around it wall in, or leave beside
  // them nearer another: its names in columns beside it, then the others
  // as before.
  if (naming.misread() > 0) {
    std::vector<size_t> seeds = naming.unnamed;
    seeds.insert(seeds.end(), naming.strays.begin(), naming.strays.end());
    const std::vector<size_t> crowd = crowdOf(dots, seeds);
    Naming columns = start;
    nameInColumns(dots, names, crowd, columns);
    std::vector<size_t> rest;
    for (size_t i : order)
      if (std::find(crowd.begin(), crowd.end(), i) == crowd.end()) rest.push_back(i);
    std::vector<size_t> walled = std::move(columns.unnamed);
    columns.unnamed.clear();
    Naming after = nameDots(dots, names, rest, std::move(columns), true);
    // What no column held, with leaders as far as they reach.
    Naming last = nameDots(dots, names, walled, std::move(after), true);
    keepFewer(std::move(last));
  }
  // Names clear of other dots first; leaders take room, so in a crowd
  // that names fewer, names beside their dots anyhow.
  if (!naming.unnamed.empty()) keepFewer(nameDots(dots, names, order, start, false));
  // Names placed first wall in the dots inside a cluster: those left
  // unnamed go first in a second try, kept where it names more.
  if (!naming.unnamed.empty() && naming.unnamed.size() <= kRetriedDots) {
    std::vector<size_t> again = naming.unnamed;
    for (size_t i : order)
      if (std::find(again.begin(), again.end(), i) == again.end()) again.push_back(i);
    keepFewer(nameDots(dots, names, again, start, false));
  }
  std::vector<DiagramItem> walls = scene.items;
  for (const std::vector<DiagramItem> &title : overDots) walls.insert(walls.end(), title.begin(), title.end());
  naming = ledAround(dots, names, walls, dotRoom, start, naming);
  append(scene, std::move(naming.items));
  for (DiagramScene::Label &l : naming.labels) scene.labels.push_back(std::move(l));
  std::vector<std::u16string> unnamed;
  for (size_t i : naming.unnamed) unnamed.push_back(names[i].plain);
  for (std::vector<DiagramItem> &title : overDots) append(scene, std::move(title));
  scene.description = entries.empty() ? u"Quadrant chart" : u"Quadrant chart: " + entries;
  // The lines saying what is left out go below everything drawn.
  Rect drawn = kPlot.insetBy(0, -40);
  for (const DiagramItem &item : scene.items)
    if (const auto box = item.bounds()) drawn = drawn.unionWith(*box);
  DiagramBudget::addMoreLine(scene, text, shown.leftOut(), u"point", u"points", drawn);
  if (shown.leftOut()) drawn = drawn.unionWith(scene.labels.back().frame);
  if (!unnamed.empty()) nameTheUnnamed(scene, small, unnamed, drawn);
  left.unnamed = unnamed.size();
  return scene;
}

}  // namespace

DiagramScene quadrant(const DiagramSource &source, const DiagramText &text) {
  const DiagramBudget::WorkMeter *meter = DiagramBudget::meter();
  const uint64_t before = meter ? meter->spent() : 0;
  Left left;
  DiagramScene scene = laidOut(source, text, false, left);
  // Titles inside the square beside a crowd wall in the leaders its names
  // fan out on: outside, they leave the fan open. Laid out again, the
  // chart takes about as much of the work meter: where that is not left,
  // or the meter ran dry on the way, the first stands.
  if (left.unnamed == 0 || !left.titlesInside) return scene;
  if (meter && (meter->dry() || 2 * meter->spent() - before > DiagramBudget::work)) return scene;
  Left headedLeft;
  DiagramScene headed = laidOut(source, text, true, headedLeft);
  if (meter && meter->dry()) return scene;
  return headedLeft.unnamed < left.unnamed ? headed : scene;
}

}  // namespace lumard::ChartLayouts
