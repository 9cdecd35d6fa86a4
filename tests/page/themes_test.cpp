/*
 * Pins down the value types that name a page theme: a family, a mode that is light, dark or
 * follows the system, and an id that pairs a family with a dark flag. The family and mode tests
 * cover names, stable order and text lookup. The id tests then build on them, since an id's text
 * is made from the family's text and parsed back through it. Unknown text yields an empty
 * optional, so the tables spell out rejected spellings beside accepted ones.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"

using lumard::page::LumardThemeDefinition;
using lumard::page::LumardThemeFamily;
using lumard::page::LumardThemeID;
using lumard::page::LumardThemeMode;

TEST(ThemeFamily, IdsAndDisplayNamesInOrder) {
  const auto &all = LumardThemeFamily::allCases();
  ASSERT_EQ(all.size(), 15u);
  EXPECT_EQ(all.front().id(), "lumard");
  EXPECT_EQ(all[1].displayName(), "16-Bit");
  EXPECT_EQ(all[5].displayName(), "Dot Matrix");
  EXPECT_EQ(all.back().id(), "videotape");
  EXPECT_EQ(LumardThemeFamily::defaultFamily(), LumardThemeFamily::lumard);
  std::set<std::string_view> ids;
  for (LumardThemeFamily family : all) {
    ids.insert(family.id());
    // The raw value must lead back to the same family, or a family written out as text would come
    // back as another.
    EXPECT_EQ(LumardThemeFamily::fromRawValue(family.rawValue()), family);
  }
  // A set drops duplicates, so 15 entries from 15 families means no two share an id. The hashed
  // set below checks the same for hash and equality.
  EXPECT_EQ(ids.size(), 15u);
  std::unordered_set<LumardThemeFamily> hashed(all.begin(), all.end());
  EXPECT_EQ(hashed.size(), 15u);
}

// The stored lookup takes older names as well as current ones, while the raw lookup takes current
// ones alone. "gameboy" is dotmatrix when stored but nothing as a raw value. Both are
// case-sensitive, so "Atari" fails in each.
TEST(ThemeFamily, StoredValuesAcceptLegacyNames) {
  struct Case {
    const char *text;
    std::optional<LumardThemeFamily> stored;
    std::optional<LumardThemeFamily> raw;
  };
  const Case cases[] = {
      {"atari", LumardThemeFamily::cartridge, std::nullopt},
      {"cartridge", LumardThemeFamily::cartridge, LumardThemeFamily::cartridge},
      {"Atari", std::nullopt, std::nullopt},
      {"brasslamp", LumardThemeFamily::signal, std::nullopt},
      {"supernintendo", LumardThemeFamily::sixteenbit, std::nullopt},
      {"commodore64", LumardThemeFamily::periwinkle, std::nullopt},
      {"gameboy", LumardThemeFamily::dotmatrix, std::nullopt},
      {"vhs", LumardThemeFamily::videotape, std::nullopt},
      {"candyland", LumardThemeFamily::candy, std::nullopt},
      {"Lumard", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(LumardThemeFamily::fromStoredValue(c.text), c.stored) << c.text;
    EXPECT_EQ(LumardThemeFamily::fromRawValue(c.text), c.raw) << c.text;
  }
}

TEST(ThemeMode, NamesAndResolution) {
  ASSERT_EQ(LumardThemeMode::allCases().size(), 3u);
  EXPECT_EQ(LumardThemeMode(LumardThemeMode::system).displayName(), "System");
  EXPECT_EQ(LumardThemeMode(LumardThemeMode::light).id(), "light");
  EXPECT_EQ(LumardThemeMode::fromRawValue("dark"), LumardThemeMode::dark);
  EXPECT_EQ(LumardThemeMode::fromRawValue("Dark"), std::nullopt);
  // Only the system mode follows the argument, which says whether the system is dark; light and
  // dark ignore it.
  EXPECT_FALSE(LumardThemeMode(LumardThemeMode::system).resolvesDark(false));
  EXPECT_TRUE(LumardThemeMode(LumardThemeMode::system).resolvesDark(true));
  EXPECT_TRUE(LumardThemeMode(LumardThemeMode::dark).resolvesDark(false));
  EXPECT_FALSE(LumardThemeMode(LumardThemeMode::light).resolvesDark(true));
}

TEST(ThemeID, TextsAndDisplayNames) {
  EXPECT_EQ(LumardThemeID::newsprint.rawValue(), "newsprint");
  EXPECT_EQ(LumardThemeID::slate.id(), "slate");
  // An id's text is the family's id, a hyphen, and "dark" or "light". The lumard family is the
  // exception: its two ids read "newsprint" and "slate".
  EXPECT_EQ(LumardThemeID(LumardThemeFamily::candy, true).rawValue(), "candy-dark");
  EXPECT_EQ(LumardThemeID(LumardThemeFamily::vortle, false).rawValue(), "vortle-light");
  EXPECT_EQ(LumardThemeID(LumardThemeFamily::sixteenbit, true).displayName(), "16-Bit Dark");
  EXPECT_EQ(LumardThemeID::newsprint.displayName(), "Lumard Light");
  EXPECT_EQ(LumardThemeID::systemDefault(true), LumardThemeID::slate);
  EXPECT_EQ(LumardThemeID::quorlDark, LumardThemeID(LumardThemeFamily::quorl, true));
}

TEST(ThemeID, Parsing) {
  struct Case {
    const char *text;
    std::optional<LumardThemeID> id;
  };
  const LumardThemeID signalDark(LumardThemeFamily::signal, true);
  // Leading hyphens are skipped, then exactly a family and a mode must remain. So "---candy-light"
  // parses, while "-dark" has no family left and "candy--dark" has an empty piece in the middle.
  // "lumard-dark" is accepted too, though slate writes itself as "slate".
  const Case cases[] = {
      {"newsprint", LumardThemeID::newsprint},
      {"slate", LumardThemeID::slate},
      {"lumard-dark", LumardThemeID::slate},
      {"signal-dark", signalDark},
      {"brasslamp-dark", signalDark},
      {"gameboy-light", LumardThemeID(LumardThemeFamily::dotmatrix, false)},
      {"-candy-dark", LumardThemeID(LumardThemeFamily::candy, true)},
      {"---candy-light", LumardThemeID(LumardThemeFamily::candy, false)},
      {"candy", std::nullopt},
      {"candy-dim", std::nullopt},
      {"candy-dark-x", std::nullopt},
      {"candy--dark", std::nullopt},
      {"candy-", std::nullopt},
      {"-dark", std::nullopt},
      {"Candy-dark", std::nullopt},
      {"candy-Dark", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"Newsprint", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(LumardThemeID::fromRawValue(c.text), c.id) << c.text;
}

TEST(ThemeID, EveryIdRoundTrips) {
  const auto &all = LumardThemeID::allCases();
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(all[0], LumardThemeID::newsprint);
  EXPECT_EQ(all[1], LumardThemeID::slate);
  // Each family gives its light id, then its dark one. Videotape is family 14 counting from 0, so
  // its dark id sits at 2 × 14 + 1 = 29.
  EXPECT_EQ(all[29], LumardThemeID(LumardThemeFamily::videotape, true));
  std::unordered_set<LumardThemeID> hashed;
  for (const LumardThemeID &id : all) {
    EXPECT_EQ(LumardThemeID::fromRawValue(id.rawValue()), id) << id.rawValue();
    hashed.insert(id);
  }
  EXPECT_EQ(hashed.size(), 30u);
}
