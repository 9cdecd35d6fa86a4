// Gantt date calls per second: reading task dates with a format compiled
// once per chart, reading lengths, moving by months and writing axis labels.
#include <benchmark/benchmark.h>

#include "engine/diagram/plans/PlanDates.h"

namespace {

using namespace lumard::PlanLayouts;

void BM_PlanParseDate(benchmark::State &state) {
  const DateFormat format("YYYY-MM-DD HH:mm");
  for (auto _ : state) benchmark::DoNotOptimize(parseDate("2024-03-05 07:04", format));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_PlanDurationAdd(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(add(*duration("2M"), 1.7e9));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_PlanFormatDate(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(formatDate(1.7e9, "%Y-%m-%d %b %a %j"));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlanParseDate);
BENCHMARK(BM_PlanDurationAdd);
BENCHMARK(BM_PlanFormatDate);

}  // namespace
