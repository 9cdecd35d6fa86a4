// Word widths keyed by typeface pair, font, kern and word. One process-wide
// instance is shared by every measurer; it is bounded by emptying it whole
// when full rather than by tracking use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/flow/TextBuilder.h"

namespace lumard {

struct WordKey {
  int faces = 0;  // the style's typeface pair
  TextBuilder::FontKey font;
  double kern = 0;
  std::string word;  // UTF-8
  bool operator==(const WordKey &) const = default;
};

struct WordKeyHash {
  size_t operator()(const WordKey &key) const noexcept;
};

using WordWidths = std::unordered_map<WordKey, double, WordKeyHash>;

class WordWidthCache {
 public:
  static constexpr size_t sharedLimit = 250'000;

  explicit WordWidthCache(size_t limit) : limit_(limit) {}

  // The process-wide cache.
  static WordWidthCache &shared();

  std::optional<double> find(const WordKey &key) const;
  // Empties the cache first when it holds more than its limit.
  void store(const WordKey &key, double width);
  size_t size() const;

  // Look-ups and hits since the cache was made, for benchmarks.
  struct Stats {
    uint64_t lookups = 0;
    uint64_t hits = 0;
  };
  Stats stats() const;

 private:
  const size_t limit_;
  mutable std::mutex lock_;
  WordWidths widths_;
  mutable Stats stats_;
};

}  // namespace lumard
