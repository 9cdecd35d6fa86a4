// The one reader of numbers written in diagram statements (pie values,
// journey scores, Git branch orders): plain decimal text only, read the
// same in every locale.
#pragma once

#include <cstdint>
#include <optional>
#include <cstddef>
#include <string_view>

namespace lumard::mermaid {

// The whole text as a float: an optional sign, digits with an optional
// fraction, an optional exponent. Hexadecimal, "inf" and "nan" are not
// numbers, nor is a value too large for a float; one too small reads as 0.
std::optional<float> readNumber(std::string_view text);
// The same text in double precision, for the values a chart shows as
// written: none wherever `readNumber` gives none.
std::optional<double> readExactNumber(std::string_view text);

// The shortest text that reads back as `exact`, or "" when the 32-bit value
// holds it already: what a value element keeps beside its float (in a field
// the kind leaves empty) so that 123456789 is not shown as 123456792.
struct ExactText {
  char bytes[32];
  size_t size = 0;
  std::string_view view() const { return {bytes, size}; }
};
ExactText exactText(double exact, float stored);

}  // namespace lumard::mermaid

namespace lumard::mermaid {

// A figure's number (Sankey flows, treemap values, Venn sizes): what
// `readNumber` takes, plus "_" between digits and hexadecimal floats
// ("0x1.8p1"). Only finite values: "inf", "nan" and overflow would turn
// whole figures into NaN.
std::optional<float> readFigureNumber(std::string_view text);
std::optional<double> readExactFigureNumber(std::string_view text);

// A bit number: an unsigned 32-bit decimal integer, "+" and "_" between
// digits allowed; a minus sign followed only by zeros reads as 0.
std::optional<uint32_t> readBitNumber(std::string_view text);

}  // namespace lumard::mermaid
