// One flowchart laid out on several threads at once gives equal scenes:
// the layout keeps no state between calls (also run under ThreadSanitizer).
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

void expectEqualFromThreads(const DiagramSource &source) {
  const PageLayoutStyle style = test::readerStyle();
  const std::string expected = fingerprint(DiagramRenderer::scene(source, style));
  std::vector<std::string> seen(6);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = fingerprint(DiagramRenderer::scene(source, style)); });
  for (std::thread &t : threads) t.join();
  for (const std::string &s : seen) EXPECT_EQ(s, expected);
}

TEST(FlowchartLayout, EqualScenesFromSeveralThreads) {
  const DiagramSource source = DiagramSource::parse(
      "flowchart LR\n  subgraph S[Stage $$x^2$$]\n    direction TB\n    a[**Bold**] --> b((Round))\n  end\n"
      "  b -->|go| c{Pick}\n  c -.-> d[(Store)]\n  c ==> a\n  d@{ shape: json, title: T }\n");
  expectEqualFromThreads(source);
}

TEST(SequenceLayout, EqualScenesFromSeveralThreads) {
  expectEqualFromThreads(DiagramSource::parse(
      "sequenceDiagram\n  autonumber\n  box Aqua Team\n  actor A\n  participant B\n  end\n  A->>+B: $$x^2$$\n"
      "  loop every **minute**\n  B-->>-A: done\n  Note over A,B: ok\n  end\n  create participant C\n  B->>C: new\n"));
}

TEST(RailroadLayout, EqualScenesFromSeveralThreads) {
  expectEqualFromThreads(DiagramSource::parse(
      "railroad-abnf-beta\n  date = 4DIGIT \"-\" [ 2DIGIT ] *( a / b )\n  name = ALPHA 1*(ALPHA / \"-\")\n"));
}

}  // namespace
}  // namespace lumard
