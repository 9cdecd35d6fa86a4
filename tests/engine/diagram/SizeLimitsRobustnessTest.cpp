// Legal sources under the 1 MiB limit that repeat one statement many times,
// as a script writes them: each ends as a picture (or a bounded error box)
// that keeps every element in its description, and the page around it is
// laid out and drawn. Scaled down from the full sizes, which the diagram
// benchmark runs (BM_WithinLimits).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "DrawingSupport.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/draw/PageSnapshot.h"
#include "platform/unicode/Utf.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

const int kScale = lumard::test::sanitized() ? 50 : 10;

std::string number(int i) { return std::to_string(i); }

struct Case {
  const char *name;
  std::string source;
  // A word the description holds once per element; none for error boxes.
  const char16_t *each = nullptr;
  int count = 0;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  {
    const int n = 110000 / kScale;
    std::string text = "sequenceDiagram\n";
    for (int i = 0; i < n; ++i) text += "A->>B: m\n";
    out.push_back({"messages", text, u"A to B: m", n});
  }
  {
    const int n = 39000 / kScale;
    std::string text = "sequenceDiagram\n";
    for (int i = 0; i < n; ++i) text += "box\nparticipant p" + number(i) + "\nend\n";
    out.push_back({"boxes", text, u", p", n - 1});
  }
  {
    const int n = 1900 / kScale;
    std::string text = "erDiagram\n";
    for (int i = 0; i < n; ++i) {
      text += "E" + number(i) + " {\n";
      for (int a = 0; a < 20; ++a) text += "  int a" + number(a) + "\n";
      text += "}\n";
    }
    for (int i = 0; i + 1 < n; ++i) text += "E" + number(i) + " ||--o{ E" + number(i + 1) + " : r\n";
    out.push_back({"entity chain", text, u"E", n});
  }
  {
    const int n = 20000 / kScale;
    std::string text = "architecture-beta\nservice hub(server)[Hub]\n";
    for (int i = 0; i < n; ++i) text += "service s" + number(i) + "(server)[S]\ns" + number(i) + ":R -- L:hub\n";
    out.push_back({"services on one side", text, u"S to Hub", n});
  }
  out.push_back({"git graph and a megabyte word", "gitGraph\n" + std::string(1000000, 'x') + "\n"});
  for (int repeats : {20000, 400000}) {
    std::string format;
    for (int i = 0; i < repeats; ++i) format += "%Y";
    out.push_back({"gantt axis format",
                   "gantt\ndateFormat YYYY-MM-DD\ntickInterval 1week\naxisFormat " + format + "\nsection S\nt :2020-01-01, 300d\n",
                   u"t ", 1});
  }
  return out;
}

size_t occurrences(const std::u16string &text, const std::u16string &word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::u16string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

TEST(SizeLimitsRobustness, RepeatedStatementsEndAsAPictureWithEveryElementDescribed) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    mermaid::testing::underMemoryLimit([&] {
      const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(c.source), test::readerStyle());
      EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
      if (!c.each) {
        EXPECT_EQ(scene.description.rfind(u"Mermaid error", 0), 0u);
        EXPECT_LT(scene.size.height, 1000);
        return;
      }
      EXPECT_EQ(scene.description.find(u"Mermaid error"), std::u16string::npos);
      EXPECT_GE(occurrences(scene.description, c.each), size_t(c.count));
    });
  }
}

TEST(SizeLimitsRobustness, ThePageAroundEachIsLaidOutAndItsFirstScreenDrawn) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    const auto layout = test::layoutOf("Before.\n\n```mermaid\n" + c.source + "```\n\nAfter.\n", 800);
    ASSERT_EQ(layout->laid.size(), 3u);
    const std::optional<graphics::Image> image =
        PageSnapshot::render(*layout, test::lightColors(), true, graphics::Size{800, 1000}, 1);
    EXPECT_TRUE(image);
  }
}

}  // namespace
}  // namespace lumard
