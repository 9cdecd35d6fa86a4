// One diagram laid out on several threads at once gives equal scenes:
// the layouts keep no state between calls (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

using graphics::Point;

std::string fingerprint(const DiagramScene &scene) {
  std::string out = std::to_string(scene.size.width) + "x" + std::to_string(scene.size.height) + "\n";
  for (const DiagramItem &item : scene.items) {
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) {
      for (const auto &e : s->path->elements())
        for (const Point &p : e.points) out += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
      out += std::to_string(s->lineWidth) + "\n";
    } else if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
      out += "text " + std::to_string(t->at.x) + "," + std::to_string(t->at.y) + "\n";
    }
  }
  for (const auto &l : scene.labels)
    out += std::string(l.text.begin(), l.text.end()) + std::to_string(l.frame.minX()) + "\n";
  return out + std::string(scene.description.begin(), scene.description.end());
}

void expectEqualScenesFromSeveralThreads(const std::string &mermaid) {
  const DiagramSource source = DiagramSource::parse(mermaid);
  const PageLayoutStyle style = test::readerStyle();
  const std::string expected = fingerprint(DiagramRenderer::scene(source, style));
  std::vector<std::string> seen(6);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = fingerprint(DiagramRenderer::scene(source, style)); });
  for (std::thread &t : threads) t.join();
  for (const std::string &s : seen) EXPECT_EQ(s, expected) << mermaid;
}

TEST(FlowchartLayout, EqualScenesFromSeveralThreads) {
  expectEqualScenesFromSeveralThreads(
      "flowchart LR\n  subgraph S[Stage $$x^2$$]\n    direction TB\n    a[**Bold**] --> b((Round))\n  end\n"
      "  b -->|go| c{Pick}\n  c -.-> d[(Store)]\n  c ==> a\n  d@{ shape: json, title: T }\n");
}

TEST(TimelineAndTreeViewLayouts, EqualScenesFromSeveralThreads) {
  expectEqualScenesFromSeveralThreads("timeline\nsection S\n2021 : a : b\n2022\n: c\nsection T\n2023");
  expectEqualScenesFromSeveralThreads("timeline TD\nsection S\n2021 : a : b\n2022");
  expectEqualScenesFromSeveralThreads(
      "---\nconfig:\n  treeView:\n    showIcons: true\n---\ntreeView-beta\nsrc/\n  a.c icon(fa:car)\n  b\n    c");
}

}  // namespace
}  // namespace lumard
