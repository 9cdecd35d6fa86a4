// Icon names in diagram text: the matcher, the name table, and the symbol
// images drawn from the bundled icon fonts with their bounded cache.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "FlowSupport.h"
#include "engine/diagram/text/DiagramIcons.h"

namespace lumard {
namespace {

std::vector<std::u16string> matched(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (const text::TextRange &r : DiagramIcons::matches(text))
    out.emplace_back(text.substr(size_t(r.location), size_t(r.length)));
  return out;
}

bool samePixels(const graphics::Image &a, const graphics::Image &b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.pixels(), a.pixels() + size_t(a.width()) * size_t(a.height()), b.pixels());
}

TEST(DiagramIcons, MatchesNamesAtWordBoundaries) {
  const struct {
    std::u16string_view text;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"Go fa:fa-user now", {u"fa:fa-user"}},
      {u"sofa:user", {}},
      {u"\u00E9fa:user", {}},  // a letter before the prefix: no boundary
      {u"(fab:fa-apple)", {u"fab:fa-apple"}},
      {u"FA:CAR fas:car-side fak:x", {u"FA:CAR", u"fas:car-side", u"fak:x"}},
      {u"fa:-x fa: fax:car fa:fa-", {u"fa:fa-"}},  // after a bare "fa-", "fa-" is the name
  };
  for (const auto &c : cases) EXPECT_EQ(matched(c.text), c.names) << std::string(c.text.begin(), c.text.end());
}

TEST(DiagramIcons, NamesMapOntoSymbols) {
  const struct {
    const char *name;
    const char *symbol;
  } cases[] = {
      {"fa:fa-car", "car.fill"},       {"fas:car", "car.fill"},
      {"fa:CAR", "car.fill"},          {"fa:fa-clock-o", "clock"},
      {"fab:fa-apple", "apple.logo"},  {"fa:fa-no-such-icon", "questionmark.square.dashed"},
      {"car", "questionmark.square.dashed"},  // no colon
      {"FA:car", "questionmark.square.dashed"},  // the prefix is compared as written
      {":car", "questionmark.square.dashed"},  {"fa:", "questionmark.square.dashed"},
  };
  for (const auto &c : cases) EXPECT_EQ(DiagramIcons::symbol(c.name), c.symbol) << c.name;
  EXPECT_EQ(DiagramIcons::symbols().size(), 185u);
}

TEST(DiagramIcons, EverySymbolIsDrawnFromItsOwnGlyph) {
  test::readerStyle();  // the bundled fonts folder, with the icon fonts beside it
  const auto unknown = DiagramIcons::image(DiagramIcons::unknownSymbol, 12);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->height(), 24);  // twice the point size, in pixels
  std::set<std::string> seen;
  for (const std::string &symbol : DiagramIcons::symbols()) {
    EXPECT_TRUE(seen.insert(symbol).second) << symbol;
    const auto image = DiagramIcons::image(symbol, 12);
    ASSERT_TRUE(image) << symbol;
    EXPECT_EQ(image->height(), 24) << symbol;
    EXPECT_FALSE(samePixels(*image, *unknown)) << symbol << " fell back to the unknown symbol";
  }
}

TEST(DiagramIcons, ImagesAreCachedByShortestSizeAndBounded) {
  test::readerStyle();
  const auto twelve = DiagramIcons::image("car.fill", 12);
  ASSERT_TRUE(twelve);
  EXPECT_EQ(DiagramIcons::image("car.fill", 12.0), twelve);
  EXPECT_NE(DiagramIcons::image("car.fill", 12.5), twelve);
  // The truck is wider than high; its mask keeps the glyph's proportions.
  const auto truck = DiagramIcons::image("truck.box.fill", 12);
  EXPECT_EQ(truck->width(), 30);
  EXPECT_EQ(truck->height(), 24);

  for (double bad : {0.0, -3.0, double(NAN), double(INFINITY)})
    EXPECT_FALSE(DiagramIcons::image("car.fill", bad)) << bad;
  const auto huge = DiagramIcons::image("car.fill", 1e9);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->height(), int(2 * DiagramIcons::maxSize));
  EXPECT_EQ(DiagramIcons::image("car.fill", 1e6), huge);  // one entry for every size past the cap

  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(DiagramIcons::image("minus", 1 + i / 64.0));
    EXPECT_LE(DiagramIcons::cachedCount(), DiagramIcons::cacheLimit);
  }
}

TEST(DiagramIcons, ImagesAreSharedAcrossThreads) {
  test::readerStyle();
  const std::vector<std::string> &symbols = DiagramIcons::symbols();
  std::vector<std::thread> threads;
  std::vector<size_t> made(8, 0);
  for (size_t t = 0; t < made.size(); ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < 40; ++i)
        made[t] += DiagramIcons::image(symbols[(i * 7 + t) % symbols.size()], 10 + double(i % 3)) != nullptr;
    });
  for (std::thread &t : threads) t.join();
  for (size_t count : made) EXPECT_EQ(count, 40u);
}

}  // namespace
}  // namespace lumard
