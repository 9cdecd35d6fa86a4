#include "engine/diagram/edges/RoundPorts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumard::RoundPorts {

namespace {

constexpr double kTurn = 2 * M_PI;

double normal(double a) {
  a = std::fmod(a, kTurn);
  return a < 0 ? a + kTurn : a;
}

// A run of ends side by side: `first` (in rim order) and `count` of them,
// the first at `at` and each next `apart` further round.
struct Run {
  size_t first, count;
  double at;
};

}  // namespace

std::vector<double> spread(const std::vector<End> &ends, double apart) {
  const size_t n = ends.size();
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = ends[i].angle;
  if (n < 2) return out;
  apart = std::min(apart, kTurn / double(n));
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double x = normal(ends[a].angle), y = normal(ends[b].angle);
    return x != y ? x < y : ends[a].tie < ends[b].tie;
  });
  // Unrolled from just after the widest gap, so no run wraps round.
  size_t start = 0;
  double widest = -1;
  for (size_t k = 0; k < n; ++k) {
    const double from = normal(ends[order[k]].angle), to = normal(ends[order[(k + 1) % n]].angle);
    const double gap = k + 1 < n ? to - from : to + kTurn - from;
    if (gap > widest) widest = gap, start = (k + 1) % n;
  }
  std::vector<double> a(n);
  for (size_t k = 0; k < n; ++k) {
    const double v = normal(ends[order[(start + k) % n]].angle);
    a[k] = k > 0 && v < a[k - 1] ? v + kTurn : v;
  }
  // Runs merge while one reaches into the next: a merged run stands at the
  // mean of its members' own places.
  std::vector<Run> runs;
  for (size_t k = 0; k < n; ++k) {
    runs.push_back({k, 1, a[k]});
    while (runs.size() > 1) {
      Run &prev = runs[runs.size() - 2];
      const Run &last = runs.back();
      if (prev.at + double(prev.count) * apart <= last.at + 1e-9) break;
      Run merged{prev.first, prev.count + last.count, 0};
      double sum = 0, weights = 0;
      for (size_t j = merged.first; j < merged.first + merged.count; ++j) {
        const double w = ends[order[(start + j) % n]].weight;
        sum += w * (a[j] - double(j - merged.first) * apart);
        weights += w;
      }
      merged.at = sum / weights;
      runs.pop_back();
      runs.back() = merged;
    }
  }
  for (const Run &run : runs)
    for (size_t j = run.first; j < run.first + run.count; ++j)
      out[order[(start + j) % n]] = run.at + double(j - run.first) * apart;
  return out;
}

namespace {

// The rim traced by rays from the centre at even angles, with the length
// along it from the first ray to each.
struct Rim {
  std::vector<graphics::Point> at;
  std::vector<double> length;  // one more than `at`: the last is the whole rim's
  graphics::Point centre;

  static constexpr size_t rays = 256;

  Rim(graphics::Point c, double far, const std::function<graphics::Point(graphics::Point)> &onRim) : centre(c) {
    for (size_t k = 0; k < rays; ++k) {
      const double a = kTurn * double(k) / double(rays);
      at.push_back(onRim({c.x + far * std::cos(a), c.y + far * std::sin(a)}));
    }
    length.push_back(0);
    for (size_t k = 0; k < rays; ++k) {
      const graphics::Point p = at[k], q = at[(k + 1) % rays];
      length.push_back(length.back() + std::hypot(q.x - p.x, q.y - p.y));
    }
  }
  double whole() const { return length.back(); }
  // How far round the rim the way from the centre toward `p` meets it.
  double along(graphics::Point p) const {
    const double step = kTurn / double(rays), a = normal(std::atan2(p.y - centre.y, p.x - centre.x)) / step;
    const size_t k = std::min(size_t(a), rays - 1);
    return length[k] + (a - double(k)) * (length[k + 1] - length[k]);
  }
  // The point `s` round the rim (any multiple of the rim's length).
  graphics::Point point(double s) const {
    s = std::fmod(s, whole());
    if (s < 0) s += whole();
    const size_t k = std::min(size_t(std::upper_bound(length.begin(), length.end(), s) - length.begin()), rays) - 1;
    const double span = length[k + 1] - length[k], t = span > 0 ? (s - length[k]) / span : 0;
    const graphics::Point p = at[k], q = at[(k + 1) % rays];
    return {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
  }
};

// The stretch of rim (as angles) that holds every one of `angles`: from
// `from`, `length` on; the way round that leaves out the widest gap.
struct Span {
  double from = 0, length = 0;
};

Span spanOf(std::vector<double> angles) {
  for (double &a : angles) a = normal(a);
  std::sort(angles.begin(), angles.end());
  Span out{angles.front(), 0};
  double widest = -1;
  for (size_t k = 0; k < angles.size(); ++k) {
    const double next = k + 1 < angles.size() ? angles[k + 1] : angles.front() + kTurn, gap = next - angles[k];
    if (gap > widest) widest = gap, out = {normal(next), kTurn - gap};
  }
  return out;
}

// An end within `apart` of the span, or inside it, moved to the nearer of
// the places just past its ends.
double besideSpan(double a, const Span &span, double apart) {
  const double d = normal(a - span.from);
  if (d > kTurn - apart) return span.from - apart;
  if (d >= span.length + apart) return a;
  if (d > span.length || span.length - d < d) return span.from + span.length + apart;
  return span.from - apart;
}

}  // namespace

std::vector<graphics::Point> spreadAlongRim(const std::vector<graphics::Point> &ends,
                                            const std::vector<graphics::Point> &toward,
                                            const std::vector<bool> &pinned, graphics::Point centre, double apart,
                                            const std::function<graphics::Point(graphics::Point)> &onRim) {
  if (ends.size() < 2) return ends;
  double far = 1;
  for (const graphics::Point &p : ends) far = std::max(far, 4 * std::hypot(p.x - centre.x, p.y - centre.y));
  const Rim rim(centre, far, onRim);
  if (!(rim.whole() > 0)) return ends;
  // Lengths round the rim read as angles round a circle of the rim's length.
  const double toAngle = kTurn / rim.whole(), step = apart * toAngle;
  const auto held = [&](size_t i) { return i < pinned.size() && pinned[i]; };
  std::vector<End> round, firm;
  std::vector<size_t> whichFirm;
  for (size_t i = 0; i < ends.size(); ++i) {
    round.push_back({rim.along(ends[i]) * toAngle, i < toward.size() ? rim.along(toward[i]) * toAngle : 0});
    if (held(i)) firm.push_back(round.back()), whichFirm.push_back(i);
  }
  std::vector<End> all = round;
  if (!firm.empty()) {
    const std::vector<double> placed = spread(firm, step);
    std::vector<double> firmAngles;
    for (size_t k = 0; k < whichFirm.size(); ++k) {
      all[whichFirm[k]].angle = placed[k];
      all[whichFirm[k]].weight = 1e6;
      firmAngles.push_back(placed[k]);
    }
    const Span span = spanOf(firmAngles);
    for (size_t i = 0; i < all.size(); ++i)
      if (!held(i)) all[i].angle = besideSpan(all[i].angle, span, step);
  }
  const std::vector<double> angles = spread(all, step);
  std::vector<graphics::Point> out;
  for (size_t i = 0; i < ends.size(); ++i)
    out.push_back(std::fabs(normal(angles[i]) - normal(round[i].angle)) < 1e-9
                      ? ends[i]
                      : onRim(rim.point(angles[i] / toAngle)));
  return out;
}

}  // namespace lumard::RoundPorts
