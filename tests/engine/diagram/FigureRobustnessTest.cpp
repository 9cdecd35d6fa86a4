// Hostile treemaps, packet diagrams and Venn diagrams through parse, layout
// and drawing on a layout worker's stack under a memory limit: a finite
// picture of their kind every time.
#include <gtest/gtest.h>

#include "DiagramPicture.h"
#include "core/mermaid/worker_limits.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

// Scaled down in CTest (the more under the sanitizers); the diagram
// benchmark runs the full sizes.
const int kScale = lumard::test::sanitized() ? 10 : 2;

TEST(FigureRobustness, HostileFiguresEndWithAPicture) {
  std::string deep = "treemap-beta\n";
  for (size_t i = 0; deep.size() + i + 8 < (1u << 20); ++i) deep += std::string(i, ' ') + "n: 1\n";  // ~1,450 levels
  std::string leaves = "treemap-beta\nRoot\n";
  for (int i = 0; i < 100000 / kScale; ++i) leaves += " " + std::string(1, char('a' + i % 26)) + ": " + std::to_string(i % 7 + 1) + "\n";
  std::string sets = "venn-beta\n", all = "union ";
  for (int i = 0; i < 10000 / kScale; ++i) {
    sets += "set S" + std::to_string(i) + "\n";
    all += (i ? ",S" : "S") + std::to_string(i);
  }
  sets += all + "[\"All\"]\n";
  const auto packet = [](const char *perRow) {
    return "---\nconfig:\n  packet:\n    bitsPerRow: " + std::string(perRow) + "\n---\npacket\n0-4294967295: all\n";
  };
  std::string layered = "packet\n";
  for (int i = 0; i < 100; ++i) layered += "0-4294967295: x\n";
  const struct {
    const char *name;
    std::string text;
    const char *kind;
  } inputs[] = {
      {"all bits at 1 a row", packet("1"), "Packet"},
      {"all bits at 3 a row", packet("3"), "Packet"},
      {"all bits, many times over", layered, "Packet"},
      {"the deepest treemap of a mebibyte", deep, "Treemap"},
      {"100,000 sibling leaves", leaves, "Treemap"},
      {"10,000 sets and their union", sets, "Venn"},
  };
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &input : inputs) test::expectPicture(input.text, input.name, {input.kind});
    });
  });
}

}  // namespace
}  // namespace lumard
