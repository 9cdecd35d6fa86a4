/*
 * Checks how pictures get their size on the page and when a paragraph turns into a picture block.
 * A document, built by hand or parsed from HTML, goes to PageFlow::imageSizes with a fake loader,
 * which holds natural sizes and failures and records the URLs it was asked for. The result is two
 * maps keyed by node index, one of sizes and one of URLs. The last test builds a whole PageFlow,
 * where having a size decides between a picture and placeholder text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "NodeTree.h"
#include "engine/flow/PageFlow.h"

namespace lumard::test {
namespace {

using Flag = MarkdownDocument::Flag;
using Tag = FlowBlock::Kind::Tag;

// A style whose measure is a round number: 80 ch at the reader's digit.
struct Measured {
  PageLayoutStyle style = readerStyle();
  // Must stay declared after style: members are initialised in declaration order, and this one
  // reads it.
  double measure = style.measureCharacters * style.ch;
};

// Without a loader a paragraph holding just a picture stays text, and the picture shows as a
// placeholder sign and word.
TEST(ImageSizes, NoLoaderMeansNoSizes) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "![](a.png)");
  t.withAux(p, Kind::image, "", "a.png");
  auto [sizes, urls] = PageFlow::imageSizes(*t.document(), readerStyle(), nullptr);
  EXPECT_TRUE(sizes.empty());
  EXPECT_TRUE(urls.empty());
  PageFlow flow(t.document(), readerStyle());
  ASSERT_EQ(flow.blocks().size(), 1u);
  EXPECT_EQ(flow.blocks()[0].kind.tag, Tag::paragraph);
  EXPECT_EQ(flow.makeText(0)->text(), u"\u25A3 image");
}

TEST(ImageSizes, LoadedImagesFitTheMeasure) {
  Measured m;
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  uint32_t wide = t.withAux(p, Kind::image, "", "wide.png");
  uint32_t small = t.withAux(p, Kind::image, "", "small.png");
  uint32_t pending = t.withAux(p, Kind::image, "", "pending.png");
  uint32_t broken = t.withAux(p, Kind::image, "", "broken.png");
  uint32_t nowhere = t.withAux(p, Kind::image, "", "nowhere.png");
  uint32_t escaped = t.withAux(p, Kind::image, "", "a\\_b.png");
  FakeImages images;
  // The wide picture is twice the measure, so it is halved on both sides and 800 becomes 400. The
  // broken one has a size here as well, so its absence from the result shows that failure outranks
  // a known size.
  images.loaded = {{"wide.png", {2 * m.measure, 800}}, {"small.png", {300, 200}}, {"broken.png", {10, 10}},
                   {"a_b.png", {10, 10}}};
  images.failedURLs = {"broken.png"};
  images.unresolvable = {"nowhere.png"};
  auto [sizes, urls] = PageFlow::imageSizes(*t.document(), m.style, &images);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_DOUBLE_EQ(sizes.at(wide).width, m.measure);
  EXPECT_DOUBLE_EQ(sizes.at(wide).height, 400);
  EXPECT_EQ(sizes.at(small), (graphics::Size{300, 200}));
  EXPECT_EQ(sizes.at(escaped), (graphics::Size{10, 10}));  // the reference is decoded
  EXPECT_EQ(urls.at(wide), "wide.png");
  EXPECT_FALSE(sizes.count(pending) || sizes.count(broken) || sizes.count(nowhere));
  EXPECT_FALSE(urls.count(pending));
  // A failed URL is not asked for its size; a pending one is (which starts
  // its load).
  EXPECT_EQ(std::count(images.asked.begin(), images.asked.end(), "broken.png"), 0);
  EXPECT_EQ(std::count(images.asked.begin(), images.asked.end(), "pending.png"), 1);
}

// HTML width and height attributes need the HTML pass to carry them.
TEST(ImageSizes, HtmlAttributesSizeImages) {
  Measured m;
  struct Case {
    const char *html;
    std::optional<graphics::Size> natural;
    std::optional<graphics::Size> size;
  };
  const double M = m.measure;
  // A lone width or height scales the other side by the natural ratio: 50 high on 200 x 100 gives
  // 100 x 50. With no natural size there is no ratio, so both attributes are needed. An unparsable
  // "auto" falls back to the natural size, while "nan%" leaves the picture with none.
  const Case cases[] = {
      {"<img src=\"i.png\" width=\"50%\">", graphics::Size{1000, 500}, graphics::Size{M / 2, M / 4}},
      {"<img src=\"i.png\" width=\"120\" height=\"80\">", std::nullopt, graphics::Size{120, 80}},
      {"<img src=\"i.png\" width=\"120\">", std::nullopt, std::nullopt},
      {"<img src=\"i.png\" height=\"50\">", graphics::Size{200, 100}, graphics::Size{100, 50}},
      {"<img src=\"i.png\" width=\"0.5\" height=\"0.5\">", graphics::Size{200, 100}, std::nullopt},
      {"<img src=\"i.png\" width=\"nan%\" height=\"10\">", graphics::Size{200, 100}, std::nullopt},
      {"<img src=\"i.png\" width=\"auto\">", graphics::Size{200, 100}, graphics::Size{200, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.html);
    auto doc = MarkdownDocument::make(std::string(c.html) + "\n");
    uint32_t image = MarkdownDocument::none;
    for (uint32_t i = 0; i < doc->nodes().size(); ++i)
      if (doc->kind(i) == Kind::image) image = i;
    // The skip returns from the test, so the remaining cases are not run either.
    if (image == MarkdownDocument::none) GTEST_SKIP() << "HTML images are not parsed yet";
    FakeImages images;
    if (c.natural) images.loaded["i.png"] = *c.natural;
    auto [sizes, urls] = PageFlow::imageSizes(*doc, m.style, &images);
    if (!c.size) {
      EXPECT_FALSE(sizes.count(image));
      continue;
    }
    ASSERT_TRUE(sizes.count(image));
    EXPECT_DOUBLE_EQ(sizes.at(image).width, c.size->width);
    EXPECT_DOUBLE_EQ(sizes.at(image).height, c.size->height);
    // This holds for the 120 x 80 case too: attributes that already settle the size do not stop
    // the picture from being requested, exactly once.
    EXPECT_EQ(images.asked, std::vector<std::string>{"i.png"});  // its load is started
  }
}

TEST(ImageSizes, LengthAttributes) {
  struct Case {
    std::optional<std::u16string> value;
    std::optional<double> length;
  };
  // Percentages are taken of the 600 passed below and keep their sign, so -10% gives -60, but
  // plain and px lengths must be above zero. Spaces around the value and a trailing semicolon are
  // dropped; a leading newline, a space before the unit or full-width digits refuse it.
  const Case cases[] = {
      {u"50%", 300},          {u"-10%", -60},      {u"120px; ", 120},      {u" 120 ", 120},
      {u"1e2", 100},          {u"0", std::nullopt}, {u"-5px", std::nullopt}, {u"auto", std::nullopt},
      {u"12 px", std::nullopt}, {u"", std::nullopt}, {u"\n12", std::nullopt}, {std::nullopt, std::nullopt},
      {u"12PX", 12},          {u"\uFF11\uFF12", std::nullopt},
  };
  for (const Case &c : cases) {
    // An empty optional stands for an absent attribute, kept apart from one that is present but
    // empty.
    std::optional<std::u16string_view> view;
    if (c.value) view = *c.value;
    EXPECT_EQ(ImageLookup::length(view, 600), c.length)
        << std::string(c.value.value_or(u"(none)").begin(), c.value.value_or(u"(none)").end());
  }
}

TEST(ImageSizes, SoleImagesBecomePictureBlocks) {
  Measured m;
  const double f = m.style.fontSize;
  NodeTree t;
  // Alone, between blank text and soft breaks.
  uint32_t p1 = t.node(0, Kind::paragraph, "x");
  t.node(p1, Kind::text, "  ");
  t.node(p1, Kind::softBreak, "\n");
  uint32_t image1 = t.withAux(p1, Kind::image, "", "a.png");
  t.node(p1, Kind::text, " \t");
  // Wrapped in a safe link.
  uint32_t p2 = t.node(0, Kind::paragraph, "x");
  // The entity is decoded on the way into the block, which carries the link with a plain "&".
  uint32_t link2 = t.withAux(p2, Kind::link, "", "https://example.com/a&amp;b");
  uint32_t image2 = t.withAux(link2, Kind::image, "", "a.png");
  // Wrapped in an unsafe link.
  uint32_t p3 = t.node(0, Kind::paragraph, "x");
  // The unsafe target costs the block its link, not its picture: the expected kind has the size
  // and no URL.
  uint32_t link3 = t.withAux(p3, Kind::link, "", "javascript:alert(1)");
  uint32_t image3 = t.withAux(link3, Kind::image, "", "a.png");
  // Followed by a hard break: stays a paragraph with an inline picture.
  uint32_t p4 = t.node(0, Kind::paragraph, "x");
  uint32_t image4 = t.withAux(p4, Kind::image, "", "a.png");
  t.node(p4, Kind::hardBreak, "\\\n");
  // Not loaded: placeholder text.
  uint32_t p5 = t.node(0, Kind::paragraph, "x");
  t.withAux(p5, Kind::image, "", "missing.png");

  auto images = std::make_shared<FakeImages>();
  images->loaded = {{"a.png", {300, 200}}};
  PageFlow flow(t.document(), m.style, {}, images);
  expectNested(flow);
  ASSERT_EQ(flow.blocks().size(), 5u);

  // A picture block has no text: its character count is 0 and makeText returns null, so callers
  // must check before using the result. Its line height is the picture's fitted height, here the
  // natural 200.
  const FlowBlock &b1 = flow.blocks()[0];
  EXPECT_EQ(b1.kind, FlowBlock::Kind::image(image1, {300, 200}, std::nullopt));
  EXPECT_EQ(b1.geometryKind, "image");
  EXPECT_DOUBLE_EQ(b1.lineHeight, 200);
  EXPECT_DOUBLE_EQ(b1.marginBottom, 0.85 * f);
  EXPECT_EQ(b1.characterCount, 0);
  EXPECT_FALSE(b1.hasImages);
  EXPECT_FALSE(flow.makeText(0));
  EXPECT_EQ(flow.imageURLs.at(image1), "a.png");

  EXPECT_EQ(flow.blocks()[1].kind, FlowBlock::Kind::image(image2, {300, 200}, u"https://example.com/a&b"));
  EXPECT_EQ(flow.blocks()[2].kind, FlowBlock::Kind::image(image3, {300, 200}, std::nullopt));

  // The hard break counts as content, unlike the blank text and soft break around the first
  // picture. The text holds U+FFFC where the picture goes and U+2028 for the break, and the
  // builder keeps the size for the inline picture.
  const FlowBlock &b4 = flow.blocks()[3];
  EXPECT_EQ(b4.kind.tag, Tag::paragraph);
  EXPECT_TRUE(b4.hasImages);
  EXPECT_EQ(flow.makeText(3)->text(), u"\uFFFC\u2028");
  EXPECT_TRUE(flow.textBuilder->imageSizes.count(image4));

  EXPECT_EQ(flow.blocks()[4].kind.tag, Tag::paragraph);
  // The flag follows pictures that have a size, not image nodes, so a paragraph showing just a
  // placeholder leaves it false.
  EXPECT_FALSE(flow.blocks()[4].hasImages);
}

}  // namespace
}  // namespace lumard::test
