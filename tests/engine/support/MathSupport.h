// The math font for tests: the bundled fonts folder is set before anything
// asks for the shared MATH table (which loads once per process).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/math/MathFont.h"
#include "engine/style/FontCatalog.h"

namespace lumard::test {

inline std::shared_ptr<const MathFont> mathFontAt(double size) {
  if (!FontCatalog::directory()) FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  std::shared_ptr<const MathFont> font = MathFont::at(size);
  EXPECT_TRUE(font);
  return font;
}

}  // namespace lumard::test
