// Converts byte offsets of a document's UTF-8 source into UTF-16 offsets
// (the units of engine text ranges) and back. A checkpoint every 64 bytes
// bounds each conversion to a walk of at most 63 bytes; the way back
// bisects the checkpoints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/TextRange.h"

namespace lumard {

class MarkdownDocument;

struct UTF16Offsets {
  static constexpr size_t blockSize = 64;

  explicit UTF16Offsets(const MarkdownDocument &document);
  explicit UTF16Offsets(std::string_view source);

  // The UTF-16 offset of a byte offset (clamped to the source).
  long utf16(long byte) const;
  // A byte range as a UTF-16 range.
  text::TextRange range(long start, long length) const;
  // The byte offset of the character holding a UTF-16 offset; the byte
  // count at or past the end.
  long byteOffset(long utf16) const;

  // The UTF-16 offset at every multiple of 64 below the byte count, then
  // the total UTF-16 length.
  std::vector<int32_t> checkpoints;
  std::string bytes;
};

}  // namespace lumard
