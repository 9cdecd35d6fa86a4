#include "engine/diagram/edges/ElbowTracks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

namespace lumard::ElbowTracks {

using graphics::Rect;

namespace {

// -1 where the leg across from `x` turns left, 1 right, 0 where it has no
// length.
int turnOf(double x, double other) { return other < x - 0.5 ? -1 : other > x + 0.5 ? 1 : 0; }

// The leg across of an elbow out of a flank: its stretch and height.
struct FlankLeg {
  double x0, x1, y;
};
std::optional<FlankLeg> flankLeg(const Elbow &e, const std::vector<Rect> &frames) {
  if (!e.fromFlank && !e.toFlank) return std::nullopt;
  const Rect &f = frames[size_t(e.fromFlank ? e.from : e.to)];
  const double out = (e.fromFlank ? e.fromFlank : e.toFlank) < 0 ? f.minX() : f.maxX();
  const double other = e.fromFlank ? e.toX : e.fromX;
  return FlankLeg{std::min(out, other), std::max(out, other), e.across};
}

struct End {
  size_t elbow;
  bool atFrom;
  double other;  // where the elbow's other leg along the flow runs
  double depth;  // how far from the side the leg across runs
  int turn;
};

// The order along a side that crosses no two ends' legs: a leg turning
// left crosses every end left of it whose leg across lies deeper, so the
// shallow ones go left; mirrored for those turning right.
bool before(const End &a, const End &b) {
  if (a.turn != b.turn) return a.turn < b.turn;
  if (a.depth != b.depth && a.turn != 0) return a.turn < 0 ? a.depth < b.depth : a.depth > b.depth;
  if (a.other != b.other) return a.other < b.other;
  return a.elbow < b.elbow;
}

}  // namespace

namespace {

bool meets(const Rect &r, double x0, double x1, double y0, double y1) {
  return r.minX() < std::max(x0, x1) && std::min(x0, x1) < r.maxX() && r.minY() < std::max(y0, y1) &&
         std::min(y0, y1) < r.maxY();
}

// Whether the end can leave its node's flank `flank` (-1 left, 1 right):
// the leg across from the flank to the other end's leg, and that leg on to
// the other node, meet no node but the two.
bool flankFree(const Elbow &e, const End &end, int flank, const std::vector<Rect> &frames,
               const std::vector<int> &members, double clearance, const std::vector<double> &walls) {
  const int node = end.atFrom ? e.from : e.to, far = end.atFrom ? e.to : e.from;
  const Rect &f = frames[size_t(node)], &o = frames[size_t(far)];
  const double out = flank < 0 ? f.minX() : f.maxX();
  if ((end.other - out) * flank < clearance) return false;
  constexpr double head = 12;
  for (double x : walls)
    if ((x - out) * flank >= 0 && (x - out) * flank <= head + clearance) return false;
  const double oSide = o.midY() > f.midY() ? o.minY() : o.maxY();
  for (int n : members) {
    if (n == node || n == far) continue;
    const Rect r = frames[size_t(n)].insetBy(-clearance, -clearance);
    if (meets(r, out, end.other, f.minY(), f.maxY()) || meets(r, end.other, end.other, f.midY(), oSide)) return false;
  }
  return true;
}

// Moves the ends of a crowded side, farthest going first, to the flanks
// they head for, while the side stays crowded and a flank has room.
void toFlanks(std::vector<Elbow> &elbows, const std::vector<End> &ends, const Rect &f, const std::vector<Rect> &frames,
              const std::vector<int> &members, double apart, double clearance, const std::vector<double> &walls,
              const std::set<std::pair<int, int>> &loopFlanks) {
  const size_t holds = size_t(std::max(1.0, std::floor(f.height() / apart)));
  std::map<int, std::vector<End>> flanks;
  std::vector<End> order = ends;
  std::sort(order.begin(), order.end(),
            [&](const End &a, const End &b) { return std::abs(a.other - f.midX()) > std::abs(b.other - f.midX()); });
  size_t left = ends.size();
  for (const End &end : order) {
    if (f.width() / double(left) >= apart) break;
    std::vector<End> &at = flanks[end.turn];
    const Elbow &e = elbows[end.elbow];
    const int node = end.atFrom ? e.from : e.to;
    if (end.turn == 0 || e.fromFlank || e.toFlank || at.size() >= holds || loopFlanks.count({node, end.turn}) ||
        !flankFree(elbows[end.elbow], end, end.turn, frames, members, clearance, walls))
      continue;
    at.push_back(end);
    --left;
  }
  // Down a flank: legs to nodes above first, the nearest of them highest,
  // then those to nodes below, the farthest highest, so none crosses another.
  for (auto &[flank, at] : flanks) {
    const auto key = [&](const End &end) {
      const Elbow &e = elbows[end.elbow];
      const bool below = frames[size_t(end.atFrom ? e.to : e.from)].midY() > f.midY();
      const double reach = std::abs(end.other - f.midX());
      return std::pair{below, below ? -reach : reach};
    };
    std::sort(at.begin(), at.end(), [&](const End &a, const End &b) { return key(a) < key(b); });
    const double n = double(at.size()), gap = std::min(apart, f.height() / n);
    for (size_t i = 0; i < at.size(); ++i) {
      Elbow &e = elbows[at[i].elbow];
      e.across = f.midY() + (double(i) - (n - 1) / 2) * gap;
      (at[i].atFrom ? e.fromFlank : e.toFlank) = flank;
    }
  }
}

}  // namespace

void spreadPorts(std::vector<Elbow> &elbows, const std::vector<Rect> &frames, const std::vector<int> &members,
                 double apart, double clearance, const std::vector<double> &walls,
                 const std::set<std::pair<int, int>> &loopFlanks) {
  std::map<std::pair<int, bool>, std::vector<End>> bySide;  // (node, bottom)
  for (size_t k = 0; k < elbows.size(); ++k) {
    const Elbow &e = elbows[k];
    for (const bool atFrom : {true, false}) {
      const Rect &f = frames[size_t(atFrom ? e.from : e.to)];
      const double x = atFrom ? e.fromX : e.toX, other = atFrom ? e.toX : e.fromX;
      const bool bottom = e.across >= f.maxY();
      if (!bottom && e.across > f.minY()) continue;
      bySide[{atFrom ? e.from : e.to, bottom}].push_back(
          {k, atFrom, other, bottom ? e.across - f.maxY() : f.minY() - e.across, turnOf(x, other)});
    }
  }
  const std::vector<Elbow> placed = elbows;
  for (auto &[side, ends] : bySide) {
    const Rect &f = frames[size_t(side.first)];
    toFlanks(elbows, ends, f, frames, members, apart, clearance, walls, loopFlanks);
  }
  // Two legs out of flanks at one height over one stretch would run as
  // one: the later keeps its end on its side.
  std::vector<FlankLeg> kept;
  for (size_t k = 0; k < elbows.size(); ++k) {
    const std::optional<FlankLeg> leg = flankLeg(elbows[k], frames);
    if (!leg) continue;
    const bool meets = std::any_of(kept.begin(), kept.end(), [&](const FlankLeg &o) {
      return std::abs(o.y - leg->y) < apart && o.x0 < leg->x1 + clearance && leg->x0 < o.x1 + clearance;
    });
    if (meets) elbows[k] = placed[k];
    else kept.push_back(*leg);
  }
  for (auto &[side, ends] : bySide) {
    // An elbow moved to a flank at one end keeps its other end's port.
    ends.erase(std::remove_if(ends.begin(), ends.end(),
                              [&](const End &end) {
                                const Elbow &e = elbows[end.elbow];
                                return (end.atFrom ? e.fromFlank : e.toFlank) != 0;
                              }),
               ends.end());
    if (ends.size() < 2) continue;
    std::sort(ends.begin(), ends.end(), before);
    const Rect &f = frames[size_t(side.first)];
    // Each gap holds both its ends' labels; all shrink alike on a narrow side.
    std::vector<double> at{0};
    for (size_t i = 1; i < ends.size(); ++i)
      at.push_back(at.back() + std::max(apart, elbows[ends[i - 1].elbow].labelRoom + elbows[ends[i].elbow].labelRoom));
    const double scale = std::min(1.0, f.width() / (at.back() + apart));
    for (size_t i = 0; i < ends.size(); ++i) {
      Elbow &e = elbows[ends[i].elbow];
      (ends[i].atFrom ? e.fromX : e.toX) = f.midX() + (at[i] - at.back() / 2) * scale;
    }
  }
  // A straight elbow whose one end moved and whose other end stands alone
  // on its side stays straight where that side reaches: a jog in a line
  // straight down reads as a bend toward something.
  for (size_t k = 0; k < elbows.size(); ++k) {
    Elbow &e = elbows[k];
    if (std::abs(placed[k].fromX - placed[k].toX) >= 0.5 || std::abs(e.fromX - e.toX) < 0.5 || e.fromFlank || e.toFlank)
      continue;
    const bool fromMoved = e.fromX != placed[k].fromX, toMoved = e.toX != placed[k].toX;
    if (fromMoved == toMoved) continue;
    const Rect &lone = frames[size_t(fromMoved ? e.to : e.from)];
    const double x = fromMoved ? e.fromX : e.toX;
    if (x >= lone.minX() + apart / 2 && x <= lone.maxX() - apart / 2) (fromMoved ? e.toX : e.fromX) = x;
  }
}

namespace {

struct Leg {
  size_t elbow;
  double x0, x1;   // the stretch it spans
  double up, low;  // where the legs along the flow meet it from above and below
  double lo, hi;   // the room it may move within
  double across;
  double top = 0, bottom = 0;  // where the legs along leave the upper node and reach the lower
  int lower = -1;    // the node below
  bool down = true;  // from the upper node to the lower
};

bool inside(double x, const Leg &l) { return l.x0 + 0.5 < x && x < l.x1 - 0.5; }

// Crossings of legs along the flow when `a` lies above `b`: b's leg from
// above passes a's leg across, a's leg below passes b's. Where a's leg
// below and b's leg from above run on one line, a above b would lay them
// along each other between the two legs across: worse than crossings.
int crossingsAbove(const Leg &a, const Leg &b) {
  return int(inside(b.up, a)) + int(inside(a.low, b)) + (std::abs(a.low - b.up) < oneLine ? 4 : 0);
}

bool within(double y, const Leg &l) { return l.lo <= y && y <= l.hi; }

// Whether two legs lie in one gap: each where the other may move, or
// rooms mostly one. Not merely a room over the other: a short leg's room
// may reach over several gaps, and would join the crowds of each.
bool oneGap(const Leg &a, const Leg &b) {
  if (within(a.across, b) && within(b.across, a)) return true;
  const double shared = std::min(a.hi, b.hi) - std::max(a.lo, b.lo);
  return shared > 0 && shared >= 0.5 * std::max(a.hi - a.lo, b.hi - b.lo);
}

bool sideBySide(const Leg &a, const Leg &b, double apart) { return a.x0 < b.x1 + apart && b.x0 < a.x1 + apart; }

// The leg across of an elbow and the room its gap leaves it; none for an
// elbow without one, or one that cannot move.
std::optional<Leg> legOf(size_t k, const Elbow &e, const std::vector<Rect> &frames, const std::vector<int> &members,
                         const std::vector<FlankLeg> &flanks, double endRoom, double clearance) {
  if (std::abs(e.toX - e.fromX) < 0.5) return std::nullopt;
  const Rect &fa = frames[size_t(e.from)], &fb = frames[size_t(e.to)];
  const bool down = fb.midY() >= fa.midY();
  const Rect &upper = down ? fa : fb, &lower = down ? fb : fa;
  if (e.across <= upper.maxY() || e.across >= lower.minY()) return std::nullopt;
  Leg leg{k, std::min(e.fromX, e.toX), std::max(e.fromX, e.toX), down ? e.fromX : e.toX, down ? e.toX : e.fromX,
          upper.maxY() + endRoom, lower.minY() - endRoom, e.across, upper.maxY(), lower.minY(),
          down ? e.to : e.from, down};
  for (int n : members) {
    if (n == e.from || n == e.to) continue;
    const Rect &r = frames[size_t(n)];
    if (r.maxX() + clearance <= leg.x0 || r.minX() - clearance >= leg.x1) continue;
    if (r.maxY() <= e.across) leg.lo = std::max(leg.lo, r.maxY() + clearance);
    else if (r.minY() >= e.across) leg.hi = std::min(leg.hi, r.minY() - clearance);
    else return std::nullopt;
  }
  for (const FlankLeg &f : flanks) {
    if (f.x1 + clearance <= leg.x0 || f.x0 - clearance >= leg.x1) continue;
    if (f.y <= e.across) leg.lo = std::max(leg.lo, f.y + clearance);
    else leg.hi = std::min(leg.hi, f.y - clearance);
  }
  leg.lo = std::min(leg.lo, e.across);
  leg.hi = std::max(leg.hi, e.across);
  return leg;
}

// Closer than `apart` where the room legs share is narrow, never so close
// that two lines read as one.
constexpr double closest = 4;

// The height nearest `y` within [lo, hi] at least `gap` from each of
// `taken`; `y` where there is none.
double clearOf(double y, double lo, double hi, std::vector<double> taken, double gap = closest) {
  std::sort(taken.begin(), taken.end());
  const auto clear = [&](double at) {
    const auto next = std::lower_bound(taken.begin(), taken.end(), at - gap + 1e-9);
    return next == taken.end() || *next >= at + gap - 1e-9;
  };
  if (clear(y)) return y;
  std::optional<double> best;
  for (double t : taken)
    for (double at : {t - gap, t + gap})
      if (at >= lo && at <= hi && (!best || std::abs(at - y) < std::abs(*best - y)) && clear(at)) best = at;
  return best.value_or(y);
}

// The legs of one crowded stretch of a gap, each on a track of its own
// where their stretches overlap: ordered by how many crossings each saves
// above the others, then tracks from the top, a leg below every earlier
// one it lies beside. None comes onto the line of a leg of `placed` (laid
// before, or left where it was) it lies beside.
void lay(std::vector<Leg> &legs, std::vector<Elbow> &elbows, double apart, std::vector<Leg> &placed) {
  const size_t n = legs.size();
  std::vector<int> score(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      if (!sideBySide(legs[i], legs[j], 0)) continue;
      const int above = crossingsAbove(legs[i], legs[j]), below = crossingsAbove(legs[j], legs[i]);
      if (above != below) {
        score[i] += above < below ? 1 : -1;
        score[j] += above < below ? -1 : 1;
      }
    }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (score[a] != score[b]) return score[a] > score[b];
    if (legs[a].across != legs[b].across) return legs[a].across < legs[b].across;
    return legs[a].elbow < legs[b].elbow;
  });
  std::vector<int> track(n, 0);
  int tracks = 1;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < i; ++j)
      if (sideBySide(legs[order[i]], legs[order[j]], apart)) track[order[i]] = std::max(track[order[i]], track[order[j]] + 1);
    tracks = std::max(tracks, track[order[i]] + 1);
  }
  double lo = -INFINITY, hi = INFINITY, mean = 0;
  for (const Leg &l : legs) {
    lo = std::max(lo, l.lo);
    hi = std::min(hi, l.hi);
    mean += l.across / double(n);
  }
  const double spread = double(tracks - 1);
  const double step = hi > lo && spread > 0 ? std::clamp((hi - lo) / spread, closest, apart) : apart;
  const double top = hi >= lo ? std::clamp(mean - spread * step / 2, lo, std::max(lo, hi - spread * step)) : mean - spread * step / 2;
  // Each leg on its track, below every earlier leg beside it, within its
  // own room (a short leg's room may reach over several gaps).
  std::vector<double> at(n);
  for (size_t i : order) {
    double y = top + track[i] * step;
    for (size_t j : order) {
      if (j == i) break;
      if (sideBySide(legs[i], legs[j], apart) && track[j] < track[i]) y = std::max(y, at[j] + step);
    }
    at[i] = std::clamp(y, legs[i].lo, legs[i].hi);
    // Held to its own room, it may come onto another's line there.
    std::vector<double> taken;
    for (const Leg &other : placed)
      if (sideBySide(legs[i], other, apart)) taken.push_back(other.across);
    at[i] = clearOf(at[i], legs[i].lo, legs[i].hi, taken);
    elbows[legs[i].elbow].across = legs[i].across = at[i];
    placed.push_back(legs[i]);
  }
}

// Crowded stretches of a gap: legs over a common stretch with mostly one
// room, joined through any chain of such pairs, by the first leg's index.
// A chain stops where the crowd would have no room in common: a leg whose
// room reaches over two gaps would join their crowds, and each leg, held
// to its own room, would then stop at that room's edge, on one line with
// the others there. `legs` are in order of their rooms' tops.
std::map<size_t, std::vector<Leg>> crowdsOf(const std::vector<Leg> &legs, double apart) {
  std::vector<size_t> root(legs.size());
  std::iota(root.begin(), root.end(), size_t(0));
  std::vector<std::pair<double, double>> room(legs.size());  // per crowd, by its root
  for (size_t i = 0; i < legs.size(); ++i) room[i] = {legs[i].lo, legs[i].hi};
  const auto find = [&](size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  for (size_t i = 0; i < legs.size(); ++i)
    for (size_t j = i + 1; j < legs.size() && legs[j].lo < legs[i].hi; ++j) {
      if (!sideBySide(legs[i], legs[j], apart) || !oneGap(legs[i], legs[j])) continue;
      const size_t a = find(i), b = find(j);
      const double lo = std::max(room[a].first, room[b].first), hi = std::min(room[a].second, room[b].second);
      if (a == b || lo > hi) continue;
      root[b] = a;
      room[a] = {lo, hi};
    }
  std::map<size_t, std::vector<Leg>> crowds;
  for (size_t i = 0; i < legs.size(); ++i) crowds[find(i)].push_back(legs[i]);
  return crowds;
}

// Two legs along the flow on one line: `a`'s from its leg across down to
// its lower node, `b`'s from its upper node down to its leg across, where
// a's leg across stands above b's. How far they run together.
double alongTogether(const Leg &a, const Leg &b) {
  if (std::abs(a.low - b.up) >= oneLine) return 0;
  return std::min(a.bottom, b.across) - std::max(a.across, b.top);
}

// Where a leg, dropping onto the line another leg along leaves by, would
// run along it to that one's leg across, the one leg across moves past
// the other, to the nearest track beyond it (`apart` a track) within its
// room and off the line of every leg across beside it: first the upper
// one down, else the lower one up, a track farther each time; else, where
// both end on one node below, they trade those ends.
void offLinesAlong(std::vector<Leg> &legs, std::vector<Elbow> &elbows, double apart) {
  constexpr int passTracks = 3;
  const auto clear = [&](size_t moved, double y) {
    const Leg &l = legs[moved];
    if (y < l.lo || y > l.hi) return false;
    for (size_t k = 0; k < legs.size(); ++k) {
      if (k == moved || !sideBySide(l, legs[k], apart)) continue;
      if (std::abs(legs[k].across - y) < closest) return false;
      // Nor onto another's line along on the way.
      Leg at = l;
      at.across = y;
      if (alongTogether(at, legs[k]) > 0 || alongTogether(legs[k], at) > 0) return false;
    }
    return true;
  };
  // By where their legs along leave from above: each leg meets only those
  // leaving near its line below.
  std::vector<size_t> byUp(legs.size());
  std::iota(byUp.begin(), byUp.end(), size_t(0));
  std::sort(byUp.begin(), byUp.end(), [&](size_t a, size_t b) { return legs[a].up < legs[b].up; });
  // Two legs into one node from above trade the ends they hold there,
  // where that leaves neither on another's line along: their lines then
  // cross once rather than run as one.
  const auto alone = [&](size_t l) {
    for (size_t k = 0; k < legs.size(); ++k)
      if (k != l && (alongTogether(legs[l], legs[k]) > 0 || alongTogether(legs[k], legs[l]) > 0)) return false;
    return true;
  };
  const auto trade = [&](size_t i, size_t j) {
    if (legs[i].lower != legs[j].lower) return false;
    const auto swap = [&] {
      std::swap(legs[i].low, legs[j].low);
      for (const size_t k : {i, j}) {
        legs[k].x0 = std::min(legs[k].up, legs[k].low);
        legs[k].x1 = std::max(legs[k].up, legs[k].low);
      }
    };
    swap();
    if (alone(i) && alone(j)) return true;
    swap();
    return false;
  };
  const auto hold = [&](size_t k) {
    Elbow &e = elbows[legs[k].elbow];
    (legs[k].down ? e.toX : e.fromX) = legs[k].low;
  };
  for (size_t i = 0; i < legs.size(); ++i) {
    const double low = legs[i].low;
    const auto from = std::lower_bound(byUp.begin(), byUp.end(), low - oneLine,
                                       [&](size_t k, double x) { return legs[k].up <= x; });
    for (auto at = from; at != byUp.end() && legs[*at].up < low + oneLine; ++at) {
      const size_t j = *at;
      if (i == j || alongTogether(legs[i], legs[j]) <= 0) continue;
      // The nearest track past the other that is clear, a few tracks on
      // at most: the first may hold a third leg beside them.
      bool moved = false;
      for (int step = 1; step <= passTracks && !moved; ++step) {
        const double down = legs[j].across + step * apart, up = legs[i].across - step * apart;
        if (clear(i, down)) {
          legs[i].across = elbows[legs[i].elbow].across = down;
          moved = true;
        } else if (clear(j, up)) {
          legs[j].across = elbows[legs[j].elbow].across = up;
          moved = true;
        }
      }
      if (!moved && trade(i, j)) {
        hold(i);
        hold(j);
      }
    }
  }
}

// A leg across standing on or beside the line of a leg out of a flank
// over a stretch they share (its room let it stay there, as it met
// nothing) moves off that line within its room: `apart` where the room
// allows, else as far as two lines still read apart, and onto no other
// leg's line.
void offFlankLegs(std::vector<Leg> &legs, std::vector<Elbow> &elbows, const std::vector<FlankLeg> &flanks,
                  double apart) {
  for (Leg &leg : legs) {
    std::vector<double> beside;
    for (const FlankLeg &f : flanks)
      if (f.x0 < leg.x1 && leg.x0 < f.x1 && std::abs(f.y - leg.across) < apart) beside.push_back(f.y);
    if (beside.empty()) continue;
    std::vector<double> others;
    for (const Leg &o : legs)
      if (&o != &leg && sideBySide(leg, o, apart)) others.push_back(o.across);
    const auto clear = [&](double y, const std::vector<double> &of, double gap) {
      return std::none_of(of.begin(), of.end(), [&](double t) { return std::abs(t - y) < gap - 1e-9; });
    };
    double y = clearOf(leg.across, leg.lo, leg.hi, beside, apart);
    if (!clear(y, beside, apart) || !clear(y, others, closest)) {
      std::vector<double> taken = others;
      taken.insert(taken.end(), beside.begin(), beside.end());
      y = clearOf(leg.across, leg.lo, leg.hi, taken);
    }
    leg.across = elbows[leg.elbow].across = y;
  }
}

}  // namespace

void separateLegs(std::vector<Elbow> &elbows, const std::vector<Rect> &frames, const std::vector<int> &members,
                  double apart, double endRoom, double clearance) {
  // Legs out of flanks stay: the others keep off them as off nodes.
  std::vector<FlankLeg> flanks;
  for (const Elbow &e : elbows)
    if (std::optional<FlankLeg> leg = flankLeg(e, frames)) flanks.push_back(*leg);
  std::vector<Leg> legs;
  for (size_t k = 0; k < elbows.size(); ++k)
    if (std::optional<Leg> leg = legOf(k, elbows[k], frames, members, flanks, endRoom, clearance)) legs.push_back(*leg);
  std::sort(legs.begin(), legs.end(), [](const Leg &a, const Leg &b) { return a.lo < b.lo; });
  // Laid apart one crowd at a time, each off the lines of the legs laid
  // before and of the legs left where they were.
  std::map<size_t, std::vector<Leg>> crowds = crowdsOf(legs, apart);
  std::vector<Leg> placed;
  for (auto &[first, crowd] : crowds)
    if (crowd.size() == 1) placed.push_back(crowd.front());
  for (auto &[first, crowd] : crowds)
    if (crowd.size() > 1) lay(crowd, elbows, apart, placed);
  offFlankLegs(placed, elbows, flanks, apart);
  offLinesAlong(placed, elbows, apart);
}

}  // namespace lumard::ElbowTracks
