#include "engine/draw/BlockRows.h"

#include <algorithm>

namespace lumard {

BlockRows rowsMeeting(const LaidBlock &laid, double top, double bottom, double slack) {
  const auto &rules = laid.rules;
  if (rules.empty()) return {0, laid.lines.size(), 0, 0};
  const double low = top - slack;
  const double high = bottom + slack;
  // Row r runs from the bottom of rule r - 1 (0 for the first) to rule r.
  const auto rowsBefore = [&](auto &&isBefore) {
    return size_t(std::partition_point(rules.begin(), rules.end(), isBefore) - rules.begin());
  };
  const size_t firstRow = rowsBefore([&](const graphics::Rect &r) { return r.maxY() < low; });
  // The first row starting below `high` is the one after the first rule below it.
  const size_t endRow = std::min(rowsBefore([&](const graphics::Rect &r) { return r.maxY() <= high; }) + 1,
                                 rules.size());
  const auto linesAbove = [&](size_t row) -> size_t {
    if (row == 0) return 0;
    if (row >= rules.size()) return laid.lines.size();
    const double rowTop = rules[row - 1].maxY();
    return size_t(std::partition_point(laid.lines.begin(), laid.lines.end(),
                                       [&](const LineBox &box) { return box.origin.y < rowTop; }) -
                  laid.lines.begin());
  };
  const size_t firstLine = linesAbove(firstRow);
  return {firstLine, std::max(linesAbove(endRow), firstLine), firstRow, std::max(endRow, firstRow)};
}

}  // namespace lumard
