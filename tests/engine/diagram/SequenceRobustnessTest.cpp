// Sequence and ZenUML diagrams from the fixtures and the parsers' fuzz
// corpora through parse, layout and drawing; and hostile sizes, which end
// with a picture or the error box on a layout worker's stack.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiagramCorpus.h"
#include "DiagramPicture.h"
#include "FlowSupport.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using Kind = DiagramSource::Kind;

using test::mermaidFences;
using test::readFile;

bool sequenceFamily(Kind k) { return k == Kind::sequence || k == Kind::zenuml; }

TEST(SequenceRobustness, FixturesAreDrawnWithEveryName) {
  int laid = 0;
  for (const char *name : {"/sequence.md", "/mermaid/sequence.md", "/diagrams.md"})
    for (const std::string &fence : mermaidFences(readFile(std::string(LUMARD_FIXTURES_DIR) + name))) {
      const DiagramSource source = DiagramSource::parse(fence);
      if (!sequenceFamily(source.kind)) continue;
      SCOPED_TRACE(fence);
      ASSERT_FALSE(source.error) << source.error->message;
      const DiagramScene scene = test::drawnScene(source);
      EXPECT_EQ(scene.description.find(u"isn't drawn yet"), std::u16string::npos);
      for (const LumardDiagramElement &e : source.elements) {
        if (e.kind != 0) continue;
        const std::u16string label = unicode::decodeUtf8(source.text(e.label));
        bool found = label.empty();
        for (const auto &l : scene.labels) found |= l.text == label;
        EXPECT_TRUE(found) << source.text(e.label);
      }
      ++laid;
    }
  EXPECT_GE(laid, 5);
}

TEST(SequenceRobustness, FuzzCorporaAreDrawn) {
  const std::filesystem::path corpus = LUMARD_SOURCE_DIR "/tests/fuzz/corpus";
  int laid = 0;
  for (const auto &[target, header] : {std::pair{"sequence_parse", "sequenceDiagram\n"}, {"zenuml_parse", "zenuml\n"}})
    for (const auto &entry : std::filesystem::directory_iterator(corpus / target)) {
      SCOPED_TRACE(entry.path().string());
      test::drawnScene(DiagramSource::parse(header + readFile(entry.path())));
      ++laid;
    }
  EXPECT_GT(laid, 0);
}

// Hostile sizes: fragments nested deep around as many messages (each
// message widening every open fragment in the plain form), neighbours each
// pushed apart by a long message (each push moving all later columns), and
// a source just under the 1 MiB limit. Scaled down from the 50,000 that fit
// in 1 MiB, which the diagram benchmark runs.
std::vector<std::string> hostile() {
  const int n = lumard::test::sanitized() ? 2000 : 10000;
  std::string nested = "sequenceDiagram\n";
  for (int i = 0; i < n; ++i) nested += "loop\n";
  for (int i = 0; i < n; ++i) nested += "A->>B:\n";
  for (int i = 0; i < n; ++i) nested += "end\n";
  std::string pushed = "sequenceDiagram\n";
  for (int i = 0; i < n / 2; ++i) pushed += "p" + std::to_string(i) + "->>p" + std::to_string(i + 1) + ": a message long enough to push its neighbour\n";
  std::string big = "sequenceDiagram\n";
  for (int i = 0; big.size() < (1u << 20) - 64; ++i)
    big += "A" + std::to_string(i % 300) + "->>+B" + std::to_string(i * 7 % 300) +
           ": a message as long as a line of prose that a reader might send\n";
  return {nested, pushed, big};
}

TEST(SequenceRobustness, HostileSizesEndWithAPictureOrTheErrorBox) {
  for (const std::string &text : hostile()) {
    mermaid::testing::underMemoryLimit([&] {
      mermaid::testing::onSmallStack([&] {
        const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), test::readerStyle());
        EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
        const bool picture = scene.description.rfind(u"Sequence diagram", 0) == 0;
        const bool errorBox = scene.description.rfind(u"Mermaid error", 0) == 0;
        EXPECT_TRUE(picture || errorBox) << unicode::encodeUtf8(scene.description.substr(0, 80));
      });
    });
  }
}

}  // namespace
}  // namespace lumard
