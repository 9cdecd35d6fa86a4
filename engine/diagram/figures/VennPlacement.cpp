#include "engine/diagram/figures/VennPlacement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "engine/diagram/common/WorkMeter.h"

namespace lumard::VennPlacement {

namespace {

using graphics::Point;
using graphics::Rect;

// Sets of no shared union stand this far apart, outline to outline.
constexpr double kGap = 10;
// A partner's lens, as a share of the smaller radius: no thinner than a
// label's line, no wider than leaves each circle a part of its own.
constexpr double kThinnest = 55.0 / kRadius, kWidest = 100.0 / kRadius;
// The lens a hub's partners overlap it by where they stand closest around
// its rim: room to move out before they meet.
constexpr double kHubLens = 80;
// A lens a label needs may take up to this share of the smaller radius,
// and the partners stand within this much wider of it.
constexpr double kMostNeeded = 1.0;
constexpr double kLensPlay = 25;
// However many partners, a hub grows no larger than this.
constexpr double kLargestHub = 4000;
constexpr int kPasses = 400;
// Places a set may take beside one already placed.
constexpr int kAngles = 48;
// Components stand this far apart in their rows.
constexpr double kComponentGap = 20;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The lens two partners keep: between the thinnest and the widest, or as
// wide as their label needs, short of swallowing the smaller circle.
struct Lens {
  double least, most;
};
Lens lensOf(double ra, double rb, double need) {
  const double smaller = std::min(ra, rb);
  const double least = std::min(std::max(kThinnest * smaller, need), kMostNeeded * smaller);
  return {least, std::max(kWidest * smaller, least + kLensPlay)};
}

struct Layout {
  const std::vector<double> &r;
  const Partners &partners;
  const LensNeed &need;
  bool partnersLast;
  size_t n;
  std::vector<Point> c;
  std::vector<bool> placed;

  bool partner(size_t a, size_t b) const { return partners[a * n + b]; }
  // The distances two partners' centres keep, a lens apart, when the line
  // from a to b runs at `angle`.
  Lens lens(size_t a, size_t b, double angle) const { return lensOf(r[a], r[b], need ? need(a, b, angle) : 0); }
  double nearest(size_t a, size_t b, double angle) const { return r[a] + r[b] - lens(a, b, angle).most; }
  double farthest(size_t a, size_t b, double angle) const { return r[a] + r[b] - lens(a, b, angle).least; }
  double clear(size_t a, size_t b) const { return r[a] + r[b] + kGap; }

  // How badly set `i` at `p` stands to the sets placed: partners out of
  // their range, others overlapping (which weigh more).
  double cost(size_t i, Point p) const {
    double sum = 0;
    for (size_t j = 0; j < n; ++j) {
      if (!placed[j] || j == i) continue;
      const double d = distance(p, c[j]);
      if (partner(i, j)) {
        const double angle = std::atan2(c[j].y - p.y, c[j].x - p.x);
        const double lo = nearest(i, j, angle), hi = farthest(i, j, angle);
        const double off = d < lo ? lo - d : std::max(0.0, d - hi);
        sum += off * off;
      } else if (d < clear(i, j)) {
        sum += 4 * (clear(i, j) - d) * (clear(i, j) - d);
      }
    }
    return sum;
  }

  // Beside its placed partners, where it stands worst to none; of equally
  // good places the one nearest the middle of those placed.
  void place(size_t i, Point middle) {
    double bestCost = 0, bestDistance = 0;
    bool any = false;
    for (size_t a = 0; a < n; ++a) {
      if (!placed[a] || !partner(i, a)) continue;
      if (!DiagramBudget::draw(uint64_t(kAngles) * n)) break;
      for (int k = 0; k < kAngles; ++k) {
        const double angle = 2 * std::numbers::pi * k / kAngles - std::numbers::pi / 2;
        // The line from i to a runs the other way.
        const double at = (nearest(i, a, angle + std::numbers::pi) + farthest(i, a, angle + std::numbers::pi)) / 2;
        const Point p{c[a].x + at * std::cos(angle), c[a].y + at * std::sin(angle)};
        // Within a point of square, a place is as good as any.
        const double cost = std::max(this->cost(i, p) - 1, 0.0), far = distance(p, middle);
        if (!any || cost < bestCost - 1e-9 || (cost <= bestCost + 1e-9 && far < bestDistance - 1e-9)) {
          any = true, bestCost = cost, bestDistance = far, c[i] = p;
        }
      }
    }
    placed[i] = true;
  }

  // One pass moving every pair of `members` toward its distance, half each:
  // the pairs sharing a union (`partners`), those sharing none (`others`),
  // or both. The largest move made.
  double relax(const std::vector<size_t> &members, bool partners, bool others) {
    double worst = 0;
    for (size_t x = 0; x < members.size(); ++x)
      for (size_t y = x + 1; y < members.size(); ++y) {
        const size_t i = members[x], j = members[y];
        const bool near = partner(i, j);
        if (near ? !partners : !others) continue;
        double dx = c[j].x - c[i].x, dy = c[j].y - c[i].y, d = std::hypot(dx, dy);
        if (d < 1e-6) dx = std::cos(double(i + j)), dy = std::sin(double(i + j)), d = 1e-6;
        const double angle = std::atan2(dy, dx);
        const double goal = near ? std::clamp(d, nearest(i, j, angle), farthest(i, j, angle)) : std::max(d, clear(i, j));
        const double half = (goal - d) / 2;
        if (half == 0) continue;
        worst = std::max(worst, std::fabs(half));
        c[i] = {c[i].x - dx / d * half, c[i].y - dy / d * half};
        c[j] = {c[j].x + dx / d * half, c[j].y + dy / d * half};
      }
    return worst;
  }

  // A hub's partners evenly round it from the top, those sharing a union
  // side by side where a chain of them allows.
  void ring(size_t hub, std::vector<size_t> &around) {
    // Each chain from one of its ends: a partner sharing with one other
    // still to place.
    const auto links = [&](size_t from, size_t v) {
      return std::count_if(around.begin() + long(from), around.end(), [&](size_t w) { return w != v && partner(v, w); });
    };
    for (size_t k = 0; k < around.size(); ++k) {
      auto next = k == 0 ? around.end()
                         : std::find_if(around.begin() + long(k), around.end(),
                                        [&](size_t v) { return partner(around[k - 1], v); });
      if (next == around.end())
        next = std::find_if(around.begin() + long(k), around.end(), [&](size_t v) { return links(k, v) == 1; });
      if (next != around.end()) std::rotate(around.begin() + long(k), next, next + 1);
    }
    for (size_t k = 0; k < around.size(); ++k) {
      const size_t v = around[k];
      const double angle = 2 * std::numbers::pi * double(k) / double(around.size()) - std::numbers::pi / 2;
      const double at = (nearest(hub, v, angle) + farthest(hub, v, angle)) / 2;
      c[v] = {c[hub].x + at * std::cos(angle), c[hub].y + at * std::sin(angle)};
      placed[v] = true;
    }
  }

  // One component of the partner graph about its own origin: the set of
  // most partners first, then outward from it, each beside its placed
  // partners; then every pair eased toward its distance, partners last so
  // that each pair of them overlaps.
  std::vector<size_t> component(size_t seed) {
    std::vector<size_t> members{seed};
    c[seed] = {0, 0};
    placed[seed] = true;
    for (size_t next = 0; next < members.size(); ++next) {
      const size_t u = members[next];
      std::vector<size_t> around;
      for (size_t v = 0; v < n; ++v)
        if (!placed[v] && partner(u, v)) around.push_back(v);
      std::stable_sort(around.begin(), around.end(), [&](size_t a, size_t b) { return degree(a) > degree(b); });
      if (next == 0 && around.size() >= 3) {
        ring(u, around);
        members.insert(members.end(), around.begin(), around.end());
        continue;
      }
      for (size_t v : around) {
        place(v, middleOf(members));
        members.push_back(v);
      }
    }
    const uint64_t pairs = members.size() * members.size() / 2;
    for (int pass = 0; pass < kPasses && DiagramBudget::draw(pairs) && relax(members, true, true) > 0.01; ++pass) {
    }
    for (int pass = 0; pass < kPasses && DiagramBudget::draw(pairs) &&
                       relax(members, partnersLast, !partnersLast) > 0.01;
         ++pass) {
    }
    return members;
  }

  size_t degree(size_t i) const {
    size_t k = 0;
    for (size_t j = 0; j < n; ++j) k += j != i && partner(i, j);
    return k;
  }

  Point middleOf(const std::vector<size_t> &members) const {
    Point sum{0, 0};
    for (size_t m : members) sum = {sum.x + c[m].x, sum.y + c[m].y};
    return {sum.x / double(members.size()), sum.y / double(members.size())};
  }

  Rect bounds(const std::vector<size_t> &members) const {
    Rect box;
    for (size_t i = 0; i < members.size(); ++i) {
      const size_t m = members[i];
      const Rect circle{{c[m].x - r[m], c[m].y - r[m]}, {2 * r[m], 2 * r[m]}};
      box = i == 0 ? circle : box.unionWith(circle);
    }
    return box;
  }
};

// Rows of components, each row about as wide as the whole is tall, in
// their order: separate groups read as a block rather than a long line.
void packRows(Layout &layout, const std::vector<std::vector<size_t>> &components) {
  std::vector<Rect> boxes;
  double area = 0, widest = 0;
  for (const auto &members : components) {
    boxes.push_back(layout.bounds(members));
    area += (boxes.back().width() + kComponentGap) * (boxes.back().height() + kComponentGap);
    widest = std::max(widest, boxes.back().width());
  }
  const double rowWidth = std::max(widest, 1.3 * std::sqrt(area));
  double x = 0, y = 0, rowHeight = 0;
  for (size_t k = 0; k < components.size(); ++k) {
    const Rect &box = boxes[k];
    if (x > 0 && x + box.width() > rowWidth) x = 0, y += rowHeight + kComponentGap, rowHeight = 0;
    for (size_t m : components[k]) layout.c[m] = {layout.c[m].x - box.minX() + x, layout.c[m].y - box.minY() + y};
    x += box.width() + kComponentGap;
    rowHeight = std::max(rowHeight, box.height());
  }
}

// How far inside the region of `inside` a frame stands: the least distance
// from its edge to an outline it must keep within or away from (either,
// for a circle not named, when `either`); negative where it crosses one.
double clearance(const std::vector<Circle> &circles, const std::vector<bool> &inside, const Rect &f, bool either) {
  const double x0 = f.minX(), x1 = f.maxX(), y0 = f.minY(), y1 = f.maxY();
  double least = 1e300;
  for (size_t i = 0; i < circles.size(); ++i) {
    const Point o = circles[i].centre;
    const double dx = std::max(std::fabs(o.x - x0), std::fabs(o.x - x1));
    const double dy = std::max(std::fabs(o.y - y0), std::fabs(o.y - y1));
    const double within = circles[i].radius - std::sqrt(dx * dx + dy * dy);
    if (inside[i]) {
      least = std::min(least, within);
      continue;
    }
    const double ox = std::max({x0 - o.x, 0.0, o.x - x1});
    const double oy = std::max({y0 - o.y, 0.0, o.y - y1});
    const double outside = std::sqrt(ox * ox + oy * oy) - circles[i].radius;
    least = std::min(least, either ? std::max(within, outside) : outside);
  }
  return least;
}

// Clear of outlines by this much a text reads comfortably; by `kInk` its
// letters just miss the 2-point line.
constexpr double kComfort = 6, kInk = 2;
constexpr int kGrid = 16, kCoarseGrid = 6;
constexpr int kRings = 24;
constexpr double kRingStep = 10;

}  // namespace

std::vector<double> radii(const std::vector<double> &least, const Partners &partners, const LensNeed &need) {
  const size_t n = least.size();
  std::vector<double> out = least;
  for (size_t i = 0; i < n; ++i) {
    std::vector<size_t> around;
    for (size_t j = 0; j < n; ++j)
      if (j != i && partners[i * n + j]) around.push_back(j);
    if (around.size() < 3) continue;
    // The partners stand around the rim, each overlapping it by its lens
    // with room to spare, and each takes the angle its circle and a gap
    // span from the hub's centre: the least radius at which they go round.
    const auto angles = [&](double radius) {
      double sum = 0;
      for (size_t j : around) {
        const double lens = lensOf(least[j], radius, need ? need(i, j, std::numbers::pi / 4) : 0).least + kLensPlay;
        const double d = std::max(radius + least[j] - std::max(lens, kHubLens), 1.0);
        sum += 2 * std::asin(std::min(1.0, (least[j] + kGap / 2) / d));
      }
      return sum;
    };
    double low = out[i], high = out[i];
    while (angles(high) > 2 * std::numbers::pi && high < kLargestHub) high *= 2;
    if (high == low) continue;
    for (int step = 0; step < 40; ++step) {
      const double mid = (low + high) / 2;
      (angles(mid) > 2 * std::numbers::pi ? low : high) = mid;
    }
    out[i] = high;
  }
  return out;
}

std::vector<Point> centres(const std::vector<double> &radii, const Partners &partners, const LensNeed &need,
                           bool partnersLast) {
  const size_t n = radii.size();
  Layout layout{radii, partners, need, partnersLast, n, std::vector<Point>(n, {0, 0}), std::vector<bool>(n, false)};
  std::vector<std::vector<size_t>> components;
  while (true) {
    size_t seed = n;
    for (size_t i = 0; i < n; ++i)
      if (!layout.placed[i] && (seed == n || layout.degree(i) > layout.degree(seed))) seed = i;
    if (seed == n) break;
    components.push_back(layout.component(seed));
  }
  // In the order of their first sets, as the source names them.
  std::stable_sort(components.begin(), components.end(), [](const auto &a, const auto &b) {
    return *std::min_element(a.begin(), a.end()) < *std::min_element(b.begin(), b.end());
  });
  packRows(layout, components);
  std::vector<size_t> all(n);
  for (size_t i = 0; i < n; ++i) all[i] = i;
  const Rect box = layout.bounds(all);
  for (Point &p : layout.c) p = {p.x - box.midX(), p.y - box.midY()};
  return layout.c;
}

namespace {

// Where frames of one size are sought in one region: the circles near it
// (the others cannot bound a frame there) and the box that holds it.
struct Search {
  std::vector<Circle> near;
  std::vector<bool> inside;
  Rect box;
  bool bounded = false;  // some circle holds the region
  graphics::Size size;
  bool either = false;  // the circles not named may cover the region or not

  Search(const std::vector<Circle> &circles, const std::vector<bool> &in, graphics::Size size, Point preferred,
         bool either = false)
      : size(size), either(either) {
    for (size_t i = 0; i < circles.size(); ++i) {
      if (!in[i]) continue;
      const Rect square = squareOf(circles[i]);
      box = bounded ? box.intersection(square) : square;
      bounded = true;
    }
    const Rect reach = (bounded ? box : Rect{preferred, {0, 0}}).insetBy(-size.width - 1, -size.height - 1);
    for (size_t i = 0; i < circles.size(); ++i)
      if (in[i] || squareOf(circles[i]).intersects(reach)) near.push_back(circles[i]), inside.push_back(in[i]);
  }

  static Rect squareOf(const Circle &k) {
    return {{k.centre.x - k.radius, k.centre.y - k.radius}, {2 * k.radius, 2 * k.radius}};
  }
  Rect frameAt(Point p) const { return {{p.x - size.width / 2, p.y - size.height / 2}, size}; }
  double clear(Point p) const { return clearance(near, inside, frameAt(p), either); }

  // The places tried: `preferred`, a grid over the box (within the
  // diagram's meter), then rings around `preferred` for a stack no place
  // in the region holds clear of the others.
  std::vector<Point> places(Point preferred) const {
    std::vector<Point> at{preferred};
    if (bounded && DiagramBudget::draw(uint64_t(kGrid + 1) * (kGrid + 1) * near.size()))
      for (int i = 0; i <= kGrid; ++i)
        for (int j = 0; j <= kGrid; ++j)
          at.push_back({box.minX() + box.width() * i / kGrid, box.minY() + box.height() * j / kGrid});
    constexpr double h = std::numbers::sqrt2 / 2;
    constexpr Point ways[] = {{0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}, {1, 0}, {h, h}};
    for (int k = 1; k <= kRings; ++k)
      for (const Point way : ways) at.push_back({preferred.x + kRingStep * k * way.x, preferred.y + kRingStep * k * way.y});
    return at;
  }

  // Whether a frame fits at some point of a grid of `steps` over the box.
  bool fitsOnGrid(int steps) const {
    if (!bounded || !DiagramBudget::draw(uint64_t(steps + 1) * (steps + 1) * near.size())) return false;
    for (int i = 0; i <= steps; ++i)
      for (int j = 0; j <= steps; ++j)
        if (clear({box.minX() + box.width() * i / steps, box.minY() + box.height() * j / steps}) >= kInk) return true;
    return false;
  }

  // The widest clearance at a point of a grid of `steps` over the box.
  double bestOnGrid(int steps) const {
    double best = -1e300;
    for (int i = 0; i <= steps; ++i)
      for (int j = 0; j <= steps; ++j)
        best = std::max(best, clear({box.minX() + box.width() * i / steps, box.minY() + box.height() * j / steps}));
    return best;
  }
};

}  // namespace

std::optional<Rect> firstPlace(const std::vector<Circle> &circles, const std::vector<bool> &inside, graphics::Size size,
                               Point preferred, bool fitting, const std::function<bool(const Rect &)> &free) {
  const Search search(circles, inside, size, preferred);
  // Comfortable there, `preferred` comes first of all.
  if (search.clear(preferred) >= kComfort && free(search.frameAt(preferred))) return search.frameAt(preferred);
  // Comfortable, nearest `preferred` first; snug, widest clearance first;
  // then none that fits, nearest `preferred` first: a stack too large for
  // its region stays by its anchor rather than wander off.
  struct Scored {
    Point at;
    int tier;
    double key;
    size_t order;
  };
  std::vector<Scored> scored;
  for (const Point p : search.places(preferred)) {
    const double clear = search.clear(p);
    const int tier = clear >= kComfort ? 0 : clear >= kInk ? 1 : 2;
    if (fitting && tier == 2) continue;
    const double dx = p.x - preferred.x, dy = p.y - preferred.y;
    scored.push_back({p, tier, tier == 1 ? -clear : dx * dx + dy * dy, scored.size()});
  }
  std::sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
    if (a.tier != b.tier) return a.tier < b.tier;
    return a.key != b.key ? a.key < b.key : a.order < b.order;
  });
  for (const Scored &s : scored)
    if (free(search.frameAt(s.at))) return search.frameAt(s.at);
  return std::nullopt;
}

bool fits(const std::vector<Circle> &circles, const std::vector<bool> &inside, graphics::Size size) {
  const size_t first = size_t(std::find(inside.begin(), inside.end(), true) - inside.begin());
  const Search search(circles, inside, size, first < circles.size() ? circles[first].centre : Point{0, 0});
  // Most regions hold a frame that fits at a coarse step already.
  return search.fitsOnGrid(kCoarseGrid) || search.fitsOnGrid(kGrid);
}

double room(const std::vector<Circle> &circles, const std::vector<bool> &inside, graphics::Size size, int steps,
            bool othersEither) {
  const size_t first = size_t(std::find(inside.begin(), inside.end(), true) - inside.begin());
  if (first == circles.size()) return -1e300;
  const Search search(circles, inside, size, circles[first].centre, othersEither);
  // Circles whose squares share no point hold no region in common.
  if (search.box.isEmpty()) return -1e300;
  return search.bestOnGrid(steps);
}

}  // namespace lumard::VennPlacement
