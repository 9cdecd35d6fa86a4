// The colour texts of the built-in themes, generated into ThemeData.cpp.
#pragma once

#include <cstddef>

namespace lumard::page::data {

inline constexpr std::size_t kThemeCount = 30;
inline constexpr std::size_t kRoleCount = 58;

// Row 2 * family + (dark ? 1 : 0), columns in role order.
extern const char *const kThemeValues[kThemeCount][kRoleCount];

}  // namespace lumard::page::data
