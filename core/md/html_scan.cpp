/*
 * Recognises HTML constructs in raw bytes by hand-written matching and maps tag names to numbers
 * and roles. The matchers take a start offset and return the offset just past what they matched,
 * or kNoMatch, so larger ones are chained from smaller ones: a tag is a name, then attributes,
 * then its `>`. The tokenizer tries those matchers at a `<` and falls back to plain text. The only
 * state kept between calls is the tokenizer's position and its record of missing terminators.
 */
#include "md/html_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace lumard::md {
namespace {

// The position of a name is its tag number, so the order must match the Tag enum exactly; tagRole
// also tests ranges of these numbers.
constexpr const char *kTagNames[kTagCount] = {
    "unknown", "h1", "h2", "h3", "h4", "h5", "h6", "p", "blockquote", "ul", "ol", "li", "hr",
    "pre", "table", "thead", "tbody", "tfoot", "tr", "td", "th", "div", "center", "details",
    "summary", "figure", "figcaption", "picture", "section", "article", "header", "footer", "nav",
    "aside", "main", "dl", "dt", "dd", "caption", "a", "img", "br", "b", "strong", "i", "em", "s",
    "del", "strike", "code", "kbd", "samp", "tt", "var", "sub", "sup", "small", "big", "span", "u",
    "ins", "mark", "abbr", "q", "cite", "dfn", "font", "time", "bdi", "bdo", "ruby", "rt", "rp",
    "wbr", "source", "col", "colgroup", "script", "style", "iframe", "textarea", "title", "xmp",
    "noembed", "noframes", "plaintext", "noscript", "object", "embed", "template", "svg", "math",
    "form", "input", "button", "select", "option", "head",
};

// Lengths are worked out at compile time, so the binary search in lookupTag needs no strlen per
// comparison. A table shorter than kTagCount would leave a null pointer here and fail to compile.
constexpr std::array<std::string_view, kTagCount> kTagViews = [] {
  std::array<std::string_view, kTagCount> views{};
  for (unsigned t = 0; t < kTagCount; ++t) views[t] = kTagNames[t];
  return views;
}();

// Tag numbers (unknown aside) in the order of their names, for binary search.
constexpr std::array<uint8_t, kTagCount - 1> kTagsByName = [] {
  std::array<uint8_t, kTagCount - 1> order{};
  for (unsigned t = 1; t < kTagCount; ++t) order[t - 1] = uint8_t(t);
  std::sort(order.begin(), order.end(),
            [](uint8_t a, uint8_t b) { return std::string_view(kTagNames[a]) < std::string_view(kTagNames[b]); });
  return order;
}();
// Looking at neighbours is enough because the array is sorted, which puts equal names side by
// side.
static_assert(std::adjacent_find(kTagsByName.begin(), kTagsByName.end(), [](uint8_t a, uint8_t b) {
                return std::string_view(kTagNames[a]) == std::string_view(kTagNames[b]);
              }) == kTagsByName.end(),
              "tag names are unique");

// Sorted, for binary search.
const char *const kType6Names[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "section", "source",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul",
};

// Setting bit 0x20 folds upper case onto lower case: `A` (0x41) becomes 0x61. Bytes from 0x80 up
// keep their high bit and so fail the range test.
bool isAlpha(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isWhite(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// Lower-cases `name` into `buf` (capacity `cap`); false when it does not fit.
bool lowerInto(std::string_view name, char *buf, size_t cap) {
  // Nothing is written on failure, and no NUL is added on success, so callers take the length from
  // `name`.
  if (name.size() > cap) return false;
  for (size_t i = 0; i < name.size(); ++i) buf[i] = char(lower(uint8_t(name[i])));
  return true;
}

bool equalsNoCase(const uint8_t *a, const char *lowerB, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (lower(a[i]) != uint8_t(lowerB[i])) return false;
  return true;
}

bool startsWithNoCase(const uint8_t *b, size_t pos, size_t end, const char *lowerPrefix) {
  size_t n = std::strlen(lowerPrefix);
  // The subtraction is unsigned, so `pos` must not be past `end`; otherwise it wraps and the
  // length test passes wrongly.
  return end - pos >= n && equalsNoCase(b + pos, lowerPrefix, n);
}

bool startsWith(const uint8_t *b, size_t pos, size_t end, const char *prefix) {
  size_t n = std::strlen(prefix);
  return end - pos >= n && std::memcmp(b + pos, prefix, n) == 0;
}

size_t skipWhite(const uint8_t *b, size_t len, size_t p) {
  while (p < len && isWhite(b[p])) ++p;
  return p;
}

// First occurrence of `needle` in [from, len), returning the position after it.
size_t findAfter(const uint8_t *b, size_t len, size_t from, std::string_view needle) {
  // Guards the unsigned `len - from` below; `from == len` is fine and searches an empty view.
  if (from > len) return kNoMatch;
  std::string_view hay(reinterpret_cast<const char *>(b) + from, len - from);
  size_t at = hay.find(needle);
  return at == std::string_view::npos ? kNoMatch : from + at + needle.size();
}

// The needle must be non-empty, since its first byte is read to reject most positions before the
// full comparison.
bool containsNoCase(std::string_view hay, std::string_view lowerNeedle) {
  if (lowerNeedle.size() > hay.size()) return false;
  for (size_t i = 0; i + lowerNeedle.size() <= hay.size(); ++i) {
    if (lower(uint8_t(hay[i])) != uint8_t(lowerNeedle[0])) continue;
    if (equalsNoCase(reinterpret_cast<const uint8_t *>(hay.data()) + i, lowerNeedle.data(),
                     lowerNeedle.size()))
      return true;
  }
  return false;
}

bool isRawTextName(std::string_view name) {
  // Eight bytes hold `textarea`, the longest of the four names; a longer name cannot match, so
  // failing to fit is a correct false.
  char buf[8];
  if (!lowerInto(name, buf, sizeof buf)) return false;
  std::string_view n(buf, name.size());
  return n == "script" || n == "style" || n == "pre" || n == "textarea";
}

}  // namespace

Tag lookupTag(std::string_view name) {
  char buf[16];
  if (name.empty() || !lowerInto(name, buf, sizeof buf)) return Tag::unknown;
  std::string_view n(buf, name.size());
  auto it = std::lower_bound(kTagsByName.begin(), kTagsByName.end(), n,
                             [](uint8_t t, std::string_view key) { return kTagViews[t] < key; });
  // The search gives the first name not less than the key, so equality still has to be checked:
  // `h7` lands on `head` and must give unknown.
  return it != kTagsByName.end() && kTagViews[*it] == n ? Tag(*it) : Tag::unknown;
}

// The order of the tests matters: picture (27) and hr (12) both lie inside the block range up to
// 38 and have to be picked out before it. Adding or moving a tag means revisiting these numbers.
TagRole tagRole(Tag tag) {
  unsigned t = unsigned(tag);
  if (t == 0) return TagRole::unknown;
  // A picture only wraps its image's sources: it stands in text as the
  // image does, in a heading or a paragraph, never breaking them.
  if (tag == Tag::picture) return TagRole::inline_;
  if (t == 12 || t == 40 || t == 41 || (t >= 73 && t <= 75)) return TagRole::void_;
  if (t <= 38) return TagRole::block;
  if (t == 39 || (t >= 42 && t <= 72)) return TagRole::inline_;
  if (t >= 77 && t <= 85) return TagRole::rawText;
  return TagRole::dropped;  // colgroup and 86-97
}

const char *tagName(Tag tag) {
  unsigned t = unsigned(tag);
  return t < kTagCount ? kTagNames[t] : "";
}

// Uses its own list because it includes names with no tag number, such as `address` and
// `fieldset`.
bool isType6(std::string_view name) {
  char buf[16];
  if (name.empty() || !lowerInto(name, buf, sizeof buf)) return false;
  std::string_view n(buf, name.size());
  return std::binary_search(std::begin(kType6Names), std::end(kType6Names), n,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

size_t matchTagName(const uint8_t *b, size_t len, size_t pos) {
  if (pos >= len || !isAlpha(b[pos])) return kNoMatch;
  size_t p = pos + 1;
  while (p < len && (isAlpha(b[p]) || isDigit(b[p]) || b[p] == '-')) ++p;
  return p;
}

int htmlBlockStart(const uint8_t *b, size_t pos, size_t end) {
  // Two bytes are guaranteed from here on, which makes the reads of `b[pos + 1]` below valid.
  if (end < pos + 2 || b[pos] != '<') return 0;
  for (const char *name : {"<script", "<pre", "<style", "<textarea"}) {
    if (!startsWithNoCase(b, pos, end, name)) continue;
    size_t p = pos + std::strlen(name);
    // The name must stop here, so `<prefix>` is not taken for `<pre`.
    if (p == end || isWhite(b[p]) || b[p] == '>') return 1;
  }
  if (startsWith(b, pos, end, "<!--")) return 2;
  if (b[pos + 1] == '?') return 3;
  if (startsWith(b, pos, end, "<![CDATA[")) return 5;
  if (b[pos + 1] == '!' && pos + 2 < end && isAlpha(b[pos + 2])) return 4;

  size_t nameStart = pos + (b[pos + 1] == '/' ? 2 : 1);
  size_t nameEnd = matchTagName(b, end, nameStart);
  if (nameEnd != kNoMatch) {
    std::string_view name(reinterpret_cast<const char *>(b) + nameStart, nameEnd - nameStart);
    if (isType6(name)) {
      size_t p = nameEnd;
      // A slash counts only as part of `/>`: `<div/>` starts a block of type 6, while `<div/x`
      // does not.
      if (p == end || isWhite(b[p]) || b[p] == '>' || (b[p] == '/' && p + 1 < end && b[p + 1] == '>'))
        return 6;
    }
    // These four names are kept out of type 7, so `</pre>` alone on a line starts no block.
    if (!isRawTextName(name)) {
      size_t tagEnd = nameStart == pos + 1 ? matchOpenTag(b, end, pos) : matchClosingTag(b, end, pos);
      // The tag must be complete within the line and followed by nothing but white space: `<foo>
      // ` gives 7, `<foo> x` gives 0.
      if (tagEnd != kNoMatch && skipWhite(b, end, tagEnd) == end) return 7;
    }
  }
  return 0;
}

bool htmlBlockEnds(int type, std::string_view line) {
  switch (type) {
    case 1:
      // Any of the four closing tags ends the block, whichever one opened it.
      return containsNoCase(line, "</script>") || containsNoCase(line, "</pre>") ||
             containsNoCase(line, "</style>") || containsNoCase(line, "</textarea>");
    case 2: return line.find("-->") != std::string_view::npos;
    case 3: return line.find("?>") != std::string_view::npos;
    case 4: return line.find('>') != std::string_view::npos;
    case 5: return line.find("]]>") != std::string_view::npos;
    // Types 6 and 7 have no end text within a line, so the caller has to end them by another rule.
    default: return false;
  }
}

size_t matchAttribute(const uint8_t *b, size_t len, size_t pos) {
  if (pos >= len) return kNoMatch;
  uint8_t c = b[pos];
  if (!isAlpha(c) && c != '_' && c != ':') return kNoMatch;
  size_t p = pos + 1;
  while (p < len && (isAlpha(b[p]) || isDigit(b[p]) || b[p] == '_' || b[p] == '.' || b[p] == ':' || b[p] == '-'))
    ++p;
  size_t nameEnd = p;
  p = skipWhite(b, len, p);
  // White space after a name without `=` is not consumed, because matchOpenTag needs to see it as
  // the gap before the next attribute. For `a b` the result is 1, not 2.
  if (p >= len || b[p] != '=') return nameEnd;
  p = skipWhite(b, len, p + 1);
  if (p >= len) return kNoMatch;
  if (b[p] == '"' || b[p] == '\'') {
    // A quoted value may hold `>` and line feeds; only the same quote character ends it.
    const void *q = std::memchr(b + p + 1, b[p], len - p - 1);
    return q ? size_t(static_cast<const uint8_t *>(q) - b) + 1 : kNoMatch;
  }
  size_t v = p;
  while (v < len && !isWhite(b[v]) && b[v] != '"' && b[v] != '\'' && b[v] != '=' && b[v] != '<' &&
         b[v] != '>' && b[v] != '`')
    ++v;
  // An unquoted value needs at least one byte, so `a=>` is no match.
  return v > p ? v : kNoMatch;
}

size_t matchOpenTag(const uint8_t *b, size_t len, size_t pos) {
  if (pos + 1 >= len || b[pos] != '<') return kNoMatch;
  size_t p = matchTagName(b, len, pos + 1);
  if (p == kNoMatch) return kNoMatch;
  for (;;) {
    size_t w = skipWhite(b, len, p);
    // An attribute must be set off by white space. In `<a b="1"c>` the loop stops at `c`, and the
    // test for `>` then rejects the tag.
    if (w == p) break;
    size_t a = matchAttribute(b, len, w);
    if (a == kNoMatch) break;
    p = a;
  }
  p = skipWhite(b, len, p);
  if (p < len && b[p] == '/') ++p;
  return p < len && b[p] == '>' ? p + 1 : kNoMatch;
}

size_t matchClosingTag(const uint8_t *b, size_t len, size_t pos) {
  // A closing tag takes no attributes: `</a b>` fails at the final `>` test.
  if (pos + 2 >= len || b[pos] != '<' || b[pos + 1] != '/') return kNoMatch;
  size_t p = matchTagName(b, len, pos + 2);
  if (p == kNoMatch) return kNoMatch;
  p = skipWhite(b, len, p);
  return p < len && b[p] == '>' ? p + 1 : kNoMatch;
}

size_t matchSpecial(const uint8_t *b, size_t len, size_t pos) {
  if (startsWith(b, pos, len, "<!--")) {
    // `<!-->` and `<!--->` are complete comments. The search below starts after the opener, so it
    // would miss their ends and run on to a later `-->`.
    if (startsWith(b, pos + 4, len, ">")) return pos + 5;
    if (startsWith(b, pos + 4, len, "->")) return pos + 6;
    return findAfter(b, len, pos + 4, "-->");
  }
  if (startsWith(b, pos, len, "<?")) return findAfter(b, len, pos + 2, "?>");
  if (startsWith(b, pos, len, "<!") && pos + 2 < len && isAlpha(b[pos + 2]))
    return findAfter(b, len, pos + 2, ">");
  if (startsWith(b, pos, len, "<![CDATA[")) return findAfter(b, len, pos + 9, "]]>");
  return kNoMatch;
}

// Walks the attributes from the tag name on and stops at the first that does not match, normally
// the closing `>` or `/`. A value found is a slice of `tag`, not a copy, and html_tree.cpp relies
// on that to turn it into a source offset. References in it are left undecoded.
std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view name) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(tag.data());
  const size_t len = tag.size();
  if (len < 2 || b[0] != '<') return std::nullopt;
  size_t p = matchTagName(b, len, 1);
  if (p == kNoMatch) return std::nullopt;
  for (;;) {
    p = skipWhite(b, len, p);
    size_t end = matchAttribute(b, len, p);
    if (end == kNoMatch) return std::nullopt;
    size_t nameEnd = p;
    while (nameEnd < end && !isWhite(b[nameEnd]) && b[nameEnd] != '=') ++nameEnd;
    bool same = nameEnd - p == name.size() &&
                std::equal(b + p, b + nameEnd, name.begin(),
                           [](uint8_t x, char y) { return lower(x) == lower(uint8_t(y)); });
    if (same) {
      size_t v = skipWhite(b, end, nameEnd);
      // This empty view has no pointer into `tag`, so callers must test for empty before computing
      // an offset from it.
      if (v >= end || b[v] != '=') return std::string_view();
      v = skipWhite(b, end, v + 1);
      size_t vlen = end - v;
      // Drops both quotes: for `"x"` vlen is 3 and one byte is returned.
      if (vlen >= 2 && (b[v] == '"' || b[v] == '\'')) return tag.substr(v + 1, vlen - 2);
      return tag.substr(v, vlen);
    }
    p = end;
  }
}

// `kind` indexes `unterminated`: 0 comment, 1 processing instruction, 2 declaration, 3 CDATA. The
// two short comments stay at -1 because they end without a search, so a missing `-->` must not
// block them.
size_t HtmlTokenizer::matchSpecialOnce(size_t at) {
  int kind = -1;
  if (startsWith(bytes, at, len, "<!--"))
    kind = startsWith(bytes, at + 4, len, ">") || startsWith(bytes, at + 4, len, "->") ? -1 : 0;
  else if (startsWith(bytes, at, len, "<?"))
    kind = 1;
  else if (startsWith(bytes, at, len, "<![CDATA["))
    kind = 3;
  else if (startsWith(bytes, at, len, "<!") && at + 2 < len && isAlpha(bytes[at + 2]))
    kind = 2;
  // A terminator absent after one position is absent after later ones too, and `pos` only moves
  // forward. Without this, many unclosed openers would each scan the rest of the input, which
  // takes quadratic time.
  if (kind >= 0 && unterminated[kind]) return kNoMatch;
  size_t end = matchSpecial(bytes, len, at);
  if (end == kNoMatch && kind >= 0) unterminated[kind] = true;
  return end;
}

// Tokens join up without gaps, each starting where the last ended. An unclosed comment swallows
// the rest of the input as markup, while other unclosed constructs fall through to text.
std::optional<HtmlToken> HtmlTokenizer::next() {
  if (pos >= len) return std::nullopt;
  HtmlToken t;
  t.start = pos;
  if (bytes[pos] == '<') {
    size_t end = matchClosingTag(bytes, len, pos);
    if (end != kNoMatch) {
      t.kind = HtmlToken::closingTag;
      t.nameStart = pos + 2;
      t.nameEnd = matchTagName(bytes, len, pos + 2);
    } else if ((end = matchOpenTag(bytes, len, pos)) != kNoMatch) {
      t.kind = HtmlToken::openTag;
      t.nameStart = pos + 1;
      t.nameEnd = matchTagName(bytes, len, pos + 1);
      // The byte before the final `>` is inside the tag even for the shortest one, `<a>`.
      t.selfClosing = bytes[end - 2] == '/';
    } else if ((end = matchSpecialOnce(pos)) != kNoMatch) {
      t.kind = HtmlToken::markup;
    } else if (startsWith(bytes, pos, len, "<!--")) {
      t.kind = HtmlToken::markup;
      end = len;
    }
    if (end != kNoMatch) {
      t.end = pos = end;
      return t;
    }
  }
  // Starting one byte on makes a `<` that opens nothing part of the text and guarantees progress:
  // `a < b` gives `a ` and then `< b`.
  const void *lt = pos + 1 < len ? std::memchr(bytes + pos + 1, '<', len - pos - 1) : nullptr;
  t.kind = HtmlToken::text;
  t.end = pos = lt ? size_t(static_cast<const uint8_t *>(lt) - bytes) : len;
  return t;
}

}  // namespace lumard::md
