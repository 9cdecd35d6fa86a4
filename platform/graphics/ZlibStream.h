// A zlib stream (RFC 1950/1951) compressed for speed on page images: one
// candidate per hash, no lazy matching, and runs of zeros (the up-filtered
// rows of a flat background) emitted as matches without being searched.
// A page's worth of background then costs a few instructions a row instead
// of a general compressor's ten or so a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumard::graphics {

class ZlibStream {
 public:
  ZlibStream();

  // Appends bytes, compressed against the last 32 KiB before them.
  void add(const uint8_t *data, size_t count);
  // Appends `count` zero bytes, without searching them.
  void addZeros(size_t count);
  // Appends `times` copies of the byte `lead` followed by `zeros` zero
  // bytes (a PNG row equal to the one above), holding only the last 32 KiB
  // of them.
  void addRepeated(uint8_t lead, size_t zeros, size_t times);
  // Ends the stream: the last block, then the checksum.
  void finish();

  // The compressed bytes made so far; the caller may take and clear them
  // at any time.
  std::vector<uint8_t> &output() { return out_; }

 private:
  struct Symbol {
    uint16_t lengthOrLiteral;  // a literal byte when distance is 0
    uint16_t distance;
  };

  void literal(uint8_t byte);
  void match(unsigned length, unsigned distance);
  void append(const uint8_t *data, size_t count);
  void appendZeros(size_t count);
  void slide(size_t adding);
  void zeroSymbols(size_t count);
  void search(size_t from, size_t to);
  void flushBlock(bool last);
  void putBits(uint32_t value, unsigned count);

  std::vector<uint8_t> out_;
  uint64_t bits_ = 0;
  unsigned bitCount_ = 0;
  // A block is written here first, room for its most bits made once.
  std::vector<uint8_t> blockBytes_;
  uint8_t *write_ = nullptr;

  // The bytes seen, from stream position base_ on; at least the last 32 KiB
  // of them (a match's reach).
  std::vector<uint8_t> window_;
  uint64_t base_ = 0;
  uint64_t position_ = 0;  // bytes seen in all
  bool lastWasZero_ = false;
  // Stream position + 1 of the last place each hash of four bytes was seen.
  std::vector<uint64_t> heads_;

  std::vector<Symbol> symbols_;  // a block's worth, the first symbolCount_ used
  size_t symbolCount_ = 0;
  uint32_t literalCounts_[286] = {};
  uint32_t distanceCounts_[30] = {};
  uint32_t adler_ = 1;
  bool finished_ = false;
};

}  // namespace lumard::graphics
