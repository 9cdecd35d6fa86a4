// Picture nodes: metadata read into a picture with clamped sizes, and the
// frame, picture and label items laid into a node rectangle.
#include <gtest/gtest.h>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/scene/Picture.h"

namespace lumard {
namespace {

using Kind = Picture::Content::Kind;
using Metadata = std::map<std::string, std::string>;

TEST(Picture, ReadsMetadataWithClampedSizes) {
  const struct {
    Metadata metadata;
    Kind kind;
    graphics::Size size;
  } cases[] = {
      {{{"icon", "fa:fa-car"}, {"h", "30"}}, Kind::icon, {30, 30}},
      {{{"img", "cat.png"}, {"w", "120"}}, Kind::image, {120, 120}},
      {{{"shape", "actor"}, {"icon", "fa:fa-car"}}, Kind::actor, {28, 46}},
      {{{"img", "cat.png"}}, Kind::image, {80, 80}},
      {{{"img", "cat.png"}, {"h", "20"}, {"w", "60"}}, Kind::image, {60, 20}},
      {{{"icon", "fa:fa-car"}}, Kind::icon, {48, 48}},
      // 0 or less, not a whole number, or not finite: absent.
      {{{"icon", "x"}, {"h", "0"}}, Kind::icon, {48, 48}},
      {{{"icon", "x"}, {"h", "-5"}}, Kind::icon, {48, 48}},
      {{{"icon", "x"}, {"h", "30px"}}, Kind::icon, {48, 48}},
      {{{"icon", "x"}, {"h", "nan"}}, Kind::icon, {48, 48}},
      {{{"icon", "x"}, {"h", "1e400"}}, Kind::icon, {48, 48}},
      // Clamped to 1...1000 points.
      {{{"icon", "x"}, {"h", "0.01"}}, Kind::icon, {1, 1}},
      {{{"img", "x"}, {"w", "5000"}, {"h", "1e9"}}, Kind::image, {1000, 1000}},
      {{{"shape", "actor"}, {"h", "99999"}}, Kind::actor, {28, 1000}},
  };
  for (const auto &c : cases) {
    const std::optional<Picture> p = Picture::from(c.metadata);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->content.kind, c.kind);
    EXPECT_EQ(p->size, c.size) << c.metadata.begin()->second << " " << c.size.width;
  }
  EXPECT_FALSE(Picture::from({{"shape", "rect"}, {"h", "30"}}));
  EXPECT_FALSE(Picture::from({{"shape", "Actor"}}));  // "actor" exactly

  const std::optional<Picture> p = Picture::from({{"icon", "fa:fa-car"}, {"form", "Circle"}, {"pos", "T"}});
  EXPECT_EQ(p->content.name, "fa:fa-car");
  EXPECT_EQ(p->form, "circle");
  EXPECT_TRUE(p->labelOnTop);
}

TEST(Picture, IconInACircleFrameWithoutLabel) {
  test::readerStyle();
  const Picture p = *Picture::from({{"icon", "fa:fa-truck"}, {"h", "30"}, {"form", "circle"}});
  EXPECT_EQ(p.frameSize(), (graphics::Size{50, 50}));
  const DiagramText::Block none;
  const auto items = p.items({0, 0, 100, 60}, none, CSSStyle());
  ASSERT_EQ(items.size(), 2u);
  const auto &frame = std::get<DiagramShape>(items[0].payload);
  EXPECT_EQ(frame.path->bounds(), (graphics::Rect{25, 0, 50, 50}));
  EXPECT_EQ(frame.fill, DiagramPaint::of(DiagramRole::Kind::nodeFill));
  EXPECT_EQ(frame.lineWidth, 1.2);
  // The truck is wider than high: as wide as the picture, centred in it.
  const auto &icon = std::get<DiagramSymbol>(items[1].payload);
  EXPECT_DOUBLE_EQ(icon.in.size.width, 30);
  EXPECT_LT(icon.in.size.height, 30);
  EXPECT_DOUBLE_EQ(icon.in.midX(), 50);
  EXPECT_DOUBLE_EQ(icon.in.midY(), 25);
  EXPECT_EQ(icon.paint, DiagramPaint::of(DiagramRole::Kind::nodeStroke));
}

TEST(Picture, ImagesActorsAndLabels) {
  const PageLayoutStyle style = test::readerStyle();
  const DiagramText text = DiagramRenderer::labelText(style);
  const DiagramText::Block label = text.block("Cat", false, false);
  CSSStyle styled("color: #ff0000");

  // A named image stands in its rectangle, the label 6 below it.
  const Picture image = *Picture::from({{"img", "https://example.com/cat.png"}, {"w", "40"}});
  auto items = image.items({0, 0, 100, 100}, label, styled);
  ASSERT_EQ(items.size(), 2u);
  const auto &picture = std::get<DiagramPicture>(items[0].payload);
  EXPECT_EQ(picture.name, "https://example.com/cat.png");
  EXPECT_EQ(picture.in, (graphics::Rect{30, 0, 40, 40}));
  const auto &line = std::get<DiagramTextLine>(items[1].payload);
  EXPECT_DOUBLE_EQ(line.at.y, 46 + label.baselines[0]);
  EXPECT_EQ(line.paint, *styled.textColor);

  // On top: the label at the node's top, the picture under its room.
  const Picture onTop = *Picture::from({{"img", "x"}, {"w", "40"}, {"pos", "t"}});
  items = onTop.items({0, 0, 100, 100}, label, CSSStyle());
  EXPECT_EQ(std::get<DiagramPicture>(items[0].payload).in.minY(), label.size.height + 6);
  EXPECT_DOUBLE_EQ(std::get<DiagramTextLine>(items[1].payload).at.y, label.baselines[0]);

  // An actor: a filled head, then open limbs, in the picture's 28 × 46.
  const Picture actor = *Picture::from({{"shape", "actor"}});
  items = actor.items({0, 0, 28, 46}, DiagramText::Block(), CSSStyle());
  ASSERT_EQ(items.size(), 2u);
  const auto &head = std::get<DiagramShape>(items[0].payload);
  EXPECT_EQ(head.path->bounds(), (graphics::Rect{7, 0, 14, 14}));
  EXPECT_TRUE(head.fill);
  const auto &limbs = std::get<DiagramShape>(items[1].payload);
  EXPECT_FALSE(limbs.fill);
  EXPECT_EQ(limbs.lineWidth, 1.5);
  EXPECT_EQ(limbs.path->bounds(), (graphics::Rect{0, 14, 28, 32}));
}

}  // namespace
}  // namespace lumard
