#include "engine/layout/Breaker.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
  marks.clear();
}

void Breaker::closeWord() {
  if (!wordOpen) return;
  wordOpen = false;
  double current = softWrapped ? continuationLimit : limit;
  if (lineStart < wordStart && lineWidth > 0 && current < lineWidth + pendingSpace + wordWidth) {
    // The spaces before the word stay at the end of the line they follow.
    emit(wordStart);
    softWrapped = true;
    lineWidth = 0;
    pendingSpace = 0;
    current = continuationLimit;
  }
  const double before = breakAtMarks(current);
  lineWidth += pendingSpace + wordWidth - before;
  pendingSpace = 0;
  if (lineWidth > current + overflowTolerance) overflowed = true;
}

// A word too wide for its line breaks at its marks, each line taking as
// much of it as fits (at least up to the next mark); gives the width of the
// word left on the lines before the current one.
double Breaker::breakAtMarks(double &current) {
  double before = 0;
  size_t next = 0;
  const auto fits = [&](double width) { return lineWidth + pendingSpace + width - before <= current + overflowTolerance; };
  while (next < marks.size() && !fits(wordWidth)) {
    size_t pick = next;
    while (pick + 1 < marks.size() && fits(marks[pick + 1].width)) ++pick;
    if (!fits(marks[pick].width)) overflowed = true;
    emit(marks[pick].position);
    softWrapped = true;
    current = continuationLimit;
    lineWidth = 0;
    pendingSpace = 0;
    before = marks[pick].width;
    next = pick + 1;
  }
  return before;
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

bool Breaker::wordSurelyOverflows() const {
  return wordOpen && marks.empty() && wordWidth > std::max(limit, continuationLimit) + overflowTolerance;
}

std::vector<text::TextRange> Breaker::finish() {
  closeWord();
  if (lineStart < position || lines.empty()) emit(position);
  return std::move(lines);
}

}  // namespace lumard
