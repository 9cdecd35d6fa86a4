#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FlowSupport.h"
#include "engine/diagram/common/SidewaysWrap.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

// A drawing 2,000 wide at its written order and labels as given, legible at
// 1,000. Each try's width comes from a table by its wrap and order; the
// tries are recorded as "w0.75" (written order, wrapped at 3/4) or
// "r1" (reordered, labels as given), and the standing layout is the last
// one kept.
TEST(SidewaysWrap, LabelsWrapNarrowerBeforeTheWrittenOrderTurns) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  struct Widths {
    double written[3];    // wrapped at 0.75, 0.6, 0.5
    double reordered[4];  // as given, then the same wraps
  };
  const struct {
    const char *name;
    size_t boxes;
    Widths widths;
    bool fits;
    std::vector<std::string> tries;
    std::string standing;
  } cases[] = {
      {"a wrap fits in order", 10, {{1500, 900, 800}, {700, 600, 500, 400}}, true, {"w0.75", "w0.6"}, "w0.6"},
      {"reordered as given fits", 10, {{1900, 1800, 1700}, {950, 900, 850, 800}}, true,
       {"w0.75", "w0.6", "w0.5", "r1"}, "r1"},
      {"reordered fits wrapped", 10, {{1900, 1800, 1700}, {1600, 1200, 990, 800}}, true,
       {"w0.75", "w0.6", "w0.5", "r1", "r0.75", "r0.6"}, "r0.6"},
      {"none fits: the narrowest stands", 10, {{1900, 1800, 1700}, {1750, 1650, 1600, 1690}}, false,
       {"w0.75", "w0.6", "w0.5", "r1", "r0.75", "r0.6", "r0.5"}, "r0.6"},
      {"too many boxes to try", 400, {{900, 900, 900}, {900, 900, 900, 900}}, false, {}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tries;
    std::string last, standing;
    const auto layOut = [&](const DiagramText &with, bool reorder) {
      const double step = with.maxWidth / text.maxWidth;
      const int wrap = step > 0.99 ? -1 : step > 0.7 ? 0 : step > 0.55 ? 1 : 2;
      char name[16];
      std::snprintf(name, sizeof name, "%s%g", reorder ? "r" : "w", wrap < 0 ? 1.0 : std::round(step * 100) / 100);
      last = name;
      tries.push_back(last);
      return reorder ? c.widths.reordered[wrap + 1] : c.widths.written[wrap];
    };
    const bool fits = SidewaysWrap::narrowestThenReordered(text, c.boxes, 2000, 1000, layOut, [&] { standing = last; });
    EXPECT_EQ(fits, c.fits);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(standing, c.standing);
  }
}

}  // namespace
}  // namespace lumard
