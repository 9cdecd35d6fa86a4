// Leaf blocks of the block pass: paragraphs, headings, rules, code, math,
// raw HTML and tables.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "md/block.h"
#include "md/html_scan.h"

namespace lumard::md {
namespace {

bool isSpaceTab(uint8_t c) { return c == ' ' || c == '\t'; }
bool isWhite(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

// A blank line ends an open paragraph or table here; other leaf kinds keep their state.
void BlockParser::leafStage(Cursor cur, bool blankItem) {
  if (blankFrom(cur.pos)) {
    if (leaf_ == Leaf::paragraph || leaf_ == Leaf::table) closeLeaf();
    // The marker line of an empty item is no blank line: it must not make
    // its list loose.
    lastLineBlank_ = !blankItem;
    return;
  }
  placeLine(cur);
  lastLineBlank_ = false;  // only now: block starts read the previous line's state
}

// Tries the readings of a non-blank line in order of precedence. The setext test comes before the
// rule test because `---` under a paragraph would pass both, and a line that nothing else claims
// becomes paragraph text.
void BlockParser::placeLine(Cursor cur) {
  Cursor q;
  const uint32_t indent = indentation(cur, q);
  bool taken = false;
  // leaf_ is tested again because setextHeading can find only definitions, drop the paragraph and
  // empty lines_. A table needs a paragraph of exactly one line, which becomes its header.
  if (indent <= 3 && leaf_ == Leaf::paragraph)
    taken = setextHeading(q) || (leaf_ == Leaf::paragraph && lines_.size() == 1 && tableStart(q));
  if (!taken && leaf_ == Leaf::table) {
    if (startsBlock(cur)) {
      closeLeaf();
    } else {
      addTableRow(upToThreeColumns(cur).pos, lineEnd_, false);
      taken = true;
    }
  }
  if (taken) return;
  if (indent >= 4) {
    // Deep indentation cannot interrupt a paragraph, so such a line continues it and loses its
    // indentation.
    if (leaf_ == Leaf::paragraph)
      appendParagraphLine(q.pos);
    else
      openIndentedCode(cur);
    return;
  }
  if (thematicBreakAt(q.pos)) {
    startBlock({.kind = LUMARD_RULE, .start = q.pos, .len = lineEnd_ - q.pos});
    return;
  }
  // Each opener changes state only when it returns true, so the chain can fall through to the next
  // one. The line is not blank, so src_[q.pos] lies inside it.
  if (atxHeading(q) || (src_[q.pos] == '<' && htmlBlockOpening(cur, q)) || dollarMathOpening(q, indent) ||
      fenceOpening(q, indent))
    return;
  if (leaf_ == Leaf::paragraph)
    appendParagraphLine(q.pos);
  else
    openParagraph(q.pos);
}

BlockParser::Cursor BlockParser::upToThreeColumns(Cursor cur) const {
  const uint32_t limit = cur.col + 3;
  while (cur.pos < lineEnd_ && isSpaceTab(src_[cur.pos])) {
    // Tab stops are four columns apart: from column 1 a tab leads to 4, which is within the limit
    // of 4, but from column 0 it also leads to 4, past the limit of 3, and stays unread.
    uint32_t next = src_[cur.pos] == '\t' ? cur.col + 4 - cur.col % 4 : cur.col + 1;
    if (next > limit) break;
    cur.col = next;
    ++cur.pos;
  }
  return cur;
}

// Closing the old leaf also resets the leaf fields, so an opener must set leaf_, leafNode_ and the
// like after this call, not before.
uint32_t BlockParser::startBlock(const NodeTemplate &t) {
  closeLeaf();
  blockStarted();
  return b_.add(containers_.back().node, t);
}

void BlockParser::resetLeaf() {
  leaf_ = Leaf::none;
  leafNode_ = LUMARD_NONE;
  leafPrev_ = LUMARD_NONE;
  fenceChar_ = 0;
  fenceLen_ = 0;
  openIndent_ = 0;
  pendingBlank_ = 0;
  columns_ = 0;
  htmlType_ = 0;
  lines_.clear();
}

// Only a paragraph has work left at its end; the other kinds update their length as lines arrive.
// Blank lines still counted in pendingBlank_ are dropped by the reset, so they never become part
// of indented code.
void BlockParser::closeLeaf() {
  if (leaf_ == Leaf::paragraph) closeParagraph();
  resetLeaf();
}

void BlockParser::addLineText(uint32_t parent, uint32_t from, uint32_t to) {
  b_.add(parent, {.kind = LUMARD_TEXT, .start = from, .len = to - from});
}

// ---- paragraphs ----

void BlockParser::openParagraph(uint32_t from) {
  closeLeaf();
  blockStarted();
  const uint32_t parent = containers_.back().node;
  // Read before the add, which makes the new paragraph the last child; unlinkLeaf needs the
  // earlier sibling.
  leafPrev_ = b_.lastChildOf(parent);
  leafNode_ = b_.add(parent, {.kind = LUMARD_PARAGRAPH, .start = from});
  leaf_ = Leaf::paragraph;
  appendParagraphLine(from);
}

// The lines are kept as separate segments, while the node's range runs from its start to the end
// of the newest line, including whatever lies between the segments.
void BlockParser::appendParagraphLine(uint32_t from) {
  lines_.push_back({from, lineEnd_ - from});
  LumardNode &n = b_[leafNode_];
  n.len = lineEnd_ - n.start;
}

void BlockParser::takeDefinitions() {
  // The result counts the leading lines used up by definitions; the rest stay as the paragraph's
  // text.
  uint32_t used = extractDefinitions(src_, lines_.data(), uint32_t(lines_.size()), b_[leafNode_].parent,
                                     {out_.references, out_.definitions, scratch_});
  lines_.erase(lines_.begin(), lines_.begin() + used);
}

// Detaches the open paragraph, always its parent's last child; the final
// pass marks it unused.
void BlockParser::unlinkLeaf() {
  uint32_t parent = b_[leafNode_].parent;
  if (leafPrev_ == LUMARD_NONE)
    b_[parent].first_child = LUMARD_NONE;
  else
    b_[leafPrev_].next_sibling = LUMARD_NONE;
  // The record of the last child must follow, or the next block added would be linked behind the
  // detached node.
  b_.lastChild()[parent] = leafPrev_;
}

void BlockParser::closeParagraph() {
  // Definitions go first, so that the task marker and the trimming see the first line of real
  // text. A paragraph of nothing but definitions leaves no node in the tree.
  takeDefinitions();
  if (lines_.empty()) {
    unlinkLeaf();
    return;
  }
  LumardNode &n = b_[leafNode_];
  // The end is taken before the start moves: with start 10, length 30 and text now beginning at
  // 22, the end stays 40 and the length becomes 18.
  uint32_t end = n.start + n.len;
  n.start = lines_[0].start;
  n.len = end - n.start;
  takeTaskMarker(leafNode_);
  trimAndQueue(leafNode_);
}

void BlockParser::takeTaskMarker(uint32_t node) {
  uint32_t item = b_[node].parent;
  // Only the first child of a list item can carry its task marker.
  if (b_[item].kind != LUMARD_LIST_ITEM || b_[item].first_child != node) return;
  Segment &first = lines_[0];
  const uint8_t *s = src_ + first.start;
  if (first.len < 4 || s[0] != '[' || (s[1] != ' ' && s[1] != 'x' && s[1] != 'X') || s[2] != ']' ||
      !isSpaceTab(s[3]))
    return;
  // For `[x] go`, k stops at 4 and four bytes go. If only blanks follow the marker, the whole
  // first line goes, provided another line supplies the text; trimAndQueue then drops the emptied
  // segment.
  uint32_t k = 4;
  while (k < first.len && isSpaceTab(s[k])) ++k;
  uint32_t removed = first.len;
  if (k < first.len)
    removed = k;
  else if (lines_.size() < 2)
    return;  // a lone marker is text
  b_[item].flags |= LUMARD_FLAG_TASK | (s[1] != ' ' ? LUMARD_FLAG_CHECKED : 0);
  first.start += removed;
  first.len -= removed;
  LumardNode &n = b_[node];
  n.start += removed;
  n.len = n.len > removed ? n.len - removed : 0;
}

void BlockParser::trimAndQueue(uint32_t node) {
  // Only the last line loses its trailing blanks, since in Markdown two spaces at the end of an
  // earlier line can mean a hard break.
  Segment &last = lines_.back();
  while (last.len > 0 && isSpaceTab(src_[last.start + last.len - 1])) --last.len;
  lines_.erase(std::remove_if(lines_.begin(), lines_.end(), [](const Segment &s) { return s.len == 0; }),
               lines_.end());
  out_.queue.push(node, lines_.data(), uint32_t(lines_.size()));
}

bool BlockParser::setextHeading(Cursor q) {
  uint8_t c = src_[q.pos];
  if (c != '=' && c != '-') return false;
  uint32_t p = q.pos;
  while (p < lineEnd_ && src_[p] == c) ++p;
  if (!blankFrom(p)) return false;

  // Lines that are definitions must not become heading text, so they are taken out before the node
  // is converted.
  takeDefinitions();
  if (lines_.empty()) {  // only definitions: the underline is read on its own
    unlinkLeaf();
    resetLeaf();
    return false;
  }
  LumardNode &n = b_[leafNode_];
  // The paragraph node is converted in place, keeping its position in the tree; its range then
  // covers the underline too.
  n.kind = LUMARD_HEADING;
  n.level = c == '=' ? 1 : 2;
  n.start = lines_[0].start;
  n.len = lineEnd_ - n.start;
  n.aux = out_.headingCount++;
  trimAndQueue(leafNode_);
  // Not closeLeaf, which would process the same lines again as a paragraph.
  resetLeaf();
  return true;
}

// ---- tables ----

void BlockParser::splitCells(uint32_t from, uint32_t to) {
  // cells_ is shared scratch: each call replaces the previous split. One outer pipe on either side
  // is optional, so `| a | b |` and `a | b` both give two cells.
  cells_.clear();
  while (from < to && isSpaceTab(src_[from])) ++from;
  while (to > from && isSpaceTab(src_[to - 1])) --to;
  if (from < to && src_[from] == '|') ++from;
  if (to > from && src_[to - 1] == '|' && !(to - 1 > from && src_[to - 2] == '\\')) --to;
  auto push = [&](uint32_t s, uint32_t e) {
    while (s < e && isSpaceTab(src_[s])) ++s;
    while (e > s && isSpaceTab(src_[e - 1])) --e;
    cells_.push_back({s, e - s});
  };
  uint32_t cell = from;
  for (uint32_t p = from; p < to; ++p) {
    // A pipe right after a backslash stays in its cell: `a\|b|c` splits into `a\|b` and `c`.
    if (src_[p] == '|' && !(p > 0 && src_[p - 1] == '\\')) {
      push(cell, p);
      cell = p + 1;
    }
  }
  // The last cell has no pipe after it. This push also means that an empty range still yields one
  // empty cell.
  push(cell, to);
}

// The paragraph's single line is the candidate header and q the delimiter row. Until both agree,
// only cells_ is changed, so on failure the paragraph can go on as it was.
bool BlockParser::tableStart(Cursor q) {
  const Segment header = lines_[0];
  if (!std::memchr(src_ + q.pos, '|', lineEnd_ - q.pos) && !std::memchr(src_ + header.start, '|', header.len))
    return false;
  splitCells(q.pos, lineEnd_);
  const size_t count = cells_.size();
  // The upper bound also keeps the writes to align inside the array.
  if (count < 1 || count > kMaxTableColumns) return false;
  uint8_t align[kMaxTableColumns];
  for (size_t k = 0; k < count; ++k) {
    const uint8_t *s = src_ + cells_[k].start;
    uint32_t n = cells_[k].len, a = 0, e = n;
    // For `:-:` both flags are set and the dashes span 1 to 2. A lone `:` counts as left only,
    // leaves no dash and is refused.
    bool left = n > 0 && s[0] == ':', right = n > 1 && s[n - 1] == ':';
    if (left) ++a;
    if (right) --e;
    if (a >= e) return false;
    for (uint32_t i = a; i < e; ++i)
      if (s[i] != '-') return false;
    // Codes: 0 for no alignment, 1 left, 2 centre, 3 right; addTableRow stores them as the level
    // of the cells.
    align[k] = left && right ? 2 : left ? 1 : right ? 3 : 0;
  }
  splitCells(header.start, header.start + header.len);
  if (cells_.size() != count) return false;

  LumardNode &n = b_[leafNode_];
  n.kind = LUMARD_TABLE;
  leaf_ = Leaf::table;
  lines_.clear();
  columns_ = uint32_t(count);
  std::memcpy(align_, align, count);
  addTableRow(header.start, header.start + header.len, true);
  // The node is looked up again because adding the row can move the node array and leave n
  // dangling.
  b_[leafNode_].len = lineEnd_ - b_[leafNode_].start;
  return true;
}

void BlockParser::addTableRow(uint32_t from, uint32_t to, bool header) {
  splitCells(from, to);
  const uint32_t table = leafNode_;
  uint32_t row = b_.add(table, {.kind = LUMARD_TABLE_ROW, .flags = header ? uint8_t(LUMARD_FLAG_HEADER) : uint8_t(0),
                                .start = from, .len = to - from});
  // Rows are fitted to the header's width: missing cells become empty ones at the end of the row,
  // and extra cells are dropped.
  for (uint32_t k = 0; k < columns_; ++k) {
    Segment cell = k < cells_.size() ? cells_[k] : Segment{to, 0};
    uint32_t node = b_.add(row, {.kind = LUMARD_TABLE_CELL, .level = align_[k], .start = cell.start, .len = cell.len});
    if (cell.len) out_.queue.push(node, &cell, 1);
  }
  b_[table].len = to - b_[table].start;
}

// ---- code, math, headings, HTML ----

void BlockParser::openIndentedCode(Cursor cur) {
  Cursor c = advanceTo(cur, cur.col + 4);
  uint32_t node = startBlock(
      {.kind = LUMARD_CODE_BLOCK, .flags = LUMARD_FLAG_INDENTED, .start = c.pos, .len = lineEnd_ - c.pos});
  leaf_ = Leaf::indentedCode;
  leafNode_ = node;
  addLineText(node, c.pos, lineEnd_);
}

void BlockParser::continueIndentedCode(Cursor cur) {
  Cursor c = advanceTo(cur, cur.col + 4);
  // Blank lines are held back until more code follows; each then becomes an empty text node,
  // keeping the line count.
  for (; pendingBlank_ > 0; --pendingBlank_) addLineText(leafNode_, c.pos, c.pos);
  addLineText(leafNode_, c.pos, lineEnd_);
  b_[leafNode_].len = lineEnd_ - b_[leafNode_].start;
}

bool BlockParser::atxHeading(Cursor q) {
  // Counting up to seven lets a run of seven or more marks be told from a valid level of 1 to 6.
  uint32_t p = q.pos, level = 0;
  while (p < lineEnd_ && src_[p] == '#' && level < 7) ++p, ++level;
  if (level == 0 || level > 6 || (p < lineEnd_ && !isSpaceTab(src_[p]))) return false;
  uint32_t s = p, e = lineEnd_;
  while (s < e && isSpaceTab(src_[s])) ++s;
  while (e > s && isSpaceTab(src_[e - 1])) --e;
  // A closing run of `#` counts only after a blank: `# a #` gives `a`, while `# a#` keeps `a#`.
  uint32_t h = e;
  while (h > s && src_[h - 1] == '#') --h;
  if (h == s) {
    e = s;  // nothing but a closing sequence
  } else if (h < e && isSpaceTab(src_[h - 1])) {
    e = h;
    while (e > s && isSpaceTab(src_[e - 1])) --e;
  }
  uint32_t node = startBlock({.kind = LUMARD_HEADING, .level = uint8_t(level), .start = q.pos,
                              .len = lineEnd_ - q.pos, .aux = out_.headingCount++});
  Segment content{s, e - s};
  out_.queue.push(node, &content, content.len ? 1 : 0);
  return true;
}

bool BlockParser::fenceRun(uint32_t pos, uint32_t *run, uint32_t *infoStart, uint32_t *infoEnd) const {
  uint8_t c = src_[pos];
  if (c != '`' && c != '~') return false;
  uint32_t p = pos;
  while (p < lineEnd_ && src_[p] == c) ++p;
  if (p - pos < 3) return false;
  uint32_t s = p, e = lineEnd_;
  while (s < e && isSpaceTab(src_[s])) ++s;
  while (e > s && isSpaceTab(src_[e - 1])) --e;
  // A backtick fence may have no backtick in its info text, so a line such as ```` ```a``` ```` is
  // left for inline code.
  if (c == '`' && std::memchr(src_ + s, '`', e - s)) return false;
  if (run) *run = p - pos;
  if (infoStart) *infoStart = s;
  if (infoEnd) *infoEnd = e;
  return true;
}

bool BlockParser::fenceOpening(Cursor q, uint32_t indent) {
  uint32_t run, s, e;
  if (!fenceRun(q.pos, &run, &s, &e)) return false;
  uint32_t w = s;
  while (w < e && !isSpaceTab(src_[w])) ++w;
  // Only the first word of the info text decides, and it must be exactly `math`. Level 1 tells
  // such a block from a `$$` block, whose level is not set.
  const bool math = w - s == 4 && std::memcmp(src_ + s, "math", 4) == 0;
  uint32_t node = startBlock({.kind = uint8_t(math ? LUMARD_MATH_BLOCK : LUMARD_CODE_BLOCK),
                              .level = uint8_t(math ? 1 : 0), .start = q.pos, .len = lineEnd_ - q.pos,
                              .aux = e > s ? s : 0, .auxLen = e - s});
  leaf_ = Leaf::fence;
  leafNode_ = node;
  fenceChar_ = src_[q.pos];
  fenceLen_ = run;
  openIndent_ = std::min(indent, 3u);
  return true;
}

void BlockParser::continueFence(Cursor cur) {
  Cursor q;
  if (indentation(cur, q) <= 3) {
    uint32_t p = q.pos;
    while (p < lineEnd_ && src_[p] == fenceChar_) ++p;
    // The closing run must be at least as long as the opening one: inside a block opened by four
    // backticks, a line of three is content.
    if (p - q.pos >= fenceLen_ && blankFrom(p)) {
      closeLeaf();  // the closing fence is not part of the block's range
      return;
    }
  }
  // Content loses the indentation the opening fence had, at most three columns.
  Cursor c = advanceTo(cur, cur.col + openIndent_);
  addLineText(leafNode_, c.pos, lineEnd_);
  b_[leafNode_].len = lineEnd_ - b_[leafNode_].start;
}

// `$$` at pos opening a block: *close is none for a multi-line block, or the
// position of the closing `$$` of a one-line block.
bool BlockParser::isDollarMathOpening(uint32_t pos, uint32_t *close) const {
  if (pos + 1 >= lineEnd_ || src_[pos] != '$' || src_[pos + 1] != '$') return false;
  uint32_t p = pos + 2;
  while (p < lineEnd_ && (isSpaceTab(src_[p]) || src_[p] == '\r')) ++p;
  // Nothing but blanks after `$$` opens a multi-line block. With text after it, the closing `$$`
  // must be on the same line, or this is no block.
  if (p == lineEnd_) {
    if (close) *close = LUMARD_NONE;
    return true;
  }
  for (p = pos + 2; p + 1 < lineEnd_; ++p) {
    // Skips the escaped character too, so `\$` cannot start the closing pair.
    if (src_[p] == '\\') {
      ++p;
      continue;
    }
    if (src_[p] != '$' || src_[p + 1] != '$') continue;
    // `$$$$` has no content and is refused, as is a line with text after the closing pair.
    if (p == pos + 2) return false;
    for (uint32_t r = p + 2; r < lineEnd_; ++r)
      if (!isSpaceTab(src_[r]) && src_[r] != '\r') return false;
    if (close) *close = p;
    return true;
  }
  return false;
}

bool BlockParser::dollarMathOpening(Cursor q, uint32_t indent) {
  uint32_t close;
  if (!isDollarMathOpening(q.pos, &close)) return false;
  uint32_t node = startBlock({.kind = LUMARD_MATH_BLOCK, .start = q.pos, .len = lineEnd_ - q.pos});
  if (close == LUMARD_NONE) {
    leaf_ = Leaf::dollarMath;
    leafNode_ = node;
    openIndent_ = std::min(indent, 3u);
    return true;
  }
  // A one-line block leaves leaf_ at none, so no later line continues it. Blank content gets no
  // text child.
  if (std::any_of(src_ + q.pos + 2, src_ + close, [](uint8_t c) { return !isWhite(c); })) {
    addLineText(node, q.pos + 2, close);
    b_[node].len = close - q.pos;
  }
  return true;
}

void BlockParser::continueDollarMath(Cursor cur) {
  Cursor c = advanceTo(cur, cur.col + openIndent_);
  uint32_t e = lineEnd_;
  while (e > c.pos && (isSpaceTab(src_[e - 1]) || src_[e - 1] == '\r')) --e;
  // The closing pair may follow content, as in `x$$`, unless a backslash stands before it. The e -
  // 2 == c.pos test keeps the look-back from reading before the line's content.
  const bool closing = e - c.pos >= 2 && src_[e - 2] == '$' && src_[e - 1] == '$' &&
                       (e - 2 == c.pos || src_[e - 3] != '\\');
  const uint32_t node = leafNode_;
  if (!closing) {
    addLineText(node, c.pos, lineEnd_);
  } else if (std::any_of(src_ + c.pos, src_ + e - 2, [](uint8_t ch) { return !isWhite(ch); })) {
    addLineText(node, c.pos, e - 2);
  }
  b_[node].len = lineEnd_ - b_[node].start;
  if (closing) closeLeaf();
}

bool BlockParser::htmlBlockOpening(Cursor cur, Cursor q) {
  int type = htmlBlockStart(src_, q.pos, lineEnd_);
  // Type 7 cannot interrupt a paragraph.
  if (type == 0 || (type == 7 && leaf_ == Leaf::paragraph)) return false;
  uint32_t node = startBlock({.kind = LUMARD_HTML_BLOCK, .start = cur.pos, .len = lineEnd_ - cur.pos});
  ++out_.htmlBlockCount;
  addLineText(node, cur.pos, lineEnd_);
  leaf_ = Leaf::html;
  leafNode_ = node;
  htmlType_ = type;
  std::string_view rest(reinterpret_cast<const char *>(src_) + q.pos, lineEnd_ - q.pos);
  // Types 1 to 5 end at a marker that may already stand on the opening line, as in `<!-- x -->`.
  if (type <= 5 && htmlBlockEnds(type, rest)) closeLeaf();
  return true;
}

void BlockParser::continueHtml(Cursor cur, bool blank) {
  // Types 6 and 7 end at a blank line, which is not added. The others run through blank lines, and
  // the line with their end marker still belongs to the block.
  if (htmlType_ >= 6 && blank) {
    closeLeaf();
    return;
  }
  addLineText(leafNode_, cur.pos, lineEnd_);
  b_[leafNode_].len = lineEnd_ - b_[leafNode_].start;
  std::string_view line(reinterpret_cast<const char *>(src_) + cur.pos, lineEnd_ - cur.pos);
  if (htmlType_ <= 5 && htmlBlockEnds(htmlType_, line)) closeLeaf();
}

}  // namespace lumard::md
