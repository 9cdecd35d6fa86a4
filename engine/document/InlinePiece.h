// The flat stream every consumer of a block's inline content reads: pieces
// of text, literals, spaces, breaks, images and formulas, each with the style
// in force where it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/graphics/Geometry.h"

namespace lumard {

struct InlineStyle {
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool strike = false;
  // The decoded, safe destination of the link in force; none outside links.
  std::optional<std::u16string> link;
  // The link comes from an autolink written without angle brackets.
  bool bare = false;
  // The text stands for an image (placeholder or alt text).
  bool image = false;
  // +1 superscript, -1 subscript, 0 neither.
  int8_t script = 0;
  bool small = false;

  bool operator==(const InlineStyle &) const = default;
};

// Only the fields of a piece's kind have meaning; a walk hands out one piece
// object by reference for the length of each call.
struct InlinePiece {
  enum class Kind : uint8_t {
    text,       // source bytes (UTF-8) in `bytes`
    literal,    // text not in the source, in `literal`
    space,      // one inter-word space
    lineBreak,  // a hard line break
    image,      // an image node with its display size
    math,       // an inline formula node to be typeset
  };
  Kind kind = Kind::text;
  // text: a slice of the document's source, valid while the document lives.
  std::string_view bytes;
  std::u16string literal;
  // image, math: the node.
  uint32_t node = 0xFFFFFFFF;
  graphics::Size size;
  InlineStyle style;
};

// Text set as code. Consecutive code pieces (an escape inside `<code>`
// starts a new piece) read as one word: the code gap stands at the ends of
// such a run only.
inline bool isCodePiece(const InlinePiece &piece) {
  return piece.style.code && piece.kind != InlinePiece::Kind::image && piece.kind != InlinePiece::Kind::math;
}

// The text size a formula of this style is set at in text of `size`:
// smaller in scripts and small text.
inline double formulaTextSize(const InlineStyle &style, double size) {
  if (style.script != 0) size *= 0.75;
  if (style.small) size *= 0.85;
  return size;
}

// The UTF-16 units a piece other than a formula adds to the block's text
// (a formula adds one per typeset piece, which only the math stage knows).
long textUnits(const InlinePiece &piece);

// Display sizes of images by node; an image without one shows a placeholder.
using ImageSizes = std::unordered_map<uint32_t, graphics::Size>;

}  // namespace lumard
