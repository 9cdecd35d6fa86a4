#include <gtest/gtest.h>

#include <sstream>

#include "HighlightSupport.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/highlight/MarkdownSourceStyle.h"

namespace lumard::test {
namespace {

using R = SourceRole::Kind;

// A span as the source text it covers and a short name of its role.
using Styled = std::vector<std::pair<std::string, std::string>>;

std::string name(const SourceRole &role) {
  static const char *names[] = {"syntax", "marker", "heading", "strong", "emphasis", "strike", "code",
                                "codeBlock", "link", "url", "quote", "html", "entity"};
  std::string out = names[int(role.kind)];
  if (role.kind == R::syntax) {
    std::ostringstream s;
    s << role.syntax;
    out += ":" + s.str();
  }
  return out;
}

Styled style(const std::string &markdown) {
  auto doc = MarkdownDocument::make(markdown);
  const std::u16string text = unicode::decodeUtf8(markdown);
  Styled out;
  for (const SourceSpan &s : MarkdownSourceStyle::spans(*doc)) {
    EXPECT_GE(s.range.location, 0);
    EXPECT_LE(size_t(s.range.end()), text.size());
    out.emplace_back(unicode::encodeUtf8(text.substr(size_t(s.range.location), size_t(s.range.length))), name(s.role));
  }
  return out;
}

// Only the spans of the given roles, for cases about a few of them.
Styled only(const Styled &all, std::initializer_list<const char *> roles) {
  Styled out;
  for (const auto &span : all)
    for (const char *role : roles)
      if (span.second.rfind(role, 0) == 0) out.push_back(span);
  return out;
}

TEST(MarkdownSourceStyle, BlockMarkers) {
  EXPECT_EQ(style("### Title"), (Styled{{"### Title", "heading"}, {"###", "marker"}}));
  EXPECT_EQ(only(style("12) twelve\n"), {"marker"}), (Styled{{"12)", "marker"}}));
  EXPECT_EQ(only(style("- [x] done\n"), {"marker"}), (Styled{{"-", "marker"}, {"[x]", "marker"}}));
  EXPECT_EQ(only(style("> a\n> b\n"), {"quote", "marker"}),
            (Styled{{"> a\n> b", "quote"}, {">", "marker"}, {">", "marker"}}));
  EXPECT_EQ(style("***\n"), (Styled{{"***", "marker"}}));
  EXPECT_EQ(only(style("| a | b |\n|---|:-:|\n| c | d |\n"), {"marker"}),
            (Styled{{"|", "marker"}, {"|", "marker"}, {"|", "marker"}, {"|", "marker"}, {"|", "marker"},
                    {"|", "marker"}, {"|", "marker"}, {"|", "marker"}, {"|", "marker"}, {"|---|:-:|", "marker"}}));
}

TEST(MarkdownSourceStyle, InlineMarkers) {
  EXPECT_EQ(style("__strong__"), (Styled{{"__strong__", "strong"}, {"__", "marker"}, {"__", "marker"}}));
  EXPECT_EQ(style("*em*"), (Styled{{"*em*", "emphasis"}, {"*", "marker"}, {"*", "marker"}}));
  EXPECT_EQ(style("~a~"), (Styled{{"~a~", "strike"}, {"~", "marker"}, {"~", "marker"}}));
  EXPECT_EQ(style("~~a~~"), (Styled{{"~~a~~", "strike"}, {"~~", "marker"}, {"~~", "marker"}}));
  EXPECT_EQ(style("![alt](pic.png)"),
            (Styled{{"![alt](pic.png)", "link"}, {"![", "marker"}, {"](pic.png)", "marker"}, {"pic.png", "url"}}));
  EXPECT_EQ(style("[a](u)"), (Styled{{"[a](u)", "link"}, {"[", "marker"}, {"](u)", "marker"}, {"u", "url"}}));
  EXPECT_EQ(style("``a`b``"), (Styled{{"a`b", "code"}, {"``", "marker"}, {"``", "marker"}}));
  EXPECT_EQ(style("<https://x.y> &amp; :tada:"),
            (Styled{{"https://x.y", "url"}, {"&amp;", "entity"}, {":tada:", "entity"}}));
  EXPECT_EQ(style("[r]\n\n[r]: https://x.y \"t\""),
            (Styled{{"[r]", "link"}, {"[", "marker"}, {"]", "marker"}, {"[r]: https://x.y \"t\"", "url"}}));
}

TEST(MarkdownSourceStyle, MathAndTex) {
  EXPECT_EQ(style("$\\alpha$"),
            (Styled{{"$\\alpha$", "code"}, {"\\alpha", "syntax:keyword"}, {"$", "marker"}, {"$", "marker"}}));
  EXPECT_EQ(style("$`x & 1`$"),
            (Styled{{"$`x & 1`$", "code"}, {"&", "syntax:keyword"}, {"1", "syntax:number"}, {"$`", "marker"},
                    {"`$", "marker"}}));
  EXPECT_EQ(style("$$\n\\frac{1}{2}\n$$\n"),
            (Styled{{"$$\n\\frac{1}{2}\n$$", "codeBlock"}, {"\\frac", "syntax:keyword"}, {"1", "syntax:number"},
                    {"2", "syntax:number"}, {"$$", "marker"}, {"$$", "marker"}}));
  EXPECT_EQ(only(style("```math\n\\x\n```\n"), {"marker", "syntax"}),
            (Styled{{"```math", "marker"}, {"```", "marker"}, {"\\x", "syntax:keyword"}}));
}

TEST(MarkdownSourceStyle, CodeBlocks) {
  EXPECT_EQ(style("```python\ndef f(): pass\n```\n"),
            (Styled{{"```python\ndef f(): pass", "codeBlock"}, {"```python", "marker"}, {"```", "marker"},
                    {"def", "syntax:keyword"}, {"f", "syntax:function"}, {"pass", "syntax:keyword"}}));
  EXPECT_EQ(style("    def f(): pass\n"), (Styled{{"def f(): pass", "codeBlock"}}));
  EXPECT_EQ(only(style("```\ndef\n```\n"), {"marker", "syntax"}), (Styled{{"```", "marker"}, {"```", "marker"}}));
  EXPECT_EQ(only(style("```c\n```\n"), {"marker"}), (Styled{{"```c", "marker"}, {"```", "marker"}}));
  EXPECT_EQ(only(style("~~~c\nx\n"), {"marker"}), (Styled{{"~~~c", "marker"}}));  // never closed
}

// A span over several lines ends where it ends in the document: inside a
// quote the joined text's line feed stands for "\n> ".
TEST(MarkdownSourceStyle, MultiLineSpansMapBothEnds) {
  EXPECT_EQ(only(style("> ```c\n> /* a\n> b */ x\n> ```\n"), {"syntax"}),
            (Styled{{"/* a\n> b */", "syntax:comment"}}));
  EXPECT_EQ(only(style("- ```js\n  `a\n  b` c\n  ```\n"), {"syntax"}), (Styled{{"`a\n  b`", "syntax:string"}}));
}

// In a CRLF file the closing fence is found past the "\r", and spans over
// line ends keep the "\r\n".
TEST(MarkdownSourceStyle, CrlfFiles) {
  EXPECT_EQ(only(style("```c\r\n/* a\r\nb */\r\n```\r\n"), {"marker", "syntax"}),
            (Styled{{"```c\r", "marker"}, {"```\r", "marker"}, {"/* a\r\nb */", "syntax:comment"}}));
}

TEST(MarkdownSourceStyle, OutsideTheBasicPlane) {
  const std::string markdown = "\xF0\x9F\x98\x80 **b**";
  auto doc = MarkdownDocument::make(markdown);
  const auto spans = MarkdownSourceStyle::spans(*doc);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0], (SourceSpan{{3, 5}, SourceRole::of(R::strong)}));
  EXPECT_EQ(style(markdown), (Styled{{"**b**", "strong"}, {"**", "marker"}, {"**", "marker"}}));
}

TEST(MarkdownSourceStyle, EmptyDocument) {
  EXPECT_TRUE(style("").empty());
  auto doc = MarkdownDocument::make(std::string());
  const UTF16Offsets offsets(*doc);
  for (long byte : {-5L, 0L, 3L}) EXPECT_EQ(offsets.utf16(byte), 0);
  EXPECT_EQ(offsets.byteOffset(4), 0);
}

TEST(UTF16Offsets, BothWays) {
  // 70 ASCII bytes, a four-byte character across the first checkpoint's
  // block end, a two-byte one, then ASCII past the second checkpoint.
  std::string source(62, 'a');
  source += "\xF0\x9F\x98\x80";  // bytes 62..65, units 62..63
  source += "\xC3\xA9";          // bytes 66..67, unit 64
  source += std::string(80, 'b');
  const UTF16Offsets offsets(source);
  ASSERT_EQ(offsets.checkpoints.size(), 4u);  // 0, 64, 128, then the total
  EXPECT_EQ(offsets.checkpoints[1], 64);      // the lead byte counts both units
  EXPECT_EQ(offsets.checkpoints.back(), 145);
  struct Case {
    long byte, utf16;
  };
  for (const Case &c : {Case{-3, 0}, Case{0, 0}, Case{62, 62}, Case{66, 64}, Case{68, 65}, Case{130, 127},
                        Case{148, 145}, Case{999, 145}})
    EXPECT_EQ(offsets.utf16(c.byte), c.utf16) << c.byte;
  // Back: a UTF-16 offset to the byte of the character holding it; between
  // the two halves of a pair, the pair's first byte.
  struct Back {
    long utf16, byte;
  };
  for (const Back &c : {Back{-1, 0}, Back{0, 0}, Back{61, 61}, Back{62, 62}, Back{63, 62}, Back{64, 66},
                        Back{65, 68}, Back{127, 130}, Back{145, 148}, Back{200, 148}})
    EXPECT_EQ(offsets.byteOffset(c.utf16), c.byte) << c.utf16;
  EXPECT_EQ(offsets.range(62, 6), (text::TextRange{62, 3}));
}

// Emphasis nested tens of thousands deep is visited without recursion.
TEST(MarkdownSourceStyle, DeepNesting) {
  const std::string markdown = std::string(30000, '>') + " x";
  auto doc = MarkdownDocument::make(markdown);
  const auto spans = MarkdownSourceStyle::spans(*doc);
  EXPECT_FALSE(spans.empty());
}

}  // namespace
}  // namespace lumard::test
