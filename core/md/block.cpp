// Lines and containers of the block pass; the leaves are in leaf.cpp.
#include "md/block.h"

#include <cstring>

#include "md/html_scan.h"
#include "md/root.h"

namespace lumard::md {
namespace {

bool isSpaceTab(uint8_t c) { return c == ' ' || c == '\t'; }
uint32_t tabStop(uint32_t col) { return col + 4 - col % 4; }

}  // namespace

BlockParser::BlockParser(const uint8_t *src, uint32_t len, BlockOutput &out)
    : src_(src), len_(len), out_(out), b_(out.builder) {
  containers_.reserve(kMaxContainers);
  containers_.push_back({0, 0, LUMARD_NONE, kDocument, 0, 0, 0});
}

void BlockParser::run() {
  // Nodes keep offsets into the whole buffer; the first line starts after
  // a byte-order mark.
  uint32_t pos = uint32_t(byteOrderMark(src_, len_));
  while (pos < len_) {
    const void *nl = std::memchr(src_ + pos, '\n', len_ - pos);
    uint32_t next = nl ? uint32_t(static_cast<const uint8_t *>(nl) - src_) : len_;
    // A CR before LF, or as the very last byte, is no part of the line.
    uint32_t end = next;
    if (end > pos && src_[end - 1] == '\r' && (nl || end == len_)) --end;
    processLine(pos, end);
    pos = nl ? next + 1 : len_;
  }
  closeLeaf();
  containers_.resize(1);
}

// ---- byte helpers ----

bool BlockParser::blankFrom(uint32_t pos) const {
  while (pos < lineEnd_ && isSpaceTab(src_[pos])) ++pos;
  return pos == lineEnd_;
}

uint32_t BlockParser::indentation(Cursor cur, Cursor &after) const {
  after = skipWhite(cur);
  return after.col - cur.col;
}

BlockParser::Cursor BlockParser::skipWhite(Cursor cur) const {
  while (cur.pos < lineEnd_ && isSpaceTab(src_[cur.pos])) {
    cur.col = src_[cur.pos] == '\t' ? tabStop(cur.col) : cur.col + 1;
    ++cur.pos;
  }
  return cur;
}

// Consumes white space until `column` is reached; a tab that jumps past it
// is consumed whole (tabs are never split).
BlockParser::Cursor BlockParser::advanceTo(Cursor cur, uint32_t column) const {
  while (cur.col < column && cur.pos < lineEnd_ && isSpaceTab(src_[cur.pos])) {
    cur.col = src_[cur.pos] == '\t' ? tabStop(cur.col) : cur.col + 1;
    ++cur.pos;
  }
  return cur;
}

BlockParser::Cursor BlockParser::consumeOneColumn(Cursor cur) const {
  return advanceTo(cur, cur.col + 1);
}

bool BlockParser::thematicBreakAt(uint32_t pos) const {
  uint8_t c = src_[pos];
  if (c != '*' && c != '-' && c != '_') return false;
  uint32_t count = 0;
  for (uint32_t p = pos; p < lineEnd_; ++p) {
    if (src_[p] == c)
      ++count;
    else if (!isSpaceTab(src_[p]))
      return false;
  }
  return count >= 3;
}

bool BlockParser::listMarker(Cursor at, ListMarker &m) const {
  uint32_t p = at.pos;
  uint8_t c = src_[p];
  if (c == '*' || c == '+' || c == '-') {
    m.ordered = false;
    m.marker = c;
    m.number = 1;
    ++p;
  } else {
    uint32_t n = 0, digits = 0;
    while (p < lineEnd_ && src_[p] >= '0' && src_[p] <= '9' && digits < 10) {
      n = n * 10 + uint32_t(src_[p] - '0');
      ++p;
      ++digits;
    }
    if (digits == 0 || digits > 9 || p >= lineEnd_ || (src_[p] != '.' && src_[p] != ')')) return false;
    m.ordered = true;
    m.marker = src_[p];
    m.number = n;
    ++p;
  }
  if (p < lineEnd_ && !isSpaceTab(src_[p])) return false;

  Cursor after{p, at.col + (p - at.pos)};
  Cursor white = skipWhite(after);
  m.blank = white.pos == lineEnd_;
  if (m.blank || white.col - after.col >= 5) {
    // A blank item, or one whose content is indented code: one column only.
    m.contentColumn = after.col + 1;
    m.content = consumeOneColumn(after);
  } else {
    m.contentColumn = white.col;
    m.content = white;
  }
  return true;
}

bool BlockParser::startsBlock(Cursor cur) const {
  Cursor q;
  if (indentation(cur, q) > 3 || q.pos == lineEnd_) return false;
  uint8_t c = src_[q.pos];
  if (c == '>' || thematicBreakAt(q.pos)) return true;
  if (c == '#') {
    uint32_t p = q.pos, n = 0;
    while (p < lineEnd_ && src_[p] == '#' && n < 7) ++p, ++n;
    if (n <= 6 && (p == lineEnd_ || isSpaceTab(src_[p]))) return true;
  }
  if ((c == '`' || c == '~') && isFenceOpening(q.pos)) return true;
  if (c == '$' && isDollarMathOpening(q.pos, nullptr)) return true;
  if (c == '<') {
    int type = htmlBlockStart(src_, q.pos, lineEnd_);
    if (type >= 1 && type <= 6) return true;
  }
  ListMarker m;
  return listMarker(q, m);
}

// ---- one line ----

void BlockParser::processLine(uint32_t start, uint32_t end) {
  lineStart_ = start;
  lineEnd_ = end;
  Cursor cur{start, 0};
  const bool blank = blankFrom(start);

  size_t matched = matchContainers(cur, blank);
  if (matched == containers_.size()) {
    if (continueLeaf(cur, blank)) return;
  } else {
    if (!blank && leaf_ == Leaf::paragraph && !startsBlock(cur)) {
      // Lazy continuation: the unmatched containers stay open.
      appendParagraphLine(skipWhite(cur).pos);
      lastLineBlank_ = false;
      return;
    }
    closeLeaf();
    containers_.resize(matched);
  }

  bool blankItem = openContainers(cur);
  extendContainers();
  leafStage(cur, blankItem);
}

// Matches the open containers against the line from the outside in; returns
// how many matched (the document always does) and moves the cursor past them.
size_t BlockParser::matchContainers(Cursor &cur, bool blank) {
  size_t i = 1;
  for (; i < containers_.size(); ++i) {
    Container &k = containers_[i];
    if (k.kind == kQuote) {
      Cursor q;
      if (indentation(cur, q) > 3 || q.pos == lineEnd_ || src_[q.pos] != '>') break;
      cur = consumeOneColumn(Cursor{q.pos + 1, q.col + 1});
    } else if (blank || blankFrom(cur.pos)) {
      if (!k.hasContent && leaf_ == Leaf::none) break;
    } else {
      if (skipWhite(cur).col < k.contentColumn) break;
      cur = advanceTo(cur, k.contentColumn);
    }
  }
  return i;
}

// Lines that belong to an open code, math or HTML leaf. Returns true when the
// line was taken whole.
bool BlockParser::continueLeaf(Cursor cur, bool blank) {
  blank = blank || blankFrom(cur.pos);
  switch (leaf_) {
    case Leaf::indentedCode: {
      if (blank) {
        ++pendingBlank_;
        break;
      }
      Cursor q;
      if (indentation(cur, q) < 4) {
        closeLeaf();
        return false;
      }
      continueIndentedCode(cur);
      break;
    }
    case Leaf::fence:
      continueFence(cur);
      break;
    case Leaf::dollarMath:
      continueDollarMath(cur);
      break;
    case Leaf::html:
      continueHtml(cur, blank);
      break;
    default:
      return false;
  }
  // Unlike a lazy line, these lines did reach every container.
  extendContainers();
  lastLineBlank_ = blank;
  return true;
}

// Opens new block quotes and list items at the cursor. Returns true when the
// line opened a list item with nothing after its marker.
bool BlockParser::openContainers(Cursor &cur) {
  while (containers_.size() < kMaxContainers) {
    Cursor q;
    if (indentation(cur, q) >= 4 || q.pos == lineEnd_) break;
    if (thematicBreakAt(q.pos)) break;
    if (src_[q.pos] == '>') {
      openQuote(cur);
      cur = consumeOneColumn(Cursor{q.pos + 1, q.col + 1});
      continue;
    }
    ListMarker m;
    if (!listMarker(q, m)) break;
    if (leaf_ == Leaf::paragraph && (m.blank || (m.ordered && m.number != 1))) break;
    openItem(cur, m);
    cur = m.content;
    if (m.blank) return true;
  }
  return false;
}

void BlockParser::blockStarted() {
  Container &c = containers_.back();
  c.lastList = LUMARD_NONE;
  if (c.kind == kItem && c.hasContent && lastLineBlank_) b_[b_[c.node].parent].flags &= uint8_t(~LUMARD_FLAG_TIGHT);
  c.hasContent = 1;
}

void BlockParser::openQuote(Cursor before) {
  closeLeaf();
  blockStarted();
  uint32_t node = b_.add(containers_.back().node,
                         {.kind = LUMARD_QUOTE, .start = before.pos, .len = lineEnd_ - before.pos});
  containers_.push_back({node, 0, LUMARD_NONE, kQuote, 0, 0, 0});
}

void BlockParser::openItem(Cursor before, const ListMarker &m) {
  closeLeaf();
  Container &c = containers_.back();
  uint32_t list = c.lastList;
  if (list != LUMARD_NONE && c.lastListOrdered == m.ordered && c.lastListMarker == m.marker) {
    if (lastLineBlank_) b_[list].flags &= uint8_t(~LUMARD_FLAG_TIGHT);
  } else {
    blockStarted();
    uint8_t flags = uint8_t(LUMARD_FLAG_TIGHT | (m.ordered ? LUMARD_FLAG_ORDERED : 0));
    list = b_.add(c.node, {.kind = LUMARD_LIST, .flags = flags, .start = before.pos,
                           .len = lineEnd_ - before.pos, .aux = m.ordered ? m.number : 1});
    c.lastList = list;
    c.lastListOrdered = m.ordered;
    c.lastListMarker = m.marker;
  }
  uint32_t item = b_.add(list, {.kind = LUMARD_LIST_ITEM, .level = m.ordered ? uint8_t(0) : m.marker,
                                .start = before.pos, .len = lineEnd_ - before.pos});
  containers_.push_back({item, m.contentColumn, LUMARD_NONE, kItem, 0, 0, 0});
}

void BlockParser::extendContainers() {
  for (size_t i = 1; i < containers_.size(); ++i) {
    LumardNode &n = b_[containers_[i].node];
    n.len = lineEnd_ - n.start;
    if (containers_[i].kind == kItem) {
      LumardNode &list = b_[n.parent];
      list.len = lineEnd_ - list.start;
    }
  }
}

}  // namespace lumard::md
