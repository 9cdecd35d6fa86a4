// Where a Gantt chart's date ticks fall and which of them carry a label:
// the written "tickInterval" or an automatic step, coarser when it would
// give too many lines, weekly steps starting on the chart's weekday, and
// labels far enough apart never to meet.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/diagram/plans/PlanDates.h"

namespace lumard::PlanLayouts {

struct GanttTicks {
  double step = 0;   // seconds between tick lines
  Date first = 0;    // the first tick, at or after the axis start
  size_t count = 0;  // tick lines, at most 60
  size_t every = 1;  // a label on every `every`-th tick, from the first
};

// The ticks of an axis `width` points wide from `start` over `span`
// seconds; `labelWidth` measures the label of a tick at a date. `weekday`:
// 0 Sunday to 6 Saturday.
GanttTicks ganttTicks(const std::optional<std::string> &interval, int weekday, Date start, double span,
                      double width, const std::function<double(Date)> &labelWidth);

}  // namespace lumard::PlanLayouts
