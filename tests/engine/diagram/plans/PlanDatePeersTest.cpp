// Gantt dates beside their peers: generated tables of what npm dayjs reads
// and npm d3-time-format writes (scripts/plans/date-peers.mjs). Marked cases
// differ on purpose and are only listed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/diagram/plans/PlanDates.h"

namespace lumard {
namespace {

using namespace PlanLayouts;

// A parsing case: text `a` read in format `b` should give `expected`, milliseconds since 1970 as
// decimal digits or "none". `mark` labels a tolerated difference and must not be null, since its
// first character is tested.
struct Row {
  const char *a, *b, *expected, *mark;
};

// Asserts nothing, so marked differences show up in the output without failing the test.
void listMarked(const std::map<std::string, int> &marked) {
  for (const auto &[mark, count] : marked) std::printf("expected differences (%s): %d\n", mark.c_str(), count);
}

TEST(PlanDatePeers, ParseDateAsDayjs) {
  const Row rows[] = {
#include "dayjs_cases.inc"
  };
  std::map<std::string, int> marked;
  for (const Row &r : rows) {
    const std::optional<Date> d = parseDate(r.a, r.b);
    // Dates count seconds, so 7.1 becomes "7100"; rounding keeps floating-point error from costing
    // a millisecond.
    const std::string ours = d ? std::to_string(std::llround(*d * 1000)) : "none";
    // Agreement is tested first, so a marked row that matches is not counted.
    if (ours == r.expected) continue;
    if (*r.mark) ++marked[r.mark];
    else ADD_FAILURE() << '"' << r.a << "\" / " << r.b << ": " << ours << ", dayjs " << r.expected;
  }
  listMarked(marked);
}

TEST(PlanDatePeers, FormatDateAsD3) {
  struct Written {
    long long ms;
    const char *format, *expected, *mark;
  };
  const Written rows[] = {
#include "d3_cases.inc"
  };
  std::map<std::string, int> marked;
  for (const Written &r : rows) {
    // Converting before dividing keeps the fraction: 1500 ms becomes 1.5, not 1.
    const std::string ours = formatDate(double(r.ms) / 1000, r.format);
    if (ours == r.expected) continue;
    if (*r.mark) ++marked[r.mark];
    else ADD_FAILURE() << r.ms << " / " << r.format << ": " << ours << ", d3 " << r.expected;
  }
  listMarked(marked);
}

}  // namespace
}  // namespace lumard
