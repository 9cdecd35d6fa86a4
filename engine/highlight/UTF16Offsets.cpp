/*
 * Maps between UTF-8 byte offsets and UTF-16 offsets by counting the units each byte adds. The
 * constructor walks the source once and stores running totals at block starts. Both directions
 * pick a block from these totals and count on from there, so checkpoints and bytes must stay as
 * built.
 */
#include "engine/highlight/UTF16Offsets.h"

#include <algorithm>
#include <span>

#include "engine/document/MarkdownDocument.h"

namespace lumard {
namespace {

// Continuation bytes count nothing; a four-byte lead counts a surrogate pair.
int units(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0xBF) return 0;
  // "é" has two bytes and counts 1 + 0 units; an emoji of four bytes counts 2 + 0 + 0 + 0.
  return byte >= 0xF0 ? 2 : 1;
}

}  // namespace

UTF16Offsets::UTF16Offsets(const MarkdownDocument &document) : UTF16Offsets(document.source()) {}

UTF16Offsets::UTF16Offsets(std::string_view source) : bytes(source) {
  checkpoints.reserve(bytes.size() / blockSize + 2);
  int32_t total = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Stored before the byte is counted, so the entry is the offset at the block's start. A source
    // of 130 bytes gets entries for 0, 64 and 128, then the total.
    if (i % blockSize == 0) checkpoints.push_back(total);
    total += units(uint8_t(bytes[i]));
  }
  checkpoints.push_back(total);
}

long UTF16Offsets::utf16(long byte) const {
  const size_t at = size_t(std::clamp(byte, 0L, long(bytes.size())));
  const size_t block = at / blockSize;
  // Reached when the byte count is a multiple of 64, zero included, and at equals it: no block
  // starts there.
  if (block + 1 >= checkpoints.size()) return checkpoints.back();  // the very end
  long offset = checkpoints[block];
  for (size_t i = block * blockSize; i < at; ++i) offset += units(uint8_t(bytes[i]));
  return offset;
}

text::TextRange UTF16Offsets::range(long start, long length) const {
  const long location = utf16(start);
  return {location, utf16(start + length) - location};
}

long UTF16Offsets::byteOffset(long offset) const {
  if (offset < 1) return 0;
  if (offset >= checkpoints.back()) return long(bytes.size());
  // The last block checkpoint not above the offset.
  const auto blocks = std::span(checkpoints).first(checkpoints.size() - 1);
  // The first checkpoint is 0 and offset is at least 1 here, so the subtraction cannot go below
  // zero.
  const size_t block = size_t(std::upper_bound(blocks.begin(), blocks.end(), offset) - blocks.begin()) - 1;
  long reached = checkpoints[block];
  for (size_t i = block * blockSize; i < bytes.size(); ++i) {
    const int n = units(uint8_t(bytes[i]));
    // Either half of a surrogate pair gives the lead byte: in "a😀" offsets 1 and 2 both return
    // byte 1.
    if (n > 0 && reached + n > offset) return long(i);
    reached += n;
  }
  return long(bytes.size());
}

}  // namespace lumard
