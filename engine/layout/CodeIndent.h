// Where the continuation of a wrapped code line starts: past the source
// line's own indentation, then the hanging indent, so a wrapped line never
// reads as a shallower level and box drawings keep their columns.
#pragma once

#include <algorithm>
#include <string_view>

namespace lumard {

// The width of a code line's leading spaces and tabs, in cells of `cell`
// points (a tab runs to the next multiple of four cells).
inline double leadingWidth(std::string_view bytes, double cell) {
  long cells = 0;
  for (char c : bytes) {
    if (c == ' ') {
      ++cells;
    } else if (c == '\t') {
      cells = (cells / 4 + 1) * 4;
    } else {
      break;
    }
  }
  return double(cells) * cell;
}

// The x of a continuation line of a source line led by `lead`: the lead and
// the hanging indent, but never more than half the width, which stays for text.
inline double continuationIndent(double hangingIndent, double lead, double width) {
  return std::min(hangingIndent + lead, std::max(width / 2, hangingIndent));
}

}  // namespace lumard
