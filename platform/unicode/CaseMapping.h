// Locale-independent case mapping (ICU, root locale).
#pragma once

#include <string>
#include <string_view>

namespace lumard::unicode {

// Full case folding (ß folds to "ss"), for case-insensitive matching.
std::u16string foldCase(std::u16string_view text);
std::u16string toLower(std::u16string_view text);
// Full upper-casing (ß becomes "SS").
std::u16string toUpper(std::u16string_view text);
std::string toLowerUtf8(std::string_view text);

}  // namespace lumard::unicode
