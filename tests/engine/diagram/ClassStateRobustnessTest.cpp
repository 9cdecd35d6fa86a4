// Class and state diagrams from the repository's fixtures, the peers'
// samples and the parser's fuzz corpus through parse, layout and drawing;
// and hostile ones on a worker's stack under a memory cap, which end with a
// picture or the error box.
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

bool classOrState(Kind k) { return k == Kind::classDiagram || k == Kind::state; }

// Rejects NaN as well as infinity. Looks only at the scene's overall size, not at the items in it.
bool finite(const DiagramScene &scene) { return std::isfinite(scene.size.width) && std::isfinite(scene.size.height); }

// The names a reader must find: every class, every simple state.
std::vector<std::u16string> names(const DiagramSource &source) {
  std::vector<bool> composite(source.elements.size(), false);
  for (const LumardDiagramElement &e : source.elements)
    if ((e.kind == 1 || e.kind == 4) && e.parent < composite.size()) composite[e.parent] = true;
  std::vector<std::u16string> out;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    // A class diagram shows each element of kind 1; a state diagram also needs shape 0 or one
    // above 5, so shapes 0 and 6 pass while 3 is left out.
    const bool shown = source.kind == Kind::classDiagram ? e.kind == 1 : e.kind == 1 && (e.shape == 0 || e.shape > 5);
    // Goes through test::words just as the labels do in expectDrawn, so both sides of that search
    // have the same form.
    if (shown) out.push_back(test::words(unicode::decodeUtf8(source.text(e.label))));
  }
  return out;
}

// Drawn with a finite size, not as a message box, every name among the
// labels.
void expectDrawn(const std::string &text, const std::string &where) {
  SCOPED_TRACE(where);
  const DiagramSource source = DiagramSource::parse(text);
  if (source.error) return;  // the peers' broken samples have their own tests
  // A failed ASSERT leaves only this function; the caller goes on to its next sample.
  ASSERT_TRUE(classOrState(source.kind));
  const DiagramScene scene = DiagramRenderer::scene(source, test::readerStyle());
  EXPECT_TRUE(finite(scene));
  const std::u16string start = source.kind == Kind::state ? u"State diagram" : u"Class diagram";
  EXPECT_NE(scene.description.find(start), std::u16string::npos) << unicode::encodeUtf8(scene.description);
  for (const std::u16string &name : names(source)) {
    bool found = false;
    // A substring search, so a label may hold more than the name. An empty name matches as soon as
    // the scene has one label.
    for (const auto &l : scene.labels) found |= test::words(l.text).find(name) != std::u16string::npos;
    EXPECT_TRUE(found) << unicode::encodeUtf8(name);
  }
}

TEST(ClassStateRobustness, FixturesAndPeersAreDrawn) {
  int drawn = 0;
  for (const char *name : {"/class-state.md", "/mermaid/class-state.md"})
    for (const std::string &fence : test::mermaidFences(test::readFile(std::string(LUMARD_FIXTURES_DIR) + name))) {
      // Fences of other kinds must be dropped here, since expectDrawn asserts the kind.
      if (!classOrState(DiagramSource::parse(fence).kind)) continue;
      expectDrawn(fence, name);
      ++drawn;
    }
  for (const auto &sample : mermaid::testing::peerSamples(LUMARD_FIXTURES_DIR "/mermaid/class-state-peers")) {
    expectDrawn(sample.text, sample.origin);
    ++drawn;
  }
  // Without this floor, fixtures that yield no samples would let the loops pass with nothing
  // checked.
  EXPECT_GE(drawn, 20);
}

TEST(ClassStateRobustness, FuzzCorpusScenesAreFinite) {
  // The parser's target picks the kind by the first byte's low bit.
  const std::filesystem::path corpus = LUMARD_SOURCE_DIR "/tests/fuzz/corpus/class_state_parse";
  const PageLayoutStyle style = test::readerStyle();
  int laid = 0;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    const std::string data = test::readFile(entry.path());
    const bool state = !data.empty() && (data[0] & 1);
    // The first byte only selects the header: "b" (0x62, even) gives a class diagram, "a" (0x61,
    // odd) a state diagram. An empty entry becomes the header alone, as substr(1) on an empty
    // string would throw.
    const std::string text = (state ? "stateDiagram-v2\n" : "classDiagram\n") + (data.empty() ? "" : data.substr(1));
    // Sources with a parse error are laid out too, unlike in expectDrawn, so their scenes must be
    // finite as well.
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style);
    EXPECT_TRUE(finite(scene)) << entry.path();
    ++laid;
  }
  EXPECT_GT(laid, 0);
}

TEST(ClassStateRobustness, HugeInputsEndWithAPictureOrTheErrorBox) {
  // Each block opens inside the one before, so a pass that recursed per level would go 10,000
  // calls deep on the small stack.
  std::string composites = "stateDiagram-v2\n";
  for (int i = 0; i < 10000; ++i) composites += "state s" + std::to_string(i) + " {\n";
  composites += "a --> b\n";
  for (int i = 0; i < 10000; ++i) composites += "}\n";
  std::string namespaces = "classDiagram\n";
  for (int i = 0; i < 10000; ++i) namespaces += "namespace n" + std::to_string(i) + " {\n";
  namespaces += "class A\nclass B\n";
  for (int i = 0; i < 10000; ++i) namespaces += "}\n";
  namespaces += "A --> B\n";
  std::string classes = "classDiagram\n";
  // Grows to 1 MiB, some 48,000 relations over just 2,000 classes, so pairs repeat; i = 300 gives
  // C300 --> C100, as 2,100 % 2,000 is 100.
  for (int i = 0; classes.size() < (1u << 20); ++i)
    classes += "C" + std::to_string(i % 2000) + " --> C" + std::to_string(i * 7 % 2000) + " : uses\n";
  // The style and the three texts are built before the limits apply, leaving parsing and layout to
  // run under them.
  const PageLayoutStyle style = test::readerStyle();
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const std::string *text : {&composites, &namespaces, &classes}) {
        const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(*text), style);
        EXPECT_TRUE(finite(scene));
        EXPECT_GT(scene.size.width, 0);
        // rfind from position 0 can match only at the start, so this is a prefix test that doesn't
        // scan a long description.
        const bool picture = scene.description.rfind(u"State diagram", 0) == 0 ||
                             scene.description.rfind(u"Class diagram", 0) == 0;
        const bool errorBox = scene.description.rfind(u"Mermaid error", 0) == 0;
        // Cut to 80 units because a description can list thousands of names.
        EXPECT_TRUE(picture || errorBox) << unicode::encodeUtf8(scene.description.substr(0, 80));
      }
    });
  });
}

}  // namespace
}  // namespace lumard
