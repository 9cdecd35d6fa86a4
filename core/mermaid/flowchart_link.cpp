// Flowchart links: an optional edge id, the connector with its heads, line
// style and length, the text form and the `|label|`.
#include "mermaid/flowchart.h"
#include "mermaid/text.h"

namespace lumard::mermaid::flowchart {

// Returns 0 for no head, 1 for `>`, 2 for `o`, 3 for `x` and 4 for `|>`. `length` is 1 even when
// there is no head, so a caller may step over it only when the result is nonzero.
uint8_t Parser::headAt(std::string_view s, size_t at, size_t &length) {
  length = 1;
  if (at >= s.size()) return 0;
  const char c = s[at];
  if (c == '>') return 1;
  if (c == 'o' || c == 'x') {
    // An `o` or `x` before a letter or digit begins the next node's id: `A---ok` is the connector
    // `---` and the node `ok`.
    if (at + 1 < s.size() && isAlnum(s[at + 1])) return 0;
    return c == 'o' ? 2 : 3;
  }
  if (c == '|' && at + 1 < s.size() && s[at + 1] == '>') {
    length = 2;
    return 4;
  }
  return 0;
}

namespace {

// Whether a link may start at `i` (the start test).
bool startsLink(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  const char c = s[i];
  if (c == '-' || c == '=' || c == '~') return true;
  if (c == '.') {
    size_t j = i;
    while (j < s.size() && s[j] == '.') ++j;
    if (j < s.size() && s[j] == '-') return true;
    return j - i >= 2 && j < s.size() && s[j] == '>';
  }
  if (c == '<' || c == 'o' || c == 'x') {
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    return next == '-' || next == '.' || next == '=';
  }
  return false;
}

size_t run(std::string_view s, size_t i, char c) {
  size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  return j - i;
}

}  // namespace

// When no link stands here, pos_ is restored and the result has found false, so the caller can try
// something else at the same place. An unclosed `|label|` ends the parse instead.
Link Parser::link() {
  const size_t called = pos_;
  Link out;
  // Edge id: the bytes before an "@" that is followed by a link. The stop
  // byte is remembered, so a long line of links is not rescanned per link.
  if (!(pos_ >= idScanFrom_ && pos_ <= idScanHit_)) {
    size_t i = pos_;
    while (i < n_ && !isSeparator(s_[i]) && s_[i] != '"' && s_[i] != '@') ++i;
    // Both ends are kept because the stop found from here is also the first one for any position
    // between them. The initial 1 and 0 form an empty range, which forces the first scan.
    idScanFrom_ = pos_;
    idScanHit_ = i;
  }
  size_t start = pos_;
  const size_t stop = idScanHit_;
  // In `e1@-->` the stop is the `@`, a link can start after it, and the id is `e1`.
  if (stop > pos_ && stop < n_ && s_[stop] == '@' && startsLink(s_, stop + 1)) {
    out.idText = s_.substr(pos_, stop - pos_);
    out.id = b_.string(out.idText);
    start = stop + 1;
  }
  if (!startsLink(s_, start)) {
    pos_ = called;
    return {};
  }
  pos_ = start;
  out.line = line();
  uint8_t startHead = 0;
  const char c = s_[pos_];
  if (c == '<') {
    startHead = 1;
    ++pos_;
  } else if ((c == 'o' || c == 'x') && (at(pos_ + 1) == '-' || at(pos_ + 1) == '.' || at(pos_ + 1) == '=')) {
    startHead = c == 'o' ? 2 : 3;
    ++pos_;
  }
  if (pos_ >= n_) {
    pos_ = called;
    return {};
  }
  auto notFound = [&]() {
    pos_ = called;
    return Link{};
  };
  uint8_t endHead = 0;
  const char b = s_[pos_];
  size_t headLength = 1;
  if (b == '.') {
    const size_t dots = run(s_, pos_, '.');
    const size_t after = pos_ + dots;
    if (dots >= 2 && at(after) == '>' && after < n_) {
      out.flags = 2;
      endHead = 1;
      out.extra = uint8_t(std::min<size_t>(dots - 1, 255));
      pos_ = after + 1;
    } else if (at(after) == '-' && after < n_) {
      out.flags = 2;
      out.extra = uint8_t(std::min<size_t>(dots, 255));
      pos_ = after + 1;
      endHead = headAt(s_, pos_, headLength);
      if (endHead) pos_ += headLength;
    } else {
      return notFound();
    }
  } else if (b == '-' && at(pos_ + 1) == '.' && pos_ + 1 < n_) {
    const size_t dots = run(s_, pos_ + 1, '.');
    const size_t after = pos_ + 1 + dots;
    // `-.->` gives extra 1 and `-..->` gives 2. Without the closing `-` the text form is tried, as
    // in `-. text .->`.
    if (at(after) == '-' && after < n_) {
      out.flags = 2;
      out.extra = uint8_t(std::min<size_t>(dots, 255));
      pos_ = after + 1;
      endHead = headAt(s_, pos_, headLength);
      if (endHead) pos_ += headLength;
    } else if (!linkWithText(pos_ + 2, startHead, 2, out)) {
      return notFound();
    }
  } else if (b == '-' || b == '=') {
    const size_t count = run(s_, pos_, b);
    const uint8_t style = b == '-' ? 0 : 1;
    const uint8_t h = headAt(s_, pos_ + count, headLength);
    // A head takes the place of one line byte, so `-->` and `---` both store 1, and `--->` and
    // `----` both store 2. Exactly two bytes with no head can only open a text form such as `--
    // text -->`.
    if (count >= 2 && h) {
      out.flags = style;
      out.extra = uint8_t(std::min<size_t>(count - 1, 255));
      endHead = h;
      pos_ += count + headLength;
    } else if (count >= 3) {
      out.flags = style;
      out.extra = uint8_t(std::min<size_t>(count - 2, 255));
      pos_ += count;
    } else if (count == 2) {
      if (!linkWithText(pos_ + 2, startHead, style, out)) return notFound();
    } else {
      return notFound();
    }
  } else if (b == '~') {
    const size_t count = run(s_, pos_, '~');
    if (count < 3) return notFound();
    out.flags = 3;
    out.extra = uint8_t(std::min<size_t>(count - 2, 255));
    startHead = 0;
    pos_ += count;
  } else {
    return notFound();
  }
  // The end head fills the low four bits and the start head the high four: `<-->` gives 0x11. A
  // nonzero shape comes from linkWithText(), whose end head is not known here.
  if (out.shape == 0) out.shape = uint8_t(endHead | (startHead << 4));

  // A `|label|` after the connector replaces any text-form label.
  skipInline();
  if (at(pos_) == '|' && pos_ < n_) {
    const size_t close = s_.find('|', pos_ + 1);
    if (close == std::string_view::npos) fail(pos_, "a `|label|` is never closed");
    bool markdown = false;
    out.label = label(s_.substr(pos_ + 1, close - pos_ - 1), true, markdown);
    if (markdown) out.flags |= 0x80;
    pos_ = close + 1;
  }
  out.found = true;
  return out;
}

// Searches for the connector that closes the text; style 0 wants `--`, 1 wants `==`, 2 wants dots
// and a `-`. Returns false with pos_ and out unchanged at an unquoted line feed or the end of the
// text.
bool Parser::linkWithText(size_t from, uint8_t startHead, uint8_t style, Link &out) {
  size_t i = from;
  for (;; ++i) {
    if (i >= n_ || s_[i] == '\n') return false;
    const char c = s_[i];
    // Quoted text is jumped over whole, so a `--` or a line feed inside it does not end the
    // search.
    if (c == '"') {
      const size_t q = s_.find('"', i + 1);
      if (q == std::string_view::npos) return false;
      i = q;
      continue;
    }
    if (style == 0 && c == '-' && at(i + 1) == '-' && i + 1 < n_) break;
    if (style == 1 && c == '=' && at(i + 1) == '=' && i + 1 < n_) break;
    if (style == 2 && c == '.') {
      // Dots close the text only when a `-` follows the run: in `-. v1.5 .->` the dot of `1.5` is
      // passed and the later `.-` closes.
      const size_t dots = run(s_, i, '.');
      if (at(i + dots) == '-' && i + dots < n_) break;
      i += dots - 1;
    }
  }
  size_t headPos;
  if (style == 2) {
    const size_t dots = run(s_, i, '.');
    out.extra = uint8_t(std::min<size_t>(dots, 255));
    headPos = i + dots + 1;
  } else {
    const size_t k = run(s_, i, s_[i]);
    out.extra = uint8_t(std::min<size_t>(std::max<size_t>(k - 1, 1), 255));
    headPos = i + k;
  }
  size_t headLength = 1;
  const uint8_t endHead = headAt(s_, headPos, headLength);
  pos_ = endHead ? headPos + headLength : headPos;
  bool markdown = false;
  out.label = label(s_.substr(from, i - from), true, markdown);
  out.shape = uint8_t(endHead | (startHead << 4));
  out.flags = uint8_t(style | (markdown ? 0x80 : 0));
  return true;
}

}  // namespace lumard::mermaid::flowchart
