// Gantt task dates beside npm mermaid's Gantt database: a generated table of
// every task's start and end in the corpus charts
// (scripts/plans/gantt-peers.mjs). Marked charts differ on purpose and are
// only listed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "engine/diagram/plans/GanttTasks.h"

namespace lumard {
namespace {

struct Row {
  const char *file, *chart, *expected, *mark;
};

// Every task's start and end in milliseconds, as the table writes them.
std::string times(const std::string &chart) {
  std::string out;
  for (const PlanLayouts::Task &t : PlanLayouts::ganttPlan(DiagramSource::parse(chart)).tasks) {
    if (!out.empty()) out += "|";
    out += std::to_string(std::llround(t.start * 1000)) + " " + std::to_string(std::llround(t.end * 1000));
  }
  return out;
}

TEST(GanttPeers, TaskDatesAsMermaid) {
  const Row rows[] = {
#include "gantt_tasks.inc"
  };
  std::map<std::string, int> marked;
  for (const Row &r : rows) {
    if (*r.mark) {
      marked[r.mark] += times(r.chart) != r.expected;
      continue;
    }
    EXPECT_EQ(times(r.chart), r.expected) << r.file << "\n" << r.chart;
  }
  for (const auto &[mark, count] : marked) std::printf("expected differences (%s): %d charts\n", mark.c_str(), count);
}

}  // namespace
}  // namespace lumard
