// Charts from the fixtures through parse, layout and drawing, and hostile
// charts of up to a megabyte that end with a picture on a layout worker's
// stack under a memory limit.
#include <gtest/gtest.h>

#include "DiagramCorpus.h"
#include "DiagramPicture.h"
#include "core/mermaid/worker_limits.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using Kind = DiagramSource::Kind;

void expectPicture(const std::string &text, const char *name) {
  test::expectPicture(text, name, {"XY chart", "Quadrant chart", "Radar chart"});
}

TEST(ChartRobustness, FixtureChartsAreDrawn) {
  int drawn = 0;
  for (const std::string &fence : test::mermaidFences(test::readFile(LUMARD_FIXTURES_DIR "/charts.md"))) {
    const Kind kind = DiagramSource::parse(fence).kind;
    if (kind != Kind::xychart && kind != Kind::quadrant && kind != Kind::radar) continue;
    expectPicture(fence, fence.c_str());
    ++drawn;
  }
  EXPECT_EQ(drawn, 8);
}

// Scaled down (under the sanitizers, whose shadow memory and checks slow
// them, the more); the diagram benchmark runs the full sizes.
const int kScale = lumard::test::sanitized() ? 20 : 4;

TEST(ChartRobustness, HostileChartsEndWithAPicture) {
  std::string axes = "radar-beta\naxis " + std::string(250000 / kScale, ',') + "\n";
  while (axes.size() < (1u << 20) / kScale - 8) axes += "curve c{1}\n";  // about 50,000 curves
  std::string bars = "xychart\nbar [";
  for (int i = 0; i < 500000 / kScale; ++i) bars += "1,";
  bars += "]";
  std::string props = "quadrantChart\nclassDef hot ";
  for (int i = 0; i < 50000 / kScale; ++i) props += "radius: " + std::to_string(i % 9) + ", ";
  for (int i = 0; i < 50000 / kScale; ++i) props.append("P" + std::to_string(i) + ":::hot: [0.5, 0.5]\n");
  const std::pair<const char *, std::string> inputs[] = {
      {"a billion rings", "radar-beta\naxis a, b, c\nticks 1000000000\ncurve x{1, 2, 3}"},
      {"250,000 axes, 50,000 curves", axes},
      {"500,000 bar entries", bars},
      {"a class of 50,000 properties named by 50,000 points", props},
      {"a range of -1e308 to 1e308", "xychart\ny-axis -1e308 --> 1e308\nbar [1e308, -1e308]\nline [0, 1]"},
      {"one value of -1e20", "xychart\nbar [-1e20]"},
      {"huge radii and strokes", "quadrantChart\nA: [0.5, 0.5] radius: 1e300, stroke-color: red, stroke-width: 1e300"},
  };
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[name, text] : inputs) {
        EXPECT_LE(text.size(), 1u << 20) << name;
        expectPicture(text, name);
      }
    });
  });
}

}  // namespace
}  // namespace lumard
