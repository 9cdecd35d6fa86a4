// The page as assistive technologies read it: each block's page text with
// its list marker, inline formulas spoken as "math: " and their TeX, a
// display formula or a diagram replaced whole, blocks joined by a blank
// line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/PageTextFormula.h"

namespace lumard {

class PageText;

namespace pageaccessibility {

// One block as it is read; the pointers may be null.
struct Block {
  std::u16string_view text;
  const std::vector<PageTextFormula> *formulas = nullptr;  // in text order
  const std::u16string *diagramDescription = nullptr;
  const std::u16string *marker = nullptr;
};

std::u16string blockText(const Block &block);
// Every block of the page, empty ones included (they keep their place).
std::u16string pageText(const PageText &text);

}  // namespace pageaccessibility
}  // namespace lumard
