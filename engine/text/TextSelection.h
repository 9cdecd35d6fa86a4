// Positions in the page text and selections between them. A position is a
// block index and a UTF-16 offset into that block's text.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>

#include "platform/text/TextRange.h"

namespace lumard {

struct TextPosition {
  long block = 0;
  long offset = 0;  // 0: before the first character

  auto operator<=>(const TextPosition &) const = default;
};

struct TextPositionHash {
  size_t operator()(const TextPosition &p) const noexcept {
    return std::hash<long>{}(p.block) * 31 + std::hash<long>{}(p.offset);
  }
};

struct TextSelection {
  TextPosition anchor;  // where the selection began
  TextPosition focus;   // follows the pointer

  TextPosition start() const { return anchor < focus ? anchor : focus; }
  TextPosition end() const { return anchor < focus ? focus : anchor; }
  bool isEmpty() const { return anchor == focus; }

  // The part of the selection inside a block whose text has `length` units;
  // none when the block is outside it or the part is empty.
  std::optional<text::TextRange> range(long inBlock, long length) const;

  bool operator==(const TextSelection &) const = default;
};

}  // namespace lumard
