// Page snapshots: pixel sizes, refused and clamped sizes, documents drawn
// from their first screen with bare URLs as links, image blocks, and the
// sample document written in light and dark for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DrawingSupport.h"
#include "engine/flow/ImageCache.h"
#include "engine/flow/PageImages.h"
#include "DiagramCorpus.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/draw/PageSnapshot.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using graphics::Color;
using graphics::Image;
using graphics::Rect;
using test::colorAt;
using test::countNear;
using test::countOther;
using test::layoutOf;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

TEST(PageSnapshot, PixelSizes) {
  struct Case {
    double w, h, scale;
    std::optional<std::pair<int, int>> pixels;
  };
  const Case cases[] = {
      {400, 300, 2, {{800, 600}}},
      {400, 300, 1, {{400, 300}}},
      {100.25, 10.5, 1, {{100, 11}}},  // halves away from zero
      {0.4, 10, 1, std::nullopt},     // rounds to no pixel
      {400, 0, 2, std::nullopt},
      {0, 300, 2, std::nullopt},
      {-400, 300, 2, std::nullopt},
      {400, 300, 0, std::nullopt},
      {400, 300, -1, std::nullopt},
      {nan, 300, 1, std::nullopt},
      {400, inf, 1, std::nullopt},
      {400, 300, inf, std::nullopt},
      {400, 300, nan, std::nullopt},
      // Over Cairo's side limit the scale drops so the whole area fits.
      {400, 100000, 1, {{131, 32767}}},
      {1e9, 1e9, 2, {{32767, 32767}}},
      {32767, 10, 1, {{32767, 10}}},
      {32768, 10, 1, {{32767, 10}}},
      {1e300, 1, 1e300, std::nullopt},  // the short side rounds to nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " at " << c.scale);
    const auto got = PageSnapshot::pixelSize({c.w, c.h}, c.scale);
    ASSERT_EQ(got.has_value(), c.pixels.has_value());
    if (!got) continue;
    EXPECT_EQ(got->width, c.pixels->first);
    EXPECT_EQ(got->height, c.pixels->second);
  }
}

TEST(PageSnapshot, LayoutSnapshotsHaveThePixelSizeAndRefuseEmptySizes) {
  auto layout = layoutOf("# Title\n\nSome text.\n");
  const PageColors c = test::lightColors();
  std::optional<Image> image = PageSnapshot::render(*layout, c, true, {400, 300}, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 800);
  EXPECT_EQ(image->height(), 600);
  EXPECT_TRUE(colorAt(*image, 399, 299, c.paper, 2));
  EXPECT_FALSE(PageSnapshot::render(*layout, c, true, {400, 0}, 2));
  EXPECT_FALSE(PageSnapshot::render(*layout, c, true, {nan, 300}, 2));
  EXPECT_FALSE(PageSnapshot::render(*layout, c, true, {400, 300}, inf));
}

TEST(PageSnapshot, ATallPageIsScaledDownToFitRatherThanCut) {
  std::string markdown;
  for (int i = 0; i < 40; ++i) markdown += "Paragraph " + std::to_string(i) + ".\n\n";
  markdown += "```\none\ntwo\nthree\n```\n";
  auto layout = layoutOf(markdown, 400);
  const PageColors c = test::darkColors();
  const double height = 100000;
  std::optional<Image> image = PageSnapshot::render(*layout, c, true, {400, height}, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->height(), 32767);
  EXPECT_EQ(image->width(), 131);
  // The last block, a code block, is still drawn, at the lowered scale.
  const size_t code = layout->flow->blocks().size() - 1;
  const double k = 32767 / height;
  EXPECT_TRUE(colorAt(*image, layout->blockX(code) + 12, layout->tops[code] + layout->laid[code].height / 2,
                      c.codeBackground, k));
}

TEST(PageSnapshot, DocumentSnapshotsDrawTheFirstScreenWithBareLinks) {
  std::string markdown = "Visit https://example.com today.\n\n";
  for (int i = 0; i < 200; ++i) markdown += "Filler paragraph number " + std::to_string(i) + ".\n\n";
  const PageColors c = test::lightColors();
  std::optional<Image> image =
      PageSnapshot::render(MarkdownDocument::make(markdown), test::readerStyle(), c, 600, 200, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 600);
  EXPECT_EQ(image->height(), 200);
  // The bare URL is drawn in the link colour.
  EXPECT_GT(countNear(*image, Rect{0, 0, 600, 120}, c.link, 1, 0.05), 20);
  EXPECT_FALSE(PageSnapshot::render(MarkdownDocument::make(markdown), test::readerStyle(), c, 600, 0, 1));
  EXPECT_FALSE(PageSnapshot::render(MarkdownDocument::make(markdown), test::readerStyle(), c, nan, 200, 1));
  EXPECT_FALSE(PageSnapshot::render(nullptr, test::readerStyle(), c, 600, 200, 1));

  // From a layout with bare links off, the same URL is plain text.
  auto layout = layoutOf(markdown, 600);
  std::optional<Image> plain = PageSnapshot::render(*layout, c, false, {600, 200}, 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(countNear(*plain, Rect{0, 0, 600, 120}, c.link, 1, 0.05), 0);
}

// A folder with one picture whose decoded bitmap is already in a cache of
// its own, so drawing needs no load.
struct PictureFolder {
  std::filesystem::path folder;
  std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>();
  std::shared_ptr<PageImages> images;

  PictureFolder() {
    folder = std::filesystem::temp_directory_path() / ("lumard-snapshot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Top half blue, bottom half green, 40 x 20 pixels.
    std::vector<uint32_t> pixels(40 * 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) pixels[size_t(y * 40 + x)] = y < 10 ? 0xFF0000FFu : 0xFF00FF00u;
    const Image picture = Image::fromPremultipliedArgb(40, 20, pixels);
    EXPECT_TRUE(picture.writePng((folder / "pic.png").string()));
    PageImages::Options options;
    options.cache = cache;
    images = PageImages::make(folder, /*cacheOnly=*/true, options);
    const auto url = images->resolve(u"pic.png");
    EXPECT_TRUE(url);
    cache->setObject(*url, std::make_shared<const LoadedImage>(LoadedImage{{40, 20}, picture}));
  }
  ~PictureFolder() { std::filesystem::remove_all(folder); }
};

// Bands of a few rows cut through text, a formula, rules and a diagram with
// masked icons: the banded PNG must be the whole image's, byte for byte.
TEST(PageSnapshot, APageWrittenInBandsIsTheImageDrawnWhole) {
  const std::string markdown =
      "# Title\n\n> A quote with $\\dfrac{a}{b} + \\sqrt{x^2}$ inside.\n\n---\n\n"
      "$$\\int_0^1 \\frac{x^2}{1+x} \\,dx$$\n\n"
      "```mermaid\narchitecture-beta\n  group api(cloud)[API]\n  service db(database)[Database] in api\n"
      "  service server(server)[Server] in api\n  db:L -- R:server\n```\n\n"
      "```mermaid\nflowchart TD\n  A[Start] --> B{Choice}\n  B --> C[End]\n```\n";
  auto layout = layoutOf(markdown, 600);
  const PageColors c = test::lightColors();
  const graphics::Size size{600, layout->totalHeight};
  std::optional<Image> whole = PageSnapshot::render(*layout, c, true, size, 1.5);
  ASSERT_TRUE(whole);
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), std::fclose);
  ASSERT_TRUE(file);
  ASSERT_EQ(PageSnapshot::writePng(*layout, c, true, size, 1.5, file.get(), /*bandRows=*/37),
            PageSnapshot::WriteResult::written);
  std::rewind(file.get());
  std::vector<uint8_t> banded;
  for (int ch; (ch = std::fgetc(file.get())) != EOF;) banded.push_back(uint8_t(ch));
  EXPECT_TRUE(banded == whole->encodePng());
}

// Rows of bare paper are written without being drawn: a short page in a
// tall image, at a width that leaves the right column and last row partly
// covered (so the image keeps alpha), still writes the whole image's bytes.
TEST(PageSnapshot, BarePaperRowsAreTheImageDrawnWhole) {
  struct Case {
    const char *markdown;
    double width, height, scale;
  };
  const Case cases[] = {
      {"# Lumard\n", 600, 900, 2},
      {"# Lumard\n", 600.3, 900.3, 2},
      {"> quoted\n\nplain\n\n---\n\nmore\n", 500, 700, 1.5},
      {"one\n\ntwo\n", 400, 3000, 1},
  };
  const PageColors c = test::lightColors();
  for (const Case &k : cases) {
    auto layout = layoutOf(k.markdown, k.width);
    const graphics::Size size{k.width, k.height};
    std::optional<Image> whole = PageSnapshot::render(*layout, c, true, size, k.scale);
    ASSERT_TRUE(whole);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    ASSERT_EQ(PageSnapshot::writePng(*layout, c, true, size, k.scale, file.get(), /*bandRows=*/64),
              PageSnapshot::WriteResult::written);
    std::rewind(file.get());
    std::vector<uint8_t> written;
    for (int ch; (ch = std::fgetc(file.get())) != EOF;) written.push_back(uint8_t(ch));
    EXPECT_TRUE(written == whole->encodePng()) << k.markdown << " at " << k.width << " x " << k.height;
  }
}

// Runs `f` in a child process whose address space is capped at `bytes`
// more than the test already holds; the child's failures fail the test.
void withMoreAddressSpace(size_t bytes, const std::function<void()> &f) {
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + bytes;
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    f();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A page 30,000 points wide and 16,000 tall is a 32,767-pixel-wide image of
// 2.2 GB: it is written a band at a time within a few hundred megabytes,
// and a band that cannot be had is reported as short memory, not as a
// failed write.
TEST(PageSnapshot, AHugeImageIsWrittenInBandsThatFitAndShortMemoryIsSaid) {
  if (test::sanitized()) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  auto layout = layoutOf("# Lumard\n\nA paragraph at the top of a very wide page.\n", 30000);
  const PageColors c = test::lightColors();
  const graphics::Size size{30000, 16000};
  using PageSnapshot::WriteResult;
  withMoreAddressSpace(size_t(512) << 20, [&] {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    EXPECT_EQ(PageSnapshot::writePng(*layout, c, true, size, 2, file.get()), WriteResult::written);
    std::rewind(file.get());
    unsigned char header[24] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof header, file.get()), sizeof header);
    auto word = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
    EXPECT_EQ(word(16), 32767);
    EXPECT_EQ(word(20), 17476);
  });
  withMoreAddressSpace(size_t(16) << 20, [&] {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    EXPECT_EQ(PageSnapshot::writePng(*layout, c, true, size, 2, file.get()), WriteResult::outOfMemory);
  });
}

TEST(PageSnapshot, ImageBlocksDrawTheirLoadedPictureUpright) {
  PictureFolder pictures;
  auto layout = layoutOf("![a picture](pic.png)\n", 800, pictures.images);
  const size_t block = test::blockOf(*layout, FlowBlock::Kind::Tag::image);
  ASSERT_TRUE(layout->laid[block].image);
  const Rect r = layout->laid[block].image->offsetBy(layout->blockX(block), layout->tops[block]);
  const PageColors c = test::lightColors();
  std::optional<Image> image = PageSnapshot::render(*layout, c, true, {800, layout->totalHeight}, 1);
  ASSERT_TRUE(image);
  EXPECT_TRUE(colorAt(*image, r.midX(), r.minY() + r.height() * 0.25, Color{0, 0, 1, 1}, 1, 0.05));
  EXPECT_TRUE(colorAt(*image, r.midX(), r.minY() + r.height() * 0.75, Color{0, 1, 0, 1}, 1, 0.05));
}

TEST(PageSnapshot, AnImageThatIsNotLoadedLeavesItsSpaceEmpty) {
  PictureFolder pictures;
  auto layout = layoutOf("![a picture](pic.png)\n", 800, pictures.images);
  const size_t block = test::blockOf(*layout, FlowBlock::Kind::Tag::image);
  ASSERT_TRUE(layout->laid[block].image);
  const Rect r = layout->laid[block].image->offsetBy(layout->blockX(block), layout->tops[block]);
  pictures.cache->removeAll();  // the bitmap left the cache; cache-only, so no load
  const PageColors c = test::lightColors();
  std::optional<Image> image = PageSnapshot::render(*layout, c, true, {800, layout->totalHeight}, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(countOther(*image, r, c.paper), 0);
}

TEST(PageSnapshot, AListItemThatStartsWithAPictureShowsNoMarker) {
  PictureFolder pictures;
  auto layout = layoutOf("- ![a picture](pic.png)\n- words\n", 800, pictures.images);
  const size_t image = test::blockOf(*layout, FlowBlock::Kind::Tag::image);
  const size_t words = test::blockOf(*layout, FlowBlock::Kind::Tag::paragraph);
  ASSERT_EQ(layout->blockX(image), layout->blockX(words));
  const PageColors c = test::lightColors();
  std::optional<Image> page = PageSnapshot::render(*layout, c, true, {800, layout->totalHeight}, 2);
  ASSERT_TRUE(page);
  const double left = layout->blockX(image);
  const auto gutter = [&](size_t i) {
    return Rect{left - 24, layout->tops[i], 24, layout->laid[i].height};
  };
  EXPECT_EQ(countOther(*page, gutter(image), c.paper, 2), 0);
  EXPECT_GT(countOther(*page, gutter(words), c.paper, 2), 0);  // the second item's bullet
}

std::string fixture(const char *name) {
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR "/") + name, std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  return source.str();
}

// Writes the sample document at 800 points in light and dark, whole and at
// twice the size, into snapshots/ beside the test binary, for a person to
// look at; probes a few colours on the way.
TEST(PageSnapshot, SampleDocumentInLightAndDark) {
  auto layout = layoutOf(fixture("sample.md"), 800);
  ASSERT_TRUE(layout);
  ASSERT_FALSE(layout->quoteBars.empty());
  std::filesystem::create_directories("snapshots");
  for (const auto &[name, colors] : {std::pair{"light", test::lightColors()}, std::pair{"dark", test::darkColors()}}) {
    SCOPED_TRACE(name);
    std::optional<Image> image = PageSnapshot::render(*layout, colors, true, {800, layout->totalHeight}, 1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng(std::string("snapshots/sample-") + name + ".png"));
    std::optional<Image> top = PageSnapshot::render(*layout, colors, true, {800, 700}, 2);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->writePng(std::string("snapshots/sample-") + name + "@2x.png"));
    EXPECT_TRUE(colorAt(*image, 4, 4, colors.paper));
    const QuoteBar &bar = layout->quoteBars.back();
    EXPECT_TRUE(colorAt(*image, bar.x + 1.5, (bar.top + bar.bottom) / 2, colors.quoteRule));
    const size_t code = test::blockOf(*layout, FlowBlock::Kind::Tag::code);
    EXPECT_TRUE(colorAt(*image, layout->blockX(code) + 4, layout->tops[code] + layout->laid[code].height / 2,
                        colors.codeBackground));
  }
}

// Writes a fixture (tests/fixtures/NAME.md) in light and dark into
// snapshots/ for a person to look at.
void writeSnapshots(const std::string &name) {
  auto layout = layoutOf(fixture((name + ".md").c_str()), 800);
  ASSERT_TRUE(layout);
  std::filesystem::create_directories("snapshots");
  for (const auto &[theme, colors] : {std::pair{"light", test::lightColors()}, std::pair{"dark", test::darkColors()}}) {
    std::optional<Image> image = PageSnapshot::render(*layout, colors, true, {800, layout->totalHeight}, 1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng("snapshots/" + name + "-" + theme + ".png"));
  }
}

TEST(PageSnapshot, FlowchartsInLightAndDark) { writeSnapshots("flowchart"); }
TEST(PageSnapshot, GridDiagramsInLightAndDark) { writeSnapshots("block-c4-architecture"); }
// A point of a diagram's scene on the page: the scene drawn into its
// block's image rect, scaled to fit.
graphics::Point onPage(const Rect &image, const DiagramScene &scene, graphics::Point p) {
  const double k = image.width() / scene.size.width;
  return {image.minX() + p.x * k, image.minY() + p.y * k};
}

// The first shape of a scene filled (or, with `stroked`, outlined) with `paint`.
const graphics::Path &shapeIn(const DiagramScene &scene, const DiagramPaint &paint, bool stroked = false) {
  for (const DiagramItem &item : scene.items)
    if (const auto *shape = std::get_if<DiagramShape>(&item.payload); shape && (stroked ? shape->stroke : shape->fill) == paint)
      return *shape->path;
  static const graphics::Path none;
  ADD_FAILURE() << "no shape in that paint";
  return none;
}

// Writes the chart fixture in light and dark into snapshots/ for a person
// to look at; probes the ring's first wedge and its hole, an XY chart's
// first bar, a quadrant's tint and a radar curve's translucent fill.
TEST(PageSnapshot, ChartsInLightAndDark) {
  const std::string markdown = fixture("charts.md");
  auto layout = layoutOf(markdown, 800);
  ASSERT_TRUE(layout);
  std::vector<size_t> diagrams;
  for (size_t b = 0; b < layout->flow->blocks().size(); ++b)
    if (layout->flow->blocks()[b].kind.tag == FlowBlock::Kind::Tag::diagram) diagrams.push_back(b);
  const std::vector<std::string> fences = test::mermaidFences(markdown);
  ASSERT_EQ(diagrams.size(), fences.size());
  auto imageOf = [&](size_t d) {
    const size_t block = diagrams.at(d);
    EXPECT_TRUE(layout->laid[block].image);
    return layout->laid[block].image->offsetBy(layout->blockX(block), layout->tops[block]);
  };
  auto sceneOf = [&](size_t d) { return DiagramRenderer::scene(DiagramSource::parse(fences.at(d)), test::readerStyle()); };
  const Rect r = imageOf(1);
  // The ring's bottom is the scene's, 4 points of margin and half the
  // wedge's outline below it; its left edge likewise.
  const double cx = r.minX() + 4.75 + 120, cy = r.maxY() - 4.75 - 120;
  // The vertical XY chart's first bar, at its middle.
  const DiagramScene xy = sceneOf(5);
  const Rect firstBar = shapeIn(xy, DiagramPaint::of(DiagramRole::series(0))).bounds();
  const graphics::Point bar = onPage(imageOf(5), xy, {firstBar.midX(), firstBar.midY()});
  // The quadrant chart's third quadrant, 15 points inside its bottom-left corner.
  const DiagramScene quadrants = sceneOf(7);
  const Rect third = shapeIn(quadrants, DiagramPaint::faded(DiagramRole::series(2), 0.18)).bounds();
  const graphics::Point tint = onPage(imageOf(7), quadrants, {third.minX() + 15, third.maxY() - 15});
  // The circular radar's curve between Friday's and Saturday's spokes (both
  // at full length), 120 from the centre: between the rings at 100 and 150.
  const DiagramScene radar = sceneOf(9);
  const graphics::Path &curve = shapeIn(radar, DiagramPaint::faded(DiagramRole::series(0), 0.25));
  const graphics::Point centre = shapeIn(radar, DiagramPaint::faded(DiagramRole::of(DiagramRole::Kind::edge), 0.6), true)
                                     .elements()[0].points[0];
  const graphics::Point fri = curve.elements()[4].points[0], sat = curve.elements()[5].points[0];
  const double mid = std::atan2((fri.y + sat.y) / 2 - centre.y, (fri.x + sat.x) / 2 - centre.x);
  const graphics::Point inside = onPage(imageOf(9), radar, {centre.x + 120 * std::cos(mid), centre.y + 120 * std::sin(mid)});
  std::filesystem::create_directories("snapshots");
  for (const auto &[name, colors] : {std::pair{"light", test::lightColors()}, std::pair{"dark", test::darkColors()}}) {
    SCOPED_TRACE(name);
    std::optional<Image> image = PageSnapshot::render(*layout, colors, true, {800, layout->totalHeight}, 1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng(std::string("snapshots/charts-") + name + ".png"));
    EXPECT_TRUE(colorAt(*image, cx, cy, colors.paper));
    EXPECT_TRUE(colorAt(*image, cx + 105 * std::cos(0.5), cy + 105 * std::sin(0.5),
                        DiagramRole::series(0).color(colors)));
    EXPECT_TRUE(colorAt(*image, bar.x, bar.y, DiagramRole::series(0).color(colors)));
    auto faded = [&](int series, double alpha) {
      Color c = DiagramRole::series(series).color(colors);
      c.alpha *= alpha;
      return DiagramPaint::over(c, colors.paper);
    };
    EXPECT_TRUE(colorAt(*image, tint.x, tint.y, faded(2, 0.18)));
    EXPECT_TRUE(colorAt(*image, inside.x, inside.y, faded(0, 0.25)));
  }
}

TEST(PageSnapshot, OutlineDiagramsInLightAndDark) { writeSnapshots("outline"); }
TEST(PageSnapshot, TimelinesAndTreeViewsInLightAndDark) { writeSnapshots("timeline-treeview"); }
TEST(PageSnapshot, SankeyInLightAndDark) { writeSnapshots("sankey"); }
TEST(PageSnapshot, RailroadInLightAndDark) { writeSnapshots("railroad"); }
TEST(PageSnapshot, WardleyMapsInLightAndDark) { writeSnapshots("wardley"); }
TEST(PageSnapshot, TreemapPacketVennInLightAndDark) { writeSnapshots("treemap-packet-venn"); }
TEST(PageSnapshot, PlansInLightAndDark) { writeSnapshots("plans"); }
// Writes the event-model fixture in light and dark into snapshots/ for a
// person to look at; probes the first lane's band beside its caption.
TEST(PageSnapshot, EventModelsInLightAndDark) {
  auto layout = layoutOf(fixture("event-model.md"), 800);
  ASSERT_TRUE(layout);
  const size_t model = test::blockOf(*layout, FlowBlock::Kind::Tag::diagram);
  ASSERT_TRUE(layout->laid[model].image);
  const Rect r = layout->laid[model].image->offsetBy(layout->blockX(model), layout->tops[model]);
  std::filesystem::create_directories("snapshots");
  for (const auto &[name, colors] : {std::pair{"light", test::lightColors()}, std::pair{"dark", test::darkColors()}}) {
    SCOPED_TRACE(name);
    std::optional<Image> image = PageSnapshot::render(*layout, colors, true, {800, layout->totalHeight}, 1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng(std::string("snapshots/event-model-") + name + ".png"));
    // Left of the first lane's caption: the band's fill, not the paper.
    EXPECT_FALSE(colorAt(*image, r.minX() + 6, r.minY() + 4 + 30 + 70, colors.paper));
  }
}

}  // namespace
}  // namespace lumard
