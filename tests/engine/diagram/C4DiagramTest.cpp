#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "engine/diagram/c4/C4Layout.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

using graphics::Rect;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

DiagramScene sceneOf(const std::string &mermaid) { return C4Layout::scene(DiagramSource::parse(mermaid), labelText()); }

std::optional<Rect> frameOf(const DiagramScene &scene, const std::u16string &name) {
  for (const auto &label : scene.labels)
    if (label.text == name) return label.frame;
  return std::nullopt;
}

std::string fiveSystems(const std::string &perRow) {
  std::string text = "C4Context\n";
  if (!perRow.empty()) text = "---\nconfig:\n  c4:\n    c4ShapeInRow: " + perRow + "\n---\n" + text;
  for (int i = 0; i < 5; ++i) text += "System(s" + std::to_string(i) + ", \"S" + std::to_string(i) + "\")\n";
  return text;
}

TEST(C4DiagramTest, ElementsPerRow) {
  struct Case {
    std::string perRow;
    int firstRow;  // elements on the top row
  } cases[] = {{"3", 3}, {"0", 1}, {"-5", 1}, {"word", 4}, {"", 4}};
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(fiveSystems(c.perRow));
    int onTop = 0;
    const double top = frameOf(scene, u"S0")->minY();
    for (int i = 0; i < 5; ++i) {
      const Rect f = *frameOf(scene, u"S" + std::u16string(1, char16_t(u'0' + i)));
      onTop += f.minY() == top;
      EXPECT_EQ(f.size, frameOf(scene, u"S0")->size) << c.perRow;
    }
    EXPECT_EQ(onTop, c.firstRow) << c.perRow;
  }
}

TEST(C4DiagramTest, BoxSizes) {
  const DiagramScene narrow = sceneOf("C4Context\nSystem(a, \"A\")\n");
  EXPECT_EQ(frameOf(narrow, u"A")->width(), 216);
  const double system = frameOf(narrow, u"A")->height();
  const DiagramScene person = sceneOf("C4Context\nPerson(a, \"A\")\n");
  EXPECT_NEAR(frameOf(person, u"A")->height(), system + 28, 1e-9);
  const DiagramScene empty = sceneOf("C4Context\n");
  EXPECT_EQ(empty.size, (graphics::Size{0, 0}));
  EXPECT_EQ(empty.description, u"C4 diagram");
  EXPECT_EQ(sceneOf("C4Context\nPerson(c, \"Customer\")\nSystem(s, \"Shop\")\nRel(c, s, \"Uses\")\n").description,
            u"C4 diagram. Elements: Customer, Shop. Relations: Customer to Shop: Uses");
}

TEST(C4DiagramTest, RelationsBendAroundBoxesInTheirWay) {
  auto shapesWithCurves = [](const DiagramScene &scene) {
    int curves = 0;
    for (const auto &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->fill)
        for (const auto &e : s->path->elements()) curves += e.kind == graphics::PathElementKind::curveTo;
    return curves;
  };
  EXPECT_GT(shapesWithCurves(sceneOf("C4Context\nSystem(a, \"A\")\nSystem(m, \"M\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n")), 0);
  EXPECT_EQ(shapesWithCurves(sceneOf("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n")), 0);
}

TEST(C4DiagramTest, LabelsAtOneSpotStack) {
  const DiagramScene scene =
      sceneOf("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"one\")\nRel(a, b, \"two\")\n");
  const Rect one = *frameOf(scene, u"one"), two = *frameOf(scene, u"two");
  // Backgrounds are 2 taller on each side: the second's starts 2 below the first's.
  EXPECT_NEAR(two.minY() - 2, one.maxY() + 2 + 2, 1e-9);
}

TEST(C4DiagramTest, Numbers) {
  EXPECT_EQ(C4Layout::number(3), "3");
  EXPECT_EQ(C4Layout::number(-2), "-2");
  EXPECT_EQ(C4Layout::number(2.5f), "2.5");
  EXPECT_EQ(C4Layout::number(1e30f), "1e+30");
  EXPECT_EQ(C4Layout::number(INFINITY), "inf");
  const DiagramScene scene = sceneOf("C4Dynamic\nSystem(a, \"A\")\nSystem(b, \"B\")\nRelIndex(2.5, a, b, \"Reads\")\n");
  EXPECT_TRUE(frameOf(scene, u"2.5: Reads")) << std::string(scene.description.begin(), scene.description.end());
}

TEST(C4DiagramTest, OffsetsStayFiniteAndNear) {
  for (const char *offset : {"inf", "nan", "1e300"}) {
    const DiagramScene scene = sceneOf(std::string("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n"
                                                   "UpdateRelStyle(a, b, $offsetX=\"") + offset + "\", $offsetY=\"" +
                                       offset + "\")\n");
    const Rect label = *frameOf(scene, u"x");
    EXPECT_TRUE(std::isfinite(label.minX()) && std::isfinite(label.minY())) << offset;
    EXPECT_LT(std::fabs(label.minX()), 20'000) << offset;
  }
}

TEST(C4DiagramTest, StyleUpdatesMerge) {
  const DiagramScene scene = sceneOf(
      "C4Context\nSystem(a, \"A\")\nUpdateElementStyle(a, $bgColor=\"#ff0000\")\n"
      "UpdateElementStyle(a, $borderColor=\"#00ff00\")\n");
  const DiagramShape *box = nullptr;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill) box = s;
  ASSERT_TRUE(box);
  EXPECT_EQ(*box->fill, DiagramPaint::custom(*CSSStyle::color("#ff0000")));
  EXPECT_EQ(*box->stroke, DiagramPaint::custom(*CSSStyle::color("#00ff00")));
}

TEST(C4DiagramTest, DeepBoundariesAndManyRelations) {
  std::string nested = "C4Context\n";
  for (int i = 0; i < 20000; ++i) nested += "Boundary(b" + std::to_string(i) + ", \"B\") {\n";
  nested += "System(s, \"S\")\n";
  for (int i = 0; i < 20000; ++i) nested += "}\n";
  const DiagramScene deep = sceneOf(nested);
  EXPECT_TRUE(frameOf(deep, u"S"));
  std::string many = "C4Context\n";
  for (int i = 0; i < 2000; ++i) many += "System(s" + std::to_string(i) + ", \"S" + std::to_string(i) + "\")\n";
  for (int i = 0; i + 1 < 2000; ++i)
    many += "Rel(s" + std::to_string(i) + ", s" + std::to_string((i * 7919) % 2000) + ", \"r\")\n";
  const DiagramScene wide = sceneOf(many);
  EXPECT_TRUE(std::isfinite(wide.size.width) && std::isfinite(wide.size.height));
}

}  // namespace
}  // namespace lumard
