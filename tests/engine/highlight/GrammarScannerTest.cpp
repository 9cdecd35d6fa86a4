/*
 * Feeds short snippets to the highlighter under a language's info string and compares what comes
 * back with hand-written pieces of text and their roles. Most tests hand a table to expectCases,
 * which calls highlight once per row. Because whole lists are compared, a piece left out of a row
 * is a claim that it stays uncoloured. The last test calls SyntaxHighlighter::spans directly,
 * since there the positions matter and not the text they cover.
 */
#include <gtest/gtest.h>

#include "HighlightSupport.h"

namespace lumard::test {
namespace {

constexpr TextRole K = TextRole::keyword, S = TextRole::string, C = TextRole::comment, N = TextRole::number,
                   T = TextRole::type, F = TextRole::function, V = TextRole::variable;

struct Case {
  const char *info;
  const char *code;
  // Pieces stand in text order, and an empty list means that nothing in the code is coloured.
  Marked expected;
};

void expectCases(std::initializer_list<Case> cases) {
  // EXPECT_EQ lets the later rows run after a mismatch, and the message names the row by its
  // language and code.
  for (const Case &c : cases) EXPECT_EQ(highlight(c.code, c.info), c.expected) << c.info << ": " << c.code;
}

TEST(GrammarScanner, PreprocessorCommentsAndStrings) {
  // A "#" opens a directive only as the first non-blank of its line, and the span leaves out the
  // blanks before it. An unclosed block comment runs to the end of the text, but an unclosed
  // double quote stops at the line feed, so the "x" after "open" stays plain. Backquotes and
  // Python's triple quotes cross lines.
  expectCases({
      {"c", "#include <x.h>\nint a;", {{"#include <x.h>", K}, {"int", T}}},
      {"c", "  #define X 1", {{"#define X 1", K}}},
      {"c", "a # b", {}},
      {"c", "x = 1; # not", {{"1", N}}},
      {"cs", "#region x", {{"#region x", K}}},
      {"java", "#x", {}},
      {"c", "/* open", {{"/* open", C}}},
      {"c", "a /* b */ c // d\ne", {{"/* b */", C}, {"// d", C}}},
      {"c", "'\\'' \"a\\\"b\" \"open\nx", {{"'\\''", S}, {"\"a\\\"b\"", S}, {"\"open", S}}},
      {"js", "`a\nb` \"c\nd\"", {{"`a\nb`", S}, {"\"c", S}, {"\"", S}}},
      {"python", "\"\"\"a\n\"b\"\n\"\"\" x", {{"\"\"\"a\n\"b\"\n\"\"\"", S}}},
      {"python", "'''open\n", {{"'''open\n", S}}},
      {"lua", "--[[ a ]] x", {{"--[[ a ]]", C}}},
      {"lua", "-- line\nlocal", {{"-- line", C}, {"local", K}}},
      {"sql", "-- c\n/* d */ 'e' \"f\"", {{"-- c", C}, {"/* d */", C}, {"'e'", S}, {"\"f\"", S}}},
      {"mermaid", "%% c\nA --> B", {{"%% c", C}}},
      {"php", "# c\n// d\n$x", {{"# c", C}, {"// d", C}, {"$x", V}}},
      // A string swallows markers inside it; escapes never run past the end.
      {"c", "\"/* x */\" \"\\", {{"\"/* x */\"", S}, {"\"\\", S}}},
  });
}

TEST(GrammarScanner, WordsByGrammar) {
  // A name becomes a function when "(" follows on the same line, blanks allowed: "foo (1)" counts,
  // "foo\n(1)" does not. SQL words match in either case, Python's do not. Names end at "-" and
  // "?", so "flowchart-elk" colours just "flowchart".
  expectCases({
      {"sql", "Select x FROM t WHERE Count(*) > 1 AND y IS NULL",
       {{"Select", K}, {"FROM", K}, {"WHERE", K}, {"Count", F}, {"1", N}, {"AND", K}, {"IS", K}, {"NULL", N}}},
      {"sql", "varchar Varchar", {{"varchar", T}, {"Varchar", T}}},
      {"python", "True true None", {{"True", N}, {"None", N}}},
      {"python", "def f(self): print(len(x))", {{"def", K}, {"f", F}, {"self", F}, {"print", F}, {"len", F}}},
      {"python", "@decorator\nclass A: pass", {{"@decorator", F}, {"class", K}, {"A", T}, {"pass", K}}},
      {"js", "foo (1)", {{"foo", F}, {"1", N}}},
      {"js", "foo\n(1)", {{"1", N}}},
      {"swift", "let s: String", {{"let", K}, {"String", T}}},
      {"go", "var s String", {{"var", K}}},
      {"go", "x := iota + len(y)", {{"iota", N}, {"len", F}}},
      {"ts", "let x: number = null", {{"let", K}, {"number", T}, {"null", N}}},
      {"js", "let x: number", {{"let", K}}},
      {"cpp", "template <typename T> auto p = nullptr;",
       {{"template", K}, {"typename", K}, {"auto", K}, {"nullptr", N}}},
      {"c", "nullptr NULL", {{"NULL", N}}},
      {"mermaid", "flowchart-elk TD\n  A --> B", {{"flowchart", T}, {"TD", K}}},
      {"mermaid", "cherry-pick", {}},
      {"ruby", "defined?(x)", {}},
      {"kotlin", "fun main() { val x = null }", {{"fun", K}, {"main", F}, {"val", K}, {"null", N}}},
      {"rust", "fn main() -> Option<u8> {}", {{"fn", K}, {"main", F}, {"Option", T}, {"u8", T}}},
      {"zig", "const x: u8 = @intCast(y);", {{"const", K}, {"u8", T}, {"@intCast", F}}},
      // "@" without atNames is skipped and the word after it scanned alone.
      {"c", "@interface", {}},
      {"go", "@Foo x()", {{"x", F}}},
  });
}

// A quote read wrongly would colour the rest of the block inside out.
TEST(GrammarScanner, QuotesThatOpenNoString) {
  // In Rust a single quote opens a literal only if one character or one escape and then a closing
  // quote follow. Otherwise the quote alone is skipped and scanning goes on, which is why "static"
  // in a lifetime still comes out as a keyword. In JavaScript and TypeScript "$" belongs to the
  // name, so "$this" and "my$class" hide the keywords inside them.
  expectCases({
      {"rust", "let q = '\"';\nlet r = \"after\";",
       {{"let", K}, {"'\"'", S}, {"let", K}, {"\"after\"", S}}},
      {"rust", "'x' '\\'' '\\u{1F600}' '\\n' '\U0001F600'",
       {{"'x'", S}, {"'\\''", S}, {"'\\u{1F600}'", S}, {"'\\n'", S}, {"'\U0001F600'", S}}},
      // Lifetimes and stray quotes stay as they are.
      {"rust", "fn f<'a>(x: &'static str) -> &'a u8", {{"fn", K}, {"static", K}, {"str", T}, {"u8", T}}},
      {"rust", "'ab", {}},
      {"rust", "'\\n x", {}},
      {"js", "$this my$class $ $(x) _$", {{"$", F}}},
      {"ts", "const $el: number = 1", {{"const", K}, {"number", T}, {"1", N}}},
      // Elsewhere "$" is still no name character.
      {"python", "$class", {{"class", K}}},
  });
}

TEST(GrammarScanner, RubySigilsAndSymbols) {
  // A colon starts a symbol at the start of the text or after a blank, not after a name or another
  // colon. In "@@count" the first "@" is passed over and the second begins the variable.
  expectCases({
      {"ruby", "x = :name", {{":name", N}}},
      {"ruby", ":name", {{":name", N}}},
      {"ruby", "a::b x:y", {}},
      {"ruby", "@count", {{"@count", V}}},
      {"ruby", "@@count", {{"@count", V}}},
      {"ruby", "@ 1", {{"1", N}}},
      {"rb", "def to_s; nil end", {{"def", K}, {"nil", N}, {"end", K}}},
  });
}

TEST(GrammarScanner, Numbers) {
  // A sign joins a number only as part of a decimal exponent. In "0x1e+5" the "e" is a hex digit,
  // so the number ends at "0x1e", the "+" is skipped and "5" is read as a second number.
  expectCases({
      {"c", "1.5 .5 1e-3 1e+5 x1", {{"1.5", N}, {".5", N}, {"1e-3", N}, {"1e+5", N}}},
      {"c", "a.5", {{"5", N}}},
      {"c", "0x1e+5", {{"0x1e", N}, {"5", N}}},
      {"c", "0xFFu 1_000 10uL", {{"0xFFu", N}, {"1_000", N}, {"10uL", N}}},
      {"c", "1..5", {{"1", N}, {"5", N}}},  // the second "." follows another "."
      {"c", "1.x", {{"1", N}}},
      {"c", "x-1", {{"1", N}}},
      {"c", "1e-", {{"1e-", N}}},
  });
}

// Offsets are UTF-16 code units: a character outside the Basic Multilingual
// Plane counts two, and each of its halves is a name character.
TEST(GrammarScanner, Utf16Offsets) {
  const std::u16string code = u"x = \"\U0001F600\" // \U0001F600\nif \U0001F600a1";
  const auto spans = SyntaxHighlighter::spans(code, u"js");
  // The last name, the emoji with "a1", gives no span, because its halves are name characters and
  // the "1" is therefore inside a name. The check is an ASSERT since the indexes below need three
  // elements.
  ASSERT_EQ(spans.size(), 3u);
  // The quote is at 4, the pair fills 5 and 6, and the closing quote is at 7: four units from 4.
  EXPECT_EQ(spans[0], (SyntaxSpan{{4, 4}, TextRole::string}));
  EXPECT_EQ(spans[1], (SyntaxSpan{{9, 5}, TextRole::comment}));
  EXPECT_EQ(spans[2], (SyntaxSpan{{15, 2}, TextRole::keyword}));
  EXPECT_TRUE(wellFormed(spans, code.size()));
  // A lone surrogate is scanned as a letter as well.
  const std::u16string lone = u"\xD800x(1)";
  // The surrogate and the "x" form one name of two units, a function because "(" follows. The "1"
  // has a span of its own, so only the front is compared.
  EXPECT_EQ(SyntaxHighlighter::spans(lone, u"c").front(), (SyntaxSpan{{0, 2}, TextRole::function}));
}

}  // namespace
}  // namespace lumard::test
