// FigureLayouts::squarify against npm d3-hierarchy's
// `treemapSquarify.ratio(1)` over random flat value lists
// (tests/fixtures/figures/d3-squarify.tsv, made by
// scripts/figures/d3-squarify): the same rectangles to a millionth of the
// tile. d3 rates a row by the remaining value and rectangle where these use
// one area per unit for the whole call, and places a row by its share of
// the remaining value: the two agree but for rounding in the last bits.
// One known difference: once the remaining rectangle is narrower or lower
// than half a point, every value left gets that whole sliver here, where d3
// goes on cutting it into rows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/diagram/figures/FigureLayouts.h"

namespace lumard {
namespace {

TEST(Squarify, MatchesD3HierarchyOnRandomLists) {
  std::ifstream in(LUMARD_FIXTURES_DIR "/figures/d3-squarify.tsv");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0;
  size_t rectangles = 0, slivers = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double width = 0, height = 0;
    size_t n = 0;
    fields >> width >> height >> n;
    std::vector<double> values(n);
    for (double &v : values) fields >> v;
    std::vector<graphics::Rect> d3(n);
    for (graphics::Rect &r : d3) {
      double x0, y0, x1, y1;
      fields >> x0 >> y0 >> x1 >> y1;
      r = {{x0, y0}, {x1 - x0, y1 - y0}};
    }
    ASSERT_TRUE(fields) << "row " << rows;
    ++rows;
    const std::vector<FigureLayouts::Tile> tiles = FigureLayouts::squarify(values, {{0, 0}, {width, height}});
    ASSERT_EQ(tiles.size(), n) << "row " << rows;
    const double tolerance = 1e-6 * std::max(width, height);
    for (const FigureLayouts::Tile &t : tiles) {
      const graphics::Rect &theirs = d3[t.item];
      const bool same = std::fabs(t.rect.minX() - theirs.minX()) <= tolerance &&
                        std::fabs(t.rect.minY() - theirs.minY()) <= tolerance &&
                        std::fabs(t.rect.maxX() - theirs.maxX()) <= tolerance &&
                        std::fabs(t.rect.maxY() - theirs.maxY()) <= tolerance;
      const graphics::Rect around = t.rect.insetBy(-tolerance, -tolerance);
      const bool sliver = (t.rect.size.width < 0.5 || t.rect.size.height < 0.5) && around.minX() <= theirs.minX() &&
                          around.minY() <= theirs.minY() && theirs.maxX() <= around.maxX() &&
                          theirs.maxY() <= around.maxY();
      slivers += !same && sliver;
      EXPECT_TRUE(same || sliver) << "row " << rows << " value " << t.item << " (" << values[t.item] << ")";
      ++rectangles;
    }
  }
  EXPECT_EQ(rows, 250);
  EXPECT_GT(rectangles, 3000u);
  EXPECT_LE(slivers, 10u);
}

}  // namespace
}  // namespace lumard
