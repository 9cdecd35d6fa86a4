/*
 * Pins the built-in themes: the order and number of their roles, literal colours for chosen roles,
 * and relations between roles. A definition can be reached by its id, through its family with a
 * dark flag, or by a named static, and the tests require the three ways to agree. A role's enum
 * value, its place in roleNames and its place in the list of values are one shared index, so
 * inserting or moving a role changes the positions written here.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "page/LumardThemeDefinition.h"

using lumard::page::LumardThemeDefinition;
using lumard::page::LumardThemeFamily;
using lumard::page::LumardThemeID;
using Role = LumardThemeDefinition::Role;

namespace {

// Accepts '#' followed by exactly the given number of hex digits, upper case only, so "#2e6e7e"
// fails. The digits are 6 for an opaque colour and 8 for one with alpha.
bool isColourText(const std::string &text, std::size_t digits) {
  if (text.size() != digits + 1 || text[0] != '#') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    // The cast matters because isdigit is undefined for a negative char, which a byte above 127
    // can be.
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

}  // namespace

TEST(ThemeDefinition, RoleListsAndSeries) {
  const auto &names = LumardThemeDefinition::roleNames();
  // Stops the test here on a wrong count, before the fixed positions below are read.
  ASSERT_EQ(names.size(), 58u);
  EXPECT_EQ(names.front(), "base");
  EXPECT_EQ(names[7], "paper");
  EXPECT_EQ(names[27], "codeBg");
  EXPECT_EQ(names.back(), "series7");
  const LumardThemeDefinition &light = LumardThemeDefinition::lumardLight();
  EXPECT_EQ(light.completeSemanticValues().size(), 58u);
  auto pairs = light.namedValues();
  ASSERT_EQ(pairs.size(), 58u);
  // Position 7 is "paper" in roleNames too, so names and values are paired by the same index.
  EXPECT_EQ(pairs[7].first, "paper");
  EXPECT_EQ(pairs[7].second, light.paper());
  auto series = light.series();
  ASSERT_EQ(series.size(), 8u);
  EXPECT_EQ(series[0], "#2E6E7E");
  EXPECT_EQ(series[7], "#503568");
}

TEST(ThemeDefinition, DefaultFamilyColumns) {
  struct Case {
    Role role;
    const char *light;
    const char *dark;
  };
  // In the eight-digit texts the last two digits are the alpha: "#2E6E7E1A" is the light accent
  // colour with alpha 1A, 26 of 255 or about 10 percent.
  const Case cases[] = {
      {Role::base, "#F6F6F3", "#1F2328"},
      {Role::paper, "#FBFBF9", "#1B1E22"},
      {Role::textInverse, "#FAFAF8", "#1A1D21"},
      {Role::pageText, "#1B1B1B", "#DDE0E4"},
      {Role::accentSubtle, "#2E6E7E1A", "#6FC3D324"},
      {Role::selection, "#2E6E7E38", "#6FC3D347"},
      {Role::codeBg, "#E1E4E3", "#2F3C44"},
      {Role::match, "#E8B83085", "#F0C85052"},
      {Role::shadow, "#0000001A", "#00000073"},
      {Role::syntaxVariable, "#B42318", "#ED887E"},
      {Role::diagramNote, "#ECDECF", "#4A3C2B"},
      {Role::series5, "#4891B4", "#4B9AB9"},
  };
  // The dark column is fetched by id and the light one by family, so both ways of looking up are
  // used against the literals.
  const LumardThemeDefinition dark = LumardThemeDefinition::definition(LumardThemeID::slate);
  EXPECT_TRUE(dark.id().isDark);
  EXPECT_EQ(dark.paper(), "#1B1E22");
  const LumardThemeDefinition light = LumardThemeFamily(LumardThemeFamily::lumard).definition(false);
  for (const Case &c : cases) {
    // The enum value serves as the index into the names, so a failure prints the role's name and
    // not just two colours.
    const auto name = LumardThemeDefinition::roleNames()[static_cast<std::size_t>(c.role)];
    EXPECT_EQ(light.value(c.role), c.light) << name;
    EXPECT_EQ(dark.value(c.role), c.dark) << name;
  }
}

TEST(ThemeDefinition, OtherFamiliesKeepTheirLook) {
  struct Case {
    LumardThemeID id;
    const char *paper, *pageText, *pageMuted, *accent, *link, *codeBg, *rule, *selection, *error;
  };
  const Case cases[] = {
      {{LumardThemeFamily::sixteenbit, false}, "#D5D2CE", "#0E0C18", "#3A3860", "#CC8800", "#7B530A",
       "#C8C1B5", "#B6B3B1", "#CC880070", "#CC2020"},
      {{LumardThemeFamily::catppuccin, true}, "#1E1E2E", "#CDD6F4", "#BAC2DE", "#CBA6F7", "#89B4FA",
       "#39364C", "#353648", "#CBA6F747", "#F38BA8"},
      {{LumardThemeFamily::gruvbox, false}, "#FBF1C7", "#3C3836", "#504945", "#AF3A03", "#076678",
       "#EEDBB1", "#DECFA9", "#AF3A0338", "#9D0006"},
      {{LumardThemeFamily::terminal, true}, "#040804", "#00FF41", "#33CC55", "#AAFF00", "#AAFF00",
       "#193508", "#073311", "#AAFF0047", "#FF3B3B"},
      {{LumardThemeFamily::quorl, true}, "#111111", "#E4E4E7", "#9A9AA3", "#7C3AED", "#A78BFA",
       "#373044", "#303030", "#49316DE6", "#F87171"},
      {{LumardThemeFamily::videotape, false}, "#E0DCF0", "#08060F", "#3A3450", "#A06E00", "#825903",
       "#D0CAD9", "#BDBBD0", "#A06E0047", "#CC2020"},
  };
  for (const Case &c : cases) {
    const LumardThemeDefinition d = LumardThemeDefinition::definition(c.id);
    // Adds the theme's id to every failure in this round of the loop, which would otherwise not
    // say which theme it belongs to.
    SCOPED_TRACE(c.id.rawValue());
    EXPECT_EQ(d.id(), c.id);
    EXPECT_EQ(d.paper(), c.paper);
    EXPECT_EQ(d.pageText(), c.pageText);
    EXPECT_EQ(d.pageMuted(), c.pageMuted);
    EXPECT_EQ(d.accent(), c.accent);
    EXPECT_EQ(d.link(), c.link);
    EXPECT_EQ(d.codeBg(), c.codeBg);
    EXPECT_EQ(d.rule(), c.rule);
    EXPECT_EQ(d.selection(), c.selection);
    EXPECT_EQ(d.error(), c.error);
  }
  // This theme's two subtle roles are opaque, six digits without alpha; the test of the built-ins
  // below makes an exception for the same two.
  const LumardThemeDefinition quorlDark = LumardThemeDefinition::quorlDark();
  EXPECT_EQ(quorlDark.accentSubtle(), "#2D2142");
  EXPECT_EQ(quorlDark.selectionInactive(), "#2D2142");
}

TEST(ThemeDefinition, StaticsMatchLookUps) {
  // The family list applies the macro to each family, giving the light and then the dark static.
  // The result is compared by position, so it must follow the order of allCases.
  const LumardThemeDefinition *statics[] = {
#define LUMARD_FAMILY_PAIR(family) &LumardThemeDefinition::family##Light(), &LumardThemeDefinition::family##Dark(),
      LUMARD_THEME_FAMILIES(LUMARD_FAMILY_PAIR)
#undef LUMARD_FAMILY_PAIR
  };
  const auto &ids = LumardThemeID::allCases();
  // Has to stop the test on a mismatch, since the loop indexes statics by the length of ids.
  ASSERT_EQ(std::size(statics), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const LumardThemeDefinition d = LumardThemeDefinition::definition(ids[i]);
    EXPECT_EQ(d.id(), ids[i]);
    EXPECT_EQ(d, *statics[i]) << ids[i].rawValue();
    EXPECT_EQ(ids[i].family.definition(ids[i].isDark), d);
  }
}

TEST(ThemeDefinition, EqualityTakesTheId) {
  const LumardThemeDefinition light = LumardThemeDefinition::lumardLight();
  // Rebuilding the definition from its id and values gives an equal one, so newsprint is the id of
  // the default light theme. The same values under slate must differ.
  LumardThemeDefinition copy(LumardThemeID::newsprint, light.completeSemanticValues());
  EXPECT_EQ(copy, light);
  LumardThemeDefinition other(LumardThemeID::slate, light.completeSemanticValues());
  EXPECT_NE(other, light);
  // This is a copy, so changing it leaves light as it was. Index 57 is series7, "#503568" in this
  // theme, so black is a real change.
  auto values = light.completeSemanticValues();
  values[57] = "#000000";
  EXPECT_NE(LumardThemeDefinition(LumardThemeID::newsprint, values), light);
}

// Every built-in definition keeps the text forms and the relations between
// roles that the page and the diagrams rely on.
TEST(ThemeDefinition, BuiltInsKeepFormsAndRegularities) {
  const std::set<std::string_view> translucent = {"selection", "match", "matchCurrent", "dropTarget",
                                                  "shadow", "accentSubtle", "selectionInactive"};
  for (const LumardThemeID &id : LumardThemeID::allCases()) {
    const LumardThemeDefinition d = LumardThemeDefinition::definition(id);
    SCOPED_TRACE(id.rawValue());
    // Only this one theme may write the two subtle roles without alpha.
    const bool opaqueSubtle = id == LumardThemeID::quorlDark;
    for (const auto &[name, value] : d.namedValues()) {
      // Decides the expected length for each role: "selection" needs 8 digits in all themes,
      // "paper" 6, and "accentSubtle" 8 except in the theme singled out above.
      bool alpha = translucent.count(name) && !(opaqueSubtle && (name == "accentSubtle" || name == "selectionInactive"));
      EXPECT_TRUE(isColourText(value, alpha ? 8 : 6)) << name << " " << value;
    }
    EXPECT_EQ(d.borderFocus(), d.accent());
    EXPECT_EQ(d.quoteRule(), d.accent());
    EXPECT_EQ(d.position(), d.accent());
    // The first 7 characters are '#' and the six colour digits, so the roles with alpha are
    // compared with the opaque accent by colour alone.
    EXPECT_EQ(d.matchCurrent().substr(0, 7), d.accent());
    EXPECT_EQ(d.dropTarget().substr(0, 7), d.accent());
    // Both subtle roles hold the same text, alpha included, which is why the exception above
    // covers them together.
    EXPECT_EQ(d.selectionInactive(), d.accentSubtle());
    EXPECT_EQ(d.diagramLabel(), d.paper());
    EXPECT_EQ(d.diagramEdge(), d.pageMuted());
    EXPECT_EQ(d.series0(), d.diagramNodeStroke());
  }
}
