// The scan phase of the inline parser: one left-to-right pass over the view.
#include "md/entities.h"
#include "md/inline_parser.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumard::md {
namespace {

// The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return. Bytes
// of multi-byte UTF-8 characters do not count as space.
bool isSpace(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
// Setting bit 0x20 folds ASCII upper case onto lower case, so `A` (0x41) is tested as `a` (0x61).
// Bytes from 0x80 up stay above `z` and fail.
bool isAlpha(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isAlnum(uint8_t c) { return isAlpha(c) || isDigit(c); }

// Bytes the scan dispatches on; everything else is plain text.
struct SpecialBytes {
  // Indexed by the raw byte. A byte marked here needs a case in `scan`, and a matching test in the
  // SSE2 part of `nextStop`; otherwise the vector loop runs past it.
  bool table[256] = {};
  constexpr SpecialBytes() {
    for (char c : std::string_view("\n\\`*_~![]<&:$hw")) table[uint8_t(c)] = true;
  }
};
constexpr SpecialBytes kSpecial;

// Items a leaf gathers before the settled ones are emitted.
constexpr size_t kSettledItems = 4096;

// Length sits in the high half and position in the low half, so sorted keys group runs by length
// and order each group by position. Length 2 at position 5 gives 0x200000005.
uint64_t runKey(uint32_t length, uint32_t position) { return (uint64_t(length) << 32) | position; }

}  // namespace

// The source and the reference map are held by pointer, so both must outlive the parser. One
// parser can serve many leaves, since `buildView` resets the per-leaf state.
InlineParser::InlineParser(const uint8_t *source, size_t sourceLength, const ReferenceMap *references)
    : source_(source), sourceLength_(sourceLength), references_(references) {}

// ---- View ----

void InlineParser::resetLeaf() {
  // Everything reset here holds view offsets, item indexes or search results of one leaf, which
  // mean nothing in the next view. A new per-leaf memo must be reset here too, or a failed search
  // in one leaf would suppress matches in the next.
  segments_.clear();
  items_.clear();
  brackets_.clear();
  matches_.clear();
  delimiterTop_ = kNone;
  pending_ = 0;
  backtickRuns_.clear();
  backtickRunsBuilt_ = false;
  dollarFailed_ = false;
  doubleDollarFailed_ = false;
  std::fill(std::begin(dollarBacktickFailed_), std::end(dollarBacktickFailed_), false);
  dollarBacktickFailedLong_.clear();
  std::fill(std::begin(htmlFailed_), std::end(htmlFailed_), false);
  closeBracketCache_ = kNone;
  closeBracketFrom_ = 0;
}

void InlineParser::buildView(const Segment *segments, size_t count) {
  resetLeaf();
  // A single line needs no joining, so the view points straight into the source and no bytes are
  // copied.
  if (count == 1) {
    view_ = source_ + segments[0].start;
    viewLength_ = segments[0].len;
    segments_.push_back({0, segments[0].start, segments[0].len});
    return;
  }
  // Several lines: join them with one `\n` each in the reusable scratch.
  scratch_.clear();
  for (size_t i = 0; i < count; ++i) {
    if (i) scratch_.push_back('\n');
    // The view offset is taken after the joining newline and before the line's bytes. Lines of 5
    // and 3 bytes get view offsets 0 and 6, and the view is 9 bytes long.
    segments_.push_back({uint32_t(scratch_.size()), segments[i].start, segments[i].len});
    scratch_.insert(scratch_.end(), source_ + segments[i].start,
                    source_ + segments[i].start + segments[i].len);
  }
  // The pointer is taken once all lines are appended, because growth of the scratch buffer may
  // move its bytes.
  view_ = scratch_.data();
  viewLength_ = uint32_t(scratch_.size());
}

// Maps a view offset to its source offset through the last segment that starts at or before it.
// With segments at view 0, source 10, length 5 and at view 6, source 20, view offset 7 becomes 21.
// The joining newline at view 5 counts with the line before it and becomes 15.
uint32_t InlineParser::toSource(uint32_t v) const {
  // Most leaves are one line: no search for those, nor for the first line.
  const ViewSegment &first = segments_.front();
  if (segments_.size() == 1 || v < segments_[1].view) return v - first.view + first.start;
  // `upper_bound` finds the first segment starting after `v`, so the one before it holds `v`. The
  // early return has dealt with offsets in the first line, so there is a segment to step back to.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), v,
                             [](uint32_t x, const ViewSegment &s) { return x < s.view; });
  const ViewSegment &s = *(it - 1);
  return v - s.view + s.start;
}

// The end of a range is mapped through the segment holding its last byte, so
// a range never ends in the following line.
uint32_t InlineParser::toSourceEnd(uint32_t v) const {
  // Offset 0 has no byte before it, and `v - 1` would wrap around.
  if (v == 0) return toSource(0);
  return toSource(v - 1) + 1;
}

// Gives the source position of the first non-space byte after the next newline at or after `v`. In
// the view `a  \nb`, offset 1 finds the newline at 3 and maps offset 4, the `b`. Without a
// newline, or with nothing after it, `v` itself is mapped.
uint32_t InlineParser::breakPosition(uint32_t v) const {
  const void *nl = v < viewLength_ ? std::memchr(view_ + v, '\n', viewLength_ - v) : nullptr;
  if (!nl) return toSource(v);
  uint32_t j = uint32_t(static_cast<const uint8_t *>(nl) - view_) + 1;
  while (j < viewLength_ && view_[j] == ' ') ++j;
  return j < viewLength_ ? toSource(j) : toSource(v);
}

// ---- Items ----

uint32_t InlineParser::addItem(ItemKind kind, uint32_t start, uint32_t end) {
  // Built in place: a copy of a record just written field by field stalls
  // on the store buffer.
  items_.push_back(InlineItem{});
  // This reference is good only until the next append, which may move the array. Callers therefore
  // get an index and look the item up again.
  InlineItem &item = items_.back();
  item.kind = kind;
  item.start = start;
  item.end = end;
  return uint32_t(items_.size() - 1);
}

// Extends the last text item when the new range starts exactly where it ends, so adjoining pieces
// share one item. For `a\*b` the `a` is item 0..1; the `*` at 2 does not adjoin it and starts a
// new item, which then grows to 2..4 with the `b`.
void InlineParser::appendText(uint32_t from, uint32_t to) {
  if (!items_.empty()) {
    InlineItem &last = items_.back();
    // A non-zero `detail` marks a bracket opener. It must stay an item of its own, because
    // `closeBracket` may later turn it into a link or image opener.
    if (last.kind == ItemKind::text && last.detail == 0 && last.end == from) {
      last.end = to;
      return;
    }
  }
  addItem(ItemKind::text, from, to);
}

// Turns the text gathered since `pending_` into an item ending at `to`. Handlers call it before
// adding their own item, which keeps items in view order, and then move `pending_` past the piece
// they consumed. With nothing pending it does nothing.
void InlineParser::flushText(uint32_t to) {
  if (pending_ < to) appendText(pending_, to);
  if (pending_ < to) pending_ = to;
}

void InlineParser::scanOnly(const Segment *segments, size_t count) {
  if (count == 0) {
    resetLeaf();
    viewLength_ = 0;
    return;
  }
  // Without a builder `scan` does not emit early, so the caller finds the leaf's items complete in
  // `items()`.
  builder_ = nullptr;
  buildView(segments, count);
  scan();
}

// Whether the scan stops at `k`: a special byte, but `h` and `w` only before
// the `t` of `http` or the `w` of `www` (others start no bare link).
bool InlineParser::stopsAt(uint32_t k) const {
  uint8_t c = view_[k];
  if (!kSpecial.table[c]) return false;
  if (c != 'h' && c != 'w') return true;
  // The last byte of the view has no successor, so an `h` or `w` there is plain text.
  return k + 1 < viewLength_ && view_[k + 1] == (c == 'h' ? 't' : 'w');
}

// The first stop at or after `k`, or the view's length. Plain text is most
// of the view, so it is skipped sixteen bytes at a time where SSE2 is there.
uint32_t InlineParser::nextStop(uint32_t k) const {
  const uint32_t n = viewLength_;
#ifdef __SSE2__
  const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Seventeen bytes must remain, because the second load starts one byte later and reads up to `k
  // + 16`. The tail of the view goes through the bytewise loop below.
  while (k + 17 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(view_ + k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(view_ + k + 1));
    __m128i m = _mm_or_si128(_mm_or_si128(eq(v, '\n'), eq(v, '\\')), _mm_or_si128(eq(v, '`'), eq(v, '*')));
    m = _mm_or_si128(m, _mm_or_si128(_mm_or_si128(eq(v, '_'), eq(v, '~')), _mm_or_si128(eq(v, '!'), eq(v, '['))));
    m = _mm_or_si128(m, _mm_or_si128(_mm_or_si128(eq(v, ']'), eq(v, '<')), _mm_or_si128(eq(v, '&'), eq(v, ':'))));
    m = _mm_or_si128(m, eq(v, '$'));
    m = _mm_or_si128(m, _mm_or_si128(_mm_and_si128(eq(v, 'h'), eq(next, 't')), _mm_and_si128(eq(v, 'w'), eq(next, 'w'))));
    // The lowest set bit is the earliest stop in the block: a mask of binary 1000 gives `k + 3`.
    if (int mask = _mm_movemask_epi8(m)) return k + uint32_t(__builtin_ctz(unsigned(mask)));
    k += 16;
  }
#endif
  while (k < n && !stopsAt(k)) ++k;
  return k;
}

// Each handler gets the position of its special byte and returns a later one, so the loop
// advances. A handler that recognises nothing leaves `pending_` alone, and the bytes it passed
// become part of the next flushed text.
void InlineParser::scan() {
  const uint32_t n = viewLength_;
  uint32_t k = 0;
  while ((k = nextStop(k)) < n) {
    const uint8_t c = view_[k];
    switch (c) {
      case '\n': k = lineEnd(k); break;
      case '\\': k = backslash(k); break;
      case '`': k = backticks(k); break;
      case '*':
      case '_':
      case '~': k = delimiters(k); break;
      case '!': k = (k + 1 < n && view_[k + 1] == '[') ? openBracket(k, true) : k + 1; break;
      case '[': k = openBracket(k, false); break;
      case ']': k = closeBracket(k); break;
      case '<': k = angle(k); break;
      case '&': k = ampersand(k); break;
      case ':': k = colon(k); break;
      case '$': k = dollars(k); break;
      default: k = bareAutolink(k); break;  // `h`, `w`
    }
    // Tested after each handler once the threshold is reached, so a leaf blocked by an open
    // bracket or delimiter emits as soon as both are gone.
    if (items_.size() >= kSettledItems && builder_) emitSettled();
  }
  // Text after the last recognised piece has no handler to flush it.
  flushText(n);
}

// With no delimiter run and no bracket waiting, no later item can match or
// enclose an earlier one: the items so far make their final nodes now. The
// last one stays when it is text that the scan may still extend.
void InlineParser::emitSettled() {
  // The delimiter links and the brackets store item indexes. Clearing the items while either is in
  // use would leave those indexes pointing at the wrong records.
  if (delimiterTop_ != kNone || !brackets_.empty()) return;
  // Copied by value, because the array is cleared before the item is put back.
  const InlineItem last = items_.back();
  const bool keepLast = last.kind == ItemKind::text && last.detail == 0;
  sortMatches();
  // A kept item is left out of the count, so its text is not emitted twice. The view lookups and
  // memos stay, since the view does not change.
  emit(*builder_, leaf_, uint32_t(items_.size()) - (keepLast ? 1 : 0));
  items_.clear();
  matches_.clear();
  if (keepLast) items_.push_back(last);
}

// The next line's leading spaces belong to no item.
uint32_t InlineParser::skipLineStart(uint32_t k) {
  while (k < viewLength_ && view_[k] == ' ') ++k;
  // Moving `pending_` past the spaces is what drops them: a later flush starts at the line's first
  // other byte.
  pending_ = k;
  return k;
}

uint32_t InlineParser::lineEnd(uint32_t k) {
  uint32_t e = k;
  while (e > pending_ && view_[e - 1] == ' ') --e;
  // Two or more spaces before the newline make a hard break. In `a  \n` the newline is at 3 and
  // `e` moves back to 1, a difference of 2. The spaces are in neither the text nor the break item,
  // and the walk back stops at `pending_` so it cannot enter an earlier item.
  bool hard = k - e >= 2;
  flushText(e);
  addItem(hard ? ItemKind::hardBreak : ItemKind::softBreak, k, k + 1);
  return skipLineStart(k + 1);
}

uint32_t InlineParser::backslash(uint32_t k) {
  // A backslash that ends the view escapes nothing and stays as text.
  if (k + 1 >= viewLength_) return k + 1;
  uint8_t next = view_[k + 1];
  if (isAsciiPunctuation(next)) {
    flushText(k);
    // The backslash falls between the flushed text and this range, so it is dropped. Scanning
    // resumes after the escaped byte, which is thus not dispatched as special.
    appendText(k + 1, k + 2);
    pending_ = k + 2;
    return k + 2;
  }
  if (next == '\n') {
    flushText(k);
    // The item covers both the backslash and the newline. Spaces before the backslash stay in the
    // text, unlike those `lineEnd` strips.
    addItem(ItemKind::hardBreak, k, k + 2);
    return skipLineStart(k + 2);
  }
  return k + 1;
}

// ---- Code spans ----

uint32_t InlineParser::findBacktickRun(uint32_t length, uint32_t from) {
  if (!backtickRunsBuilt_) {
    backtickRunsBuilt_ = true;
    for (uint32_t i = 0; i < viewLength_;) {
      const void *p = std::memchr(view_ + i, '`', viewLength_ - i);
      if (!p) break;
      uint32_t s = uint32_t(static_cast<const uint8_t *>(p) - view_);
      uint32_t e = s;
      while (e < viewLength_ && view_[e] == '`') ++e;
      backtickRuns_.push_back(runKey(e - s, s));
      i = e;
    }
    std::sort(backtickRuns_.begin(), backtickRuns_.end());
  }
  // The search lands on the first key not below (length, from). That key may belong to a longer
  // run, so its high half is compared before the position is used.
  auto it = std::lower_bound(backtickRuns_.begin(), backtickRuns_.end(), runKey(length, from));
  if (it == backtickRuns_.end() || (*it >> 32) != length) return kNone;
  return uint32_t(*it);
}

// An opener is matched with the next run of equal length. In ``` ``a`b`` ``` the runs are (2, 0),
// (1, 3) and (2, 5); searching for length 2 from 2 gives 5, and the content is 2..5.
uint32_t InlineParser::backticks(uint32_t k) {
  uint32_t n = 0;
  while (k + n < viewLength_ && view_[k + n] == '`') ++n;
  // Runs after the opener are whole runs of the view: the byte after the
  // opener is no backtick.
  uint32_t close = findBacktickRun(n, k + n);
  // The whole run is passed as text. Returning `k + 1` would let the rest of the run open a
  // shorter span.
  if (close == kNone) return k + n;
  flushText(k);
  uint32_t a = k + n, b = close;
  auto edge = [](uint8_t c) { return c == ' ' || c == '\n'; };
  // One space or newline is stripped from each end, if both ends have one and the content is not
  // made of them alone. The length test keeps a single space from being stripped twice.
  if (b - a > 1 && edge(view_[a]) && edge(view_[b - 1])) {
    bool onlySpace = true;
    for (uint32_t i = a; i < b && onlySpace; ++i) onlySpace = edge(view_[i]);
    if (!onlySpace) {
      ++a;
      --b;
    }
  }
  addItem(ItemKind::codeSpan, a, b);
  // Measured from the closing run, not from `b`, which may have moved back by the stripped byte.
  pending_ = close + n;
  return close + n;
}

// ---- Delimiter runs ----

void InlineParser::pushDelimiter(uint32_t index) {
  InlineItem &item = items_[index];
  item.previous = delimiterTop_;
  item.next = kNone;
  if (delimiterTop_ != kNone) items_[delimiterTop_].next = index;
  delimiterTop_ = index;
}

// Joins the neighbours and, if the entry was the newest, moves the top back. The item itself stays
// in the array; only its links are cleared.
void InlineParser::unlinkDelimiter(uint32_t index) {
  InlineItem &item = items_[index];
  if (item.previous != kNone) items_[item.previous].next = item.next;
  if (item.next != kNone)
    items_[item.next].previous = item.previous;
  else if (delimiterTop_ == index)
    delimiterTop_ = item.previous;
  item.previous = item.next = kNone;
}

uint32_t InlineParser::delimiters(uint32_t k) {
  uint8_t c = view_[k];
  uint32_t n = 0;
  while (k + n < viewLength_ && view_[k + n] == c) ++n;
  // Three or more tildes are plain text as a whole run.
  if (c == '~' && n >= 3) return k + n;
  // A line end stands at both ends of the view.
  uint8_t before = k > 0 ? view_[k - 1] : '\n';
  uint8_t after = k + n < viewLength_ ? view_[k + n] : '\n';
  bool beforeSpace = isSpace(before), afterSpace = isSpace(after);
  bool beforePunct = isAsciiPunctuation(before), afterPunct = isAsciiPunctuation(after);
  // A run can open when text follows it and close when text precedes it. Next to punctuation it
  // also needs space or punctuation on the other side.
  bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
  bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
  bool canOpen = left, canClose = right;
  // Underscores inside a word do nothing. In `snake_case` the run is both left and right with no
  // punctuation around it, so it can neither open nor close; a `*` in that place could do both.
  if (c == '_') {
    canOpen = left && (!right || beforePunct);
    canClose = right && (!left || afterPunct);
  }
  // A run with space on both sides ends here and remains part of the pending text.
  if (!canOpen && !canClose) return k + n;
  flushText(k);
  uint32_t index = addItem(ItemKind::delimiterRun, k, k + n);
  // Looked up after `addItem`, whose append may have moved the array.
  InlineItem &item = items_[index];
  item.detail = c;
  item.runLength = item.remaining = n;
  item.canOpen = canOpen;
  item.canClose = canClose;
  pushDelimiter(index);
  pending_ = k + n;
  return k + n;
}

// ---- Links and images ----

uint32_t InlineParser::openBracket(uint32_t k, bool image) {
  uint32_t width = image ? 2 : 1;
  flushText(k);
  uint32_t index = addItem(ItemKind::text, k, k + width);
  items_[index].detail = '[';
  brackets_.push_back({index, index, uint8_t(image), 1});
  pending_ = k + width;
  return k + width;
}

// An inline destination and optional title from the `(` at `paren`.
bool InlineParser::inlineLink(uint32_t paren, uint32_t &destStart, uint32_t &destEnd,
                              uint32_t &end) const {
  const uint32_t n = viewLength_;
  auto skipWhite = [&](uint32_t i) {
    while (i < n && (view_[i] == ' ' || view_[i] == '\t' || view_[i] == '\n')) ++i;
    return i;
  };
  uint32_t i = skipWhite(paren + 1);
  if (i < n && view_[i] == '<') {
    uint32_t j = i + 1;
    while (j < n && view_[j] != '>') {
      if (view_[j] == '\n' || view_[j] == '<') return false;
      // Skipping two bytes after a backslash may carry `j` one past the end, which is why the test
      // below is `>=`.
      j += view_[j] == '\\' ? 2 : 1;
    }
    if (j >= n) return false;
    destStart = i + 1;
    destEnd = j;
    i = j + 1;
  } else {
    uint32_t j = i, depth = 0;
    while (j < n) {
      uint8_t c = view_[j];
      // White space or a control byte ends a bare destination. An empty one is allowed, so `()`
      // gives an empty range.
      if (c <= 0x20 || c == 0x7F) break;
      if (c == '\\' && j + 1 < n && isAsciiPunctuation(view_[j + 1])) {
        j += 2;
      } else if (c == '(') {
        if (depth == 32) return false;
        ++depth;
        ++j;
      } else if (c == ')') {
        // A `)` with no open partner belongs to the link itself. For `(a(b)c)` the destination is
        // `a(b)c`, and the last parenthesis is left for the final test.
        if (depth == 0) break;
        --depth;
        ++j;
      } else {
        ++j;
      }
    }
    if (depth != 0) return false;
    destStart = i;
    destEnd = j;
    i = j;
  }
  uint32_t t = skipWhite(i);
  // A title needs white space before it, hence `t > i`. Without that, the quote fails the test for
  // `)` below.
  if (t > i && t < n && (view_[t] == '"' || view_[t] == '\'' || view_[t] == '(')) {
    uint8_t open = view_[t];
    uint8_t close = open == '(' ? ')' : open;
    uint32_t j = t + 1;
    while (j < n && view_[j] != close) {
      if (view_[j] == '\\') {
        j += 2;
        continue;
      }
      if (open == '(' && view_[j] == '(') return false;  // only escaped parentheses inside
      ++j;
    }
    if (j >= n) return false;
    t = skipWhite(j + 1);
  }
  if (t >= n || view_[t] != ')') return false;
  end = t + 1;
  return true;
}

// A full, collapsed or shortcut reference after the `]` at `close`.
bool InlineParser::referenceLink(uint32_t opener, uint32_t close, uint32_t &destStart,
                                 uint32_t &destEnd, uint32_t &end) {
  if (!references_ || references_->empty()) return false;
  // The default is a shortcut such as `[foo]`, labelled by the text between the brackets.
  // `[foo][]` keeps that label but ends after the second pair, and `[foo][bar]` takes `bar`
  // instead.
  uint32_t labelStart = items_[opener].end, labelEnd = close;
  end = close + 1;
  if (close + 1 < viewLength_ && view_[close + 1] == '[') {
    // Full or collapsed: the label runs to the next `]`, never past 999 bytes.
    uint32_t j = close + 2;
    while (j < viewLength_ && view_[j] != ']' && j - (close + 2) <= kMaxLabel) {
      if (view_[j] == '[') return false;
      j += view_[j] == '\\' ? 2 : 1;
    }
    // A second bracket that does not close within the limit fails the reference; there is no
    // fallback to the shortcut form.
    if (j >= viewLength_ || view_[j] != ']') return false;
    if (j > close + 2) {
      labelStart = close + 2;
      labelEnd = j;
    }
    end = j + 1;
  }
  if (labelEnd <= labelStart || labelEnd - labelStart > kMaxLabel) return false;
  if (!normalizeLabel(view_ + labelStart, labelEnd - labelStart, label_)) return false;
  auto found = references_->find(std::string_view(label_));
  if (found == references_->end()) return false;
  destStart = found->second.start;
  destEnd = found->second.start + found->second.len;
  return true;
}

// The innermost bracket is popped whether or not a link results, so each `]` uses up at most one
// opener. The inline form is tried before the reference form.
uint32_t InlineParser::closeBracket(uint32_t k) {
  if (brackets_.empty()) return k + 1;
  Bracket bracket = brackets_.back();
  brackets_.pop_back();
  // The opener lies inside the text of a completed link, so both brackets stay text.
  if (!bracket.active) return k + 1;

  uint32_t destStart = 0, destEnd = 0, end = 0;
  bool fromReference = false;
  bool found = k + 1 < viewLength_ && view_[k + 1] == '(' && inlineLink(k + 1, destStart, destEnd, end);
  if (!found) found = fromReference = referenceLink(bracket.item, k, destStart, destEnd, end);
  if (!found) return k + 1;

  flushText(k);
  // Taken after `flushText`, whose append could have moved the item.
  InlineItem &opener = items_[bracket.item];
  opener.kind = bracket.image ? ItemKind::imageOpener : ItemKind::linkOpener;
  opener.aux = destStart;
  opener.auxEnd = destEnd;
  opener.fromReference = fromReference;
  // Emphasis within the link is processed before its closer is added, with the opener's item as
  // the lower bound. `parse` passes `kNone` instead when it handles what is left of the leaf.
  processEmphasis(bracket.item);
  addItem(ItemKind::linkCloser, k, end);
  pending_ = end;
  if (!bracket.image) {
    // Links never contain links. Everything below an inactive bracket was
    // deactivated already, so the walk stops there.
    for (size_t i = brackets_.size(); i-- > 0;) {
      if (brackets_[i].image) continue;
      if (!brackets_[i].active) break;
      brackets_[i].active = 0;
    }
  }
  return end;
}

// ---- Autolinks and raw HTML ----

uint32_t InlineParser::angle(uint32_t k) {
  const uint32_t n = viewLength_;
  // The item holds the text between the angle brackets, and the scan resumes after `>`. For
  // `<a@b>` at 0 the item is 1..4 and 5 is returned.
  auto autolink = [&](uint32_t close) {
    flushText(k);
    uint32_t index = addItem(ItemKind::autolink, k + 1, close);
    items_[index].aux = k + 1;
    items_[index].auxEnd = close;
    pending_ = close + 1;
    return close + 1;
  };
  // URI: a scheme of 2 to 32 bytes, `:`, then no white space, `<` or controls.
  if (k + 2 < n && isAlpha(view_[k + 1])) {
    // The loop may count up to 33 bytes, one more than allowed, so that an overlong scheme is
    // noticed and rejected rather than cut off at 32.
    uint32_t j = k + 2;
    while (j < n && j - (k + 1) < 33 && (isAlnum(view_[j]) || view_[j] == '+' || view_[j] == '.' || view_[j] == '-')) ++j;
    uint32_t scheme = j - (k + 1);
    if (scheme >= 2 && scheme <= 32 && j < n && view_[j] == ':') {
      ++j;
      while (j < n && view_[j] != '>' && !isSpace(view_[j]) && view_[j] != '<' && view_[j] >= 0x20) ++j;
      if (j < n && view_[j] == '>') return autolink(j);
    }
  }
  // Email: letters, digits, `+._-` and exactly one `@`.
  {
    uint32_t j = k + 1, at = 0;
    while (j < n) {
      uint8_t c = view_[j];
      if (c == '@') {
        if (++at > 1) break;
      } else if (!(isAlnum(c) || c == '+' || c == '.' || c == '_' || c == '-')) {
        break;
      }
      ++j;
    }
    if (at == 1 && j < n && view_[j] == '>' && j - (k + 1) >= 3) return autolink(j);
  }
  size_t end = matchOpenTag(view_, n, k);
  if (end == kNoMatch) end = matchClosingTag(view_, n, k);
  if (end == kNoMatch) {
    // A construct whose terminator was not found once is not found later
    // either; remember that per kind so a run of openers stays linear.
    int kind = -1;
    // Each test checks the remaining length before it reads. Openers of no listed kind leave
    // `kind` at -1 and skip the special match.
    if (k + 3 < n && std::memcmp(view_ + k, "<!--", 4) == 0)
      kind = 0;
    else if (k + 1 < n && view_[k + 1] == '?')
      kind = 1;
    else if (k + 2 < n && view_[k + 1] == '!' && isAlpha(view_[k + 2]))
      kind = 2;
    else if (k + 8 < n && std::memcmp(view_ + k, "<![CDATA[", 9) == 0)
      kind = 3;
    // `<!-->` and `<!--->` are complete without a later terminator, so an earlier failed comment
    // search says nothing about them and the memo is bypassed.
    bool shortComment = kind == 0 && k + 4 < n &&
                        (view_[k + 4] == '>' || (k + 5 < n && view_[k + 4] == '-' && view_[k + 5] == '>'));
    if (kind >= 0 && (!htmlFailed_[kind] || shortComment)) {
      end = matchSpecial(view_, n, k);
      if (end == kNoMatch && !shortComment) htmlFailed_[kind] = true;
    }
  }
  if (end == kNoMatch) return k + 1;
  flushText(k);
  addItem(ItemKind::rawHtml, k, uint32_t(end));
  pending_ = uint32_t(end);
  return pending_;
}

uint32_t InlineParser::nextCloseBracket(uint32_t k) {
  // The cached answer holds for positions from the last one asked up to the bracket found. Having
  // no bracket is stored as the view's length, so that result is reused as well.
  if (closeBracketCache_ == kNone || k < closeBracketFrom_ || closeBracketCache_ < k) {
    const void *p = k < viewLength_ ? std::memchr(view_ + k, ']', viewLength_ - k) : nullptr;
    closeBracketCache_ = p ? uint32_t(static_cast<const uint8_t *>(p) - view_) : viewLength_;
    closeBracketFrom_ = k;
  }
  return closeBracketCache_;
}

uint32_t InlineParser::bareAutolink(uint32_t k) {
  if (k > 0) {
    uint8_t b = view_[k - 1];
    if (!(isSpace(b) || b == '"' || b == '\'' || b == '(' || b == '*' || b == '_' || b == '~'))
      return k + 1;
  }
  uint32_t limit = brackets_.empty() ? viewLength_ : nextCloseBracket(k);
  auto startsWith = [&](const char *prefix, uint32_t len) {
    // The strict comparison requires at least one byte after the prefix within the limit.
    return k + len < limit && std::memcmp(view_ + k, prefix, len) == 0;
  };
  uint32_t prefix = 0;
  if (startsWith("https://", 8))
    prefix = 8;
  else if (startsWith("http://", 7))
    prefix = 7;
  else if (startsWith("www.", 4))
    prefix = 4;
  if (!prefix) return k + 1;

  uint32_t end = k + prefix;
  int open[3] = {}, close[3] = {};  // (), [], {}
  while (end < limit) {
    uint8_t c = view_[end];
    if (isSpace(c) || c == '"' || c == '<' || c == '>' || c == '`') break;
    if (c == '(') ++open[0];
    if (c == ')') ++close[0];
    if (c == '[') ++open[1];
    if (c == ']') ++close[1];
    if (c == '{') ++open[2];
    if (c == '}') ++close[2];
    ++end;
  }
  // Trailing punctuation is not part of the link; a closing bracket only
  // while it has no partner inside.
  while (end > k + prefix) {
    uint8_t c = view_[end - 1];
    if (std::string_view(".,;:!?'\"~_*").find(char(c)) != std::string_view::npos) {
      --end;
      continue;
    }
    int pair = c == ')' ? 0 : c == ']' ? 1 : c == '}' ? 2 : -1;
    if (pair >= 0 && close[pair] > open[pair]) {
      --close[pair];
      --end;
      continue;
    }
    break;
  }
  if (end <= k + prefix) return k + 1;
  if (prefix == 4 && !std::memchr(view_ + k + 4, '.', end - (k + 4))) return k + 1;
  flushText(k);
  uint32_t index = addItem(ItemKind::autolink, k, end);
  items_[index].aux = k;
  items_[index].auxEnd = end;
  items_[index].bare = 1;
  pending_ = end;
  return end;
}

// ---- References, emoji ----

uint32_t InlineParser::ampersand(uint32_t k) {
  // If nothing matches, the `&` is passed as plain text. Otherwise the item keeps the range as
  // written, with the code points beside it.
  auto ref = matchReference(view_, viewLength_, k);
  if (!ref) return k + 1;
  flushText(k);
  uint32_t index = addItem(ItemKind::entity, k, ref->end);
  items_[index].aux = ref->first;
  items_[index].auxEnd = ref->second;
  pending_ = ref->end;
  return ref->end;
}

uint32_t InlineParser::colon(uint32_t k) {
  // Without a match only the colon itself is passed, so a later colon gets its own try.
  auto emoji = matchEmoji(view_, viewLength_, k);
  if (!emoji) return k + 1;
  flushText(k);
  uint32_t index = addItem(ItemKind::emoji, k, emoji->end);
  items_[index].aux = emoji->index;
  pending_ = emoji->end;
  return emoji->end;
}

// ---- Math ----

bool InlineParser::dollarBacktickFailed(uint32_t length) const {
  // Lengths up to 32 index the fixed array; longer ones are kept in a sorted vector.
  if (length < 33) return dollarBacktickFailed_[length];
  return std::binary_search(dollarBacktickFailedLong_.begin(), dollarBacktickFailedLong_.end(), length);
}

void InlineParser::setDollarBacktickFailed(uint32_t length) {
  if (length < 33) {
    dollarBacktickFailed_[length] = true;
    return;
  }
  // Inserting at the lower bound keeps the vector sorted, which the binary search above relies on,
  // and the comparison avoids duplicates.
  auto it = std::lower_bound(dollarBacktickFailedLong_.begin(), dollarBacktickFailedLong_.end(), length);
  if (it == dollarBacktickFailedLong_.end() || *it != length) dollarBacktickFailedLong_.insert(it, length);
}

// The first run of exactly `length` backticks at or after `from` that a `$`
// follows directly.
uint32_t InlineParser::findBacktickRunBeforeDollar(uint32_t length, uint32_t from) {
  findBacktickRun(length, from);  // builds the run index
  auto it = std::lower_bound(backtickRuns_.begin(), backtickRuns_.end(), runKey(length, from));
  // Equal lengths are adjacent in the index, in order of position, so the walk ends with the first
  // longer run.
  for (; it != backtickRuns_.end() && (*it >> 32) == length; ++it) {
    uint32_t at = uint32_t(*it);
    if (at + length < viewLength_ && view_[at + length] == '$') return at;
  }
  return kNone;
}

// One step of the search for a closing `$`: an escape skips the byte after
// it, and a code span is passed whole, since code spans bind before math
// and a `$` inside one closes nothing.
uint32_t InlineParser::stepTowardsDollar(uint32_t j) {
  // The result may be one past the end when the backslash is the last byte. Callers compare with
  // `<` or `>=`, not for equality.
  if (view_[j] == '\\') return j + 2;
  if (view_[j] != '`') return j + 1;
  uint32_t m = 0;
  while (j + m < viewLength_ && view_[j + m] == '`') ++m;
  uint32_t close = findBacktickRun(m, j + m);
  return close == kNone ? j + m : close + m;
}

// Two dollars give level 3, a dollar with backticks level 2 and a lone dollar level 1. Runs that
// match none of these are returned as text.
uint32_t InlineParser::dollars(uint32_t k) {
  const uint32_t n = viewLength_;
  uint32_t r = 0;
  while (k + r < n && view_[k + r] == '$') ++r;
  auto math = [&](uint8_t level, uint32_t contentStart, uint32_t contentEnd, uint32_t end) {
    flushText(k);
    uint32_t index = addItem(ItemKind::math, contentStart, contentEnd);
    items_[index].detail = level;
    items_[index].aux = k;
    items_[index].auxEnd = end;
    pending_ = end;
    return end;
  };

  if (r == 2 && !doubleDollarFailed_) {
    uint32_t j = k + 2;
    while (j + 1 < n && !(view_[j] == '$' && view_[j + 1] == '$')) j = stepTowardsDollar(j);
    // The end of the view was reached without a closing pair. Blank content, by contrast, is
    // refused below without setting the memo, as a later pair may still work.
    if (j + 1 >= n) {
      doubleDollarFailed_ = true;
      return k + 2;
    }
    bool blank = true;
    for (uint32_t i = k + 2; i < j && blank; ++i) blank = isSpace(view_[i]);
    if (blank) return k + 2;
    return math(3, k + 2, j, j + 2);
  }
  if (r == 1 && k + 1 < n && view_[k + 1] == '`') {
    uint32_t m = 0;
    while (k + 1 + m < n && view_[k + 1 + m] == '`') ++m;
    // Only the `$` is passed on failure, so the backticks after it are still dispatched and may
    // open an ordinary code span.
    if (dollarBacktickFailed(m)) return k + 1;
    uint32_t close = findBacktickRunBeforeDollar(m, k + 1 + m);
    if (close == kNone) {
      setDollarBacktickFailed(m);
      return k + 1;
    }
    if (close == k + 1 + m) return k + 1;
    // For ``$`x`$`` at 0, `m` is 1 and the closing backtick is at 3. The content is 2..3 and the
    // formula ends at 5.
    return math(2, k + 1 + m, close, close + m + 1);
  }
  if (r == 1 && !dollarFailed_ && k + 1 < n && !isSpace(view_[k + 1])) {
    uint32_t j = k + 1;
    while (j < n && view_[j] != '$') j = stepTowardsDollar(j);
    if (j >= n) {
      dollarFailed_ = true;
      return k + 1;
    }
    // The closing dollar must not follow white space or stand before a digit or another dollar. In
    // `$5 and $6` the second dollar has a space before it and a digit after it, so the first stays
    // text.
    bool closes = !(j + 1 < n && (view_[j + 1] == '$' || isDigit(view_[j + 1]))) &&
                  !isSpace(view_[j - 1]) && view_[j - 1] != '$';
    if (!closes) return k + 1;
    return math(1, k + 1, j, j + 1);
  }
  return k + r;
}

// ---- Driver ----

void InlineParser::parse(Builder &builder, const Segment *segments, size_t count, uint32_t leaf) {
  // Cleared before the empty check, so an empty leaf does not report the containers of the one
  // before it.
  htmlContainers_.clear();
  if (count == 0) return;
  // The builder and leaf must be set before `scan`, which may emit settled items through them.
  builder_ = &builder;
  leaf_ = leaf;
  buildView(segments, count);
  scan();
  // The bracket handling has dealt with the insides of links; this pass covers the delimiters
  // still waiting. Matches are sorted afterwards and before `emit`, the same order `emitSettled`
  // uses.
  processEmphasis(kNone);
  sortMatches();
  emit(builder, leaf, uint32_t(items_.size()));
  builder_ = nullptr;
}

}  // namespace lumard::md
