#include "engine/layout/Breaker.h"

#include <cmath>

namespace lumard {

namespace {
// Widths come from shaping; half a point absorbs rounding between runs.
constexpr double overflowTolerance = 0.5;
}  // namespace

void Breaker::emit(long end) {
  lines.push_back({lineStart, end - lineStart});
  lineStart = end;
}

void Breaker::openWord() {
  if (wordOpen) return;
  wordOpen = true;
  wordStart = position;
  wordWidth = 0;
}

void Breaker::closeWord() {
  if (!wordOpen) return;
  wordOpen = false;
  const double current = softWrapped ? continuationLimit : limit;
  double test;
  double against;
  if (lineStart < wordStart && lineWidth > 0 && current < lineWidth + pendingSpace + wordWidth) {
    // The spaces before the word stay at the end of the line they follow.
    emit(wordStart);
    softWrapped = true;
    lineWidth = wordWidth;
    pendingSpace = 0;
    test = wordWidth;
    against = continuationLimit;
  } else {
    lineWidth += pendingSpace + wordWidth;
    pendingSpace = 0;
    test = lineWidth;
    against = current;
  }
  if (test > against + overflowTolerance) overflowed = true;
}

void Breaker::hardBreak(long units) {
  closeWord();
  position += units;
  emit(position);
  softWrapped = false;
  lineWidth = 0;
  pendingSpace = 0;
}

void Breaker::tab() {
  closeWord();
  const double pen = lineWidth + pendingSpace;
  const double stop = tabInterval > 0 ? tabInterval * (std::floor(pen / tabInterval) + 1) : pen;
  pendingSpace = stop - lineWidth;
  position += 1;
}

std::vector<text::TextRange> Breaker::finish() {
  closeWord();
  if (lineStart < position || lines.empty()) emit(position);
  return lines;
}

}  // namespace lumard
