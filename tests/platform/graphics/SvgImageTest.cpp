/*
 * SVG text is loaded into a document, which reports its size and renders to an image of whatever
 * pixel size is asked for. The tests cover where the size comes from, which inputs fail to load,
 * and the pixels that come out. They also check that pictures outside the document stay undrawn,
 * and that one loaded document can serve several threads.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/SvgImage.h"

using namespace lumard::graphics;

namespace {

// Passes the bytes with their length, without a terminating null. An empty result means the text
// was refused.
std::optional<SvgImage> load(const std::string& text) {
  return SvgImage::load(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// 100 × 50: a red top half over a blue bottom half.
const std::string kHalves =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
    "<rect width='100' height='25' fill='#ff0000'/>"
    "<rect y='25' width='100' height='25' fill='#0000ff'/></svg>";

}  // namespace

TEST(SvgImage, SizeFromWidthAndHeightOrViewBox) {
  struct Case {
    const char* name;
    std::string text;
    Size size;
  };
  const Case cases[] = {
      {"width and height", kHalves, {100, 50}},
      {"view box only", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30 20'/>", {30, 20}},
      {"relative width falls back to the view box",
       "<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='100%' viewBox='0 0 8 4'/>", {8, 4}},
      {"points at 96 per inch", "<svg xmlns='http://www.w3.org/2000/svg' width='72pt' height='36pt'/>", {96, 48}},
  };
  // For the point units, 72pt is one inch and so 96 pixels; 36pt is half of that, 48.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto svg = load(c.text);
    ASSERT_TRUE(svg);
    EXPECT_NEAR(svg->size().width, c.size.width, 1e-9);
    EXPECT_NEAR(svg->size().height, c.size.height, 1e-9);
  }
}

TEST(SvgImage, RefusesWhatHasNoSizeOrIsNotSvg) {
  // The second case is valid SVG with neither a width and height nor a view box to take a size
  // from; the fourth has a size but breaks off inside a tag.
  for (const char* text : {"", "<svg xmlns='http://www.w3.org/2000/svg'/>",
                           "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='5'/>",
                           "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect",
                           "not xml at all", "\x89PNG\r\n\x1a\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(load(text));
  }
}

TEST(SvgImage, RendersUprightStretchedToThePixelSize) {
  auto svg = load(kHalves);
  ASSERT_TRUE(svg);
  Image image = svg->render(300, 150);
  ASSERT_EQ(image.width(), 300);
  ASSERT_EQ(image.height(), 150);
  // Tripled in size, the colours meet at y = 75, so rows 10 and 140 lie well inside the red and
  // blue halves. A picture drawn upside down would swap them.
  EXPECT_EQ(image.pixel(150, 10), 0xffff0000u);
  EXPECT_EQ(image.pixel(150, 140), 0xff0000ffu);
  // A zero side and one of 40000 pixels both give a null image, which callers must check for
  // before using the result.
  EXPECT_TRUE(svg->render(0, 10).isNull());
  EXPECT_TRUE(svg->render(40000, 10).isNull());
}

// Without a base location nothing outside the document is read.
TEST(SvgImage, ReachesNoExternalFile) {
  auto bitmap = *BitmapContext::create(4, 4, true);
  bitmap.setFillColor(Color::rgb(0, 1, 0));
  bitmap.fillRect({0, 0, 4, 4});
  std::string path = ::testing::TempDir() + "/lumard-svg-external.png";
  // The file has to exist, or a blank result below would prove nothing about whether it was read.
  ASSERT_TRUE(bitmap.makeImage().writePng(path));
  // The same picture embedded as data shows, so the test can see a picture.
  std::vector<uint8_t> png = bitmap.makeImage().encodePng();
  // g_base64_encode returns a new string that the caller must free, which happens once embedded
  // holds a copy.
  gchar* base64 = g_base64_encode(png.data(), png.size());
  std::string embedded = std::string("data:image/png;base64,") + base64;
  g_free(base64);
  for (const std::string& href : {embedded, "file://" + path, path,
                                   std::string("lumard-svg-external.png")}) {
    SCOPED_TRACE(href.substr(0, 30));
    auto svg = load("<svg xmlns='http://www.w3.org/2000/svg' "
                    "xmlns:xlink='http://www.w3.org/1999/xlink' width='10' height='10'>"
                    "<image width='10' height='10' xlink:href='" + href + "'/></svg>");
    ASSERT_TRUE(svg);
    // A reference that is not followed does not stop the document from loading or rendering; its
    // place is left fully transparent, pixel 0. Only the embedded picture shows its opaque green.
    EXPECT_EQ(svg->render(10, 10).pixel(5, 5), href == embedded ? 0xff00ff00u : 0u);
  }
  std::remove(path.c_str());
}

TEST(SvgImage, OneDocumentRenderedFromSeveralThreads) {
  auto svg = load(kHalves);
  ASSERT_TRUE(svg);
  std::vector<int> good(6, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    // All threads share svg with no lock around render, each asking for its own width from 60 to
    // 65.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        Image image = svg->render(60 + i, 30);
        // At height 30 the colours meet at y = 15, so rows 5 and 25 sample one half each. A round
        // counts only if both are right.
        good[i] += image.pixel(10, 5) == 0xffff0000u && image.pixel(10, 25) == 0xff0000ffu;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int g : good) EXPECT_EQ(g, 5);
}
