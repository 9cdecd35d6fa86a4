// The parsed formulas of one document, built at most once per document by
// MarkdownDocument::math(): every formula parsed in document order with one
// TeX macro context, so a definition reaches the formulas after it.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/math/MathList.h"

namespace lumard {

class MarkdownDocument;

class DocumentMath final {
 public:
  // Nodes kept over all parses: past it, formulas stay unparsed and show as
  // source, so one macro used in many small formulas cannot exhaust memory.
  static constexpr size_t defaultNodeBudget = 4'000'000;

  explicit DocumentMath(const MarkdownDocument &document, size_t nodeBudget = defaultNodeBudget);
  DocumentMath() = default;

  // One entry per formula node (math block or inline formula); empty when
  // no TeX macro context can be made.
  std::unordered_map<uint32_t, MathList> lists;
};

}  // namespace lumard
