// Fonts the platform tests rely on: the bundled faces and the system fonts
// that scripts/setup installs.
#pragma once

#include "platform/text/Font.h"

#include <string>

namespace lumard::text::testing {

inline const std::string fontsDir = std::string(LUMARD_SOURCE_DIR) + "/resources/Fonts";
inline const std::string geistRegular = fontsDir + "/Geist/Geist-Regular.ttf";
inline const std::string geistSemiBold = fontsDir + "/Geist/Geist-SemiBold.ttf";
inline const std::string stixMath = fontsDir + "/STIXTwoMath/STIXTwoMath-Regular.otf";
inline const std::string interVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
inline const std::string dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline Font geist(double size) { return *Font::fromFile(geistRegular, size); }

}  // namespace lumard::text::testing
