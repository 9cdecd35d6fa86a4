// Reading a number the way the C library does in the "C" locale, whatever
// locale the process runs in: document text must read the same everywhere.
#pragma once

#include <optional>
#include <string_view>

namespace lumard::unicode {

// The whole text as strtod reads it in the C locale (decimal, hexadecimal,
// "inf", "nan"); none when the text is empty, starts with white space or has
// anything after the number. errno is ERANGE afterwards when the value over-
// or underflowed, 0 otherwise.
std::optional<double> readCNumber(std::string_view text);

}  // namespace lumard::unicode
