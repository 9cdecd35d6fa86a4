// A small HTML lexer over byte slices: the tag table and tag roles, the raw
// HTML block start and end conditions of the block pass, the tag, attribute
// and markup matchers of the inline pass, and a tokenizer for the HTML tree
// pass. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumard::md {

// "No match" for the matchers below.
inline constexpr size_t kNoMatch = size_t(-1);

// Tag numbers, carried in `level` of element and span nodes.
enum class Tag : uint8_t {
  unknown, h1, h2, h3, h4, h5, h6, p, blockquote, ul, ol, li, hr, pre, table, thead, tbody,
  tfoot, tr, td, th, div, center, details, summary, figure, figcaption, picture, section,
  article, header, footer, nav, aside, main, dl, dt, dd, caption, a, img, br, b, strong, i, em,
  s, del, strike, code, kbd, samp, tt, var, sub, sup, small, big, span, u, ins, mark, abbr, q,
  cite, dfn, font, time, bdi, bdo, ruby, rt, rp, wbr, source, col, colgroup, script, style,
  iframe, textarea, title, xmp, noembed, noframes, plaintext, noscript, object, embed, template_,
  svg, math, form, input, button, select, option, head,
};
inline constexpr unsigned kTagCount = 98;

// What the HTML tree pass does with a tag.
enum class TagRole : uint8_t { block = 0, inline_ = 1, void_ = 2, unknown = 3, dropped = 4, rawText = 5 };

// ASCII case-insensitive; names not in the table (or over 16 bytes) give unknown.
Tag lookupTag(std::string_view name);
TagRole tagRole(Tag tag);
// Lower-case, NUL-terminated name of a tag ("unknown" for 0).
const char *tagName(Tag tag);

// CommonMark's block-level names that start a type-6 HTML block.
bool isType6(std::string_view name);

// End of a tag name at `pos` (an ASCII letter, then letters, digits and `-`),
// or kNoMatch.
size_t matchTagName(const uint8_t *bytes, size_t len, size_t pos);

// Raw HTML block start at `pos` (the first non-space byte of a line that
// ends at `lineEnd`): the block type 1-7, or 0.
int htmlBlockStart(const uint8_t *bytes, size_t pos, size_t lineEnd);
// Whether `line` holds the end condition of a block of type 1-5.
bool htmlBlockEnds(int type, std::string_view line);

// Matchers at the `<` at `pos`, over bytes [0, len): the end of the
// construct (after its `>`), or kNoMatch.
size_t matchOpenTag(const uint8_t *bytes, size_t len, size_t pos);
size_t matchClosingTag(const uint8_t *bytes, size_t len, size_t pos);
// Comments, processing instructions, declarations and CDATA sections.
size_t matchSpecial(const uint8_t *bytes, size_t len, size_t pos);
// One attribute at `pos` (no leading white space): its end, or kNoMatch.
size_t matchAttribute(const uint8_t *bytes, size_t len, size_t pos);

// The raw value of the first attribute of `tag` (a whole opening tag) named
// `name`, ASCII case-insensitively; empty for an attribute without `=`.
std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view name);

struct HtmlToken {
  enum Kind : uint8_t { text = 0, openTag = 1, closingTag = 2, markup = 3 };
  size_t start = 0, end = 0;
  size_t nameStart = 0, nameEnd = 0;  // tags only
  Kind kind = text;
  bool selfClosing = false;
};

// Splits raw HTML into text runs, tags and other markup.
struct HtmlTokenizer {
  const uint8_t *bytes;
  size_t len;
  size_t pos = 0;
  // Markup kinds (comment, processing instruction, declaration, CDATA) whose
  // terminator is known to be absent from the rest of the input: a run of
  // unclosed openers then costs one search, not one each.
  bool unterminated[4] = {};

  std::optional<HtmlToken> next();

 private:
  size_t matchSpecialOnce(size_t at);
};

// ASCII case-insensitive comparison with a lower-case literal.
inline bool equalsIgnoringCase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace lumard::md
