#include "platform/graphics/ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace lumard::graphics {

namespace {

constexpr size_t windowSize = 32768;  // a match's farthest reach
constexpr unsigned maxMatch = 258;
// A hash covers three bytes: a grey pixel's three equal channels repeat.
constexpr unsigned minSearched = 3;
// A shortest match from farther back costs more bits than its literals.
constexpr uint64_t shortMatchReach = 4096;
constexpr unsigned hashBits = 15;
// Symbols per block: small enough that each block's codes fit its part of
// the image, large enough that the code tables cost little.
constexpr size_t blockSymbols = size_t(1) << 15;
// Kept bytes before the window slides back to its last 32 KiB.
constexpr size_t slideAt = size_t(1) << 20;
constexpr unsigned adlerBase = 65521;

constexpr std::array<uint16_t, 29> lengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> lengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> distanceBase = {1,   2,   3,   4,   5,    7,    9,    13,   17,   25,
                                                   33,  49,  65,  97,  129,  193,  257,  385,  513,  769,
                                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// The length code (0 to 28) of every match length.
constexpr std::array<uint8_t, maxMatch + 1> lengthCodes = [] {
  std::array<uint8_t, maxMatch + 1> codes{};
  for (unsigned code = 0; code < 28; ++code)
    for (unsigned length = lengthBase[code]; length < lengthBase[code] + (1u << lengthExtra[code]); ++length)
      if (length < maxMatch) codes[length] = uint8_t(code);
  codes[maxMatch] = 28;
  return codes;
}();

unsigned distanceCode(unsigned distance) {
  const unsigned d = distance - 1;
  if (d < 4) return d;
  const unsigned high = unsigned(std::bit_width(d)) - 1;
  return 2 * high + ((d >> (high - 1)) & 1);
}

unsigned distanceExtra(unsigned code) { return code < 4 ? 0 : code / 2 - 1; }

// Huffman code lengths of at most `maxBits` for the counts, the commoner
// the shorter. Always a complete code of at least two symbols, which every
// inflater takes.
void codeLengths(const uint32_t *counts, int n, unsigned maxBits, uint8_t *lengths) {
  std::fill(lengths, lengths + n, uint8_t(0));
  std::vector<int> used;
  for (int s = 0; s < n; ++s)
    if (counts[s]) used.push_back(s);
  if (used.size() < 2) {
    const int one = used.empty() ? 0 : used[0];
    lengths[one] = lengths[one == 0 ? 1 : 0] = 1;
    return;
  }
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return counts[a] < counts[b]; });
  // Two queues: leaves by weight, and inner nodes in the (rising) order
  // they are made.
  const size_t leaves = used.size();
  std::vector<uint64_t> weight(2 * leaves - 1);
  std::vector<size_t> parent(2 * leaves - 1);
  for (size_t i = 0; i < leaves; ++i) weight[i] = counts[used[i]];
  size_t leaf = 0, inner = leaves;
  for (size_t made = leaves; made < 2 * leaves - 1; ++made) {
    size_t pick[2];
    for (size_t &p : pick) p = (leaf < leaves && (inner >= made || weight[leaf] <= weight[inner])) ? leaf++ : inner++;
    weight[made] = weight[pick[0]] + weight[pick[1]];
    parent[pick[0]] = parent[pick[1]] = made;
  }
  std::vector<unsigned> depth(2 * leaves - 1, 0);
  std::vector<unsigned> perLength(leaves + 1, 0);
  unsigned deepest = 0;
  for (size_t node = 2 * leaves - 2; node-- > 0;) {
    depth[node] = depth[parent[node]] + 1;
    if (node < leaves) {
      ++perLength[depth[node]];
      deepest = std::max(deepest, depth[node]);
    }
  }
  // Too deep: move leaves up, two at a time, keeping the code complete.
  for (unsigned length = deepest; length > maxBits; --length) {
    while (perLength[length] > 0) {
      unsigned shorter = length - 2;
      while (perLength[shorter] == 0) --shorter;
      perLength[length] -= 2;
      perLength[length - 1] += 1;
      perLength[shorter + 1] += 2;
      perLength[shorter] -= 1;
    }
  }
  size_t next = 0;  // the rarest first, to the longest codes
  for (unsigned length = std::min(deepest, maxBits); length >= 1; --length)
    for (unsigned k = perLength[length]; k > 0; --k) lengths[used[next++]] = uint8_t(length);
}

// Canonical codes, bit-reversed for a stream written from the low bit up.
void canonicalCodes(const uint8_t *lengths, int n, uint16_t *codes) {
  unsigned perLength[16] = {};
  for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  unsigned next[16] = {};
  for (unsigned length = 1, code = 0; length < 16; ++length) {
    code = (code + perLength[length - 1]) << 1;
    next[length] = code;
  }
  for (int s = 0; s < n; ++s) {
    const unsigned length = lengths[s];
    if (!length) continue;
    unsigned code = next[length]++, reversed = 0;
    for (unsigned b = 0; b < length; ++b, code >>= 1) reversed = (reversed << 1) | (code & 1);
    codes[s] = uint16_t(reversed);
  }
}

uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// How far two byte strings agree, up to `limit`.
unsigned agreement(const uint8_t *a, const uint8_t *b, unsigned limit) {
  unsigned n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + unsigned(std::countr_zero(x ^ y)) / 8;
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

ZlibStream::ZlibStream() : heads_(size_t(1) << hashBits, 0) {
  out_ = {0x78, 0x01};  // deflate, 32 KiB window, fastest
  symbols_.resize(blockSymbols);
  // At most 48 bits a symbol, and the code tables.
  blockBytes_.resize(blockSymbols * 6 + 4096);
  window_.reserve(slideAt);
}

void ZlibStream::literal(uint8_t byte) {
  symbols_[symbolCount_++] = {byte, 0};
  ++literalCounts_[byte];
  if (symbolCount_ == blockSymbols) flushBlock(false);
}

void ZlibStream::match(unsigned length, unsigned distance) {
  symbols_[symbolCount_++] = {uint16_t(length), uint16_t(distance)};
  ++literalCounts_[257 + lengthCodes[length]];
  ++distanceCounts_[distanceCode(distance)];
  if (symbolCount_ == blockSymbols) flushBlock(false);
}

// Keeps the last 32 KiB when `adding` more would pass the slide mark.
void ZlibStream::slide(size_t adding) {
  if (window_.size() + adding <= slideAt || window_.size() <= windowSize) return;
  const size_t drop = window_.size() - windowSize;
  window_.erase(window_.begin(), window_.begin() + ptrdiff_t(drop));
  base_ += drop;
}

void ZlibStream::append(const uint8_t *data, size_t count) {
  slide(count);
  window_.insert(window_.end(), data, data + count);
  position_ += count;
}

void ZlibStream::appendZeros(size_t count) {
  if (count >= windowSize) {
    // Nothing before reaches past this run: keep only its end.
    window_.assign(windowSize, 0);
    position_ += count;
    base_ = position_ - windowSize;
    return;
  }
  slide(count);
  window_.resize(window_.size() + count, 0);
  position_ += count;
}

void ZlibStream::add(const uint8_t *data, size_t count) {
  if (!count || finished_) return;
  adler_ = uint32_t(adler32_z(adler_, data, count));
  const uint64_t from = position_;
  append(data, count);
  search(from, position_);
  lastWasZero_ = data[count - 1] == 0;
}

// Each match copies the zero before it.
void ZlibStream::zeroSymbols(size_t count) {
  size_t left = count;
  if (!lastWasZero_) {
    literal(0);
    --left;
  }
  for (; left >= maxMatch; left -= maxMatch) match(maxMatch, 1);
  if (left >= 3) {
    match(unsigned(left), 1);
  } else {
    for (; left > 0; --left) literal(0);
  }
  lastWasZero_ = true;
}

namespace {
// Zeros leave the checksum's sum of bytes alone and add it to the sum of
// sums once per byte.
uint32_t adlerOfZeros(uint32_t adler, size_t count) {
  const uint64_t a = adler & 0xffff, b = adler >> 16;
  return uint32_t(((b + (count % adlerBase) * a) % adlerBase) << 16 | a);
}
}  // namespace

void ZlibStream::addZeros(size_t count) {
  if (!count || finished_) return;
  adler_ = adlerOfZeros(adler_, count);
  zeroSymbols(count);
  appendZeros(count);
}

void ZlibStream::addRepeated(uint8_t lead, size_t zeros, size_t times) {
  if (!times || finished_) return;
  const size_t period = zeros + 1;
  for (size_t i = 0; i < times; ++i) {
    adler_ = uint32_t(adler32_z(adler_, &lead, 1));
    adler_ = adlerOfZeros(adler_, zeros);
    if (lead == 0 && lastWasZero_) {
      zeroSymbols(period);
      continue;
    }
    literal(lead);
    lastWasZero_ = lead == 0;
    if (zeros) zeroSymbols(zeros);
  }
  // Only the copies within a match's reach of the end are held.
  const size_t held = std::min(times, windowSize / period + 1);
  if (held < times) {
    window_.clear();
    position_ += (times - held) * period;
    base_ = position_;
  }
  std::vector<uint8_t> pattern(period, 0);
  pattern[0] = lead;
  for (size_t i = 0; i < held; ++i) {
    slide(period);
    window_.insert(window_.end(), pattern.begin(), pattern.end());
    position_ += period;
  }
}

// Greedy matching with one candidate per hash; a match's inside is not
// hashed, so long runs cost little.
void ZlibStream::search(size_t from, size_t to) {
  const uint8_t *bytes = window_.data();
  auto at = [&](uint64_t p) { return bytes + (p - base_); };
  uint64_t p = from;
  while (p + 4 <= to) {  // four bytes read, three hashed
    const uint32_t v = load32(at(p)) & 0xffffffu;
    uint64_t &head = heads_[(v * 2654435761u) >> (32 - hashBits)];
    const uint64_t seen = head;
    head = p + 1;
    if (seen) {
      const uint64_t c = seen - 1;
      if (c >= base_ && p - c <= windowSize && (load32(at(c)) & 0xffffffu) == v) {
        const unsigned limit = unsigned(std::min<uint64_t>(maxMatch, to - p));
        const unsigned length = minSearched + agreement(at(c + minSearched), at(p + minSearched), limit - minSearched);
        if (length > minSearched || p - c <= shortMatchReach) {
          match(length, unsigned(p - c));
          p += length;
          continue;
        }
      }
    }
    literal(*at(p));
    ++p;
  }
  for (; p < to; ++p) literal(*at(p));
}

void ZlibStream::putBits(uint32_t value, unsigned count) {
  bits_ |= uint64_t(value) << bitCount_;
  bitCount_ += count;
  if (bitCount_ >= 32) {
    write_[0] = uint8_t(bits_);
    write_[1] = uint8_t(bits_ >> 8);
    write_[2] = uint8_t(bits_ >> 16);
    write_[3] = uint8_t(bits_ >> 24);
    write_ += 4;
    bits_ >>= 32;
    bitCount_ -= 32;
  }
}

void ZlibStream::flushBlock(bool last) {
  literalCounts_[256] = 1;  // the end of the block
  uint8_t literalLengths[286], distanceLengths[30];
  codeLengths(literalCounts_, 286, 15, literalLengths);
  codeLengths(distanceCounts_, 30, 15, distanceLengths);
  uint16_t literalCodes[286] = {}, distanceCodes[30] = {};
  canonicalCodes(literalLengths, 286, literalCodes);
  canonicalCodes(distanceLengths, 30, distanceCodes);

  int literalsSent = 286, distancesSent = 30;
  while (literalsSent > 257 && !literalLengths[literalsSent - 1]) --literalsSent;
  while (distancesSent > 1 && !distanceLengths[distancesSent - 1]) --distancesSent;
  // Both tables' lengths as one sequence, runs shortened by codes 16 to 18.
  uint8_t all[286 + 30];
  std::copy_n(literalLengths, literalsSent, all);
  std::copy_n(distanceLengths, distancesSent, all + literalsSent);
  const int total = literalsSent + distancesSent;
  struct Item {
    uint8_t symbol, extra;
  };
  std::vector<Item> items;
  uint32_t itemCounts[19] = {};
  auto item = [&](uint8_t symbol, uint8_t extra = 0) {
    items.push_back({symbol, extra});
    ++itemCounts[symbol];
  };
  for (int i = 0; i < total;) {
    const uint8_t length = all[i];
    int run = 1;
    while (i + run < total && all[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      for (; run >= 11; run -= std::min(run, 138)) item(18, uint8_t(std::min(run, 138) - 11));
      if (run >= 3) {
        item(17, uint8_t(run - 3));
        run = 0;
      }
      for (; run > 0; --run) item(0);
      continue;
    }
    item(length);
    for (--run; run >= 3; run -= std::min(run, 6)) item(16, uint8_t(std::min(run, 6) - 3));
    for (; run > 0; --run) item(length);
  }
  static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t itemLengths[19];
  uint16_t itemCodes[19] = {};
  codeLengths(itemCounts, 19, 7, itemLengths);
  canonicalCodes(itemLengths, 19, itemCodes);
  int itemLengthsSent = 19;
  while (itemLengthsSent > 4 && !itemLengths[order[itemLengthsSent - 1]]) --itemLengthsSent;

  write_ = blockBytes_.data();
  putBits(last ? 1 : 0, 1);
  putBits(2, 2);  // dynamic codes
  putBits(unsigned(literalsSent - 257), 5);
  putBits(unsigned(distancesSent - 1), 5);
  putBits(unsigned(itemLengthsSent - 4), 4);
  for (int i = 0; i < itemLengthsSent; ++i) putBits(itemLengths[order[i]], 3);
  static constexpr uint8_t itemExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (const Item &it : items) {
    putBits(itemCodes[it.symbol], itemLengths[it.symbol]);
    if (itemExtraBits[it.symbol]) putBits(it.extra, itemExtraBits[it.symbol]);
  }

  for (size_t i = 0; i < symbolCount_; ++i) {
    const Symbol &s = symbols_[i];
    if (!s.distance) {
      putBits(literalCodes[s.lengthOrLiteral], literalLengths[s.lengthOrLiteral]);
      continue;
    }
    const unsigned lc = lengthCodes[s.lengthOrLiteral];
    putBits(literalCodes[257 + lc], literalLengths[257 + lc]);
    if (lengthExtra[lc]) putBits(s.lengthOrLiteral - lengthBase[lc], lengthExtra[lc]);
    const unsigned dc = distanceCode(s.distance);
    putBits(distanceCodes[dc], distanceLengths[dc]);
    if (distanceExtra(dc)) putBits(s.distance - distanceBase[dc], distanceExtra(dc));
  }
  putBits(literalCodes[256], literalLengths[256]);
  out_.insert(out_.end(), blockBytes_.data(), write_);

  symbolCount_ = 0;
  std::fill(std::begin(literalCounts_), std::end(literalCounts_), 0u);
  std::fill(std::begin(distanceCounts_), std::end(distanceCounts_), 0u);
}

void ZlibStream::finish() {
  if (finished_) return;
  flushBlock(true);
  while (bitCount_ > 0) {
    out_.push_back(uint8_t(bits_));
    bits_ >>= 8;
    bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0;
  }
  const uint8_t check[4] = {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8), uint8_t(adler_)};
  out_.insert(out_.end(), check, check + 4);
  finished_ = true;
}

}  // namespace lumard::graphics
