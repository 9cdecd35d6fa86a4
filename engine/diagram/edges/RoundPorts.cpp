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
      double sum = 0;
      for (size_t j = merged.first; j < merged.first + merged.count; ++j) sum += a[j] - double(j - merged.first) * apart;
      merged.at = sum / double(merged.count);
      runs.pop_back();
      runs.back() = merged;
    }
  }
  for (const Run &run : runs)
    for (size_t j = run.first; j < run.first + run.count; ++j)
      out[order[(start + j) % n]] = run.at + double(j - run.first) * apart;
  return out;
}

}  // namespace lumard::RoundPorts
