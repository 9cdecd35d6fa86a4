// One segment of an inline formula: what the "LumardMath" attribute carries
// and what its run delegate reserves, so layout can read the box back.
#pragma once

#include <memory>
#include <utility>

#include "engine/math/MathBox.h"
#include "platform/text/AttributedString.h"

namespace lumard {

class MathRun final : public text::AttributeObject {
 public:
  explicit MathRun(MathBox box) : box(std::move(box)) {}
  const MathBox box;

  // A delegate reserving the box's width, ascent and descent, holding the run.
  static std::shared_ptr<const text::RunDelegate> delegate(const std::shared_ptr<const MathRun> &run) {
    return std::make_shared<const text::RunDelegate>(
        text::RunDelegate{run->box.width, run->box.ascent, run->box.descent, run});
  }
};

}  // namespace lumard
