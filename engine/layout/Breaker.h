// Greedy line breaking over measured words: the state of one paragraph's
// breaking, fed word widths, spaces, tabs and hard breaks in UTF-16 units.
#pragma once

#include <vector>

#include "platform/text/TextRange.h"

namespace lumard {

struct Breaker {
  Breaker(double limit, double continuationLimit, double tabInterval)
      : limit(limit), continuationLimit(continuationLimit), tabInterval(tabInterval) {}

  double limit;              // lines starting a paragraph or after a hard break
  double continuationLimit;  // lines after a soft wrap
  double tabInterval;        // 0: a tab advances nothing
  // A line got wider than its limit by more than half a point.
  bool overflowed = false;
  std::vector<text::TextRange> lines;
  long lineStart = 0;
  long position = 0;
  double lineWidth = 0;     // up to the last closed word
  double pendingSpace = 0;  // spaces and tabs after the last closed word
  long wordStart = 0;
  double wordWidth = 0;
  bool wordOpen = false;
  bool softWrapped = false;
  // Places inside the open word where it may break should it fit no line
  // whole: the position and the width of the word before it.
  struct Mark {
    long position;
    double width;
  };
  std::vector<Mark> marks;

  // Opens a word at the current position unless one is open.
  void openWord();
  // Marks a place in the open word, `units` before the current position,
  // with `widthAfter` of the word after it.
  void markBreak(long units, double widthAfter) { marks.push_back({position - units, wordWidth - widthAfter}); }
  // Places the open word on the current line or wraps before it.
  void closeWord();
  // Ends the line after `units` break characters.
  void hardBreak(long units);
  // Advances the pen to the next tab stop.
  void tab();
  // Closes the word and emits the last line; the lines of the paragraph.
  std::vector<text::TextRange> finish();
  // Whether the open word, with no mark to break it at, is already wider
  // than any line: its close will overflow whatever follows, so a walk
  // need read no further (a paragraph of half a million superscripts
  // without a space is one such word).
  bool wordSurelyOverflows() const;

 private:
  void emit(long end);
  double breakAtMarks(double &limit);
};

}  // namespace lumard
