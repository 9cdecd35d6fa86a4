// What a walk over inline content feeds a line breaker, as steps: fed to a
// breaker at once, or kept on a tape and fed later at a width found after
// the walk (a table cell is measured once, for its column's width, and
// broken once that width is known).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/layout/Breaker.h"

namespace lumard {

// Feeds a breaker directly.
struct BreakerFeed {
  Breaker &breaker;

  // Adds to the open word, opening one: `width` points over `units` units.
  void word(double width, long units) {
    breaker.openWord();
    breaker.wordWidth += width;
    breaker.position += units;
  }
  void close() { breaker.closeWord(); }
  // A place in the open word where it may break, `units` back, with
  // `widthAfter` of the word after it.
  void markBreak(long units, double widthAfter) { breaker.markBreak(units, widthAfter); }
  // Closes the word and adds white space after it.
  void space(double width, long units) {
    breaker.closeWord();
    breaker.pendingSpace += width;
    breaker.position += units;
  }
  void tab() { breaker.tab(); }
  void hardBreak(long units) { breaker.hardBreak(units); }
};

// Keeps the steps of any number of walks, one after another.
class BreakTape {
 public:
  void word(double width, long units) { steps_.push_back({width, uint32_t(units), Kind::word}); }
  void close() { steps_.push_back({0, 0, Kind::close}); }
  void markBreak(long units, double widthAfter) { steps_.push_back({widthAfter, uint32_t(units), Kind::mark}); }
  void space(double width, long units) { steps_.push_back({width, uint32_t(units), Kind::space}); }
  void tab() { steps_.push_back({0, 0, Kind::tab}); }
  void hardBreak(long units) { steps_.push_back({0, uint32_t(units), Kind::hardBreak}); }

  size_t size() const { return steps_.size(); }
  // Drops the steps from `size` on.
  void truncate(size_t size) { steps_.resize(size); }
  // Feeds steps [from, to) to a breaker, each as it was taken.
  void replay(size_t from, size_t to, Breaker &into) const;

 private:
  enum class Kind : uint8_t { word, close, mark, space, tab, hardBreak };
  struct Step {
    double width;
    uint32_t units;  // a document is far shorter than 2^32 units
    Kind kind;
  };
  std::vector<Step> steps_;
};

inline void BreakTape::replay(size_t from, size_t to, Breaker &into) const {
  BreakerFeed feed{into};
  for (size_t i = from; i < to && i < steps_.size(); ++i) {
    const Step &step = steps_[i];
    switch (step.kind) {
      case Kind::word: feed.word(step.width, long(step.units)); break;
      case Kind::close: feed.close(); break;
      case Kind::mark: feed.markBreak(long(step.units), step.width); break;
      case Kind::space: feed.space(step.width, long(step.units)); break;
      case Kind::tab: feed.tab(); break;
      case Kind::hardBreak: feed.hardBreak(long(step.units)); break;
    }
  }
}

}  // namespace lumard
