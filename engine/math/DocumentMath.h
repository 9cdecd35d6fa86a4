// The parsed formulas of one document, built at most once per document by
// MarkdownDocument::math().
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/math/MathList.h"

namespace lumard {

class MarkdownDocument;

class DocumentMath final {
 public:
  explicit DocumentMath(const MarkdownDocument &document);
  DocumentMath() = default;

  // One entry per formula node (math block or inline formula). Empty while
  // no TeX macro context can be made, which holds until the TeX parser
  // lands: every formula then shows as its source.
  std::unordered_map<uint32_t, MathList> lists;
};

}  // namespace lumard
