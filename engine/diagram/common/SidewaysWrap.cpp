#include "engine/diagram/common/SidewaysWrap.h"

#include <algorithm>
#include <iterator>

#include "engine/diagram/text/TextRows.h"

namespace lumard::SidewaysWrap {

namespace {

// Fractions of the usual wrap width, narrowest last: below half of it a
// label's words break within themselves too often to read well.
constexpr double steps[] = {0.75, 0.6, 0.5};
// The boxes laid out over all tries: a graph of a few hundred boxes takes a
// good share of a preview's time for one layout.
constexpr size_t boxesOverAllTries = 300;

// Lays `text` out and keeps it where it stands narrower than `width`, the
// one standing; returns whether it stands within `legible`.
bool keepNarrower(const DiagramText &text, double &width, double legible,
                  const std::function<double(const DiagramText &)> &layOut, const std::function<void()> &keep) {
  const double tried = layOut(text);
  if (tried >= width) return false;
  keep();
  width = tried;
  return tried <= legible;
}

}  // namespace

bool narrower(const DiagramText &text, size_t boxes, const std::function<bool(const DiagramText &)> &fits) {
  const size_t count = std::size(steps);
  const size_t tries = std::min(count, boxesOverAllTries / std::max<size_t>(boxes, 1));
  for (size_t k = count - tries; k < count; ++k) {
    DiagramText narrow = text;
    narrow.maxWidth = text.maxWidth * steps[k];
    if (fits(narrow)) return true;
  }
  return false;
}

double rowWidth(const DiagramText &tried, const DiagramText &usual) {
  return tried.maxWidth < usual.maxWidth ? tried.maxWidth : TextRows::widestLine;
}

bool narrowest(const DiagramText &text, size_t boxes, double width, double legible,
               const std::function<double(const DiagramText &)> &layOut, const std::function<void()> &keep) {
  return narrower(text, boxes, [&](const DiagramText &t) { return keepNarrower(t, width, legible, layOut, keep); });
}

bool narrowestThenReordered(const DiagramText &text, size_t boxes, double width, double legible,
                            const std::function<double(const DiagramText &, bool)> &layOut,
                            const std::function<void()> &keep) {
  const auto tryWith = [&](bool reorder) {
    return [&, reorder](const DiagramText &t) {
      return keepNarrower(t, width, legible, [&](const DiagramText &u) { return layOut(u, reorder); }, keep);
    };
  };
  if (narrower(text, boxes, tryWith(false))) return true;
  if (boxes > boxesOverAllTries) return false;
  return tryWith(true)(text) || narrower(text, boxes, tryWith(true));
}

}  // namespace lumard::SidewaysWrap
