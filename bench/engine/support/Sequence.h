// A fixed pseudo-random sequence, so every run of a benchmark builds the
// same document.
#pragma once

#include <cstdint>

namespace lumard::bench {

class Sequence {
 public:
  // A number in 0 ..< n.
  uint32_t next(uint32_t n) {
    state_ = state_ * 2862933555777941757ull + 3037000493ull;
    return uint32_t(state_ >> 32) % n;
  }

 private:
  uint64_t state_ = 88172645463325252ull;
};

}  // namespace lumard::bench
