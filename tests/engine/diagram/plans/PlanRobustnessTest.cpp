// Gantt charts and journeys from the fuzz corpora and hostile charts of
// many tasks, exclusions and extreme dates, laid out and drawn on a layout
// worker's stack under a memory limit: each ends with a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ChartScenes.h"
#include "DiagramCorpus.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/plans/PlanDates.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "platform/unicode/Utf.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using Kind = DiagramSource::Kind;

// A finite scene of finite shapes, drawn onto a small canvas; for a chart
// of `kind`, its picture rather than an error box.
void expectPicture(const std::string &text, const std::string &name, std::optional<Kind> kind = std::nullopt) {
  SCOPED_TRACE(name);
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  const DiagramSource source = DiagramSource::parse(text);
  const DiagramScene scene = DiagramRenderer::scene(source, test::readerStyle());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  EXPECT_TRUE(test::finitePaths(scene));
  if (kind) {
    EXPECT_EQ(source.kind, *kind);
    EXPECT_FALSE(source.error);
    const std::string description = unicode::encodeUtf8(scene.description.substr(0, 40));
    EXPECT_TRUE(description.starts_with(*kind == Kind::gantt ? "Gantt chart: " : "User journey: ")) << description;
  }
  if (std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(160, 120, true))
    for (const DiagramItem &item : scene.items) item.draw(*canvas, colors, scene.overrides);
}

TEST(PlanRobustness, FuzzCorporaAreDrawn) {
  int drawn = 0;
  // The parser target picks its header by the first byte.
  static const char *const headers[] = {"gantt\n", "journey\n", "gitGraph ", "cynefin-beta\n", "info "};
  for (const auto &entry : std::filesystem::directory_iterator(LUMARD_SOURCE_DIR "/tests/fuzz/corpus/plans_parse")) {
    const std::string data = test::readFile(entry.path());
    expectPicture(headers[data.empty() ? 0 : uint8_t(data[0]) % 5] + (data.empty() ? "" : data.substr(1)),
                  entry.path().filename());
    ++drawn;
  }
  for (const auto &entry :
       std::filesystem::directory_iterator(LUMARD_SOURCE_DIR "/tests/fuzz/corpus/engine_diagram_render")) {
    const std::string text = test::readFile(entry.path());
    const Kind kind = DiagramSource::parse(text).kind;
    if (kind != Kind::gantt && kind != Kind::journey) continue;
    expectPicture(text, entry.path().filename());
    ++drawn;
  }
  EXPECT_GE(drawn, 9);
}

// Scaled down (under the sanitizers the more); the diagram benchmark runs
// 1,000-task charts with exclusions.
const int kScale = lumard::test::sanitized() ? 50 : 10;

TEST(PlanRobustness, HostileChartsEndWithAPicture) {
  std::string chain = "gantt\na : t0, 2024-01-01, 1d\n";
  for (int i = 1; i < 100000 / kScale; ++i)
    chain += "b : t" + std::to_string(i) + ", after t" + std::to_string(i - 1) + ", 1h\n";
  std::string excluded = "gantt\nexcludes weekends";
  for (int i = 0; i < 50000 / kScale; ++i) excluded += ", " + PlanLayouts::formatDate(1.7e9 + 86400.0 * i, "%Y-%m-%d");
  excluded += "\n";
  for (int i = 0; i < 50000 / kScale; ++i) excluded += "t : 1d\n";
  std::string journey = "journey\n";
  for (int i = 0; i < 20000 / kScale; ++i)
    journey += "section S" + std::to_string(i % 7) + "\nTask : " + std::to_string(i % 9 - 2) + " : A" +
               std::to_string(i % 13) + ", B\n";
  const std::pair<const char *, std::string> inputs[] = {
      {"tasks each after the one before", chain},
      {"exclusion dates with one-day tasks", excluded},
      {"a journey of many tasks", journey},
      {"tickInterval 0day", "gantt\ntickInterval 0day\na : 2024-01-01, 3d"},
      {"tickInterval of 400 digits", "gantt\ntickInterval " + std::string(400, '7') + "week\na : 2024-01-01, 3d"},
      {"a millisecond tick over ten years", "gantt\ntickInterval 1millisecond\na : 2024-01-01, 3650d"},
      {"the ends of the date range",
       "gantt\ndateFormat X\naxisFormat %Y %j %s %Q\nexcludes weekends, -8640000000000\na : -8640000000000, 1d\n"
       "b : 8640000000000, 1e300d\nc : 8640000000000, 99999999y\nd : -8640000000000, -5d\ne : 1e300, 1e300ms"},
      {"a huge working-day count", "gantt\nexcludes monday\na : 2024-01-01, 1e308w\nb : 2024-01-01, -1e308d"},
      {"one millisecond", "gantt\na : 2024-01-01, 1ms"},
      {"scores far out", "journey\na: 1e38: x\nb: -1e38\nc: 1e-45"},
  };
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[name, text] : inputs)
        expectPicture(text, name, text.starts_with("gantt") ? Kind::gantt : Kind::journey);
    });
  });
}

}  // namespace
}  // namespace lumard
