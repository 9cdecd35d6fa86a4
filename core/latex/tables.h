// The content loop's static tables: environments, built-in theorems, text
// symbols, sectioning, styled commands, font declarations and ignored
// commands. Lookups are exact and case-sensitive.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "latex/reader.h"

namespace lumard::latex {

enum class EnvironmentKind : uint8_t {
  list,
  quote,
  center,
  right,
  code,
  comment,
  abstract,
  opening,  // the front matter of the older journal classes
  math,
  picture,
  proof,
  transparent,
  document,
  figure,
  table,
  subfloat,
  tabular,
  bibliography,
};

std::optional<EnvironmentKind> environmentKind(std::string_view name);
// The index of a built-in theorem name (0 to 19), or -1.
int builtinTheorem(std::string_view name);
std::optional<std::string_view> textSymbol(std::string_view name);
// part 0, chapter 1, ... subparagraph 6; -1 for other names.
int sectionLevel(std::string_view name);
const Tag *styledCommand(std::string_view name);
const Tag *fontDeclaration(std::string_view name);
// The number of mandatory arguments an ignored command skips.
std::optional<uint8_t> ignoredCommand(std::string_view name);

// Table sizes, for the tests.
struct TableSizes {
  size_t environments, theorems, symbols, styled, fonts, ignored;
};
TableSizes tableSizes();

}  // namespace lumard::latex
