// What inline flattening asks of a page's math: whether a formula node is
// typeset, and into how many pieces. The math stage answers it, so the
// document never depends on typesetting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumard {

class InlineFormulas {
 public:
  // Whether the node's formula is typeset (rather than shown as source).
  virtual bool holds(uint32_t node) const = 0;
  // The pieces the node's typeset formula breaks into at a text size; 0 when
  // it cannot be typeset.
  virtual size_t pieceCount(uint32_t node, double textSize) const = 0;

 protected:
  ~InlineFormulas() = default;
};

}  // namespace lumard
