/*
 * Turns the generated table of colour texts into one shared set of definitions and answers lookups
 * by id, by family and mode, or through a named static function. Each of these lookups ends in
 * builtIn, which fills the set on first use and indexes it afterwards. The table's rows, the order
 * of allCases and the index formula must therefore agree.
 */
#include "page/LumardThemeDefinition.h"

#include "page/ThemeData.h"

namespace lumard::page {

// A table with a different number of roles or themes stops the build; one that is merely reordered
// still passes.
static_assert(data::kRoleCount == LumardThemeDefinition::roleCount);
static_assert(data::kThemeCount == 2 * LumardThemeFamily::count);

const std::array<std::string_view, LumardThemeDefinition::roleCount> &LumardThemeDefinition::roleNames() {
  static constexpr std::array<std::string_view, roleCount> names = {
#define LUMARD_ROLE_NAME(name) #name,
      LUMARD_THEME_ROLES(LUMARD_ROLE_NAME)
#undef LUMARD_ROLE_NAME
  };
  return names;
}

std::vector<std::pair<std::string_view, std::string>> LumardThemeDefinition::namedValues() const {
  std::vector<std::pair<std::string_view, std::string>> pairs;
  pairs.reserve(roleCount);
  // The names view static text and outlive the definition; the values are copies.
  for (std::size_t i = 0; i < roleCount; ++i) pairs.emplace_back(roleNames()[i], values_[i]);
  return pairs;
}

std::array<std::string, 8> LumardThemeDefinition::series() const {
  return {series0(), series1(), series2(), series3(), series4(), series5(), series6(), series7()};
}

const LumardThemeDefinition &LumardThemeDefinition::builtIn(LumardThemeID id) {
  // Built once from the generated table; immutable afterwards.
  static const std::vector<LumardThemeDefinition> all = [] {
    std::vector<LumardThemeDefinition> definitions;
    definitions.reserve(data::kThemeCount);
    // Definitions are appended, so allCases must run in row order for the final lookup to find the
    // right one.
    for (const LumardThemeID &themeID : LumardThemeID::allCases()) {
      // Candy has family value 2, so its light theme is row 4 and its dark theme row 5.
      std::size_t row = 2 * themeID.family.value() + (themeID.isDark ? 1 : 0);
      Values values;
      for (std::size_t i = 0; i < roleCount; ++i) values[i] = data::kThemeValues[row][i];
      definitions.emplace_back(themeID, std::move(values));
    }
    return definitions;
  }();
  return all[2 * id.family.value() + (id.isDark ? 1 : 0)];
}

LumardThemeDefinition LumardThemeDefinition::definition(LumardThemeID id) { return builtIn(id); }

#define LUMARD_FAMILY_STATICS(family)                                      \
  const LumardThemeDefinition &LumardThemeDefinition::family##Light() {    \
    return builtIn({LumardThemeFamily::family, false});                    \
  }                                                                        \
  const LumardThemeDefinition &LumardThemeDefinition::family##Dark() {     \
    return builtIn({LumardThemeFamily::family, true});                     \
  }
LUMARD_THEME_FAMILIES(LUMARD_FAMILY_STATICS)
#undef LUMARD_FAMILY_STATICS

LumardThemeDefinition LumardThemeFamily::definition(bool isDark) const {
  return LumardThemeDefinition::definition({*this, isDark});
}

}  // namespace lumard::page
