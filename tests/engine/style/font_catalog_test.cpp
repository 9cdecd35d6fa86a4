/*
 * Checks how FontCatalog turns a face id, size, weight and italic flag into a Font, and how it
 * reports a font that is not the requested face. The font folder is static state set through
 * setDirectory, so tests that resolve fonts pick their folder first, and the answer to one request
 * changes with it. A lookup gives a FontFace, font() resolves that to a file, and isStandIn
 * compares the result with the face it was asked for. File names, matrices and variation values
 * then show which file was chosen and how it was adjusted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/style/FontCatalog.h"

using lumard::FontCatalog;
using lumard::FontCategory;
using lumard::FontFace;
using lumard::text::Font;
using lumard::text::makeTag;

namespace {

const std::string kFonts = LUMARD_SOURCE_DIR "/resources/Fonts";

// Keeps just the last path component, so expectations do not depend on where the source tree or
// the temporary folder lies.
std::string fileName(const Font &font) { return std::filesystem::path(font.file().path()).filename().string(); }

const FontFace &face(const char *id) {
  const FontFace *found = FontCatalog::face(id);
  EXPECT_NE(found, nullptr) << id;
  return *found;
}

// The array reference accepts exactly four letters plus the terminator, the length of an OpenType
// tag. A font without a value for the tag gives nullopt, which compares unequal to a number, so a
// missing axis fails the test instead of passing as some default.
std::optional<double> axisValue(const Font &font, const char (&tag)[5]) {
  for (const auto &v : font.variations()) {
    if (v.tag == makeTag(tag)) return v.value;
  }
  return std::nullopt;
}

}  // namespace

TEST(FontCatalog, Faces) {
  const auto &faces = FontCatalog::faces();
  // An assertion that stops the test, because front() and back() below need a non-empty list. The
  // total ties in with the category checks further down: 8 mono plus 25 sans and serif make 33.
  ASSERT_EQ(faces.size(), 33u);
  EXPECT_EQ(faces.front().id, "geist");
  EXPECT_EQ(faces.back().id, "sf-mono");
  const FontFace *geist = FontCatalog::face("geist");
  ASSERT_NE(geist, nullptr);
  // get_if gives null when the source holds another alternative, so this also proves that the face
  // is described by separate static files and not by a variable font.
  const auto *statics = std::get_if<FontFace::Statics>(&geist->source);
  ASSERT_NE(statics, nullptr);
  EXPECT_EQ(statics->weights.size(), 3u);
  EXPECT_FALSE(geist->hasItalic());
  // Ids match by exact case; the capitalised form is the display name's spelling and finds
  // nothing.
  EXPECT_EQ(FontCatalog::face("Geist"), nullptr);
  // With a second id the lookup yields a face and not a pointer. The second id counts only when
  // the first is unknown: "nope" ends at geist-mono, while "inter" is found and its fallback is
  // ignored.
  EXPECT_EQ(FontCatalog::face("nope", "geist-mono").id, "geist-mono");
  EXPECT_EQ(FontCatalog::face("inter", "geist").displayName, "Inter");
  EXPECT_TRUE(face("new-york").hasItalic());
  EXPECT_FALSE(face("manrope").hasItalic());
  EXPECT_TRUE(face("cardo").hasItalic());
  EXPECT_EQ(face("sf-pro").displayName, "SF Pro (System)");

  // Filtering keeps the catalogue's order, so sf-mono, last of all the faces, is also last here.
  auto mono = FontCatalog::faces({FontCategory::mono});
  ASSERT_EQ(mono.size(), 8u);
  EXPECT_EQ(mono.front().id, "geist-mono");
  EXPECT_EQ(mono.back().id, "sf-mono");
  EXPECT_EQ(FontCatalog::faces({FontCategory::sans, FontCategory::serif}).size(), 25u);

  EXPECT_EQ(lumard::fontCategoryFromRawValue("mono"), FontCategory::mono);
  EXPECT_EQ(lumard::fontCategoryFromRawValue("Mono"), std::nullopt);
  EXPECT_EQ(lumard::displayName(FontCategory::mono), "Monospaced");
}

TEST(FontCatalog, StaticWeightsAndSlant) {
  // The folder may still be the one an earlier test left behind, so it is set before the first
  // font is resolved.
  FontCatalog::setDirectory(kFonts);
  struct Case {
    const char *face;
    int weight;
    bool italic;
    const char *file;
    bool slanted;
  };
  // The nearest available weight wins. Geist has 400, 500 and 600, so 700 lands on 600 and 100 on
  // 400. For geist-mono both 600 and 700 end at the Medium file. An italic request on these faces
  // keeps the upright file and changes only the matrix.
  const Case cases[] = {
      {"geist", 400, false, "Geist-Regular.ttf", false},
      {"geist", 700, false, "Geist-SemiBold.ttf", false},  // 600 is nearest
      {"geist", 500, false, "Geist-Medium.ttf", false},
      {"geist", 100, false, "Geist-Regular.ttf", false},
      {"geist", 400, true, "Geist-Regular.ttf", true},  // no italics: slanted
      {"geist-mono", 600, false, "GeistMono-Medium.ttf", false},
      {"geist-mono", 700, true, "GeistMono-Medium.ttf", true},
  };
  for (const Case &c : cases) {
    const FontFace &f = face(c.face);
    Font font = FontCatalog::font(f, 15, c.weight, c.italic);
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight));
    EXPECT_EQ(fileName(font), c.file);
    EXPECT_DOUBLE_EQ(font.size(), 15);
    // The upright rows matter as much as the slanted ones: they must carry the default matrix, so
    // a slant applied for one request cannot leak into another.
    EXPECT_EQ(font.matrix(), c.slanted ? FontCatalog::obliqueMatrix : lumard::text::FontMatrix{});
    EXPECT_FALSE(FontCatalog::isStandIn(font, f));
  }
  // In a font matrix c moves x in proportion to y, so a point 10 units above the baseline shifts 2
  // units sideways.
  EXPECT_EQ(FontCatalog::obliqueMatrix.c, 0.2);
}

TEST(FontCatalog, MissingFilesFallBackToSystemFaces) {
  // nullopt means no folder at all, which leaves a bundled face such as geist without its file.
  FontCatalog::setDirectory(std::nullopt);
  Font geist = FontCatalog::font(face("geist"), 15, 400, false);
  EXPECT_TRUE(FontCatalog::isStandIn(geist, face("geist")));
  EXPECT_NE(fileName(geist), "Geist-Regular.ttf");

  // With the folder set, but faces whose files are not bundled.
  FontCatalog::setDirectory(kFonts);
  Font cardo = FontCatalog::font(face("cardo"), 15, 700, true);
  EXPECT_TRUE(FontCatalog::isStandIn(cardo, face("cardo")));
  Font mono = FontCatalog::font(face("jetbrains-mono"), 12, 400, false);
  EXPECT_TRUE(FontCatalog::isStandIn(mono, face("jetbrains-mono")));
  EXPECT_DOUBLE_EQ(mono.size(), 12);

  // The stand-in was not kept: the same call now finds the file.
  Font real = FontCatalog::font(face("geist"), 15, 400, false);
  EXPECT_EQ(fileName(real), "Geist-Regular.ttf");
  EXPECT_FALSE(FontCatalog::isStandIn(real, face("geist")));
}

TEST(FontCatalog, ChangingTheFolderDropsItsFonts) {
  FontCatalog::setDirectory(kFonts);
  // Resolves the font once from the real folder, so that a cached result exists. The same request
  // after the switch must not return it, which is why face, size, weight and slant are identical
  // in both calls.
  EXPECT_FALSE(FontCatalog::isStandIn(FontCatalog::font(face("geist"), 11, 400, false), face("geist")));
  const std::string empty = testing::TempDir() + "lumard-no-fonts";
  // Does nothing when the directory is left over from an earlier run, so the test can be repeated.
  std::filesystem::create_directories(empty);
  FontCatalog::setDirectory(empty);
  // The folder is reported as set even though it holds no fonts; missing files show up only when a
  // font is resolved.
  EXPECT_EQ(FontCatalog::directory(), empty);
  EXPECT_TRUE(FontCatalog::isStandIn(FontCatalog::font(face("geist"), 11, 400, false), face("geist")));
  // Puts the bundled folder back, because the setting outlives this test.
  FontCatalog::setDirectory(kFonts);
}

TEST(FontCatalog, SystemFaces) {
  FontCatalog::setDirectory(std::nullopt);
  for (const char *id : {"sf-pro", "new-york", "sf-mono"}) {
    Font font = FontCatalog::font(face(id), 13, 300, false);
    // These faces come from the system, so without any folder they still count as the real thing,
    // unlike geist in the same state.
    EXPECT_FALSE(FontCatalog::isStandIn(font, face(id))) << id;
    EXPECT_DOUBLE_EQ(font.size(), 13);
  }
  // The three designs are three different system faces.
  EXPECT_NE(FontCatalog::font(face("sf-pro"), 13, 400, false).familyName(),
            FontCatalog::font(face("sf-mono"), 13, 400, false).familyName());
  EXPECT_NE(FontCatalog::font(face("sf-pro"), 13, 400, false).familyName(),
            FontCatalog::font(face("new-york"), 13, 400, false).familyName());
}

TEST(FontCatalog, SystemWeightBuckets) {
  // The pairs sit on both sides of each bucket edge. Weights go to the nearest hundred with halves
  // going up, 349 to 300 and 350 to 400, and the result stays within 300 to 800, so 100 gives 300
  // and 1000 gives 800.
  const std::pair<int, int> cases[] = {{100, 300}, {349, 300}, {350, 400}, {449, 400}, {450, 500}, {549, 500},
                                       {550, 600}, {649, 600}, {650, 700}, {749, 700}, {750, 800}, {1000, 800}};
  for (auto [weight, expected] : cases) EXPECT_EQ(FontCatalog::systemWeight(weight), expected) << weight;
}

TEST(FontCatalog, XHeightRatio) {
  FontCatalog::setDirectory(kFonts);
  double ratio = FontCatalog::xHeightRatio(face("geist"));
  EXPECT_GT(ratio, 0.4);
  EXPECT_LT(ratio, 0.7);
  // Geist is the yardstick: its own factor is exactly 1. The system's mono face depends on the
  // machine, so its factor is only held to a range.
  EXPECT_DOUBLE_EQ(FontCatalog::sizeFactor(face("geist")), 1);
  double factor = FontCatalog::sizeFactor(face("sf-mono"));
  EXPECT_GE(factor, 0.9);
  EXPECT_LE(factor, 1.3);
}

// Variable faces: weight and optical size follow the request, clamped to the
// axis ranges. Uses the system's Inter as the bundled file.
TEST(FontCatalog, VariableAxes) {
  const std::string installed = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
  // Skipping leaves the test at once, before the folder is changed, so nothing has to be restored
  // on this path.
  if (!std::filesystem::exists(installed)) GTEST_SKIP() << "fonts-inter-variable is not installed";
  const std::string folder = testing::TempDir() + "lumard-variable-fonts";
  std::filesystem::create_directories(folder + "/Inter");
  // The brackets are a literal part of the file name the catalogue looks for. Without
  // overwrite_existing the copy would throw on a second run, when the target is already there.
  std::filesystem::copy_file(installed, folder + "/Inter/Inter[opsz,wght].ttf",
                             std::filesystem::copy_options::overwrite_existing);
  FontCatalog::setDirectory(folder);
  const FontFace &inter = face("inter");
  // 1000 is the top of the OpenType weight scale, so the result has to sit at the axis maximum
  // whatever range the installed font offers.
  Font heavy = FontCatalog::font(inter, 9, 1000, false);
  EXPECT_FALSE(FontCatalog::isStandIn(heavy, inter));
  const lumard::text::VariationAxis *wght = nullptr;
  for (const auto &axis : heavy.file().axes()) {
    if (axis.tag == makeTag("wght")) wght = &axis;
  }
  ASSERT_NE(wght, nullptr);
  EXPECT_EQ(axisValue(heavy, "wght"), wght->maximum);
  Font regular = FontCatalog::font(inter, 9, 400, false);
  EXPECT_EQ(axisValue(regular, "wght"), 400);
  // No italic file in this folder: the italic is missing, so a stand-in.
  EXPECT_TRUE(FontCatalog::isStandIn(FontCatalog::font(inter, 9, 400, true), inter));
  for (const auto &axis : heavy.file().axes()) {
    if (axis.tag == makeTag("opsz")) {
      // The point size feeds the optical size axis. On an axis that starts at 14, for example, a 9
      // point request would be set to 14. The check applies only if the font has this axis.
      EXPECT_EQ(axisValue(regular, "opsz"), std::clamp(9.0, axis.minimum, axis.maximum));
    }
  }
  FontCatalog::setDirectory(kFonts);
}
