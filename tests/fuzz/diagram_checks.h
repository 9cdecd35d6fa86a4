// What the diagram parsers' fuzz targets check of a result. A failed check
// aborts, which libFuzzer and the corpus replay both report.
#pragma once

#include <lumard/diagram.h>

#include <cstdint>
#include <cstdlib>

inline void check(bool ok) {
  if (!ok) std::abort();
}

// A string slice lies inside the result's pool.
inline bool inside(LumardStr s, uint64_t poolLen) { return uint64_t(s.off) + s.len <= poolLen; }
