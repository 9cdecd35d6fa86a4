// Where a Gantt chart's date ticks fall and which of them carry a label:
// the written "tickInterval" or an automatic step, coarser when it would
// give too many lines, weekly steps starting on the chart's weekday, month
// and year steps on the calendar's month and year starts, and labels far
// enough apart never to meet.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagram/plans/PlanDates.h"

namespace lumard::PlanLayouts {

struct GanttTicks {
  std::vector<Date> dates;  // the tick lines, from the first at or after the axis start; at most 60
  size_t every = 1;         // a label on every `every`-th tick, from the first
};

// The ticks of an axis `width` points wide from `start` over `span`
// seconds; `labelWidth` measures the label of a tick at a date. `weekday`:
// 0 Sunday to 6 Saturday.
GanttTicks ganttTicks(const std::optional<std::string> &interval, int weekday, Date start, double span,
                      double width, const std::function<double(Date)> &labelWidth);

}  // namespace lumard::PlanLayouts
