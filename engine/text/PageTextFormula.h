// A formula of the page text: the characters that stand for it in its
// block's string and the TeX they are copied and searched as.
#pragma once

#include <string>

#include "platform/text/TextRange.h"

namespace lumard {

struct PageTextFormula {
  // UTF-16 range in the block string: one U+FFFC per typeset segment;
  // length 0 without a typeset box, and (0, 0) for a display formula.
  text::TextRange range;
  std::u16string tex;
  bool display = false;  // the one formula of a display-math block

  bool operator==(const PageTextFormula &) const = default;
};

}  // namespace lumard
