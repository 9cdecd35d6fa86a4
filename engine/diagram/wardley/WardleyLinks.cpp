// Where the Wardley map's links run: each from ring to ring, ends spread
// round a circle where lines leave it close together, moved apart where
// two lines would lie as one, and bent round a circle in their way.
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/diagram/edges/RoundPorts.h"
#include "engine/diagram/wardley/WardleyMap.h"

namespace lumard::WardleyMap {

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
// move as far across their lines. Circles that overlap fan their lines
// out together, as one mark.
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
  // The ends at a group of marks fan out round it together: each moves
  // round its own ring, or, in a blob of circles that overlap, to where
  // its line leaves the blob's outline.
  const auto fan = [&](const std::vector<uint32_t> &members) {
    // A blob's middle, and how far its outline reaches from there.
    Point middle{0, 0};
    for (const uint32_t mark : members) middle = {middle.x + points_[mark]->x, middle.y + points_[mark]->y};
    middle = {middle.x / double(members.size()), middle.y / double(members.size())};
    double reach = kRing;
    for (const uint32_t mark : members)
      reach = std::max(reach, std::hypot(points_[mark]->x - middle.x, points_[mark]->y - middle.y) + kRing);
    std::vector<RoundPorts::End> round;
    std::vector<std::tuple<size_t, bool, uint32_t>> moving;  // (link, its start?, mark)
    // In a blob each line's angle is that of the point its straight line
    // passes a circle a few rings round the blob at, where the lines leave
    // the blob's fan: lines toward one mark from two of its circles keep
    // the sides their circles stand on, and lines that cross just off the
    // blob are ordered as they stand past the crossing.
    constexpr double kFanOut = kDetourFrom;
    const auto leaves = [&](Point c, Point q) {
      const double length = std::hypot(q.x - c.x, q.y - c.y);
      const Point u{(q.x - c.x) / length, (q.y - c.y) / length};
      const double b = (c.x - middle.x) * u.x + (c.y - middle.y) * u.y;
      const double from = std::pow(c.x - middle.x, 2) + std::pow(c.y - middle.y, 2);
      const double t = -b + std::sqrt(std::max(0.0, b * b - (from - kFanOut * kFanOut)));
      return std::atan2(c.y + t * u.y - middle.y, c.x + t * u.x - middle.x);
    };
    for (const uint32_t mark : members) {
      const Point p = *points_[mark];
      for (const auto &[k, isStart] : at[mark]) {
        const uint32_t other = isStart ? drawn[k]->b : drawn[k]->a;
        const Point q = *points_[other];
        if (std::hypot(q.x - p.x, q.y - p.y) < kSeparate ||
            std::find(members.begin(), members.end(), other) != members.end())
          continue;
        moving.push_back({k, isStart, mark});
        round.push_back({members.size() > 1 ? leaves(p, q) : std::atan2(q.y - p.y, q.x - p.x),
                         double(k + 1) * (mark < other ? 1 : -1)});
      }
    }
    const size_t lines = round.size();
    // An evolve arrow leaves from the middle along its row: it takes a
    // place among the ends so that none starts on it.
    for (const uint32_t mark : members)
      for (const double angle : evolved[mark]) round.push_back({angle, 0});
    if (round.size() < 2) return;
    // Round a blob's wider outline the same gap takes a smaller angle.
    const std::vector<double> turned = RoundPorts::spread(round, 2 * std::asin(kPortApart / (2 * reach)));
    for (size_t j = 0; j < lines; ++j) {
      const auto &[k, isStart, mark] = moving[j];
      const Point p = *points_[mark];
      Point &end = isStart ? out[k].first : out[k].second;
      const double was = round[j].angle, now = turned[j];
      const Point own{p.x + kRing * std::cos(now), p.y + kRing * std::sin(now)};
      if (element(mark).kind == kAnchor) {
        const double across = kRing * std::sin(now - was);
        end = {end.x - across * std::sin(was), end.y + across * std::cos(was)};
      } else {
        end = members.size() > 1 ? leavingBlob(p, now, reach).value_or(own) : own;
      }
    }
  };
  // A circle that only touches another keeps the ends that point at its
  // middle: round its ring a line would seem to end at the other.
  std::vector<uint32_t> marks;
  for (const auto &entry : at) marks.push_back(entry.first);
  std::unordered_map<uint32_t, uint32_t> blobOf;  // mark → its blob's first member
  for (const std::vector<uint32_t> &members : blobs(marks)) {
    for (const uint32_t mark : members) blobOf[mark] = members.front();
    if (members.size() > 1 || element(members.front()).kind != kComponent || !touchesAnother(*points_[members.front()]))
      fan(members);
  }
  standApart(out, drawn);
  fanApart(out, drawn);
  uncrossBeside(out, drawn);
  offEvolveRows(out, drawn);
  partLines(out, drawn, bends, blobOf);
  return out;
}

// The marks with links, in groups whose ends fan out together: a
// component whose circle overlaps another's (their rings cross) is one
// blob with it (a reader takes the circles for one mark, lines from behind
// one showing from the other's rim), every other mark a group of its own.
std::vector<std::vector<uint32_t>> Map::blobs(std::vector<uint32_t> marks) const {
  std::sort(marks.begin(), marks.end());
  std::unordered_map<uint32_t, uint32_t> parent;
  const auto root = [&](uint32_t m) {
    while (parent[m] != m) m = parent[m] = parent[parent[m]];
    return m;
  };
  // Circles drawn at one point join first, so that a pile is met once.
  std::map<std::pair<double, double>, uint32_t> piles;
  std::vector<uint32_t> crowded;
  for (const uint32_t m : marks) {
    parent[m] = m;
    const Point p = *points_[m];
    if (element(m).kind != kComponent || !touchesAnother(p)) continue;
    const auto [pile, fresh] = piles.emplace(std::pair{p.x, p.y}, m);
    if (fresh)
      crowded.push_back(m);
    else
      parent[m] = pile->second;
  }
  std::sort(crowded.begin(), crowded.end(), [&](uint32_t a, uint32_t b) { return points_[a]->x < points_[b]->x; });
  for (size_t i = 0; i < crowded.size(); ++i)
    for (size_t j = i + 1; j < crowded.size() && points_[crowded[j]]->x - points_[crowded[i]]->x < 2 * kRing; ++j) {
      const Point a = *points_[crowded[i]], b = *points_[crowded[j]];
      if (std::hypot(a.x - b.x, a.y - b.y) < 2 * kRing) parent[root(crowded[j])] = root(crowded[i]);
    }
  std::map<uint32_t, std::vector<uint32_t>> groups;
  for (const uint32_t m : marks) groups[root(m)].push_back(m);
  std::vector<std::vector<uint32_t>> out;
  for (auto &entry : groups) out.push_back(std::move(entry.second));
  return out;
}

// Where a line from `from`, the centre of a circle in a blob `reach`
// round, leaves the blob at `angle`: past the last ring of the run of
// circles along it from `from` (none where it meets no circle).
std::optional<Point> Map::leavingBlob(Point from, double angle, double reach) const {
  const Point u{std::cos(angle), std::sin(angle)};
  std::vector<std::pair<double, double>> spans;  // along the line, in each circle
  rings_.first(Rect{{from.x - 2 * reach, from.y - 2 * reach}, {4 * reach, 4 * reach}}, [&](int id) {
    const Point o = centres_[size_t(id)];
    const double b = (from.x - o.x) * u.x + (from.y - o.y) * u.y;
    const double disc = b * b - ((from.x - o.x) * (from.x - o.x) + (from.y - o.y) * (from.y - o.y) - kRing * kRing);
    if (disc > 0 && -b + std::sqrt(disc) > 0) spans.push_back({std::max(0.0, -b - std::sqrt(disc)), -b + std::sqrt(disc)});
    return false;
  });
  if (spans.empty()) return std::nullopt;
  std::sort(spans.begin(), spans.end());
  double t = spans.front().second;
  for (const auto &[in, out] : spans)
    if (in <= t) t = std::max(t, out);
  return Point{from.x + t * u.x, from.y + t * u.y};
}

bool Map::touchesAnother(Point own) const {
  return rings_.first(Rect{{own.x - 2 * kRing - 3, own.y - 2 * kRing - 3}, {4 * kRing + 6, 4 * kRing + 6}}, [&](int id) {
    const Point c = centres_[size_t(id)];
    return (c.x != own.x || c.y != own.y) && std::hypot(c.x - own.x, c.y - own.y) < 2 * kRing + 3;
  }) >= 0;
}

namespace {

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

// Where two straight lines cross at a slant under 15 degrees, if they do:
// round such a crossing the two lie within a line's gap of one another
// for several times that gap and read as one line.
std::optional<Point> shallowCrossing(const Line &l, const Line &m) {
  const Point u{l.second.x - l.first.x, l.second.y - l.first.y}, v{m.second.x - m.first.x, m.second.y - m.first.y};
  const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y), den = u.x * v.y - u.y * v.x;
  if (lu <= 0 || lv <= 0 || std::fabs(den) / (lu * lv) >= std::sin(15 * M_PI / 180) || !cross(l, m)) return std::nullopt;
  const double t = ((m.first.x - l.first.x) * v.y - (m.first.y - l.first.y) * v.x) / den;
  return Point{l.first.x + t * u.x, l.first.y + t * u.y};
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
// a mark with it. Links sharing a mark, or leaving circles that overlap as
// one, count only a way off it, where the lines leaving it read as a fan;
// nor does a line graze the circles its own overlaps.
void Map::partLines(std::vector<std::pair<Point, Point>> &ends, const std::vector<const LumardDiagramElement *> &drawn,
                    std::vector<std::vector<Point>> &bends, const std::unordered_map<uint32_t, uint32_t> &blobOf) const {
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
  // or an arrow's head, or of a component's ring other than its ends' (or
  // those overlapping them: a line leaving a blob of circles starts at
  // another's rim).
  const auto grazing = [&](size_t k, const Line &l) {
    const Point pa = *points_[drawn[k]->a], pb = *points_[drawn[k]->b];
    const Rect probe = bounds(l).insetBy(-kRing - kLinesApart, -kRing - kLinesApart);
    return sumOver(circles, probe, [&](size_t e) {
             return std::max(0.0, evolved[e].second + kLinesApart - gapTo(evolved[e].first, l));
           }) +
           sumOver(rings_, probe, [&](size_t r) {
             const Point c = centres_[r];
             const bool own = std::hypot(c.x - pa.x, c.y - pa.y) < 2 * kRing || std::hypot(c.x - pb.x, c.y - pb.y) < 2 * kRing;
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
    // Circles that overlap fan their lines out as one mark does.
    const auto one = [&](uint32_t x, uint32_t y) { return x == y || blobOf.at(x) == blobOf.at(y); };
    const double fromStart = fromA && (one(c, a) || one(d, a)) ? kFanReach : 0;
    const double fromEnd = toB && (one(c, b) || one(d, b)) ? kFanReach : 0;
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
  // The round marks (circles other than its ends' and those overlapping
  // them, an evolved place's, an arrow's head), each as its centre and
  // radius, that link `k` drawn as `l` passes within a line's gap of: a
  // line through one seems to end there, or to link it. That holds for a
  // circle just beside an end's too, where a line to a circle in a row of
  // touching ones passes its neighbour's rim on the way.
  const auto inTheWay = [&](size_t k, const Line &l) {
    const Point pa = *points_[drawn[k]->a], pb = *points_[drawn[k]->b];
    std::vector<std::pair<Point, double>> out;
    const auto meet = [&](Point c, double radius) {
      const auto from = [&](Point p) { return std::hypot(c.x - p.x, c.y - p.y); };
      if (from(pa) >= 2 * kRing && from(pb) >= 2 * kRing && gapTo(c, l) < radius + kLinesApart &&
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
  // An end at a component stands where its line leaves the circle, or the
  // circles overlapping it (off its own ring): turned round, it moves to
  // where the turned line leaves them.
  const auto onOutline = [&](uint32_t mark, Point end) {
    const Point c = *points_[mark];
    const double from = std::hypot(end.x - c.x, end.y - c.y);
    return leavingBlob(c, std::atan2(end.y - c.y, end.x - c.x), std::max(from, kRing) + kRing).value_or(end);
  };
  const auto turned = [&](uint32_t mark, Point end, Point was, Point now) {
    if (element(mark).kind == kAnchor) return end;
    const double by = std::atan2(now.y - end.y, now.x - end.x) - std::atan2(was.y - end.y, was.x - end.x);
    const Point c = *points_[mark];
    const double dx = end.x - c.x, dy = end.y - c.y;
    return onOutline(mark, {c.x + dx * std::cos(by) - dy * std::sin(by), c.y + dx * std::sin(by) + dy * std::cos(by)});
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
  // The first piece of a route that crosses another link's line or an
  // arrow at a slant under 15 degrees (not one sharing a mark with link
  // `k`), the crossing nearest its start and the line it crosses.
  const auto crossedShallow = [&](size_t k, const std::vector<Point> &route) -> std::optional<std::tuple<size_t, Point, Line>> {
    const uint32_t a = drawn[k]->a, b = drawn[k]->b;
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const Line piece{route[i], route[i + 1]};
      std::optional<std::tuple<double, Point, Line>> first;
      const auto meet = [&](const Line &m) {
        if (const std::optional<Point> x = shallowCrossing(piece, m)) {
          const double from = std::hypot(x->x - piece.first.x, x->y - piece.first.y);
          if (!first || from < std::get<0>(*first)) first = std::tuple{from, *x, m};
        }
        return false;
      };
      index.first(bounds(piece), [&](int id) {
        const size_t o = size_t(id);
        const uint32_t c = drawn[o]->a, d = drawn[o]->b;
        if (o == k || c == a || c == b || d == a || d == b) return false;
        Point from = ends[o].first;
        for (const Point to : bends[o]) meet({std::exchange(from, to), to});
        return meet({from, ends[o].second});
      });
      arrowIndex.first(bounds(piece), [&](int id) { return meet(arrows[size_t(id)]); });
      if (first) return std::tuple{i, std::get<1>(*first), std::get<2>(*first)};
    }
    return std::nullopt;
  };
  // Routes by which piece `i` of a route, crossing line `m` at `x` at a
  // slant it reads as one with, crosses it steeply instead: the piece
  // steps across `m` at kJogSlant to it, from kJogAcross off it on the one
  // side to as far on the other; or it bends once, on either side, where
  // the piece from its end to that bend comes steep enough (the crossing
  // lies near that end).
  const auto steepCrossings = [&](const std::vector<Point> &route, size_t i, Point x, const Line &m) {
    const Point from = route[i], to = route[i + 1];
    const double length = std::hypot(m.second.x - m.first.x, m.second.y - m.first.y);
    Point v{(m.second.x - m.first.x) / length, (m.second.y - m.first.y) / length};
    if (v.x * (to.x - from.x) + v.y * (to.y - from.y) < 0) v = {-v.x, -v.y};
    const Point n{-v.y, v.x};
    const double start = (from.x - x.x) * n.x + (from.y - x.y) * n.y > 0 ? 1 : -1;
    const double along = kJogAcross / std::tan(kJogSlant * M_PI / 180);
    const Point before{x.x - v.x * along + n.x * start * kJogAcross, x.y - v.y * along + n.y * start * kJogAcross};
    const Point after{x.x + v.x * along - n.x * start * kJogAcross, x.y + v.y * along - n.y * start * kJogAcross};
    return std::vector<std::vector<Point>>{{after}, {before}, {before, after}};
  };
  // Link `k`, straight and running together with `cost`, bends round the
  // round marks in its way: the first piece that meets one bends round the
  // first it meets, a few points off its rim on either side, and so on,
  // its ends turning with its first and last pieces. Of the routes that
  // part it from every mark, through no more text, across no line that
  // shares a mark with it and turning back at no bend, it takes the one
  // beside fewest lines (fewest bends, nearest the straight line), where
  // that runs it beside none.
  const auto detour = [&](size_t k, double cost) {
    const Line line = ends[k];
    if (inTheWay(k, line).empty() && cost <= kLinesApart) return false;
    const int texts = throughTexts(line);
    std::optional<std::vector<Point>> best;
    // A route counts where it runs beside no more than a line's gap, and
    // less than the line as it stands; the bends and how far they stand
    // off only rank the routes that count, the first found of equal ones
    // (weighed against the gap, they had ruled out every route of three
    // bends).
    const double limit = std::min<double>(kLinesApart, cost - 1);
    double least = INFINITY;
    std::vector<Known> known;
    // An end of the link turned toward its route's next point `next`;
    // where that piece would cross a line sharing the mark, the end
    // mirrored across the line toward `next`, which passes that line's end
    // round the ring (the other lines at the mark keep their ends).
    const auto turnedEnd = [&](size_t k, bool atStart, Point next) {
      const uint32_t mark = atStart ? drawn[k]->a : drawn[k]->b;
      const Point end = atStart ? turned(mark, line.first, line.second, next) : turned(mark, line.second, line.first, next);
      const auto crosses = [&](Point e) { return crossesNeighbour(k, atStart ? Line{e, next} : Line{next, e}, ends, drawn, linked); };
      if (element(mark).kind == kAnchor || !crosses(end)) return end;
      const Point c = *points_[mark];
      const double length = std::hypot(next.x - c.x, next.y - c.y);
      if (length <= 0) return end;
      const Point d{(next.x - c.x) / length, (next.y - c.y) / length};
      const double along = (end.x - c.x) * d.x + (end.y - c.y) * d.y;
      const Point mirrored{c.x + 2 * along * d.x - (end.x - c.x), c.y + 2 * along * d.y - (end.y - c.y)};
      const Point outline = onOutline(mark, mirrored);
      return crosses(outline) ? end : outline;
    };
    // Whether a route turns at each bend by less than a right angle: one
    // turning back on itself reads as a knot, not as a line going round.
    const auto onward = [&](const std::vector<Point> &route) {
      for (size_t i = 1; i + 1 < route.size(); ++i)
        if ((route[i].x - route[i - 1].x) * (route[i + 1].x - route[i].x) +
                (route[i].y - route[i - 1].y) * (route[i + 1].y - route[i].y) <= 0)
          return false;
      return true;
    };
    const auto search = [&](const auto &self, const std::vector<Point> &route, double bentBy) -> void {
      const Reading r = read(k, route, known);
      if (r.crosses || r.texts > texts) return;
      if (r.marks == 0 && route.size() > 2 && r.run <= limit && r.run + 0.01 * bentBy < least && onward(route)) {
        least = r.run + 0.01 * bentBy;
        best = route;
      }
      if (route.size() >= 2 + kMostDetours || (r.marks == 0 && r.run <= kLinesApart)) return;
      // A route in nothing's way that still runs beside a line it crosses
      // may cross it steeply.
      if (r.marks == 0)
        if (const auto crossing = crossedShallow(k, route)) {
          const auto &[i, x, m] = *crossing;
          for (const std::vector<Point> &steps : steepCrossings(route, i, x, m)) {
            if (route.size() + steps.size() > 2 + kMostDetours) continue;
            std::vector<Point> tried = route;
            tried.insert(tried.begin() + std::ptrdiff_t(i) + 1, steps.begin(), steps.end());
            tried.front() = turnedEnd(k, true, tried[1]);
            tried.back() = turnedEnd(k, false, tried[tried.size() - 2]);
            self(self, tried, bentBy + (kJogAcross + 100) * double(steps.size()));
          }
        }
      const std::optional<std::tuple<size_t, Point, double>> next = r.marks > 0 ? firstInTheWay(k, route) : besideEnd(k, route);
      if (!next) return;
      const auto &[i, c, radius] = *next;
      const Point from = route[i], to = route[i + 1];
      const double length = std::hypot(to.x - from.x, to.y - from.y);
      const Point n{-(to.y - from.y) / length, (to.x - from.x) / length};
      for (const double side : {1.0, -1.0})
        for (const double gap : kDetourGaps) {
          const Point bend{c.x + side * n.x * (radius + gap), c.y + side * n.y * (radius + gap)};
          if (std::any_of(route.begin(), route.end(), [&](Point p) { return std::hypot(p.x - bend.x, p.y - bend.y) < 1; }))
            continue;
          std::vector<Point> tried = route;
          tried.insert(tried.begin() + std::ptrdiff_t(i) + 1, bend);
          tried.front() = turnedEnd(k, true, tried[1]);
          tried.back() = turnedEnd(k, false, tried[tried.size() - 2]);
          self(self, tried, bentBy + gap + 100);
        }
    };
    search(search, {line.first, line.second}, 0);
    if (!best) return false;
    ends[k] = {best->front(), best->back()};
    bends[k].assign(best->begin() + 1, best->end() - 1);
    return true;
  };
  // A link moved or bent later may come to run beside one already looked
  // at: a second sweep looks again at each still straight.
  for (size_t pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < drawn.size(); ++k) {
      const Line line = ends[k];
      const uint32_t a = drawn[k]->a, b = drawn[k]->b;
      const double length = std::hypot(line.second.x - line.first.x, line.second.y - line.first.y);
      if (a == b || !bends[k].empty() || length <= 2 * kRing || together(k, line) <= kLinesApart) continue;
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
}  // namespace lumard::WardleyMap
