// The numbers every chart-like layout shows and reads: one display format,
// round axis ticks, packed value lists and the strict reading of number
// texts (axis ranges, coordinates, options, configuration values).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagram/DiagramSource.h"

namespace lumard::ChartLayouts {

// Integral values below 1e15 as plain integers ("-12", "0" for -0), any
// other as "%g" would write it in the C locale ("0.333333", "1e+15",
// "nan", "inf").
std::string format(double value);

// Ascending round values covering low to high in about `count` steps of 1,
// 2 or 5 times a power of ten; at most 50. [low] when the range is empty,
// reversed or not finite.
std::vector<double> ticks(double low, double high, int count);

// The items of a packed list (U+001F between items), empty items kept.
std::vector<std::string> values(std::string_view packed);

// The whole text as one finite decimal number (optional sign, digits,
// fraction, exponent); none for anything else, blanks around it included.
std::optional<double> number(std::string_view text);
// A pie slice's, Sankey flow's or treemap value's number as written: the
// parser keeps, beside the element's 32-bit value, the exact double's text
// whenever the float rounds it (123456789 would read 123456792).
double exactValue(const DiagramSource &source, const LumardDiagramElement &e);

// The whole text as an optional sign and decimal digits.
std::optional<long long> integer(std::string_view text);

}  // namespace lumard::ChartLayouts
