// Named attributes through which the text of a flow tells layout and drawing
// what a run is. Runs carry roles, never colours: drawing picks the colour
// from the role and the theme.
#pragma once

#include <string_view>

namespace lumard::AttributeKey {

// Number: the run's TextRole raw value. On every run.
inline constexpr std::string_view lumardRole = "LumardRole";
// String (UTF-8): destination of a link run, already decoded and checked.
inline constexpr std::string_view lumardLink = "LumardLink";
// Bool true: struck-through run.
inline constexpr std::string_view lumardStrike = "LumardStrike";
// Bool true: a bare URL (autolink without angle brackets).
inline constexpr std::string_view lumardBare = "LumardBare";
// Number: baseline shift in points, positive upwards.
inline constexpr std::string_view lumardBaseline = "LumardBaseline";
// Number: the image node a U+FFFC stands for; its run delegate's payload is
// an ImageExtent.
inline constexpr std::string_view lumardImage = "LumardImage";
// Object: the formula segment a U+FFFC stands for.
inline constexpr std::string_view lumardMath = "LumardMath";

}  // namespace lumard::AttributeKey
