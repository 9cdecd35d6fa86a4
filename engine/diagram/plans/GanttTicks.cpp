#include "engine/diagram/plans/GanttTicks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

namespace lumard::PlanLayouts {

namespace {

constexpr double kDay = 86400, kWeek = 7 * kDay, kYear = 365 * kDay;
constexpr size_t kMaxTicks = 60;
constexpr double kLabelGap = 8;       // least room between two tick labels
constexpr double kMostMonths = 1e7;   // a written month step past every date a chart can hold

// A tick step: a fixed number of seconds, or whole calendar months, whose
// ticks fall on the 1st of a month (on 1 January for whole years) however
// long the months between are. `seconds` is a month step's nominal length,
// for comparing it with spans and other steps.
struct Step {
  double seconds = 0;
  int64_t months = 0;  // 0: a fixed step
};

Step ofMonths(int64_t months) { return {double(months) * kYear / 12, months}; }

// The automatic steps below a month, the first that gives at most ten
// intervals wins; past the last, a month, a quarter, a year, then whole
// years in steps of 1, 2 and 5.
constexpr std::array<double, 19> kSteps = {0.001, 0.01, 0.1,   1,     5,     15,    30,       60,    300,   900,
                                           1800,  3600, 10800, 21600, 43200, kDay,  2 * kDay, kWeek, 2 * kWeek};

// Seconds per unit of a "tickInterval", by the unit's prefix; anything else
// counts as months.
std::optional<double> unitSeconds(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, double>, 6> kUnits = {
      {{"millisecond", 0.001}, {"second", 1}, {"minute", 60}, {"hour", 3600}, {"day", kDay}, {"week", kWeek}}};
  for (const auto &[name, seconds] : kUnits)
    if (unit.starts_with(name)) return seconds;
  return std::nullopt;
}

// The written interval when it gives a usable step: a leading number,
// finite and above 0 with its unit.
std::optional<Step> writtenStep(const std::optional<std::string> &interval) {
  if (!interval) return std::nullopt;
  const size_t digits = std::min(interval->find_first_not_of("0123456789"), interval->size());
  if (digits == 0) return std::nullopt;
  const double amount = std::strtod(interval->substr(0, digits).c_str(), nullptr);
  if (!std::isfinite(amount) || amount <= 0) return std::nullopt;
  if (const auto unit = unitSeconds(std::string_view(*interval).substr(digits))) return Step{amount * *unit};
  return ofMonths(int64_t(std::min(amount, kMostMonths)));
}

// The automatic step after `step`.
Step nextStep(const Step &step) {
  if (step.months == 0) {
    const auto found = std::upper_bound(kSteps.begin(), kSteps.end(), step.seconds);
    return found != kSteps.end() ? Step{*found} : ofMonths(1);
  }
  if (step.months < 3) return ofMonths(3);
  if (step.months < 12) return ofMonths(12);
  const double years = double(step.months / 12), decade = std::pow(10, std::floor(std::log10(years) + 1e-9));
  const double lead = years / decade;
  return ofMonths(int64_t(decade * (lead < 1.5 ? 2 : lead < 3.5 ? 5 : 10)) * 12);
}

// Whether every tick of `big` is a tick of `small` too: a month step is a
// multiple of any fixed step that divides a day, since months start at
// midnight.
bool isMultiple(const Step &big, const Step &small) {
  if (small.months > 0) return big.months > 0 && big.months % small.months == 0;
  const double ratio = (big.months > 0 ? kDay : big.seconds) / small.seconds;
  return (big.months == 0 || ratio >= 1) && std::abs(ratio - std::round(ratio)) < 1e-9 * ratio;
}

Step times(const Step &step, double n) {
  return step.months > 0 ? ofMonths(int64_t(std::min(double(step.months) * n, kMostMonths)))
                         : Step{step.seconds * n};
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The first tick at or after `start` of a fixed step: a whole number of
// steps from 1970-01-01, or, for whole weeks, from the first `weekday`
// after it (that day was a Thursday), so day ticks fall on UTC midnights
// and week ticks on the weekday.
Date firstTick(double step, Date start, int weekday) {
  const double weeks = step / kWeek;
  const double origin = weeks == std::floor(weeks) ? double((weekday + 3) % 7) * kDay : 0;
  return origin + step * std::ceil((start - origin) / step);
}

class Planner {
 public:
  Planner(int weekday, Date start, double span, double width, const std::function<double(Date)> &labelWidth)
      : weekday_(weekday), start_(start), span_(span), width_(width), labelWidth_(labelWidth) {}

  GanttTicks at(const Step &step) const {
    GanttTicks t;
    const Date end = start_ + span_;
    if (step.months > 0) {
      // The first month start at or after the axis start whose number is a
      // multiple of the step, so quarters begin in January, April, July and
      // October, and steps of years on years divisible by them.
      int64_t month = monthOf(start_);
      if (monthStart(month) < start_) ++month;
      for (month = -floorDiv(-month, step.months) * step.months;
           t.dates.size() < kMaxTicks && monthStart(month) <= end; month += step.months)
        t.dates.push_back(monthStart(month));
      return t;
    }
    const Date first = firstTick(step.seconds, start_, weekday_);
    const double room = std::floor((end - first) / step.seconds) + 1;
    const size_t count = room >= 1 ? std::min(size_t(room), kMaxTicks) : 0;
    for (size_t n = 0; n < count; ++n) t.dates.push_back(first + step.seconds * double(n));
    return t;
  }

  // How many ticks apart labels must be so that none meets the next, on
  // the narrowest stretch of that many ticks.
  size_t labelEvery(const GanttTicks &t) const {
    double widest = 0;
    for (Date d : t.dates) widest = std::max(widest, labelWidth_(d));
    for (size_t every = 1; every < t.dates.size(); ++every) {
      bool apart = true;
      for (size_t n = 0; apart && n + every < t.dates.size(); ++n)
        apart = (t.dates[n + every] - t.dates[n]) / span_ * width_ >= widest + kLabelGap;
      if (apart) return every;
    }
    return std::max<size_t>(1, t.dates.size());
  }

  // The first automatic step of at most ten intervals that puts two ticks
  // or more on the axis with their labels, one on every tick, apart. Past
  // the span, the last step that put two there, labelled every k-th tick.
  GanttTicks automatic() const {
    std::optional<GanttTicks> before;
    for (Step step{kSteps.front()};; step = nextStep(step)) {
      if (span_ / step.seconds > 10) continue;
      GanttTicks t = at(step);
      if (t.dates.size() >= 2 && labelEvery(t) == 1) return t;
      if (step.seconds >= span_) {
        if (!before) return t;
        before->every = labelEvery(*before);
        return *before;
      }
      if (t.dates.size() >= 2) before = t;
    }
  }

  // A written step, made a whole multiple coarser when it would give more
  // lines than the chart draws, so the ticks still cover the whole axis: the
  // first automatic step that is such a multiple, up to twice the least
  // multiple, else that one. Labels on every k-th tick.
  GanttTicks written(Step step) const {
    const double least = span_ / double(kMaxTicks - 1);
    if (step.seconds < least) {
      Step coarse = times(step, std::ceil(least / step.seconds));
      for (Step nice{kSteps.front()}; nice.seconds <= 2 * coarse.seconds; nice = nextStep(nice))
        if (nice.seconds >= least && isMultiple(nice, step)) {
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
  if (const std::optional<Step> step = writtenStep(interval)) return planner.written(*step);
  return planner.automatic();
}

}  // namespace lumard::PlanLayouts
