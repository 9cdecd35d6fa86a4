// The text range a double click selects: the word around an offset (ICU
// word boundaries), or the run of spaces or the punctuation mark there.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/unicode/Boundaries.h"

namespace lumard::ui {

// `index` is clamped to the last character; an empty text gives {0, 0}.
unicode::TextSpan doubleClickRange(std::u16string_view text, std::size_t index);

}  // namespace lumard::ui
