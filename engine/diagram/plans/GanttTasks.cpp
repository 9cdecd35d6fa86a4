/*
 * Turns a chart's elements into dated tasks in one forward pass. The `TaskPass` constructor
 * gathers the settings first, so a directive counts even when it stands after the tasks it
 * affects. `run` then visits sections and tasks in element order. Each task settles its start,
 * then an end measured from it, using `ids_` and `previousEnd_` as left by the tasks before it, so
 * a reference finds only earlier tasks. Text that cannot be read as a date or length falls back to
 * a default, so no task is dropped.
 */
#include "engine/diagram/plans/GanttTasks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartNumbers.h"

namespace lumard::PlanLayouts {

namespace {

constexpr double kDay = 86400;
// A working-day walk stops after ten years of days, whatever the amount.
constexpr int kMaxWalk = 3650;

using ChartLayouts::trimmed;

// The pieces of `text` between `separator`s, trimmed; empty ones dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t at = text.find(separator);
    if (const std::string_view piece = trimmed(text.substr(0, at)); !piece.empty()) out.push_back(piece);
    // Needed for the last piece: `npos + 1` wraps to 0, so nothing would be removed and the loop
    // would not end.
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// The pieces of `text` between runs of white space.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at < text.size();) {
    const size_t from = text.find_first_not_of(" \t\r\n\v\f", at);
    if (from == std::string_view::npos) break;
    // The last word may have no white space after it; clamping `npos` to the size ends the loop
    // there.
    at = std::min(text.find_first_of(" \t\r\n\v\f", from), text.size());
    out.push_back(text.substr(from, at - from));
  }
  return out;
}

// The ids after a leading "after" or "until" and white space, if so.
std::optional<std::string_view> reference(std::string_view part, std::string_view word) {
  // Requiring a longer part keeps the index below in range; a bare "after" is no reference, nor is
  // "afternoon".
  if (part.size() <= word.size() || !part.starts_with(word)) return std::nullopt;
  const char c = part[word.size()];
  if (c != ' ' && c != '\t') return std::nullopt;
  return part.substr(word.size() + 1);
}

std::string lowered(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Rounds down rather than toward zero, so one second before 1970 falls on day -1, not day 0.
int64_t dayOf(Date date) { return int64_t(std::floor(date / kDay)); }
// 0 Sunday to 6 Saturday; 1970-01-01 was a Thursday.
int weekdayOf(Date date) { return int(((dayOf(date) + 4) % 7 + 7) % 7); }

constexpr std::array<std::string_view, 7> kDayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                       "thursday", "friday", "saturday"};

// 0 Sunday to 6 Saturday for a weekday's name in any case; Sunday for
// anything else.
int weekdayNamed(const std::string &name) {
  const auto found = std::find(kDayNames.begin(), kDayNames.end(), lowered(std::string(trimmed(name))));
  return found == kDayNames.end() ? 0 : int(found - kDayNames.begin());
}

// The excluded days, read once per chart: the exclusion list's weekday
// names, its "weekends" with the chart's weekend, and its dates by UTC day.
class Exclusions {
 public:
  Exclusions(const std::string &excludes, const std::string &weekend, const DateFormat &format) {
    // Kept in a local because the pieces are views into it.
    const std::string list = lowered(excludes);
    const bool friday = lowered(weekend) == "friday";
    for (std::string_view entry : pieces(list, ',')) {
      // Set even by an entry that matches nothing below; `endOf` then counts day and week lengths
      // through `workingEnd`.
      any_ = true;
      if (entry == "weekends") {
        // Saturday belongs to both weekends; the other day is Friday (5) or Sunday (0).
        days_[friday ? 5 : 0] = days_[6] = true;
        continue;
      }
      if (const auto name = std::find(kDayNames.begin(), kDayNames.end(), entry); name != kDayNames.end())
        days_[size_t(name - kDayNames.begin())] = true;
      else if (const std::optional<Date> date = parseDate(entry, format))
        dates_.insert(dayOf(*date));
    }
  }

  bool any() const { return any_; }
  bool excluded(Date day) const { return days_[size_t(weekdayOf(day))] || dates_.count(dayOf(day)); }

 private:
  bool any_ = false;
  std::array<bool, 7> days_{};
  std::unordered_set<int64_t> dates_;
};

bool readsAsNumber(std::string_view text) { return ChartLayouts::number(text).has_value(); }

class TaskPass {
 public:
  explicit TaskPass(const DiagramSource &source) : source_(source) {
    std::unordered_map<std::string, std::string> settings;
    // A repeated directive overwrites the earlier one, so the last wins.
    for (const LumardDiagramElement &e : source.elements)
      if (e.kind == 0) settings[source.text(e.id)] = source.text(e.label);
    auto setting = [&](const char *name) -> std::optional<std::string> {
      const auto found = settings.find(name);
      return found == settings.end() ? std::nullopt : std::optional(found->second);
    };
    format_ = DateFormat(setting("dateFormat").value_or("YYYY-MM-DD"));
    // Must follow `format_`, which reads the excluded dates. `endOf` dereferences the optional
    // unchecked, relying on this line.
    exclusions_.emplace(setting("excludes").value_or(""), setting("weekend").value_or(""), format_);
    // The directive standing alone turns inclusive end dates on.
    const std::optional<std::string> inclusive = setting("inclusiveEndDates");
    inclusive_ = inclusive && (inclusive->empty() || *inclusive == "true");
    plan_.axisFormat = setting("axisFormat");
    plan_.tickInterval = setting("tickInterval");
    plan_.weekday = weekdayNamed(setting("weekday").value_or(""));
  }

  GanttPlan run() {
    for (uint32_t i = 0; i < source_.elements.size(); ++i) {
      const LumardDiagramElement &e = source_.elements[i];
      if (e.kind == 1) plan_.sections.push_back(i);
      if (e.kind == 2) task(i, e);
    }
    // Moves the plan out, so a pass can run only once.
    return std::move(plan_);
  }

 private:
  std::optional<Date> date(std::string_view text) const { return parseDate(text, format_); }

  // The given ids' ends ("after") or starts ("until"), latest or earliest.
  std::optional<Date> referred(std::string_view ids, bool ends) const {
    // Unknown ids are skipped; if none is known the result is empty and the caller picks the
    // fallback. With ends on days 3 and 5, "after a b" gives day 5.
    std::optional<Date> out;
    for (std::string_view id : words(ids)) {
      const auto found = ids_.find(std::string(id));
      if (found == ids_.end()) continue;
      const Task &t = plan_.tasks[found->second];
      const Date d = ends ? t.end : t.start;
      out = !out ? d : ends ? std::max(*out, d) : std::min(*out, d);
    }
    return out;
  }

  bool takesId(std::string_view first, std::string_view second) const {
    // Two pieces are ambiguous: "a1, 3d" is an id and a length, "2024-01-01, 3d" a start and a
    // length. The first is an id only if it cannot be a start and the second reads as an end.
    return !date(first) && !first.starts_with("after") && !duration(first) && !readsAsNumber(first) &&
           (date(second) || duration(second) || second.starts_with("until"));
  }

  // Working days from `start`: each excluded day walked over adds one.
  Date workingEnd(Date start, double days) const {
    const double n0 = std::ceil(days);
    // Written as a negation so that NaN returns here too, along with zero and negative amounts.
    if (!(n0 >= 1)) return start;
    double n = n0;
    Date cursor = start;
    // Two days from a Friday with weekends excluded: Friday counts, Saturday and Sunday do not,
    // Monday does, and the cursor stops on Tuesday, the exclusive end.
    for (int step = 0; step < kMaxWalk && n > 0 && cursor + kDay <= kDateLimit; ++step) {
      if (!exclusions_->excluded(cursor)) n -= 1;
      cursor += kDay;
    }
    return cursor;
  }

  Date endOf(std::string_view part, Date start) const {
    if (const auto ids = reference(part, "until")) return referred(*ids, false).value_or(start);
    if (const std::optional<Length> length = duration(part)) {
      // A week is seven working days: "1w" from a Monday with weekends excluded ends on Wednesday
      // of the next week. Other units run straight through excluded days.
      if (exclusions_->any() && (length->unit == "d" || length->unit == "w"))
        return workingEnd(start, length->amount * (length->unit == "w" ? 7 : 1));
      return add(*length, start);
    }
    // An inclusive end of 5 January becomes midnight on the 6th, so the 5th is covered; lengths
    // and "until" are unaffected.
    if (const std::optional<Date> d = date(part)) return inclusive_ ? *d + kDay : *d;
    return start;
  }

  void task(uint32_t element, const LumardDiagramElement &e) {
    static constexpr std::array<std::pair<std::string_view, TaskTag>, 5> kTags = {
        {{"active", active}, {"done", done}, {"crit", crit}, {"milestone", milestone}, {"vert", vert}}};
    const std::string metadata = source_.text(e.style);
    std::vector<std::string_view> parts = pieces(metadata, ',');
    Task t;
    t.element = element;
    t.name = source_.text(e.label);
    if (e.parent != LUMARD_NONE) t.section = e.parent;
    size_t at = 0;
    // Only leading pieces are tags: "done, crit, a1, 3d" stops at "a1", and a tag word further on
    // is read as an id or date.
    for (; at < parts.size(); ++at) {
      const auto tag = std::find_if(kTags.begin(), kTags.end(), [&](const auto &k) { return k.first == parts[at]; });
      if (tag == kTags.end()) break;
      t.tags |= tag->second;
    }
    parts.erase(parts.begin(), parts.begin() + long(at));
    // Numbered by position, so the third task defaults to "task3" even if the first two have
    // written ids.
    t.id = "task" + std::to_string(plan_.tasks.size() + 1);
    if (parts.size() == 3 || (parts.size() == 2 && takesId(parts[0], parts[1]))) {
      t.id = std::string(parts[0]);
      parts.erase(parts.begin());
    }
    const Date fallback = previousEnd_.value_or(0);
    t.start = fallback;
    // A single piece is the end, leaving the start at the previous task's end, or at 1970-01-01
    // for the first.
    if (parts.size() >= 2) {
      if (const auto ids = reference(parts[0], "after")) t.start = referred(*ids, true).value_or(fallback);
      else t.start = date(parts[0]).value_or(fallback);
    }
    // An end before the start is raised to it, giving a task of no length.
    t.end = std::max(t.start, endOf(parts.empty() ? std::string_view() : parts.back(), t.start));
    // Stored after the dates are resolved, so a task cannot refer to itself, and before the push,
    // when the size is its index. A repeated id then means the later task.
    ids_[t.id] = plan_.tasks.size();
    // Vertical markers leave the default start of the next task alone.
    if (!t.has(vert)) previousEnd_ = t.end;
    plan_.tasks.push_back(std::move(t));
  }

  const DiagramSource &source_;
  DateFormat format_{"YYYY-MM-DD"};
  std::optional<Exclusions> exclusions_;
  bool inclusive_ = false;
  GanttPlan plan_;
  std::unordered_map<std::string, size_t> ids_;
  std::optional<Date> previousEnd_;
};

}  // namespace

GanttPlan ganttPlan(const DiagramSource &source) { return TaskPass(source).run(); }

}  // namespace lumard::PlanLayouts
