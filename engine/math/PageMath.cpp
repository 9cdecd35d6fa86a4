#include "engine/math/PageMath.h"

namespace lumard {

std::optional<MathBox> PageMath::box(uint32_t, double) const {
  // No math font is loaded yet, so nothing can be typeset.
  return std::nullopt;
}

}  // namespace lumard
