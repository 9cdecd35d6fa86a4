// The one reader of numbers written in diagram statements (pie values,
// journey scores, Git branch orders): plain decimal text only, read the
// same in every locale.
#pragma once

#include <optional>
#include <string_view>

namespace lumard::mermaid {

// The whole text as a float: an optional sign, digits with an optional
// fraction, an optional exponent. Hexadecimal, "inf" and "nan" are not
// numbers, nor is a value too large for a float; one too small reads as 0.
std::optional<float> readNumber(std::string_view text);

}  // namespace lumard::mermaid
