// What every source generator draws from: a seeded random stream that gives
// the same numbers on every machine, and labels of every length a diagram
// meets (one letter, words, long sentences, one very long word, line
// breaks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumard::diagramcheck {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // 0 ... n-1 (0 when n is 0).
  size_t below(size_t n) { return n == 0 ? 0 : size_t(next() % n); }
  int between(int low, int high) { return low + int(below(size_t(high - low + 1))); }
  bool chance(double p) { return double(next() >> 11) * 0x1.0p-53 < p; }
  template <class T>
  const T &pick(const std::vector<T> &from) {
    return from[below(from.size())];
  }

 private:
  uint64_t state_;
};

// A generated diagram: its source and the names of the elements a reader
// must find in the scene (or in its description, counted by a "more" line).
struct Generated {
  std::string source;
  std::vector<std::string> elements;
};

struct Labels {
  bool lineBreaks = true;  // may hold "<br>"
  bool longWord = true;    // may be one very long word
  bool sentences = true;   // may be a long sentence
};

// A label of one to many words, the `n`th of its diagram: distinct labels
// keep a number, so a lost one can be told apart.
std::string label(Rng &rng, int n, Labels kinds = {});
// A short name made of letters and digits only, usable as an identifier.
std::string ident(int n);
// The count of elements a diagram of this size has: 2 to 40, most small.
int elementCount(Rng &rng);

}  // namespace lumard::diagramcheck
