// Block, C4 and architecture diagrams from the fixtures, the peers' files
// and the parser's fuzz corpus through parse, layout and drawing; and
// hostile sizes on a layout worker's stack under a memory cap, which end
// with a picture or the error box.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../core/mermaid/worker_limits.h"
#include "DiagramCorpus.h"
#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using Kind = DiagramSource::Kind;

using test::mermaidFences;
using test::readFile;

bool gridKind(Kind k) { return k == Kind::block || k == Kind::c4 || k == Kind::architecture; }

// A finite picture of its kind, or the error box for a source that failed.
void expectPicture(const std::string &text, const std::string &where) {
  SCOPED_TRACE(where);
  const DiagramSource source = DiagramSource::parse(text);
  const DiagramScene scene = DiagramRenderer::scene(source, test::readerStyle());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  EXPECT_EQ(scene.description.find(u"isn't drawn yet"), std::u16string::npos);
  if (!source.error) {
    const std::u16string d = scene.description;
    EXPECT_TRUE(d.find(u"Block diagram") != std::u16string::npos || d.find(u"C4 diagram") != std::u16string::npos ||
                d.find(u"Architecture diagram") != std::u16string::npos)
        << unicode::encodeUtf8(d.substr(0, 80));
  }
}

TEST(GridDiagramRobustness, FixturesPeersAndFuzzCorpusAreDrawn) {
  int drawn = 0;
  for (const char *name : {"/block-c4-architecture.md", "/mermaid/c4-arch-block.md"})
    for (const std::string &fence : mermaidFences(readFile(std::string(LUMARD_FIXTURES_DIR) + name)))
      if (gridKind(DiagramSource::parse(fence).kind)) {
        expectPicture(fence, name);
        ++drawn;
      }
  for (const auto &entry : std::filesystem::directory_iterator(LUMARD_FIXTURES_DIR "/mermaid/c4-arch-block-peers"))
    if (entry.path().extension() == ".mmd") {
      expectPicture(readFile(entry.path()), entry.path().filename());
      ++drawn;
    }
  // The parser target picks its header by the first byte.
  static const char *const headers[] = {"C4Container\n", "architecture-beta\n", "block-beta\n"};
  for (const auto &entry :
       std::filesystem::directory_iterator(LUMARD_SOURCE_DIR "/tests/fuzz/corpus/c4_arch_block_parse")) {
    const std::string data = readFile(entry.path());
    const std::string text = headers[data.empty() ? 0 : uint8_t(data[0]) % 3] + (data.empty() ? "" : data.substr(1));
    expectPicture(text, entry.path().filename());
    ++drawn;
  }
  EXPECT_GE(drawn, 20);
}

TEST(GridDiagramRobustness, HostileSizesEndWithAPictureOrTheErrorBox) {
  auto number = [](int i) { return std::to_string(i); };
  std::vector<std::string> texts;
  std::string text = "block-beta\n";
  for (int i = 0; i < 20000; ++i) text += "block:g" + number(i) + "\n";
  text += "leaf\n";
  for (int i = 0; i < 20000; ++i) text += "end\n";
  texts.push_back(text);
  text = "C4Context\n";
  for (int i = 0; i < 20000; ++i) text += "Boundary(b" + number(i) + ", \"B\") {\n";
  text += "System(s, \"S\")\n";
  for (int i = 0; i < 20000; ++i) text += "}\n";
  texts.push_back(text);
  text = "architecture-beta\n";
  for (int i = 0; i < 20000; ++i) text += "group g" + number(i) + "[G]" + (i ? " in g" + number(i - 1) : "") + "\n";
  text += "service s[S] in g19999\n";
  texts.push_back(text);
  // A large source of each kind (a whole MiB is measured by the benchmark).
  for (const char *header : {"block-beta\ncolumns 8\n", "C4Context\n", "architecture-beta\n"}) {
    text = header;
    for (int i = 0; text.size() < (128u << 10); ++i) {
      if (header[0] == 'b') text += "b" + number(i) + "[\"Block\"] ";
      else if (header[0] == 'C') text += "System(s" + number(i % 4000) + ", \"S\")\n";
      else text += "service s" + number(i % 4000) + "[S]\ns" + number(i % 4000) + ":R -- L:s" + number(i * 7 % 4000) + "\n";
    }
    texts.push_back(text);
  }
  for (const std::string &t : texts)
    mermaid::testing::underMemoryLimit([&] { mermaid::testing::onSmallStack([&] { expectPicture(t, t.substr(0, 30)); }); });
}

}  // namespace
}  // namespace lumard
