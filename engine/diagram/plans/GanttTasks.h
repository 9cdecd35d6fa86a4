// A Gantt chart's tasks with their dates: the chart's settings read from its
// directives, then each task's metadata (tags, id, start, end) in element
// order, later tasks starting after earlier ones by id or by default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/plans/PlanDates.h"

namespace lumard::PlanLayouts {

enum TaskTag : uint8_t { active = 1, done = 2, crit = 4, milestone = 8, vert = 16 };

struct Task {
  uint32_t element = 0;
  std::string id;
  std::string name;
  Date start = 0, end = 0;  // end never before start
  uint8_t tags = 0;         // TaskTag bits
  std::optional<uint32_t> section;

  bool has(TaskTag tag) const { return (tags & tag) != 0; }
};

struct GanttPlan {
  std::vector<Task> tasks;          // in element order, markers included
  std::vector<uint32_t> sections;   // element indices, in element order
  std::optional<std::string> axisFormat;
  std::optional<std::string> tickInterval;
  int weekday = 0;  // the day weekly ticks fall on, 0 Sunday to 6 Saturday
};

GanttPlan ganttPlan(const DiagramSource &source);

}  // namespace lumard::PlanLayouts
