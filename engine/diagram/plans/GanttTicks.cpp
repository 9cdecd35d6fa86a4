#include "engine/diagram/plans/GanttTicks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace lumard::PlanLayouts {

namespace {

constexpr double kDay = 86400, kWeek = 7 * kDay, kYear = 365 * kDay;
constexpr size_t kMaxTicks = 60;
constexpr double kLabelGap = 8;  // least room between two tick labels

// The automatic steps, the first that gives at most ten intervals wins;
// past the last, whole years in steps of 1, 2 and 5.
constexpr std::array<double, 22> kSteps = {0.001,  0.01,    0.1,     1,       5,       15,     30,    60,
                                           300,    900,     1800,    3600,    10800,   21600,  43200, kDay,
                                           2 * kDay, kWeek, 2 * kWeek, 30 * kDay, 90 * kDay, kYear};

// Seconds per unit of a "tickInterval", by the unit's prefix; anything else
// counts as a month of 30 days.
double unitSeconds(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, double>, 6> kUnits = {
      {{"millisecond", 0.001}, {"second", 1}, {"minute", 60}, {"hour", 3600}, {"day", kDay}, {"week", kWeek}}};
  for (const auto &[name, seconds] : kUnits)
    if (unit.starts_with(name)) return seconds;
  return 30 * kDay;
}

// The written interval when it gives a usable step: a leading number,
// finite and above 0 with its unit.
std::optional<double> writtenStep(const std::optional<std::string> &interval) {
  if (!interval) return std::nullopt;
  const size_t digits = std::min(interval->find_first_not_of("0123456789"), interval->size());
  if (digits == 0) return std::nullopt;
  const double step =
      std::strtod(interval->substr(0, digits).c_str(), nullptr) * unitSeconds(std::string_view(*interval).substr(digits));
  if (std::isfinite(step) && step > 0) return step;
  return std::nullopt;
}

// The automatic step after `step`: the next of the table, then whole
// years 2, 5, 10, 20, 50 ...
double nextStep(double step) {
  if (const auto found = std::upper_bound(kSteps.begin(), kSteps.end(), step); found != kSteps.end()) return *found;
  const double years = step / kYear, decade = std::pow(10, std::floor(std::log10(years) + 1e-9));
  const double lead = years / decade;
  return kYear * decade * (lead < 1.5 ? 2 : lead < 3.5 ? 5 : 10);
}

// The first tick at or after `start`: a whole number of steps from
// 1970-01-01, or, for whole weeks, from the first `weekday` after it (that
// day was a Thursday), so day ticks fall on UTC midnights and week ticks
// on the weekday.
Date firstTick(double step, Date start, int weekday) {
  const double weeks = step / kWeek;
  const double origin = weeks == std::floor(weeks) ? double((weekday + 3) % 7) * kDay : 0;
  return origin + step * std::ceil((start - origin) / step);
}

class Planner {
 public:
  Planner(int weekday, Date start, double span, double width, const std::function<double(Date)> &labelWidth)
      : weekday_(weekday), start_(start), span_(span), width_(width), labelWidth_(labelWidth) {}

  GanttTicks at(double step) const {
    GanttTicks t;
    t.step = step;
    t.first = firstTick(step, start_, weekday_);
    const double room = std::floor((start_ + span_ - t.first) / step) + 1;
    t.count = room >= 1 ? std::min(size_t(room), kMaxTicks) : 0;
    return t;
  }

  // How many ticks apart labels must be so that none meets the next.
  size_t labelEvery(const GanttTicks &t) const {
    double widest = 0;
    for (size_t n = 0; n < t.count; ++n) widest = std::max(widest, labelWidth_(t.first + t.step * double(n)));
    const double pitch = t.step / span_ * width_;
    return size_t(std::max(1.0, std::ceil((widest + kLabelGap) / pitch)));
  }

  // The first automatic step of at most ten intervals that puts two ticks
  // or more on the axis with their labels, one on every tick, apart. Past
  // the span, the last step that put two there, labelled every k-th tick.
  GanttTicks automatic() const {
    std::optional<GanttTicks> before;
    for (double step = kSteps.front();; step = nextStep(step)) {
      if (span_ / step > 10) continue;
      GanttTicks t = at(step);
      if (t.count >= 2 && labelEvery(t) == 1) return t;
      if (step >= span_) {
        if (!before) return t;
        before->every = labelEvery(*before);
        return *before;
      }
      if (t.count >= 2) before = t;
    }
  }

  // A written step, made a whole multiple coarser when it would give more
  // lines than the chart draws, so the ticks still cover the whole axis: the
  // first automatic step that is such a multiple, up to twice the least
  // multiple, else that one. Labels on every k-th tick.
  GanttTicks written(double step) const {
    const double least = span_ / double(kMaxTicks - 1);
    if (step < least) {
      double coarse = step * std::ceil(least / step);
      for (double nice = kSteps.front(); nice <= 2 * coarse; nice = nextStep(nice))
        if (const double ratio = nice / step; nice >= least && std::abs(ratio - std::round(ratio)) < 1e-9 * ratio) {
          coarse = nice;
          break;
        }
      step = coarse;
    }
    GanttTicks t = at(step);
    t.every = labelEvery(t);
    return t;
  }

 private:
  int weekday_;
  Date start_;
  double span_, width_;
  const std::function<double(Date)> &labelWidth_;
};

}  // namespace

GanttTicks ganttTicks(const std::optional<std::string> &interval, int weekday, Date start, double span,
                      double width, const std::function<double(Date)> &labelWidth) {
  const Planner planner(weekday, start, span, width, labelWidth);
  if (const std::optional<double> step = writtenStep(interval)) return planner.written(*step);
  return planner.automatic();
}

}  // namespace lumard::PlanLayouts
