// The plan parser: typical Gantt charts (time per diagram, median of
// repetitions) and Gantt sources up to 1 MiB (MB/s, steady as the size
// doubles): many tasks, and the worst case of a quote left open, which runs
// over every blank line to the last task, then reads them again.
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

const std::vector<std::string> &typical() {
  static const std::vector<std::string> diagrams = {
      "gantt\n  title A Gantt Diagram\n  dateFormat YYYY-MM-DD\n  section Section\n"
      "  A task          :a1, 2014-01-01, 30d\n  Another task    :after a1, 20d\n  section Another\n"
      "  Task in Another :2014-01-12, 12d\n  another task    :24d\n",
      "gantt\n  dateFormat HH:mm\n  axisFormat %H:%M\n  excludes weekends\n  todayMarker off\n"
      "  section Build\n  \"Compile #35;1\" : crit, done, c1, 10:00, 30m\n  Test : active, t1, after c1, 45m\n"
      "  Ship : milestone, m1, after t1, 0m\n  click c1 href \"https://example.com\"\n",
  };
  return diagrams;
}

void BM_GanttTypical(benchmark::State &state) { lumard::bench::parseEach(state, typical()); }
BENCHMARK(BM_GanttTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

std::string tasks(size_t size) {
  std::string out = "gantt\ndateFormat YYYY-MM-DD\nsection S\n";
  for (size_t i = 0; out.size() + 40 < size; ++i) out += "Task " + std::to_string(i) + " : t" + std::to_string(i) + ", 2024-01-01, 3d\n";
  return out;
}

std::string unmatchedQuote(size_t size) { return "gantt\n\"open : 1d" + std::string(size - 30, '\n') + "last : 1d\n"; }

void BM_GanttTasks(benchmark::State &state) { lumard::bench::parseSized(state, tasks); }
void BM_GanttUnmatchedQuote(benchmark::State &state) { lumard::bench::parseSized(state, unmatchedQuote); }
BENCHMARK(BM_GanttTasks)->RangeMultiplier(2)->Range(1 << 16, 1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GanttUnmatchedQuote)->RangeMultiplier(2)->Range(1 << 16, 1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
