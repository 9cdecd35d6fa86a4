// Label text: character references, line-break tags, quotes and Markdown
// strings; and the failure positions every parser reports.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "mermaid/ir.h"
#include "mermaid/text.h"

namespace lumard::mermaid {
namespace {

// Checks the label text helpers and the positions in failures on small inputs. Results may live in
// the arena handed to the helper, so this function copies the text into a string before its arena
// goes away, and the other tests keep theirs alive until they have compared.
std::string decoded(std::string_view in) {
  std::pmr::monotonic_buffer_resource arena;
  return std::string(text::decode(in, &arena));
}

// A reference that can't be read stays as written, but one whose number is no character vanishes.
// So `#1114112;`, one past U+10FFFF, goes, while the larger `#2097152;` stays whole.
TEST(DiagramText, DecodesReferencesAndLineBreaks) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a#59;b", "a;b"},
      {"#hearts;", "\u2665"},
      {"#9829;", "\u2665"},
      {"#quot;x#quot;", "\"x\""},
      {"#0000000065;", "A"},  // leading zeros: the value counts
      {"#;", "#;"},
      {"#unknown;", "#unknown;"},
      {"#Hearts;", "#Hearts;"},  // names are case-sensitive
      {"#a-b;", "#a-b;"},
      {"a#1114112;b", "ab"},  // above U+10FFFF: vanishes
      {"a#55357;b", "ab"},    // a surrogate: vanishes
      {"#2097152;", "#2097152;"},
      {"#" + std::string(32, 'a') + ";", "#" + std::string(32, 'a') + ";"},
      {"#" + std::string(33, '1') + ";", "#" + std::string(33, '1') + ";"},  // 33 bytes: no reference
      {"##59;", "#;"},
      // Control codes read as U+FFFD, all but tab and line feed.
      {"a#0;b", "a\uFFFDb"},
      {"#13;#27;#31;", "\uFFFD\uFFFD\uFFFD"},
      {"#9;#10;#32;", "\t\n "},
      {"x<br>y", "x\ny"},
      {"x<br/>y", "x\ny"},
      {"x<br / >y", "x\ny"},
      {"x<BR>y", "x\ny"},
      {"x<bR//  >y", "x\ny"},
      {"<bx>", "<bx>"},
      {"<br", "<br"},
      {"<b>", "<b>"},
      {"a < b #", "a < b #"},
  };
  for (const Case &c : cases) EXPECT_EQ(decoded(c.in), c.out) << c.in;
}

// Markdown needs a pair of backticks directly inside a pair of double quotes. Backticks without
// the quotes, or a single one within them, stay in the text, and so does a lone quote.
TEST(DiagramText, LabelsTrimUnquoteAndMarkMarkdown) {
  struct Case {
    const char *in;
    const char *out;
    bool markdown;
  } cases[] = {
      {"  \"`a`\"  ", "a", true},
      {"\"`**A** b`\"", "**A** b", true},
      {"`**A** b`", "`**A** b`", false},
      {"\"`a\"", "`a", false},
      {"\"\"", "", false},
      {"\"``\"", "", true},
      {"\"", "\"", false},
      {" \t plain #59; text\r\n", "plain ; text", false},
      {"\"a<br>b\"", "a\nb", false},
  };
  std::pmr::monotonic_buffer_resource arena;
  for (const Case &c : cases) {
    text::Label l = text::label(c.in, &arena);
    EXPECT_EQ(std::string(l.text), c.out) << c.in;
    EXPECT_EQ(l.markdown, c.markdown) << c.in;
  }
  // Unlike label, plain trims the blanks and leaves the quotes.
  EXPECT_EQ(std::string(text::plain("  \"a\" ", &arena)), "\"a\"");
}

TEST(DiagramText, FailuresCountLinesAndByteColumnsAndKeepTheFirst) {
  std::pmr::monotonic_buffer_resource arena;
  const Source src("ab\n\ncd\u00e9f", &arena);
  Outcome out;
  out.fail(src, 0, "first");
  EXPECT_EQ(out.line, 1u);
  EXPECT_EQ(out.column, 1u);
  out.fail(src, 4, "second");
  EXPECT_EQ(out.message, "first");

  struct Case {
    size_t at;
    uint32_t line, column;
  } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {4, 3, 1}, {8, 3, 5}, {9, 3, 6}, {100, 3, 6}};
  for (const Case &c : cases) {
    EXPECT_EQ(src.line(c.at), c.line) << c.at;
    EXPECT_EQ(src.column(c.at), c.column) << c.at;
  }
  EXPECT_EQ(message(&arena, "unexpected `", "B", "`"), "unexpected `B`");
}

}  // namespace
}  // namespace lumard::mermaid
