// The inline parser: turns the content lines of one leaf block (paragraph,
// heading, table cell) into inline nodes under that leaf.
//
// Two phases. The scan (inline_scan.cpp) walks the leaf's text once and
// appends items; brackets resolve while scanning and delimiter runs go on a
// stack. Emphasis resolution and node emission (inline_emphasis.cpp) turn the
// items into nodes through the tree builder, in document order.
#pragma once

#include "md/definitions.h"
#include "md/html_scan.h"
#include "md/inline_queue.h"
#include "md/pod_array.h"
#include "md/tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumard::md {

inline constexpr uint32_t kNone = 0xFFFFFFFFu;

enum class ItemKind : uint8_t {
  text = 0,
  softBreak = 1,
  hardBreak = 2,
  codeSpan = 3,      // start/end: the content after stripping
  delimiterRun = 4,  // `*`, `_` or `~` that can open or close
  linkOpener = 5,    // aux/auxEnd: destination
  linkCloser = 6,    // `]` through `)` or the label's `]`
  autolink = 7,      // start/end: the link text
  imageOpener = 8,   // aux/auxEnd: destination
  entity = 9,        // aux/auxEnd: first and second code point
  rawHtml = 10,
  emoji = 11,        // aux: emoji table index
  math = 12,         // start/end: content; aux/auxEnd: whole formula; detail: level
};

// One recognised piece of the view, in scan order. Positions are view offsets
// (except a reference destination, which is a source range).
struct InlineItem {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t runLength = 0;
  uint32_t remaining = 0;
  uint32_t previous = kNone;
  uint32_t next = kNone;
  uint32_t usedAsCloser = 0;
  uint32_t usedAsOpener = 0;
  uint32_t aux = 0;
  uint32_t auxEnd = 0;
  ItemKind kind = ItemKind::text;
  uint8_t detail = 0;  // delimiter byte; math level; `[` on a bracket opener
  uint8_t canOpen = 0;
  uint8_t canClose = 0;
  uint8_t fromReference = 0;
  uint8_t bare = 0;
};

// Where a segment's bytes sit in the view and in the source.
struct ViewSegment {
  uint32_t view;
  uint32_t start;
  uint32_t len;
};

struct Bracket {
  uint32_t item;
  uint32_t bottom;
  uint8_t image;
  uint8_t active;
};

struct EmphasisMatch {
  uint32_t opener;
  uint32_t closer;
  uint32_t order;
  uint32_t count;
  uint8_t kind;  // LUMARD_EMPHASIS, LUMARD_STRONG or LUMARD_STRIKE
};

class InlineParser {
 public:
  // `references` may be null when the document defines none.
  InlineParser(const uint8_t *source, size_t sourceLength, const ReferenceMap *references);

  // Parses one leaf and appends its inline nodes under `leaf`. Running out
  // of memory throws std::bad_alloc, like every append of the core.
  void parse(Builder &builder, const Segment *segments, size_t count, uint32_t leaf);
  // The containers of the leaf parsed last (the leaf included) that got a
  // raw inline HTML node somewhere beneath them.
  const std::vector<uint32_t> &htmlContainers() const { return htmlContainers_; }

  // The scan phase alone, for tests: builds the view and the items.
  void scanOnly(const Segment *segments, size_t count);
  const PodArray<InlineItem> &items() const { return items_; }
  const std::vector<EmphasisMatch> &matches() const { return matches_; }

 private:
  // View and positions.
  void buildView(const Segment *segments, size_t count);
  void resetLeaf();
  uint32_t toSource(uint32_t v) const;
  uint32_t toSourceEnd(uint32_t v) const;
  uint32_t breakPosition(uint32_t v) const;

  // Scan phase. While parsing (not in scanOnly), items that nothing later
  // can change are emitted as the scan goes, so a leaf of millions of
  // pieces never holds all its items at once.
  void scan();
  void emitSettled();
  bool stopsAt(uint32_t k) const;
  uint32_t nextStop(uint32_t k) const;
  uint32_t addItem(ItemKind kind, uint32_t start, uint32_t end);
  void appendText(uint32_t from, uint32_t to);
  void flushText(uint32_t to);
  uint32_t skipLineStart(uint32_t k);
  uint32_t lineEnd(uint32_t k);
  uint32_t backslash(uint32_t k);
  uint32_t backticks(uint32_t k);
  uint32_t delimiters(uint32_t k);
  uint32_t openBracket(uint32_t k, bool image);
  uint32_t closeBracket(uint32_t k);
  uint32_t angle(uint32_t k);
  uint32_t ampersand(uint32_t k);
  uint32_t colon(uint32_t k);
  uint32_t dollars(uint32_t k);
  uint32_t bareAutolink(uint32_t k);

  // Scan helpers.
  uint32_t findBacktickRun(uint32_t length, uint32_t from);
  uint32_t findBacktickRunBeforeDollar(uint32_t length, uint32_t from);
  uint32_t stepTowardsDollar(uint32_t j);
  bool dollarBacktickFailed(uint32_t length) const;
  void setDollarBacktickFailed(uint32_t length);
  uint32_t nextCloseBracket(uint32_t k);
  bool inlineLink(uint32_t paren, uint32_t &destStart, uint32_t &destEnd, uint32_t &end) const;
  bool referenceLink(uint32_t opener, uint32_t close, uint32_t &destStart, uint32_t &destEnd,
                     uint32_t &end);
  void pushDelimiter(uint32_t index);
  void unlinkDelimiter(uint32_t index);

  // Emphasis and emission.
  void processEmphasis(uint32_t bottom);
  void sortMatches();
  void emit(Builder &builder, uint32_t leaf, uint32_t count);
  // Nodes go under the innermost open parent.
  void emitRuns(Builder &builder, uint8_t kind, uint32_t from, uint32_t to);
  void openParent(uint32_t node);
  void closeParent();
  uint32_t addNode(Builder &builder, uint8_t kind, uint32_t start, uint32_t len,
                   uint32_t aux = 0, uint32_t auxLen = 0, uint8_t level = 0, uint8_t flags = 0);

  const uint8_t *source_;
  size_t sourceLength_;
  Builder *builder_ = nullptr;  // where settled items go; none in scanOnly
  uint32_t leaf_ = 0;
  const ReferenceMap *references_;

  std::vector<uint8_t> scratch_;
  std::vector<ViewSegment> segments_;
  const uint8_t *view_ = nullptr;
  uint32_t viewLength_ = 0;

  // A record array: a leaf of a million delimiters grows it by remapping
  // pages, not by copying it at every doubling.
  PodArray<InlineItem> items_;
  std::vector<Bracket> brackets_;
  std::vector<EmphasisMatch> matches_;
  std::vector<uint32_t> byOpener_;
  std::vector<uint32_t> byCloser_;
  std::vector<uint32_t> parents_;
  std::vector<uint32_t> lasts_;  // the last child of each of parents_
  std::string label_;  // normalised reference label
  std::vector<uint32_t> htmlContainers_;
  uint32_t delimiterTop_ = kNone;
  uint32_t pending_ = 0;  // start of text not yet in an item

  // Closing-run lookups: every maximal backtick run of the view as
  // (length, position), sorted, built on the first backtick of a leaf. A
  // failed search is then a binary search, whatever the run length.
  std::vector<uint64_t> backtickRuns_;
  bool backtickRunsBuilt_ = false;
  // No-closer memos: once a search fails, no later opener of that kind can
  // succeed either, so it is text at once.
  bool dollarFailed_ = false;
  bool doubleDollarFailed_ = false;
  bool dollarBacktickFailed_[33] = {};
  std::vector<uint32_t> dollarBacktickFailedLong_;
  bool htmlFailed_[4] = {};  // comment, processing instruction, declaration, CDATA
  uint32_t closeBracketCache_ = kNone;  // first `]` at or after the last asked position
  uint32_t closeBracketFrom_ = 0;
};

}  // namespace lumard::md
