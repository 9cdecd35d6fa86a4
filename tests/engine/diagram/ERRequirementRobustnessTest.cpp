// Entity-relationship and requirement diagrams from the repository's
// fixtures, other packages' samples and the front end's fuzz corpus through
// parse, layout and drawing; and oversized ones, which end with a picture
// or the error box on a layout worker's stack and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DiagramCorpus.h"
#include "FlowSupport.h"
#include "core/mermaid/peer_samples.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using Kind = DiagramSource::Kind;

// The fixtures and the fuzz corpus can hold other kinds of diagram, so the tests that read them
// check this before judging a scene.
bool ours(Kind k) { return k == Kind::er || k == Kind::requirement; }

bool finite(graphics::Size s) { return std::isfinite(s.width) && std::isfinite(s.height); }

// The name an entity or a box shows.
std::u16string nameOf(const DiagramSource &source, const LumardDiagramElement &e) {
  // An element without label text is looked up by its id. The result goes through test::words, as
  // the scene's labels do in expectDrawn, so both sides are compared in the same form.
  std::string name = source.text(e.label);
  if (name.empty()) name = source.text(e.id);
  return test::words(unicode::decodeUtf8(name));
}

// Drawn with a finite size, not as a message box, and every entity's or
// box's name among the scene's labels.
void expectDrawn(const std::string &text, const std::string &where) {
  SCOPED_TRACE(where);
  const DiagramSource source = DiagramSource::parse(text);
  // A failed ASSERT leaves only this helper, not the calling test: the caller goes on to its next
  // sample and still counts this one.
  ASSERT_FALSE(source.error) << source.error->message;
  ASSERT_TRUE(ours(source.kind));
  const DiagramScene scene = DiagramRenderer::scene(source, test::readerStyle());
  EXPECT_TRUE(finite(scene.size));
  EXPECT_EQ(scene.description.find(u"isn't drawn yet"), std::u16string::npos);
  const bool er = source.kind == Kind::er;
  for (const LumardDiagramElement &e : source.elements) {
    // Kind 1 is checked in both diagrams, kind 2 only in requirement diagrams. An element of kind
    // 2 in an ER diagram is passed over, as is kind 3 in either.
    if (e.kind != 1 && (er || e.kind != 2)) continue;
    const std::u16string name = nameOf(source, e);
    bool found = false;
    // One label has to equal the whole name; a label that merely contains it doesn't count.
    for (const auto &l : scene.labels) found |= test::words(l.text) == name;
    EXPECT_TRUE(found) << unicode::encodeUtf8(name);
  }
}

TEST(ERRequirementRobustness, FixturesAndSamplesAreDrawn) {
  int drawn = 0;
  for (const char *name : {"/er-requirement.md", "/mermaid/er-requirement.md"})
    for (const std::string &fence : test::mermaidFences(test::readFile(std::string(LUMARD_FIXTURES_DIR) + name))) {
      const DiagramSource source = DiagramSource::parse(fence);
      // Broken diagrams are there to show the error box.
      if (!ours(source.kind) || source.error) continue;
      expectDrawn(fence, name);
      ++drawn;
    }
  const std::filesystem::path mermaid = std::filesystem::path(LUMARD_FIXTURES_DIR) / "mermaid";
  // This folder is taken whole, while the examples below are filtered by prefix. Unlike the fences
  // above, a sample that fails to parse fails the test.
  auto samples = mermaid::testing::peerSamples(mermaid / "er-requirement-peers");
  for (auto &s : mermaid::testing::peerSamples(mermaid / "examples"))
    if (s.prefix == "er" || s.prefix == "requirement") samples.push_back(std::move(s));
  for (const auto &s : samples) {
    expectDrawn(s.text, s.origin);
    ++drawn;
  }
  // Keeps the test from passing on nothing, should a folder be empty or the filters drop too much.
  EXPECT_GE(drawn, 40);
}

TEST(ERRequirementRobustness, FuzzCorpusScenesAreFinite) {
  // The parser target picks its kind by the first byte, as the fuzz target
  // does; the rendering target's inputs are whole texts.
  const std::filesystem::path corpus = LUMARD_SOURCE_DIR "/tests/fuzz/corpus";
  const PageLayoutStyle style = test::readerStyle();
  int laid = 0;
  for (const char *target : {"er_requirement_parse", "engine_diagram_render"}) {
    for (const auto &entry : std::filesystem::directory_iterator(corpus / target)) {
      const std::string data = test::readFile(entry.path());
      std::string text = data;
      // The low bit of the first byte chooses the header and the byte itself is dropped: "1"
      // (0x31) gives a requirement diagram, "0" (0x30) an ER one. An empty input becomes the ER
      // header alone.
      if (std::string(target) == "er_requirement_parse")
        text = std::string(!data.empty() && (data[0] & 1) ? "requirementDiagram\n" : "erDiagram\n") +
               (data.empty() ? "" : data.substr(1));
      const DiagramSource source = DiagramSource::parse(text);
      if (!ours(source.kind)) continue;
      // Parse errors aren't skipped here: malformed input must also give a finite scene with at
      // least one label.
      const DiagramScene scene = DiagramRenderer::scene(source, style);
      EXPECT_TRUE(finite(scene.size)) << entry.path();
      EXPECT_FALSE(scene.labels.empty()) << entry.path();
      ++laid;
    }
  }
  EXPECT_GE(laid, 6);
}

// The groups nest rather than follow one another, with the single relationship in the innermost,
// so depth grows with the text.
std::string nestedGroups(int depth) {
  std::string text = "erDiagram\n";
  for (int i = 0; i < depth; ++i) text += "subgraph g" + std::to_string(i) + "\n";
  text += "A ||--o{ B : has\n";
  for (int i = 0; i < depth; ++i) text += "end\n";
  return text;
}

// Each entity after the first is tied to the one before, making one long chain: 2000 entities of
// 20 attributes give 40,000 rows and 1,999 relationships.
std::string wideEntities(int entities, int attributes) {
  std::string text = "erDiagram\n";
  for (int i = 0; i < entities; ++i) {
    text += "E" + std::to_string(i) + " {\n";
    for (int k = 0; k < attributes; ++k) text += "  int a" + std::to_string(k) + " PK \"c\"\n";
    text += "}\n";
    if (i) text += "E" + std::to_string(i - 1) + " ||--o{ E" + std::to_string(i) + " : r\n";
  }
  return text;
}

std::string megabyteOfRequirements() {
  std::string text = "requirementDiagram\n";
  // The size is tested before each round, so the text ends just past 1,048,576 bytes. Names repeat
  // after 3000 rounds: r0 is declared again at i = 3000, with another id.
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "requirement r" + std::to_string(i % 3000) + " {\n  id: " + std::to_string(i) + "\n  risk: high\n}\n";
    // Targets may be named before they are declared (r1 points to r7), and multiples of 500 point
    // to themselves: 500 * 7 % 3000 is 500.
    text += "r" + std::to_string(i % 3000) + " - derives -> r" + std::to_string(i * 7 % 3000) + "\n";
  }
  return text;
}

TEST(ERRequirementRobustness, HugeInputsEndWithAPictureOrTheErrorBox) {
  const std::pair<std::string, const char16_t *> inputs[] = {
      {nestedGroups(10000), u"Entity relationship diagram"},
      {wideEntities(2000, 20), u"Entity relationship diagram"},
      {megabyteOfRequirements(), u"Requirement diagram"},
  };
  const PageLayoutStyle style = test::readerStyle();
  // The texts and the style are built before the limits apply, so their own memory isn't what is
  // being tested.
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[text, name] : inputs) {
        const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style);
        EXPECT_TRUE(finite(scene.size));
        EXPECT_GT(scene.size.width, 0);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        const bool picture = scene.description.rfind(name, 0) == 0;
        const bool errorBox = scene.description.rfind(u"Mermaid error", 0) == 0;
        EXPECT_TRUE(picture || errorBox) << unicode::encodeUtf8(scene.description.substr(0, 80));
      }
    });
  });
}

}  // namespace
}  // namespace lumard
