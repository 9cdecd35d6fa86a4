// Hostile outlines laid out on a worker-sized stack under a memory cap:
// every walk of the layouts keeps its own stack, so a tree as deep as the
// source allows still gives a finite scene. Sizes are scaled down from the
// megabyte the parser's own test reads, to keep the suite fast.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "FlowSupport.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

TEST(OutlineRobustness, HostileOutlinesGiveFiniteScenes) {
  const PageLayoutStyle style = test::readerStyle();
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const char *header : {"mindmap\n", "kanban\n", "ishikawa\n"}) {
        std::string deep = header;
        for (size_t i = 0; i < 700; ++i) deep += std::string(i, '\t') + "x\n";
        std::string wide = std::string(header) + "root\n";
        for (int i = 0; i < 5000; ++i) wide += "  s\n    c\n";
        std::string meta = std::string(header) + "root\n  card @{ ";
        while (meta.size() < 100000) meta += "ticket: 'v', assigned:v,";
        std::mt19937 rng(64);
        std::string bytes = header;
        for (int i = 0; i < 20000; ++i) bytes += char(rng());
        for (const std::string &text : {deep, wide, meta + "}\n", bytes}) {
          const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style);
          EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height)) << header;
        }
      }
    });
  });
}

}  // namespace
}  // namespace lumard
