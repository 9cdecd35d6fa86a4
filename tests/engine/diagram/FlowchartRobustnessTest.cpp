// Flowcharts from the repository's fixtures, and every drawn kind from the
// fuzz corpora, through parse, layout and drawing; and oversized ones, which end with a
// picture or the error box.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DiagramCorpus.h"
#include "FlowSupport.h"
#include "core/mermaid/hostile_inputs.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/flowchart/FlowchartLayout.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using Kind = DiagramSource::Kind;

using test::mermaidFences;
using test::readFile;
using test::words;

bool flowchartFamily(Kind k) {
  return k == Kind::flowchart || k == Kind::usecase || k == Kind::swimlane || k == Kind::agentflow;
}

// Drawn with a finite size, not as a message box, and every visible node's
// label among the scene's labels.
void expectDrawn(const std::string &text, const std::string &where) {
  SCOPED_TRACE(where);
  const DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error) << source.error->message;
  ASSERT_TRUE(flowchartFamily(source.kind));
  const DiagramScene scene = DiagramRenderer::scene(source, test::readerStyle());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  EXPECT_EQ(scene.description.find(u"isn't drawn yet"), std::u16string::npos);
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != 1 || (e.flags & 5) || e.parent != LUMARD_NONE) continue;  // plain, top-level nodes
    const std::u16string label = words(unicode::decodeUtf8(source.text(e.label)));
    bool found = false;
    for (const auto &l : scene.labels) found |= words(l.text).find(label) != std::u16string::npos;
    EXPECT_TRUE(found) << source.text(e.label);
  }
}

TEST(FlowchartRobustness, FixturesAreDrawn) {
  int drawn = 0;
  for (const char *name : {"/flowchart.md", "/mermaid/dialects.md", "/sample.md"})
    for (const std::string &fence : mermaidFences(readFile(std::string(LUMARD_FIXTURES_DIR) + name))) {
      if (!flowchartFamily(DiagramSource::parse(fence).kind)) continue;
      expectDrawn(fence, name);
      ++drawn;
    }
  expectDrawn(readFile(LUMARD_FIXTURES_DIR "/mermaid/flowchart.mmd"), "flowchart.mmd");
  EXPECT_GE(drawn, 12);
}

// Every drawn kind among them, not only flowcharts.
TEST(FlowchartRobustness, FuzzCorpusScenesAreFinite) {
  // The flowchart and chart targets pick their header by the first byte,
  // as the fuzz targets do; the diagram targets' inputs are whole texts.
  static const std::vector<std::string> flowchartHeaders = {"flowchart ", "graph ", "swimlane-beta\n",
                                                            "agentflow-beta\n", "usecase-beta\n"};
  static const std::vector<std::string> chartHeaders = {"pie ", "xychart-beta ", "quadrantChart\n", "radar-beta\n"};
  const std::filesystem::path corpus = LUMARD_SOURCE_DIR "/tests/fuzz/corpus";
  const PageLayoutStyle style = test::readerStyle();
  std::map<Kind, int> laid;
  for (const auto &[target, headers] : {std::pair{"flowchart_parse", &flowchartHeaders}, {"charts_parse", &chartHeaders},
                                        {"diagram_parse", nullptr}, {"engine_diagram_render", nullptr}}) {
    for (const auto &entry : std::filesystem::directory_iterator(corpus / target)) {
      const std::string data = readFile(entry.path());
      std::string text = data;
      if (headers)
        text = (*headers)[data.empty() ? 0 : uint8_t(data[0]) % headers->size()] + (data.empty() ? "" : data.substr(1));
      const DiagramSource source = DiagramSource::parse(text);
      const DiagramScene scene = DiagramRenderer::scene(source, style);
      if (scene.description.find(u"isn't drawn yet") != std::u16string::npos) continue;
      EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height)) << entry.path();
      for (const DiagramItem &item : scene.items) {
        const auto *shape = std::get_if<DiagramShape>(&item.payload);
        EXPECT_TRUE(!shape || shape->path->isFinite()) << entry.path();
      }
      ++laid[source.kind];
    }
  }
  for (Kind kind : {Kind::flowchart, Kind::pie, Kind::xychart, Kind::quadrant, Kind::radar})
    EXPECT_GT(laid[kind], 0) << DiagramSource::kindName(kind);
}

TEST(FlowchartRobustness, HugeInputsEndWithAPictureOrTheErrorBox) {
  std::string nested = "flowchart TD\n";
  for (int i = 0; i < 10000; ++i) nested += "subgraph s" + std::to_string(i) + "\n";
  nested += "x --> y\n";
  for (int i = 0; i < 10000; ++i) nested += "end\n";
  std::string chain = "flowchart TD\n";
  for (int i = 0; i < 5000; ++i) chain += "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
  std::string big = "flowchart LR\n";
  for (int i = 0; big.size() < (1u << 20); ++i)
    big += "a" + std::to_string(i % 3000) + "[Node] --> b" + std::to_string(i * 7 % 3000) + "(Other)\n";
  const PageLayoutStyle style = test::readerStyle();
  for (const std::string *text : {&nested, &chain, &big}) {
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(*text), style);
    EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
    EXPECT_GT(scene.size.width, 0);
    const bool picture = scene.description.rfind(u"Flowchart", 0) == 0;
    const bool errorBox = scene.description.rfind(u"Mermaid error", 0) == 0;
    EXPECT_TRUE(picture || errorBox) << unicode::encodeUtf8(scene.description.substr(0, 80));
  }
}

TEST(FlowchartRobustness, FanOutsAndOversizedGraphsEndWithTheTooLargeBox) {
  using mermaid::testing::fanOut;
  // A fan-out of a million edges stops in the parser. Two statements of
  // 10,000 edges each are read whole, and the layout refuses them at the
  // line that went past its 20,000 nodes and edges.
  auto group = [](const std::string &prefix) {
    std::string out;
    for (int i = 0; i < 100; ++i) out += (i ? "&" : "") + prefix + std::to_string(i);
    return out;
  };
  const std::string twice = "flowchart LR\n" + group("a") + " --> " + group("b") + "\n" + group("a") + " --> " + group("c");
  const struct {
    std::string text;
    const char16_t *start;
  } cases[] = {
      {fanOut(1000), u"Mermaid error on line 2: the diagram is too large"},
      {twice, u"Mermaid error on line 3: the diagram is too large"},
  };
  const PageLayoutStyle style = test::readerStyle();
  mermaid::testing::underMemoryLimit([&] {
    for (const auto &c : cases) {
      const DiagramSource source = DiagramSource::parse(c.text);
      const DiagramScene scene = DiagramRenderer::scene(source, style);
      EXPECT_TRUE(scene.description.starts_with(c.start)) << unicode::encodeUtf8(scene.description.substr(0, 80));
    }
  });
  // One statement of them is laid out.
  EXPECT_FALSE(FlowchartLayout::tooLarge(DiagramSource::parse(twice.substr(0, twice.rfind('\n')))));
}

}  // namespace
}  // namespace lumard
