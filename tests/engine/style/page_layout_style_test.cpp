/*
 * Checks PageLayoutStyle, which resolves a page face and a code face into the fonts, sizes and
 * column geometry a page is laid out with, and the PageFonts helpers for code fonts and text
 * widths. Fonts are resolved through FontCatalog while a style is being built, so the folder has
 * to be set before the style is made. A style built earlier keeps its fonts and faceID when the
 * folder changes. That is why the tests compare styles made under different folders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/style/PageLayoutStyle.h"

using lumard::FontCatalog;
using lumard::FontFace;
using lumard::PageFonts;
using lumard::PageLayoutStyle;
using lumard::text::Font;
using lumard::text::makeTag;

namespace {

const std::string kFonts = LUMARD_SOURCE_DIR "/resources/Fonts";

std::string fileName(const Font &font) { return std::filesystem::path(font.file().path()).filename().string(); }

}  // namespace

TEST(PageLayoutStyle, ReaderDefaultUsesBundledGeist) {
  FontCatalog::setDirectory(kFonts);
  const PageLayoutStyle style = PageLayoutStyle::readerDefault();
  EXPECT_EQ(style.pageFace.id, "geist");
  EXPECT_EQ(style.codeFace.id, "geist-mono");
  // The key is the page id, a bar, then the code id. It names what was asked for and not which
  // files were found.
  EXPECT_EQ(style.faceKey, "geist|geist-mono");
  EXPECT_DOUBLE_EQ(style.fontSize, 15);
  EXPECT_DOUBLE_EQ(style.lineHeight, 1.44);
  EXPECT_DOUBLE_EQ(style.codeScale, 0.92);
  EXPECT_DOUBLE_EQ(style.measureCharacters, 80);
  EXPECT_EQ(fileName(style.body), "Geist-Regular.ttf");
  EXPECT_EQ(fileName(style.bold), "Geist-SemiBold.ttf");
  EXPECT_EQ(fileName(style.italic), "Geist-Regular.ttf");
  // Geist has no italic file, so the italic is the regular file with the slant matrix.
  EXPECT_EQ(style.italic.matrix(), FontCatalog::obliqueMatrix);
  EXPECT_EQ(fileName(style.boldItalic), "Geist-SemiBold.ttf");
  EXPECT_EQ(fileName(style.mono), "GeistMono-Regular.ttf");
  EXPECT_EQ(fileName(style.monoBold), "GeistMono-Medium.ttf");
  for (const Font *font : {&style.body, &style.bold, &style.italic, &style.boldItalic}) {
    EXPECT_DOUBLE_EQ(font->size(), 15);
    EXPECT_FALSE(FontCatalog::isStandIn(*font, style.pageFace));
  }
  // Code size is the page size times the code scale: 15 * 0.92 = 13.8.
  EXPECT_NEAR(style.mono.size(), 13.8, 1e-9);
  EXPECT_FALSE(FontCatalog::isStandIn(style.mono, style.codeFace));
  EXPECT_GT(style.ch, 5);
  EXPECT_LT(style.ch, 12);
  // ch is the advance of "0" in the body font, as in CSS, and it turns a measure in characters
  // into a width.
  EXPECT_DOUBLE_EQ(style.ch, PageFonts::advance(u"0", style.body));
}

TEST(PageLayoutStyle, ReaderDefaultWithoutFolderSaysItFellBack) {
  FontCatalog::setDirectory(std::nullopt);
  const PageLayoutStyle style = PageLayoutStyle::readerDefault();
  EXPECT_EQ(style.faceKey, "geist|geist-mono");
  EXPECT_DOUBLE_EQ(style.fontSize, 15);
  EXPECT_TRUE(FontCatalog::isStandIn(style.body, style.pageFace));
  EXPECT_TRUE(FontCatalog::isStandIn(style.mono, style.codeFace));
  EXPECT_NE(fileName(style.body), "Geist-Regular.ttf");
  // Falling back changes the files but not the arithmetic: the code size is still 15 * 0.92.
  EXPECT_NEAR(style.monoBold.size(), 13.8, 1e-9);
  EXPECT_GT(style.ch, 0);
}

// Caches keyed by faceID must not hand widths measured with stand-in fonts to
// a style that has the real fonts.
TEST(PageLayoutStyle, FaceIDFollowsTheResolvedFonts) {
  FontCatalog::setDirectory(std::nullopt);
  const PageLayoutStyle standIn = PageLayoutStyle::readerDefault();
  FontCatalog::setDirectory(kFonts);
  const PageLayoutStyle real = PageLayoutStyle::readerDefault();
  // Both styles ask for the same faces, so faceKey cannot tell them apart; faceID can.
  EXPECT_EQ(standIn.faceKey, real.faceKey);
  EXPECT_NE(standIn.faceID, real.faceID);
  EXPECT_NE(standIn.ch, 0);
  EXPECT_EQ(PageLayoutStyle::readerDefault().faceID, real.faceID);
  FontCatalog::setDirectory(std::nullopt);
  EXPECT_EQ(PageLayoutStyle::readerDefault().faceID, standIn.faceID);
  FontCatalog::setDirectory(kFonts);
}

TEST(PageLayoutStyle, FacePairNumbers) {
  FontCatalog::setDirectory(kFonts);
  const FontFace &geist = *FontCatalog::face("geist");
  const FontFace &geistMono = *FontCatalog::face("geist-mono");
  const PageLayoutStyle first(geist, geistMono, 15, 1.44, 0.92, 80);
  // The same two faces with their roles swapped: order counts for both the key and the id.
  const PageLayoutStyle other(geistMono, geist, 12, 1.5, 1, 60);
  EXPECT_EQ(other.faceKey, "geist-mono|geist");
  EXPECT_NE(other.faceID, first.faceID);
  // Size, line height, code scale and measure all differ from the first style, yet the id is the
  // same, so a cache keyed by faceID alone does not separate sizes.
  EXPECT_EQ(PageLayoutStyle(geist, geistMono, 18, 1.2, 0.9, 70).faceID, first.faceID);
  EXPECT_EQ(PageLayoutStyle(geistMono, geist, 12, 1.5, 1, 60).faceID, other.faceID);
}

TEST(PageLayoutStyle, ContentFrame) {
  FontCatalog::setDirectory(kFonts);
  PageLayoutStyle style = PageLayoutStyle::readerDefault();
  // Fixing ch makes the numbers independent of the font: 80 characters * 9 = 720 of text, plus 48
  // of padding on both sides, is 816.
  style.ch = 9;  // full column 816
  struct Case {
    double viewWidth, x, width;
  };
  // At 1200 the column is centred: (1200 - 816) / 2 + 48 = 240. At 800 it no longer fits, so the
  // text gets 800 - 96 = 704. At 100 only 4 would remain, and the width stops at 40. At 817 the
  // spare half point is dropped, so x stays a whole number.
  const Case cases[] = {{1200, 240, 720}, {800, 48, 704}, {100, 48, 40}, {0, 48, 40}, {817, 48, 720}};
  for (const Case &c : cases) {
    auto frame = style.contentFrame(c.viewWidth);
    EXPECT_DOUBLE_EQ(frame.x, c.x) << c.viewWidth;
    EXPECT_DOUBLE_EQ(frame.width, c.width) << c.viewWidth;
  }
  EXPECT_EQ(PageLayoutStyle::paddingTop, 40);
  EXPECT_EQ(PageLayoutStyle::paddingSide, 48);
  EXPECT_EQ(PageLayoutStyle::paddingBottom, 96);
}

TEST(PageFonts, MonoAndAdvance) {
  FontCatalog::setDirectory(kFonts);
  const FontFace &geistMono = *FontCatalog::face("geist-mono");
  Font bold = PageFonts::mono(geistMono, 13.8, true);
  EXPECT_EQ(fileName(bold), "GeistMono-Medium.ttf");
  Font regular = PageFonts::mono(geistMono, 13.8, false);
  EXPECT_EQ(fileName(regular), "GeistMono-Regular.ttf");
  // A value of 0 switches a feature off. Ligatures and contextual alternates could otherwise merge
  // or reshape characters in code.
  const std::vector<lumard::text::Feature> off = {{makeTag("liga"), 0}, {makeTag("calt"), 0}, {makeTag("dlig"), 0}};
  EXPECT_EQ(regular.features(), off);
  // The same face straight from the catalogue has no feature settings, so it is PageFonts::mono
  // that adds them.
  EXPECT_TRUE(FontCatalog::font(geistMono, 13.8, 400, false).features().empty());

  EXPECT_EQ(PageFonts::advance(u"", regular), 0);
  double zero = PageFonts::advance(u"0", regular);
  EXPECT_GT(zero, 0);
  // Equal advances are what lets code columns line up; the tolerance only covers rounding in the
  // sum.
  EXPECT_NEAR(PageFonts::advance(u"0000", regular), 4 * zero, 1e-6);
  // Measured as set: characters the face lacks take the fallback's width.
  EXPECT_GT(PageFonts::advance(u"\u6F22", regular), 0);
}
