// One complete colour theme: its id and 58 colour roles as "#RRGGBB" or
// "#RRGGBBAA" texts. Texts stay as written; the page turns them into colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/LumardThemes.h"

// The colour roles in their fixed order (the order of roleNames and of
// completeSemanticValues).
#define LUMARD_THEME_ROLES(X)                                                                \
  X(base) X(titlebar) X(sidebar) X(panel) X(editBar) X(surface) X(surfaceElevated) X(paper)  \
  X(input) X(inputFocused) X(border) X(borderSubtle) X(borderFocus) X(textPrimary)           \
  X(textSecondary) X(textMuted) X(textInverse) X(pageText) X(pageMuted) X(accent)            \
  X(accentHover) X(accentSubtle) X(selection) X(selectionInactive) X(link) X(rule)           \
  X(quoteRule) X(codeBg) X(match) X(matchCurrent) X(position) X(dropTarget) X(success)       \
  X(warning) X(error) X(info) X(shadow) X(syntaxKeyword) X(syntaxString) X(syntaxComment)    \
  X(syntaxNumber) X(syntaxType) X(syntaxFunction) X(syntaxVariable) X(diagramNode)           \
  X(diagramNodeStroke) X(diagramCluster) X(diagramEdge) X(diagramNote) X(diagramLabel)       \
  X(series0) X(series1) X(series2) X(series3) X(series4) X(series5) X(series6) X(series7)

// In this class the list only generates the paired Light and Dark functions. Its order does not
// choose a table row, since that comes from the family's numeric value, but each name must also be
// a constant of LumardThemeFamily.
#define LUMARD_THEME_FAMILIES(X)                                                             \
  X(lumard) X(sixteenbit) X(candy) X(cartridge) X(catppuccin) X(dotmatrix) X(dracula)        \
  X(vortle) X(gruvbox) X(marshmallow) X(periwinkle) X(signal) X(terminal) X(quorl)           \
  X(videotape)

namespace lumard::page {

// Holds an id and its own copies of the colour texts, with no setters. The enum, the role names
// and the accessors all expand from the one role list, which keeps a role's name and its index in
// step.
class LumardThemeDefinition {
 public:
  // The enumerators count up from zero in list order and serve directly as indexes into the
  // values: base is 0, series7 is 57.
  enum class Role : uint8_t {
#define LUMARD_ROLE_CASE(name) name,
    LUMARD_THEME_ROLES(LUMARD_ROLE_CASE)
#undef LUMARD_ROLE_CASE
  };
  // Written by hand, so it has to change together with the role list; the assertion after the
  // class checks it.
  static constexpr std::size_t roleCount = 58;
  using Values = std::array<std::string, roleCount>;

  // Takes the values as given, in Role order; neither their order nor their format is checked.
  LumardThemeDefinition(LumardThemeID id, Values values) : id_(id), values_(std::move(values)) {}

  const LumardThemeID &id() const { return id_; }
  // The index is not range-checked, so a Role cast from a number must be below roleCount.
  const std::string &value(Role role) const { return values_[static_cast<std::size_t>(role)]; }

#define LUMARD_ROLE_ACCESSOR(name) \
  const std::string &name() const { return value(Role::name); }
  // Each accessor returns a reference into this object. Taken from the temporary that definition()
  // returns, it must not be kept past that expression.
  LUMARD_THEME_ROLES(LUMARD_ROLE_ACCESSOR)
#undef LUMARD_ROLE_ACCESSOR

  static const std::array<std::string_view, roleCount> &roleNames();
  const Values &completeSemanticValues() const { return values_; }
  std::vector<std::pair<std::string_view, std::string>> namedValues() const;
  std::array<std::string, 8> series() const;

  // The built-in definition of an id's family and mode.
  static LumardThemeDefinition definition(LumardThemeID id);

  // The thirty built-in definitions: lumardLight(), lumardDark(), ...
#define LUMARD_FAMILY_STATICS(family)                \
  static const LumardThemeDefinition &family##Light(); \
  static const LumardThemeDefinition &family##Dark();
  LUMARD_THEME_FAMILIES(LUMARD_FAMILY_STATICS)
#undef LUMARD_FAMILY_STATICS

  friend bool operator==(const LumardThemeDefinition &, const LumardThemeDefinition &) = default;

 private:
  // Refers into the shared set, whereas definition() hands out a full copy.
  static const LumardThemeDefinition &builtIn(LumardThemeID id);

  LumardThemeID id_;
  Values values_;
};

// Holds only while series7 stays the last role: 57 + 1 = 58.
static_assert(static_cast<std::size_t>(LumardThemeDefinition::Role::series7) + 1 ==
              LumardThemeDefinition::roleCount);

}  // namespace lumard::page
