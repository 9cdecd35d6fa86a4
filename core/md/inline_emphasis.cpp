// Emphasis resolution over the delimiter stack, and the emission of a leaf's
// inline nodes in document order.
#include "md/inline_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lumard::md {
namespace {

// Pairs emphasis and strikethrough delimiter runs, then writes a leaf's items out as tree nodes.
// processEmphasis works on the linked delimiter stack and records each pair in matches_, along
// with how many characters each run spent as opener and as closer. sortMatches then orders those
// pairs by opener and by closer, and emit walks both orders with cursors while it goes through the
// items once, so sorting has to come after pairing and before emission. Offsets in items refer to
// the joined view of the leaf and are mapped to source positions as nodes are made.
int delimiterClass(uint8_t c) { return c == '*' ? 0 : c == '_' ? 1 : 2; }

}  // namespace

// Handles only delimiters above bottom; kNone means the whole stack. Walks closers upwards from
// the lowest, looking back from each for the nearest fitting opener, and leaves no delimiter above
// bottom on the stack. Characters not spent in a match come out as text in emit.
void InlineParser::processEmphasis(uint32_t bottom) {
  auto above = [bottom](uint32_t index) { return index != kNone && (bottom == kNone || index > bottom); };
  // Per delimiter character, closer length modulo 3 and closer canOpen: the
  // item below which no opener can be found any more.
  uint32_t openersBottom[3][3][2];
  std::fill(&openersBottom[0][0][0], &openersBottom[0][0][0] + 18, kNone);

  uint32_t current = kNone;
  for (uint32_t i = delimiterTop_; above(i); i = items_[i].previous) current = i;

  while (current != kNone) {
    InlineItem &closer = items_[current];
    if (!closer.canClose || closer.remaining == 0) {
      current = closer.next;
      continue;
    }
    int cls = delimiterClass(closer.detail);
    uint32_t &limit = openersBottom[cls][closer.runLength % 3][closer.canOpen];
    uint32_t found = kNone;
    for (uint32_t o = closer.previous; above(o) && (limit == kNone || o > limit); o = items_[o].previous) {
      const InlineItem &opener = items_[o];
      if (opener.detail != closer.detail || !opener.canOpen || opener.remaining == 0) continue;
      // If either run could both open and close, lengths that add up to a multiple of 3 do not
      // pair unless both are multiples of 3. In "*foo**bar*" the middle run cannot close the first
      // (1 + 2 = 3), so the last star does, and the two inner stars stay text.
      bool oddMatch = (closer.canOpen || opener.canClose) && (opener.runLength + closer.runLength) % 3 == 0 &&
                      !(opener.runLength % 3 == 0 && closer.runLength % 3 == 0);
      if (oddMatch) continue;
      // Strikethrough runs pair only at equal length and are spent whole, so "~~a~" gives no
      // match.
      if (cls == 2 && opener.remaining != closer.remaining) continue;
      found = o;
      break;
    }
    if (found == kNone) {
      // Everything from the previous delimiter down has been tried, so later closers with the same
      // key stop above it.
      limit = closer.previous;
      uint32_t next = closer.next;
      // A run that can also open stays on the stack for a later closer.
      if (!closer.canOpen) unlinkDelimiter(current);
      current = next;
      continue;
    }
    InlineItem &opener = items_[found];
    // Takes two characters when both runs have at least two left, otherwise one. "***a***" first
    // gives a strong pair, then an emphasis pair around it from the single characters left.
    uint32_t count = cls == 2 ? opener.remaining : (opener.remaining == 1 || closer.remaining == 1) ? 1 : 2;
    uint8_t kind = cls == 2 ? LUMARD_STRIKE : count == 1 ? LUMARD_EMPHASIS : LUMARD_STRONG;
    opener.remaining -= count;
    closer.remaining -= count;
    opener.usedAsOpener += count;
    closer.usedAsCloser += count;
    matches_.push_back({found, current, uint32_t(matches_.size()), count, kind});
    // Delimiters between the pair may no longer match anything outside it. This keeps matches
    // properly nested, which emit relies on when it closes the innermost open parent.
    for (uint32_t x = items_[current].previous; x != found && x != kNone;) {
      uint32_t previous = items_[x].previous;
      unlinkDelimiter(x);
      x = previous;
    }
    if (items_[found].remaining == 0) unlinkDelimiter(found);
    // A closer with characters left stays current and is tried again against the remaining
    // openers.
    if (items_[current].remaining == 0) {
      uint32_t next = items_[current].next;
      unlinkDelimiter(current);
      current = next;
    }
  }
  for (uint32_t i = delimiterTop_; above(i);) {
    uint32_t previous = items_[i].previous;
    unlinkDelimiter(i);
    i = previous;
  }
}

// Openers ascending, the outermost (found last) first; closers ascending, the
// innermost (found first) first.
namespace {

// Stable; a leaf has few matches, so small lists are sorted in place by
// insertion, without the buffer std::stable_sort takes.
template <typename Less>
void sortStable(std::vector<uint32_t> &v, Less less) {
  if (v.size() > 32) {
    std::stable_sort(v.begin(), v.end(), less);
    return;
  }
  for (size_t i = 1; i < v.size(); ++i) {
    uint32_t x = v[i];
    size_t j = i;
    // Moving only past strictly greater entries keeps equal ones in their order.
    for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

}  // namespace

// Both lists hold indices into matches_. Pairs sharing a run are told apart by order: a later
// match encloses an earlier one, so it must open first and close last.
void InlineParser::sortMatches() {
  byOpener_.resize(matches_.size());
  byCloser_.resize(matches_.size());
  for (uint32_t i = 0; i < matches_.size(); ++i) byOpener_[i] = byCloser_[i] = i;
  sortStable(byOpener_, [&](uint32_t a, uint32_t b) {
    const EmphasisMatch &x = matches_[a], &y = matches_[b];
    return x.opener != y.opener ? x.opener < y.opener : x.order > y.order;
  });
  sortStable(byCloser_, [&](uint32_t a, uint32_t b) {
    const EmphasisMatch &x = matches_[a], &y = matches_[b];
    return x.closer != y.closer ? x.closer < y.closer : x.order < y.order;
  });
}

uint32_t InlineParser::addNode(Builder &builder, uint8_t kind, uint32_t start,
                               uint32_t len, uint32_t aux, uint32_t auxLen, uint8_t level, uint8_t flags) {
  NodeTemplate node;
  node.kind = kind;
  node.flags = flags;
  node.level = level;
  node.start = start;
  node.len = len;
  node.aux = aux;
  node.auxLen = auxLen;
  // Always under the innermost open parent, whose last child is known.
  const uint32_t index = builder.append(parents_.back(), lasts_.back(), node);
  lasts_.back() = index;
  return index;
}

void InlineParser::openParent(uint32_t node) {
  // parents_ and lasts_ grow and shrink together; a new parent starts without a last child.
  parents_.push_back(node);
  lasts_.push_back(LUMARD_NONE);
}

void InlineParser::closeParent() {
  parents_.pop_back();
  lasts_.pop_back();
}

void InlineParser::emitRuns(Builder &builder, uint8_t kind, uint32_t from, uint32_t to) {
  if (segments_.size() == 1) {  // one line: no line feed to split at
    if (to > from) addNode(builder, kind, toSource(from), to - from);
    return;
  }
  // Each line becomes its own node, since a source range is computed as one start plus a length.
  // "ab", a line feed and "cd" give text, a zero-length soft break and text. Empty pieces make no
  // node, and a range ending in a line feed ends with the break.
  while (from <= to) {
    const void *nl = std::memchr(view_ + from, '\n', to - from);
    uint32_t pieceEnd = nl ? uint32_t(static_cast<const uint8_t *>(nl) - view_) : to;
    if (pieceEnd > from) addNode(builder, kind, toSource(from), pieceEnd - from);
    if (!nl) break;
    addNode(builder, LUMARD_SOFT_BREAK, breakPosition(pieceEnd), 0);
    from = pieceEnd + 1;
  }
}

// Emits items [0, count): all of them, or those settled while scanning (no
// container is then left open).
void InlineParser::emit(Builder &builder, uint32_t leaf, uint32_t count) {
  parents_.clear();
  parents_.push_back(leaf);
  lasts_.clear();
  // Starting from the leaf's present last child lets a later call continue after nodes emitted
  // earlier.
  lasts_.push_back(builder.lastChildOfAdded(leaf));
  uint32_t openLinks = 0;
  size_t nextOpener = 0, nextCloser = 0;
  // parents_[0, listed) are in htmlContainers_; the leaf is first there once
  // an earlier part of it was listed.
  size_t listed = htmlContainers_.empty() ? 0 : 1;
  auto closeTop = [&](uint32_t endSource) {
    // The leaf itself is never closed here.
    if (parents_.size() <= 1) return;
    LumardNode &node = builder[parents_.back()];
    node.len = endSource > node.start ? endSource - node.start : 0;
    closeParent();
    // Containers opened later at this depth are new, so they must count as unlisted again.
    listed = std::min(listed, parents_.size());
  };

  for (uint32_t index = 0; index < count; ++index) {
    const InlineItem &item = items_[index];
    switch (item.kind) {
      case ItemKind::text:
        if (item.end > item.start) emitRuns(builder, LUMARD_TEXT, item.start, item.end);
        break;
      case ItemKind::softBreak:
      case ItemKind::hardBreak:
        addNode(builder, item.kind == ItemKind::softBreak ? LUMARD_SOFT_BREAK : LUMARD_HARD_BREAK,
                breakPosition(item.start), 0);
        break;
      case ItemKind::codeSpan:
        emitRuns(builder, LUMARD_CODE_SPAN, item.start, item.end);
        break;
      case ItemKind::delimiterRun: {
        // A run is laid out as closing characters, leftover text, then opening characters. For
        // "***a***" the closing run starts at 4: strong ends at 6 and emphasis at 7. In the
        // opening run emphasis starts at 0 and strong at 1.
        uint32_t p = item.start;
        while (nextCloser < byCloser_.size() && matches_[byCloser_[nextCloser]].closer == index) {
          p += matches_[byCloser_[nextCloser++]].count;
          closeTop(toSourceEnd(p));
        }
        uint32_t textStart = item.start + item.usedAsCloser, textEnd = item.end - item.usedAsOpener;
        if (textEnd > textStart) emitRuns(builder, LUMARD_TEXT, textStart, textEnd);
        uint32_t q = item.end - item.usedAsOpener;
        while (nextOpener < byOpener_.size() && matches_[byOpener_[nextOpener]].opener == index) {
          const EmphasisMatch &match = matches_[byOpener_[nextOpener++]];
          // The length stays 0 until closeTop sets it at the matching closer.
          openParent(addNode(builder, match.kind, toSource(q), 0));
          q += match.count;
        }
        break;
      }
      case ItemKind::linkOpener:
      case ItemKind::imageOpener: {
        uint32_t destStart = item.aux, destLen = item.auxEnd - item.aux;
        // A destination taken from a reference is used as it stands; an inline one is a view range
        // and is mapped to the source, with an empty one stored as 0, 0.
        if (!item.fromReference) {
          destStart = destLen ? toSource(item.aux) : 0;
          destLen = destLen ? toSourceEnd(item.auxEnd) - destStart : 0;
        }
        uint8_t kind = item.kind == ItemKind::linkOpener ? LUMARD_LINK : LUMARD_IMAGE;
        openParent(addNode(builder, kind, toSource(item.start), 0, destStart, destLen));
        // Images count too, so bare autolinks inside either become plain text below.
        ++openLinks;
        break;
      }
      case ItemKind::linkCloser:
        closeTop(toSourceEnd(item.end));
        if (openLinks) --openLinks;
        break;
      case ItemKind::autolink: {
        if (item.bare && openLinks) {
          emitRuns(builder, LUMARD_TEXT, item.start, item.end);
          break;
        }
        uint32_t start = toSource(item.start), len = toSourceEnd(item.end) - start;
        addNode(builder, LUMARD_AUTOLINK, start, len, start, len, 0, item.bare ? LUMARD_FLAG_BARE : 0);
        break;
      }
      case ItemKind::entity:
      case ItemKind::emoji:
      case ItemKind::rawHtml: {
        uint8_t kind = item.kind == ItemKind::entity ? LUMARD_ENTITY
                       : item.kind == ItemKind::emoji ? LUMARD_EMOJI
                                                      : LUMARD_HTML_INLINE;
        uint32_t start = toSource(item.start);
        if (kind == LUMARD_HTML_INLINE) {
          // Each container is listed once: those below `listed` already are.
          htmlContainers_.insert(htmlContainers_.end(), parents_.begin() + ptrdiff_t(listed), parents_.end());
          listed = parents_.size();
        }
        addNode(builder, kind, start, toSourceEnd(item.end) - start, item.aux,
                item.kind == ItemKind::entity ? item.auxEnd : 0);
        break;
      }
      case ItemKind::math: {
        uint32_t start = toSource(item.aux);
        uint32_t node = addNode(builder, LUMARD_MATH_INLINE, start, 0, 0, 0, item.detail);
        openParent(node);
        emitRuns(builder, LUMARD_TEXT, item.start, item.end);
        closeParent();
        // The node is looked up again by index, as adding its text may have moved the node
        // storage.
        builder[node].len = toSourceEnd(item.auxEnd) - start;
        break;
      }
    }
  }
}

}  // namespace lumard::md
