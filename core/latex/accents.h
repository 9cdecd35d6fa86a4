// LaTeX accent commands: the combining mark of each accent character and
// the precomposed letters of (accent, base) pairs.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace lumard::latex {

// The combining code point of an accent character (" ' . = ^ ` ~ u H b c d
// k r t v); none for any other.
std::optional<char32_t> accentMark(char accent);

// The precomposed character of an accent on a base (an ASCII letter, ı or
// ȷ) as UTF-8, or empty when Unicode has none.
std::string_view precomposed(char accent, std::string_view base);

size_t precomposedCount();

}  // namespace lumard::latex
