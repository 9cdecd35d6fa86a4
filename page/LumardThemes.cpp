/*
 * Converts theme families, modes and whole theme ids to and from the texts that stand for them,
 * and lists them in a fixed order. Families and modes are small numbers that index constant name
 * tables, and parsing searches the same tables and turns the matching position back into a number.
 * A theme id combines a family with a dark flag, so its text is built from the family's id and
 * parsed through the family lookup, which also accepts older names.
 */
#include "page/LumardThemes.h"

#include "page/LumardThemeDefinition.h"

#include <utility>

namespace lumard::page {
namespace {

struct FamilyNames {
  std::string_view id;
  std::string_view displayName;
};

// Position is meaning here: a family's value indexes this table, and a match at position i becomes
// value i. Reordering rows without the matching values would give families each other's names. A
// missing row would still compile and leave empty names at the end.
constexpr std::array<FamilyNames, LumardThemeFamily::count> kFamilies = {{
    {"lumard", "Lumard"},
    {"sixteenbit", "16-Bit"},
    {"candy", "Candy"},
    {"cartridge", "Cartridge"},
    {"catppuccin", "Catppuccin"},
    {"dotmatrix", "Dot Matrix"},
    {"dracula", "Dracula"},
    {"vortle", "Vortle"},
    {"gruvbox", "Gruvbox"},
    {"marshmallow", "Marshmallow"},
    {"periwinkle", "Periwinkle"},
    {"signal", "Signal"},
    {"terminal", "Terminal"},
    {"quorl", "Quorl"},
    {"videotape", "Videotape"},
}};

// Names that earlier releases stored for families since renamed.
struct LegacyName {
  std::string_view stored;
  LumardThemeFamily family;
};

// Read only when parsing. A theme stored as "vhs-dark" loads as videotape and is written back as
// "videotape-dark".
constexpr LegacyName kLegacyNames[] = {
    {"brasslamp", LumardThemeFamily::signal},
    {"supernintendo", LumardThemeFamily::sixteenbit},
    {"atari", LumardThemeFamily::cartridge},
    {"commodore64", LumardThemeFamily::periwinkle},
    {"gameboy", LumardThemeFamily::dotmatrix},
    {"vhs", LumardThemeFamily::videotape},
    {"candyland", LumardThemeFamily::candy},
};

// Both mode tables are indexed by the mode's value, so their order must match each other and the
// constants.
constexpr std::array<std::string_view, LumardThemeMode::count> kModes = {"light", "dark", "system"};
constexpr std::array<std::string_view, LumardThemeMode::count> kModeNames = {"Light", "Dark", "System"};

}  // namespace

std::string_view LumardThemeFamily::id() const { return kFamilies[value_].id; }

std::string_view LumardThemeFamily::displayName() const { return kFamilies[value_].displayName; }

std::optional<LumardThemeFamily> LumardThemeFamily::fromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    // The comparison is exact and case-sensitive: "candy" matches, "Candy" does not.
    if (kFamilies[i].id == text) return LumardThemeFamily(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::optional<LumardThemeFamily> LumardThemeFamily::fromStoredValue(std::string_view text) {
  // Old names are tried first, so an entry equal to a current id would hide that family.
  for (const LegacyName &legacy : kLegacyNames) {
    if (legacy.stored == text) return legacy.family;
  }
  return fromRawValue(text);
}

const std::array<LumardThemeFamily, LumardThemeFamily::count> &LumardThemeFamily::allCases() {
  static constexpr std::array<LumardThemeFamily, count> all = {
      lumard, sixteenbit, candy, cartridge, catppuccin, dotmatrix, dracula, vortle,
      gruvbox, marshmallow, periwinkle, signal, terminal, quorl, videotape,
  };
  return all;
}

std::string_view LumardThemeMode::id() const { return kModes[value_]; }

std::string_view LumardThemeMode::displayName() const { return kModeNames[value_]; }

std::optional<LumardThemeMode> LumardThemeMode::fromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (kModes[i] == text) return LumardThemeMode(static_cast<Value>(i));
  }
  return std::nullopt;
}

const std::array<LumardThemeMode, LumardThemeMode::count> &LumardThemeMode::allCases() {
  static constexpr std::array<LumardThemeMode, count> all = {light, dark, system};
  return all;
}

std::string LumardThemeID::rawValue() const {
  // The default family is written as a single word with no mode suffix, which is why parsing
  // handles these two words before it looks for a hyphen.
  if (family == LumardThemeFamily::defaultFamily()) return isDark ? "slate" : "newsprint";
  std::string text(family.id());
  text += isDark ? "-dark" : "-light";
  return text;
}

std::string LumardThemeID::displayName() const {
  std::string text(family.displayName());
  text += isDark ? " Dark" : " Light";
  return text;
}

std::optional<LumardThemeID> LumardThemeID::fromRawValue(std::string_view text) {
  if (text == "newsprint") return newsprint;
  if (text == "slate") return slate;
  // Family, one hyphen, mode; leading hyphens are ignored and the mode piece
  // keeps any further hyphens (so it then fails to match).
  std::size_t start = text.find_first_not_of('-');
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t hyphen = text.find('-', start);
  // Rejects a text with no mode part, such as "candy" or "candy-".
  if (hyphen == std::string_view::npos || hyphen + 1 == text.size()) return std::nullopt;
  // For "--candy-dark", start is 2 and hyphen is 7, which gives the family "candy" and the mode
  // "dark".
  std::optional<LumardThemeFamily> family = LumardThemeFamily::fromStoredValue(text.substr(start, hyphen - start));
  if (!family) return std::nullopt;
  std::string_view mode = text.substr(hyphen + 1);
  if (mode == "light") return LumardThemeID(*family, false);
  if (mode == "dark") return LumardThemeID(*family, true);
  return std::nullopt;
}

namespace {

template <std::size_t... I>
constexpr std::array<LumardThemeID, sizeof...(I)> makeAllIDs(std::index_sequence<I...>) {
  // Halving the index gives the family and an odd index means dark, so index 5 is family 2, dark.
  // The table of built-in definitions depends on this order.
  return {LumardThemeID(static_cast<LumardThemeFamily::Value>(I / 2), I % 2 == 1)...};
}

}  // namespace

const std::array<LumardThemeID, 2 * LumardThemeFamily::count> &LumardThemeID::allCases() {
  // Family by family, light before dark.
  static constexpr auto all = makeAllIDs(std::make_index_sequence<2 * LumardThemeFamily::count>());
  return all;
}

}  // namespace lumard::page
