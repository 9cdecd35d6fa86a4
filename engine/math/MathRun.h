// One segment of an inline formula: what the "LumardMath" attribute carries
// and what its run delegate reserves, so layout can read the box back.
#pragma once

#include <utility>

#include "engine/math/MathBox.h"
#include "platform/text/AttributedString.h"

namespace lumard {

class MathRun final : public text::AttributeObject {
 public:
  explicit MathRun(MathBox box) : box(std::move(box)) {}
  const MathBox box;
};

}  // namespace lumard
