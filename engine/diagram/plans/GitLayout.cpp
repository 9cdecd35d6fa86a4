// Git graphs: the commands replayed in order into commits on branches, one
// lane per branch, one step per commit along the lanes, left to right, top
// to bottom or bottom to top. A step is as wide as the labels of the two
// commits it joins need, and connectors change lanes in the gap between
// two commits' labels, so no connector crosses a label. Steps and lanes are
// bounded: the first commits on the first lanes are drawn, a history of a
// few hundred commits whole, and lanes standing side by side only a row's
// worth, since each one narrows them all on the page. A history longer
// than a page shows legibly from left to right runs down instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/plans/PlanDrawing.h"
#include "engine/diagram/plans/PlanLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::PlanLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using SceneParts::shape;

constexpr double kLanePitch = 48;
constexpr double kFirstLane = 20;
constexpr double kVerticalShift = 60;
constexpr double kStep = 46;
constexpr double kLabelGap = 16;  // between two neighbours' labels, room for a connector's bend
// Tracks beside a lane, for lines that run along a stretch of it another
// line takes: room for this many on either side of every lane, this far
// apart (a line's width and a gap as wide); more beside a lane whose runs
// need them, up to the most, the lanes then standing further apart.
constexpr int kTrackLevels = 2;
constexpr int kMostTrackLevels = 6;
constexpr double kTrack = 6;
// Half of how much later a bend starts than one drawn before it into the
// same lane in the same gap, and the least it keeps of the gap.
constexpr double kBendStep = 16;

enum Orientation : uint8_t { kLeftToRight = 0, kTopToBottom = 1, kBottomToTop = 2 };

struct Commit {
  std::string id;
  int branch = 0;
  std::vector<int> parents;
  uint8_t type = 0;  // 0 normal, 1 reverse, 2 highlight
  std::string tag;
  bool merge = false;
  std::optional<std::string> cherry;
};

struct Branch {
  std::string name;
  double order = -1;
};

struct History {
  std::vector<Branch> branches;
  std::vector<Commit> commits;
};

// 32-bit FNV-1a over the bytes.
uint32_t fnv1a(std::string_view bytes) {
  uint32_t hash = 0x811c9dc5u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
  return hash;
}

// The commit's index, a hyphen and at most seven hex digits of the hash of
// "index-branch": the same source always gives the same ids.
std::string newId(const History &h, int branch) {
  const std::string n = std::to_string(h.commits.size());
  char hex[9];
  std::snprintf(hex, sizeof hex, "%x", fnv1a(n + "-" + h.branches[size_t(branch)].name));
  return n + "-" + std::string(hex).substr(0, 7);
}

History replay(const DiagramSource &source, const std::string &mainName) {
  History h;
  h.branches.push_back({mainName, -1});
  // The first branch of a name wins: names may repeat.
  std::unordered_map<std::string, int> byName{{mainName, 0}};
  std::vector<int> heads{-1};
  int current = 0;
  auto find = [&](const std::string &name) {
    const auto found = byName.find(name);
    return found == byName.end() ? -1 : found->second;
  };
  auto append = [&](Commit c) {
    if (heads[size_t(current)] >= 0) c.parents.insert(c.parents.begin(), heads[size_t(current)]);
    c.branch = current;
    heads[size_t(current)] = int(h.commits.size());
    h.commits.push_back(std::move(c));
  };
  for (const LumardDiagramElement &e : source.elements) {
    switch (e.kind) {
      case 1: {
        Commit c;
        c.id = (e.flags & 1) ? source.text(e.id) : newId(h, current);
        c.type = e.shape;
        c.tag = source.text(e.style);
        append(std::move(c));
        break;
      }
      case 2: {
        const std::string name = source.text(e.id);
        byName.emplace(name, int(h.branches.size()));
        h.branches.push_back({name, double(e.value)});
        const int start = heads[size_t(current)];
        heads.push_back(start);
        current = int(h.branches.size()) - 1;
        break;
      }
      case 3:
        if (const int b = find(source.text(e.id)); b >= 0) current = b;
        break;
      case 4: {
        const int merged = find(source.text(e.id));
        if (merged < 0) break;
        Commit c;
        c.id = source.text(e.label);
        if (c.id.empty()) c.id = newId(h, current);
        // A merged head that is the current one, or an earlier commit of the
        // current branch, is joined to the merge by the branch's own line
        // already: a second line would run over it and the commits between.
        if (const int head = heads[size_t(merged)];
            head >= 0 && head != heads[size_t(current)] && h.commits[size_t(head)].branch != current)
          c.parents.push_back(head);
        c.type = e.shape;
        c.tag = source.text(e.style);
        c.merge = true;
        append(std::move(c));
        break;
      }
      case 5: {
        Commit c;
        c.id = newId(h, current);
        c.tag = source.text(e.style);
        c.cherry = source.text(e.id);
        append(std::move(c));
        break;
      }
      default: break;
    }
  }
  return h;
}

// Lane of each branch: main first, then by order (index × 1000 for the
// unordered), creation order among equals.
std::vector<int> lanes(const std::vector<Branch> &branches) {
  std::vector<int> byLane(branches.size());
  for (size_t i = 0; i < byLane.size(); ++i) byLane[i] = int(i);
  auto key = [&](int i) { return branches[size_t(i)].order >= 0 ? branches[size_t(i)].order : double(i) * 1000; };
  std::stable_sort(byLane.begin() + 1, byLane.end(), [&](int a, int b) { return key(a) < key(b); });
  std::vector<int> lane(branches.size());
  for (size_t at = 0; at < byLane.size(); ++at) lane[size_t(byLane[at])] = int(at);
  return lane;
}

// Vertical lanes stand closer than two wide names: a name that would touch
// its left neighbour's steps one row further from the commits. The row of
// each branch, by lane from the left, each taking the lowest row whose last
// name ends before it begins.
std::vector<int> labelRows(const std::vector<int> &lane, const std::vector<double> &coordinates,
                           const std::vector<DiagramText::Block> &labels) {
  std::vector<int> byLane(lane.size());
  for (size_t b = 0; b < lane.size(); ++b) byLane[size_t(lane[b])] = int(b);
  std::vector<int> row(lane.size(), 0);
  std::vector<double> rowEnds;  // right edge of each row's last plate
  for (int b : byLane) {
    const double mid = coordinates[size_t(lane[size_t(b)])] + kVerticalShift;
    const double half = labels[size_t(b)].size.width / 2 + 6;
    size_t r = 0;
    while (r < rowEnds.size() && rowEnds[r] + 4 > mid - half) ++r;
    if (r == rowEnds.size()) rowEnds.push_back(0);
    rowEnds[r] = mid + half;
    row[size_t(b)] = int(r);
  }
  return row;
}

// How far each row of branch labels stands from the first, centre to
// centre: 10 between the plates of neighbouring rows, each row as tall as
// its tallest label (a long name wraps onto more lines).
std::vector<double> rowOffsets(const std::vector<int> &rows, const std::vector<DiagramText::Block> &labels) {
  std::vector<double> tallest;
  for (size_t b = 0; b < rows.size() && b < labels.size(); ++b) {
    if (size_t(rows[b]) >= tallest.size()) tallest.resize(size_t(rows[b]) + 1, 0);
    tallest[size_t(rows[b])] = std::max(tallest[size_t(rows[b])], labels[b].size.height);
  }
  std::vector<double> out(std::max<size_t>(tallest.size(), 1), 0);
  for (size_t r = 1; r < tallest.size(); ++r) out[r] = out[r - 1] + (tallest[r - 1] + tallest[r]) / 2 + 10;
  return out;
}

std::string configValue(const std::map<std::string, std::string> &config, const std::string &key,
                        std::string fallback) {
  const auto found = config.find(key);
  return found == config.end() ? fallback : found->second;
}

// What a commit draws beside its mark, as extents along the lanes (half
// widths) and across them (from the lane's line, signed).
struct Extent {
  double half = 0, from = 0, to = 0;
};

// The mark, the label and the tag of one commit.
struct Footprint {
  std::vector<Extent> parts;
  double half() const {
    double h = 0;
    for (const Extent &e : parts) h = std::max(h, e.half);
    return h;
  }
  // How far along the lanes the parts reaching into the open band between
  // two lane coordinates (relative to the commit's lane) stretch.
  double halfWithin(double lo, double hi) const {
    double h = 0;
    for (const Extent &e : parts)
      if (e.to > lo && e.from < hi) h = std::max(h, e.half);
    return h;
  }
};

// How many tracks a lane's runs take on either side of it.
struct TrackDepth {
  int below = kTrackLevels, above = kTrackLevels;
  bool operator==(const TrackDepth &) const = default;
};

struct Geometry {
  Orientation orientation = kLeftToRight;
  double column = 10;            // room for the branch labels before the first commit
  std::vector<double> offsets;   // each commit's place along the lanes
  std::vector<double> lanes;     // each lane's place across them
  double length = 0;             // where the lanes end along their way

  // Each commit half a step from its neighbours' labels: at least the
  // plain step, more where its own or a neighbour's label needs it.
  // `roomBefore` widens the step before some commits.
  void place(const std::vector<Footprint> &footprints, const std::vector<double> &roomBefore) {
    offsets.resize(footprints.size());
    double t = column, lastHalf = 0;
    for (size_t k = 0; k < footprints.size(); ++k) {
      const double half = std::max(kStep / 2, footprints[k].half() + kLabelGap / 2);
      t += lastHalf + half + (k < roomBefore.size() ? roomBefore[k] : 0);
      offsets[k] = t;
      lastHalf = half;
    }
    length = footprints.empty() ? column + kStep : t + lastHalf;
  }
  // Lanes a pitch apart, or further where the labels and tags of the
  // commits on one would reach the next one's line or its tracks.
  // `depth` holds each lane's deepest track on its side of smaller lane
  // coordinates and on the other (the level count, at least the plain one).
  void spaceLanes(const std::vector<Footprint> &footprints, const std::vector<int> &laneOfCommit, size_t count,
                  const std::vector<TrackDepth> &depth) {
    std::vector<double> after(count, 0), before(count, 0);
    for (size_t k = 0; k < footprints.size(); ++k)
      for (const Extent &e : footprints[k].parts) {
        double &a = after[size_t(laneOfCommit[k])], &b = before[size_t(laneOfCommit[k])];
        a = std::max(a, e.to);
        b = std::max(b, -e.from);
      }
    lanes.assign(count, kFirstLane);
    // The outer track, half its line and a gap.
    const auto room = [](int levels) { return std::max(levels, kTrackLevels) * kTrack + 4; };
    const auto deepest = [&](size_t i, bool above) {
      return i < depth.size() ? (above ? depth[i].above : depth[i].below) : kTrackLevels;
    };
    for (size_t i = 1; i < count; ++i)
      lanes[i] = lanes[i - 1] + std::max({kLanePitch, after[i - 1] + room(deepest(i, false)),
                                          before[i] + room(deepest(i - 1, true))});
  }
  double end() const { return length; }
  double lane(int index) const { return lanes[size_t(index)]; }
  bool horizontal() const { return orientation == kLeftToRight; }
  // A place along the lanes and across them, on the page.
  Point point(double t, double l) const {
    if (orientation == kLeftToRight) return {t, l};
    if (orientation == kTopToBottom) return {l + kVerticalShift, t};
    return {l + kVerticalShift, column + length - t};
  }
  Point at(size_t k, int laneIndex) const { return point(offsets[k], lane(laneIndex)); }
};

// The connector from lane coordinate `a` at `from` to lane coordinate `b`
// at `to` (along the lanes): along lane a, or a track `offA` beside it, to
// `lo`, an S-bend to lane b (or its track `offB`) ending at `hi`, straight
// on to `to`. A track leaves and rejoins its lane under the commits' marks.
Path connector(const Geometry &g, double from, double a, double offA, double lo, double hi, double to, double b,
               double offB) {
  // The step onto a track: under the mark (its radius) or, for a track
  // further out, as far along as across, clear of the commit's tag.
  const auto jog = [](double off) { return std::max(9.0, std::abs(off)); };
  Path path;
  path.moveTo(g.point(from, a));
  if (offA != 0) path.lineTo(g.point(from + std::min(jog(offA), std::max(0.0, lo - from)), a + offA));
  if (lo > from) path.lineTo(g.point(lo, a + offA));
  const double mid = (lo + hi) / 2;
  path.curveTo(g.point(mid, a + offA), g.point(mid, b + offB), g.point(hi, b + offB));
  if (offB != 0 && to > hi) path.lineTo(g.point(to - std::min(jog(offB), to - hi), b + offB));
  if (to > hi || offB != 0) path.lineTo(g.point(to, b));
  return path;
}

void mark(DiagramScene &scene, const Commit &c, Point p, DiagramRole color) {
  const DiagramPaint fill = DiagramPaint::of(color);
  auto circle = [&](double r) { return Path::ellipse(Rect{{p.x - r, p.y - r}, {2 * r, 2 * r}}); };
  if (c.type == 2) {
    scene.items.push_back(shape(Path::rect(Rect{{p.x - 8, p.y - 8}, {16, 16}}), fill, DiagramPaint::of(Role::nodeStroke), 1.5));
  } else if (c.type == 1) {
    scene.items.push_back(shape(circle(8), fill, std::nullopt, 0));
    Path cross = SceneParts::segment({p.x - 4.5, p.y - 4.5}, {p.x + 4.5, p.y + 4.5});
    SceneParts::segment(cross, {p.x - 4.5, p.y + 4.5}, {p.x + 4.5, p.y - 4.5});
    scene.items.push_back(shape(std::move(cross), std::nullopt, DiagramPaint::contrastingRole(color), 1.5));
  } else if (c.merge) {
    scene.items.push_back(shape(circle(9), DiagramPaint::of(Role::labelBackground), fill, 3));
  } else {
    scene.items.push_back(shape(circle(8), fill, DiagramPaint::of(Role::labelBackground), 2));
  }
}

// The commit after and before each on its own lane (the commit count and
// -1 where there is none).
struct LaneNeighbours {
  std::vector<long> next, previous;
};

LaneNeighbours laneNeighbours(const History &h, const std::vector<int> &lane) {
  LaneNeighbours out{std::vector<long>(h.commits.size()), std::vector<long>(h.commits.size())};
  std::vector<long> last(lane.size(), -1);
  for (size_t k = 0; k < h.commits.size(); ++k) {
    long &before = last[size_t(lane[size_t(h.commits[k].branch)])];
    out.previous[k] = before;
    if (before >= 0) out.next[size_t(before)] = long(k);
    out.next[k] = long(h.commits.size());
    before = long(k);
  }
  return out;
}

// What stands on the two lanes of a connector from `p` to `k` between them.
struct Between {
  // The parent's lane holds no commit after `p` before `k`; none after `p` at all.
  bool alongParent, parentFree;
  // The child's lane holds no commit before `k` after `p`; none before `k` at all.
  bool alongChild, childFree;
  // Along the parent's lane where it is free, else the child's: it bends
  // in the gap before the child.
  bool parentFirst() const { return alongParent && (parentFree || !(alongChild && childFree)); }
  // It bends in the gap right after the parent and runs on along the
  // child's lane.
  bool bendsAfterParent() const { return !parentFirst() && alongChild; }
};

Between between(const LaneNeighbours &n, size_t commits, size_t p, size_t k) {
  return {n.next[p] >= long(k), n.next[p] == long(commits), n.previous[k] < long(p), n.previous[k] < 0};
}

// A fan: several connectors leaving one commit to lanes on one side of it,
// all bending in the gap after it. Planned together, the one to the
// farthest lane takes the outermost track and bends first, each nearer one
// a track further in and a bend later: no two bends run on one another
// and none crosses another's track. Each member's place, 0 the farthest.
struct FanPlace {
  size_t rank = 0, size = 1;
};

std::map<std::pair<size_t, size_t>, FanPlace> fans(const History &h, const std::vector<int> &lane) {
  const LaneNeighbours n = laneNeighbours(h, lane);
  const auto laneOf = [&](size_t k) { return lane[size_t(h.commits[k].branch)]; };
  // By parent and side, the children and how far their lanes stand.
  std::map<std::pair<size_t, int>, std::vector<std::pair<int, size_t>>> members;
  for (size_t k = 0; k < h.commits.size(); ++k)
    for (int parent : h.commits[k].parents) {
      const size_t p = size_t(parent);
      const int apart = laneOf(k) - laneOf(p);
      if (apart != 0 && between(n, h.commits.size(), p, k).bendsAfterParent())
        members[{p, apart > 0 ? 1 : -1}].push_back({std::abs(apart), k});
    }
  std::map<std::pair<size_t, size_t>, FanPlace> out;
  for (auto &[key, children] : members) {
    if (children.size() < 2) continue;
    std::stable_sort(children.begin(), children.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    for (size_t r = 0; r < children.size(); ++r) out[{key.first, children[r].second}] = {r, children.size()};
  }
  return out;
}

// Where connectors change lanes. Each runs along one of its two lanes and
// bends to the other in the gap between two neighbouring commits, beyond
// what they draw between the two lanes: along the parent's lane when no
// commit sits on it before the child, else along the child's lane when none
// sits there after the parent (a branch's first commit). A run that shares
// its stretch of lane with the lane's own line, or with another run, takes
// a track beside the lane, on the side it bends to, so that no two lines
// run as one.
class Routes {
 public:
  Routes(const History &h, const std::vector<int> &lane)
      : h_(h), lane_(lane), fans_(fans(h, lane)), neighbours_(laneNeighbours(h, lane)) {}

  // Called in drawing order: each run takes the first track left free by
  // the runs before it.
  Path path(const Geometry &g, const std::vector<Footprint> &footprints, size_t p, size_t k) {
    const double a = g.lane(laneOf(p)), b = g.lane(laneOf(k));
    const double from = g.offsets[p], to = g.offsets[k];
    if (a == b) {
      Path path;
      path.moveTo(g.point(from, a));
      path.lineTo(g.point(to, b));
      return path;
    }
    const Between on = between(neighbours_, h_.commits.size(), p, k);
    // How far the commits on either side of the gap reach into the band
    // between the two lanes.
    auto reach = [&](size_t j) {
      const double l = g.lane(laneOf(j));
      const double half = footprints[j].halfWithin(std::min(a, b) - l, std::max(a, b) - l);
      return half > 0 ? half + 2 : 0;
    };
    const double toB = b > a ? 1 : -1;
    // The bend between commit `gap` and the next, with the tracks of the
    // runs before and after it: levels past the last free one when none is.
    struct Route {
      double lo, hi;
      std::optional<int> levelA, levelB;
      bool fits() const { return levelA && levelB; }
    };
    const auto fan = fans_.find({p, k});
    auto route = [&](size_t gap) {
      Route r{g.offsets[gap] + reach(gap), g.offsets[gap + 1] - reach(gap + 1), 0, 0};
      if (r.hi < r.lo) r.lo = r.hi = (r.lo + r.hi) / 2;
      // Into a merge whose other parent stands on the same side, the
      // farther one reaches the merge's lane a bend earlier and runs in
      // along it, the nearer sweeps into the merge itself: both sweeping
      // into it, the two closed on one another as one line well before it.
      const size_t nearer = gap + 1 == k ? sameSideParents(p, k, true) : 0;
      const size_t farther = gap + 1 == k ? sameSideParents(p, k, false) : 0;
      const bool inFan = fan != fans_.end() && gap == p;
      if (nearer + farther > 0) {
        r.hi = std::max(r.lo, r.hi - 2 * kBendStep * double(nearer));
        r.lo = std::min(r.lo + 2 * kBendStep * double(farther), std::max(r.lo, r.hi - kBendStep));
      } else {
        r.lo = inFan ? std::min(r.lo + 2 * kBendStep * double(fan->second.rank), std::max(r.lo, r.hi - kBendStep))
                     : afterBends(r.lo, r.hi, a, b);
      }
      r.levelA = inFan ? fanLevel(laneOf(p), from, r.lo, int(toB), !on.parentFree, fan->second) : std::nullopt;
      if (!r.levelA) r.levelA = freeLevel(laneOf(p), from, r.lo, int(toB), !on.parentFree);
      r.levelB = freeLevel(laneOf(k), r.hi, to, -int(toB), !on.childFree);
      return r;
    };
    // Along the parent's lane where it is free, else the child's; either
    // one where it alone leaves a track free.
    // Where both lanes hold commits between the two, a track beside the
    // parent's lane leads to the gap before the child: a slant straight
    // across would cross the names of the commits between.
    const bool parentFirst = on.parentFirst();
    Route chosen = route(on.bendsAfterParent() ? p : k - 1);
    if (!on.alongParent && !on.alongChild && !chosen.fits()) return connector(g, from, a, 0, from, to, to, b, 0);
    if (!chosen.fits() && (parentFirst ? on.alongChild : on.alongParent))
      if (const Route other = route(parentFirst ? p : k - 1); other.fits()) chosen = other;
    bends_.push_back({chosen.lo, chosen.hi, a, b});
    const double offA = claim(laneOf(p), from, chosen.lo, chosen.levelA.value_or(kMostTrackLevels * int(toB)));
    // The nearer one's last stretch lies under the merge's mark, which the
    // farther one's run along the lane ends in too.
    const bool sweepsIn = chosen.hi + 2 * kBendStep > to && sameSideParents(p, k, false) > 0;
    const double offB = sweepsIn ? 0 : claim(laneOf(k), chosen.hi, to, chosen.levelB.value_or(-kMostTrackLevels * int(toB)));
    return connector(g, from, a, offA, chosen.lo, chosen.hi, to, b, offB);
  }

  // The tracks the runs routed so far take beside each of `count` lanes.
  std::vector<TrackDepth> depths(size_t count) const {
    std::vector<TrackDepth> out(count);
    for (const Claim &c : claims_) {
      if (size_t(c.lane) >= count) continue;
      int &deepest = c.level < 0 ? out[size_t(c.lane)].below : out[size_t(c.lane)].above;
      deepest = std::max(deepest, std::abs(c.level));
    }
    return out;
  }

 private:
  struct Claim {
    int lane;
    double from, to;
    int level;  // 0 on the lane, else the track's signed number
  };

  int laneOf(size_t k) const { return lane_[size_t(h_.commits[k].branch)]; }

  // The parents of `k` other than `p` on lanes on p's side of k's, nearer
  // than p's (or farther).
  size_t sameSideParents(size_t p, size_t k, bool nearer) const {
    const int apart = laneOf(p) - laneOf(k);
    return size_t(std::count_if(h_.commits[k].parents.begin(), h_.commits[k].parents.end(), [&](int q) {
      const int other = laneOf(size_t(q)) - laneOf(k);
      return size_t(q) != p && other * apart > 0 && (std::abs(other) < std::abs(apart)) == nearer &&
             std::abs(other) != std::abs(apart);
    }));
  }

  // The first level free for a run along lane `lane` from `from` to `to`
  // (along the lanes), bending to the side `side` (+1 or -1): the lane
  // itself unless `laneTaken` by its own line, else the nearest free track
  // on that side, else on the other (the bend then crosses the lane);
  // none when every one is taken. Levels are signed: negative on the side
  // of smaller lane coordinates.
  std::optional<int> freeLevel(int lane, double from, double to, int side, bool laneTaken) const {
    if (to - from <= 0) return 0;
    std::vector<int> levels;
    if (!laneTaken) levels.push_back(0);
    for (int towards : {side, -side})
      for (int level = 1; level <= kTrackLevels; ++level) levels.push_back(towards * level);
    // Further tracks only when the plain ones are all taken, so that an
    // ordinary history keeps its lanes a plain pitch apart.
    for (int level = kTrackLevels + 1; level <= kMostTrackLevels; ++level)
      for (int towards : {side, -side}) levels.push_back(towards * level);
    for (int level : levels)
      if (std::none_of(claims_.begin(), claims_.end(), [&](const Claim &c) {
            return c.lane == lane && c.level == level && c.from < to && c.to > from;
          }))
        return level;
    return std::nullopt;
  }

  // A fan member's planned level on the side it bends to: the farthest
  // outermost, the nearest on the lane itself where the lane is free; none
  // when that one is taken.
  std::optional<int> fanLevel(int lane, double from, double to, int side, bool laneTaken, FanPlace place) const {
    if (to - from <= 0) return 0;
    const int inner = laneTaken ? 1 : 0;
    const int level = std::min(kMostTrackLevels, inner + int(place.size - 1 - place.rank));
    const bool taken = std::any_of(claims_.begin(), claims_.end(), [&](const Claim &c) {
      return c.lane == lane && c.level == side * level && c.from < to && c.to > from;
    });
    return taken ? std::nullopt : std::optional(side * level);
  }

  // Where a bend from `lo` to `hi` (along the lanes) from lane coordinate
  // `a` to `b` starts: later than the bends drawn before it into lane `b`
  // from the same side in the same gap, so that their slopes stand apart
  // rather than on one another, as long as the gap holds it.
  double afterBends(double lo, double hi, double a, double b) const {
    // Bends that leave one lane together fan out from it; those that come
    // from different lanes into one would meet on their way down.
    const auto crossing = std::count_if(bends_.begin(), bends_.end(), [&](const Bend &o) {
      return o.lo < hi && o.hi > lo && o.b == b && o.a != a && (o.a - b) * (a - b) > 0;
    });
    return std::min(lo + 2 * kBendStep * double(crossing), std::max(lo, hi - kBendStep));
  }

  // Takes the level for the run and gives its offset across the lane.
  double claim(int lane, double from, double to, int level) {
    if (to - from > 0) claims_.push_back({lane, from, to, level});
    return kTrack * level;
  }

  const History &h_;
  const std::vector<int> &lane_;
  std::map<std::pair<size_t, size_t>, FanPlace> fans_;  // by parent and child
  LaneNeighbours neighbours_;
  std::vector<Claim> claims_;
  struct Bend {
    double lo, hi;  // along the lanes
    double a, b;    // the lanes it leaves and joins
  };
  std::vector<Bend> bends_;
};

// The room a merge needs before it when both its parents stand on lanes
// to one side of its own: their lines bend into it in the same gap, one
// after the other (see `Routes::afterBends`); and the room a fan's bends
// take after their commit.
std::vector<double> roomForBends(const History &h) {
  const std::vector<int> lane = lanes(h.branches);
  std::vector<double> room(h.commits.size(), 0);
  // A fan's bends start one after another in the gap after its parent.
  for (const auto &[connector, place] : fans(h, lane))
    if (connector.first + 1 < room.size())
      room[connector.first + 1] = std::max(room[connector.first + 1], 2 * kBendStep * double(place.size - 1));
  for (size_t k = 0; k < h.commits.size(); ++k) {
    const int own = lane[size_t(h.commits[k].branch)];
    int above = 0, below = 0;
    for (int p : h.commits[k].parents) {
      const int from = lane[size_t(h.commits[size_t(p)].branch)];
      above += from < own, below += from > own;
    }
    if (above > 1 || below > 1) room[k] = std::max(room[k], 2 * kBendStep);
  }
  return room;
}

// What is drawn of a history: the lanes up to their bound, and of the first
// commits up to theirs those on the lanes drawn, joined to the parents that
// are drawn. Commits follow one another along the lanes like rows, so an
// ordinary history is drawn whole in either orientation. Each kept branch is ordered by its lane, so the lanes keep
// their order.
struct Drawn {
  History history;
  size_t commitsLeftOut = 0, branchesLeftOut = 0;
  std::vector<size_t> sources;  // each drawn commit's index in the whole history
};

Drawn drawnPart(const History &h, const std::vector<int> &lane, bool horizontal, size_t commitBound) {
  const size_t laneBound = horizontal ? DiagramBudget::elements : DiagramBudget::columns;
  Drawn out;
  std::vector<int> branchAt(h.branches.size(), -1);
  for (size_t b = 0; b < h.branches.size(); ++b) {
    if (size_t(lane[b]) >= laneBound) continue;
    branchAt[b] = int(out.history.branches.size());
    out.history.branches.push_back({h.branches[b].name, b == 0 ? -1 : double(lane[b])});
  }
  out.branchesLeftOut = h.branches.size() - out.history.branches.size();
  std::vector<int> commitAt(h.commits.size(), -1);
  for (size_t k = 0; k < std::min(h.commits.size(), commitBound); ++k) {
    const Commit &c = h.commits[k];
    if (branchAt[size_t(c.branch)] < 0) continue;
    Commit kept = c;
    kept.branch = branchAt[size_t(c.branch)];
    kept.parents.clear();
    for (int p : c.parents)
      if (commitAt[size_t(p)] >= 0) kept.parents.push_back(commitAt[size_t(p)]);
    commitAt[k] = int(out.history.commits.size());
    out.history.commits.push_back(std::move(kept));
    out.sources.push_back(k);
  }
  out.commitsLeftOut = h.commits.size() - out.history.commits.size();
  return out;
}

std::u16string description(const History &h) {
  std::u16string out = u"Git graph: ";
  for (size_t k = 0; k < h.commits.size(); ++k) {
    const Commit &c = h.commits[k];
    if (k > 0) out += u", ";
    out += unicode::decodeUtf8((c.merge ? "merge " : "commit ") + c.id + " on " + h.branches[size_t(c.branch)].name);
  }
  return out;
}

// Each commit's label and tag, typeset once for the places and for the
// drawing, and what they take beside its mark.
struct Marks {
  std::vector<DiagramText::Block> labels, tags;
  std::vector<Footprint> footprints;
};

Marks marksOf(const History &h, const DiagramText &small, bool showCommitLabels, bool horizontal) {
  Marks m;
  m.tags.resize(h.commits.size());
  m.footprints.resize(h.commits.size());
  if (showCommitLabels) m.labels.reserve(h.commits.size());
  for (size_t k = 0; k < h.commits.size(); ++k) {
    const Commit &c = h.commits[k];
    std::vector<Extent> &parts = m.footprints[k].parts;
    parts.push_back({9, -9, 9});
    if (showCommitLabels) {
      m.labels.push_back(small.block(c.cherry ? "cherry-pick: " + *c.cherry : c.id, false, false));
      const graphics::Size size = m.labels.back().size;
      parts.push_back(horizontal ? Extent{size.width / 2, 14, 14 + size.height} : Extent{size.height / 2, 14, 14 + size.width});
    }
    if (!c.tag.empty()) {
      m.tags[k] = small.block(c.tag, false, false);
      const graphics::Size size = m.tags[k].size;
      parts.push_back(horizontal ? Extent{size.width / 2 + 5, -18 - size.height, -14}
                                 : Extent{size.height / 2 + 2, -21 - size.width, -11});
    }
  }
  return m;
}

}  // namespace

DiagramScene git(const DiagramSource &source, const DiagramText &text) {
  const auto config = source.config();
  const History all = replay(source, configValue(config, "config.gitGraph.mainBranchName", "main"));
  const bool showCommitLabels = configValue(config, "config.gitGraph.showCommitLabel", "") != "false";
  const bool showBranches = configValue(config, "config.gitGraph.showBranches", "") != "false";
  const DiagramText small = text.small();

  Geometry g;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 0) {
      g.orientation = e.extra == 1 ? kTopToBottom : e.extra == 2 ? kBottomToTop : kLeftToRight;
      break;
    }
  const std::vector<int> allLanes = lanes(all.branches);
  Drawn drawn;
  Marks marks;
  std::vector<DiagramText::Block> branchLabels;
  const auto layOut = [&] {
    drawn = drawnPart(all, allLanes, g.horizontal(), DiagramBudget::elements);
    marks = marksOf(drawn.history, small, showCommitLabels, g.horizontal());
    branchLabels.clear();
    if (showBranches) {
      branchLabels.reserve(drawn.history.branches.size());
      double widest = 0;
      for (const Branch &b : drawn.history.branches) {
        branchLabels.push_back(small.block(b.name, false, true));
        widest = std::max(widest, branchLabels.back().size.width);
      }
      g.column = widest + 30;
    }
    g.place(marks.footprints, roomForBends(drawn.history));
  };
  layOut();
  // A history too long to stand left to right within the width a page
  // shows legibly runs top to bottom instead: a page fits a drawing to its
  // width, and scrolls down a tall one with every label at its size.
  if (g.horizontal() && g.end() > DiagramBudget::legibleWidth) {
    g.orientation = kTopToBottom;
    layOut();
  }
  const History &h = drawn.history;
  const std::vector<int> lane = lanes(h.branches);
  const std::vector<DiagramText::Block> &commitLabels = marks.labels, &tags = marks.tags;
  const std::vector<Footprint> &footprints = marks.footprints;
  std::vector<int> laneOfCommit(h.commits.size());
  for (size_t k = 0; k < h.commits.size(); ++k) laneOfCommit[k] = lane[size_t(h.commits[k].branch)];
  // Lanes stand apart by the tracks their runs take, and the runs are
  // routed again between the lanes so placed, till the two agree.
  std::vector<TrackDepth> depth(h.branches.size());
  std::vector<Path> paths;
  for (int tries = 0; tries < 3; ++tries) {
    g.spaceLanes(footprints, laneOfCommit, h.branches.size(), depth);
    Routes routes(h, lane);
    paths.clear();
    for (size_t k = 0; k < h.commits.size(); ++k)
      for (int p : h.commits[k].parents) paths.push_back(routes.path(g, footprints, size_t(p), k));
    const std::vector<TrackDepth> taken = routes.depths(h.branches.size());
    if (taken == depth) break;
    depth = taken;
  }

  const std::vector<int> rows = showBranches && !g.horizontal() ? labelRows(lane, g.lanes, branchLabels)
                                                                 : std::vector<int>(h.branches.size(), 0);
  const std::vector<double> staggers = rowOffsets(rows, branchLabels);
  DiagramScene scene({1, 1});
  for (size_t b = 0; b < h.branches.size(); ++b) {
    const DiagramRole color = DiagramRole::series(lane[b]);
    const double l = g.lane(lane[b]);
    const Path line = g.horizontal() ? SceneParts::segment({g.column - 10, l}, {g.end(), l})
                                     : SceneParts::segment({l + kVerticalShift, g.column - 10}, {l + kVerticalShift, g.end()});
    scene.items.push_back(shape(line, std::nullopt, DiagramPaint::faded(color, 0.35), 2, {4, 4}));
    if (!showBranches) continue;
    const DiagramText::Block &label = branchLabels[b];
    const double stagger = staggers[size_t(rows[b])];
    const Point center = g.orientation == kLeftToRight   ? Point{label.size.width / 2 + 12, l}
                         : g.orientation == kTopToBottom ? Point{l + kVerticalShift, g.column - 24 - stagger}
                                                         : Point{l + kVerticalShift, g.end() + 14 + stagger};
    plated(scene, label, center, {6, 3, 4, DiagramPaint::of(color), std::nullopt, 0},
           DiagramPaint::contrastingRole(color));
  }

  std::vector<Point> centers(h.commits.size());
  for (size_t k = 0; k < h.commits.size(); ++k) centers[k] = g.at(k, lane[size_t(h.commits[k].branch)]);
  for (size_t k = 0, n = 0; k < h.commits.size(); ++k) {
    const Commit &c = h.commits[k];
    for (int p : c.parents) {
      const int colorBranch = c.merge ? h.commits[size_t(p)].branch : c.branch;
      scene.items.push_back(shape(std::move(paths[n++]), std::nullopt,
                                  DiagramPaint::of(DiagramRole::series(lane[size_t(colorBranch)])), 2.5));
    }
  }

  for (size_t k = 0; k < h.commits.size(); ++k) {
    const Commit &c = h.commits[k];
    const Point p = centers[k];
    mark(scene, c, p, DiagramRole::series(lane[size_t(c.branch)]));
    if (showCommitLabels) {
      const DiagramText::Block &label = commitLabels[k];
      const Point at = g.horizontal() ? Point{p.x, p.y + 14 + label.size.height / 2}
                                      : Point{p.x + 14 + label.size.width / 2, p.y};
      SceneParts::append(scene.items, label.items(at, DiagramPaint::of(Role::mutedText)));
    }
    if (!c.tag.empty()) {
      const DiagramText::Block &tag = tags[k];
      const Point at = g.horizontal() ? Point{p.x, p.y - 16 - tag.size.height / 2}
                                      : Point{p.x - 16 - tag.size.width / 2, p.y};
      plated(scene, tag, at, {5, 2, 3, DiagramPaint::of(Role::noteFill), DiagramPaint::of(Role::noteStroke), 1},
             DiagramPaint::of(Role::text));
    }
    scene.labels.push_back({unicode::decodeUtf8(c.id), Rect{{p.x - 8, p.y - 8}, {16, 16}}});
  }
  scene.description = description(all);
  DiagramBudget::addMoreLineBelowItems(scene, text, drawn.commitsLeftOut, u"commit", u"commits");
  DiagramBudget::addMoreLineBelowItems(scene, text, drawn.branchesLeftOut, u"branch", u"branches");
  return scene;
}

}  // namespace lumard::PlanLayouts
