/*
 * Checks highlighting for shell, HTML, JSON, YAML, TOML, CSS, diff and TeX, whose colours depend
 * on where a word stands more than on word lists. Each test passes one language and a table of
 * snippets to expectCases, which highlights every row and compares the full list of coloured
 * pieces. The YAML locale test stands apart: it changes the process-wide locale, so it must put
 * the old one back before later tests run.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "HighlightSupport.h"

namespace lumard::test {
namespace {

constexpr TextRole K = TextRole::keyword, S = TextRole::string, C = TextRole::comment, N = TextRole::number,
                   T = TextRole::type, F = TextRole::function, V = TextRole::variable;

// The language is not part of the row, since one table serves one language.
struct Case {
  const char *code;
  Marked expected;
};

void expectCases(const char *info, std::initializer_list<Case> cases) {
  for (const Case &c : cases) EXPECT_EQ(highlight(c.code, info), c.expected) << info << ": " << c.code;
}

TEST(HandScanners, Shell) {
  // The first word of a command is a function, and the scanner expects a command again after ";",
  // "|", "&&", "$(", a line feed and keywords such as "then" and "do". An assignment in front
  // keeps that place open, so in "X=1 y" it is "y" that is coloured, while "all" in "make VAR=x
  // all" is a plain argument. A number must fill its word: "2" counts, "1.5s" does not. "#" opens
  // a comment only at the start of a word.
  expectCases("bash", {
      {"$ ls -la", {{"$", C}, {"ls", F}, {"-la", T}}},
      {"X=1 y", {{"X", V}, {"1", N}, {"y", F}}},
      {"if true; then echo hi; fi", {{"if", K}, {"true", F}, {"then", K}, {"echo", F}, {"fi", K}}},
      {"cd /tmp", {{"cd", F}}},
      {"echo $HOME ${X} $(date)", {{"echo", F}, {"$HOME", V}, {"${X}", V}, {"$(", V}, {"date", F}}},
      {"echo $? $1 ${open\nx", {{"echo", F}, {"$?", V}, {"$1", V}, {"${open", V}, {"x", F}}},
      {"echo $", {{"echo", F}, {"$", V}}},
      {"for f in a b; do rm -rf \"$f\" 'x'; done",
       {{"for", K}, {"in", K}, {"do", K}, {"rm", F}, {"-rf", T}, {"\"$f\"", S}, {"'x'", S}, {"done", K}}},
      {"grep --color=auto x # note\n# whole", {{"grep", F}, {"--color", T}, {"# note", C}, {"# whole", C}}},
      {"a#b", {{"a#b", F}}},
      {"cmd \\\n  arg", {{"cmd", F}}},  // a continued line keeps its command
      {"ls | wc -l && ./run.sh", {{"ls", F}, {"wc", F}, {"-l", T}, {"./run.sh", F}}},
      {"sleep 1.5s; sleep 2", {{"sleep", F}, {"sleep", F}, {"2", N}}},
      {"make VAR=x all", {{"make", F}, {"VAR", V}}},
      {"'open\nstill", {{"'open\nstill", S}}},
      {"-x", {{"x", F}}},  // a leading "-" is passed over
      // Quotes after "$", after a backslash and inside a command word.
      {"IFS=$'\\n'\nfor f in *; do", {{"IFS", V}, {"'\\n'", S}, {"for", K}, {"in", K}, {"do", K}}},
      {"printf $\"Usage: %s\\n\" \"$0\"\nexit 1",
       {{"printf", F}, {"\"Usage: %s\\n\"", S}, {"\"$0\"", S}, {"exit", K}, {"1", N}}},
      {"echo $'it\\'s' x", {{"echo", F}, {"'it\\'s'", S}}},
      {"echo \\' \\\" x\ny=1", {{"echo", F}, {"y", V}, {"1", N}}},
      {"*/*'\n') x", {{"/*", F}, {"'\n'", S}}},
      {"it\\'s ok", {{"it\\'s", F}}},
  });
}

TEST(HandScanners, Markup) {
  // A tag's span takes in "<" or "</" and the name, and its closing bracket is a piece of its own.
  // An entity needs its ";" and a name of at most eleven letters: "&abcdefghijk;" passes, one
  // letter more does not. In "<!-->" the opening dashes also serve as the closing ones, so the
  // comment ends there.
  expectCases("html", {
      {"<a href=\"x\">T &amp; U</a>",
       {{"<a", K}, {"href", V}, {"\"x\"", S}, {">", K}, {"&amp;", N}, {"</a", K}, {">", K}}},
      {"&amp x", {}},
      {"&abcdefghijkl;", {}},
      {"&#x27; &abcdefghijk;", {{"&#x27;", N}, {"&abcdefghijk;", N}}},
      {"<!--> x <!-- y", {{"<!-->", C}, {"<!-- y", C}}},
      {"<!DOCTYPE html><br/><?xml v='1'?>",
       {{"<!DOCTYPE", K}, {"html", V}, {">", K}, {"<br", K}, {"/>", K}, {"<?xml", K}, {"v", V}, {"'1'", S},
        {"?>", K}}},
      {"a < b <x:y.z data-k=1 @click", {{"<x:y.z", K}, {"data-k", V}, {"@click", V}}},
  });
}

TEST(HandScanners, Json) {
  // A string is a key only if a colon follows on the same line, with blanks between them allowed.
  // With a line feed before the colon, "k" stays a string.
  expectCases("json", {
      {"{\"a\": -1.5e3, \"b\": [true, null], \"c\": \"s\"}",
       {{"\"a\"", V}, {"-1.5e3", N}, {"\"b\"", V}, {"true", N}, {"null", N}, {"\"c\"", V}, {"\"s\"", S}}},
      {"// c\n\"k\"\n: 1 nope", {{"// c", C}, {"\"k\"", S}, {"1", N}}},
      {"\"open\n\"x\\\"\" :", {{"\"open", S}, {"\"x\\\"\"", V}}},
  });
}

TEST(HandScanners, Yaml) {
  // An unquoted key needs a blank or a line end after its colon, so "b:c" and the colon in "http:"
  // start nothing. A number must fill the whole value, which leaves "1x" plain. The accepted forms
  // are those of C's floating-point reader: "0x1p3", "-inf" and "nan" count, ".inf" does not.
  expectCases("yaml", {
      {"key: yes", {{"key", V}, {"yes", N}}},
      {"- name: x", {{"name", V}}},
      {"k: a:b", {{"k", V}}},
      {"v: 1.0 # c", {{"v", V}, {"1.0", N}, {"# c", C}}},
      {"---\na: ~\nb: NULL\nc: 0x1p3\nd: .inf\ne: -inf\nf: nan\n...",
       {{"---", K}, {"a", V}, {"~", N}, {"b", V}, {"NULL", N}, {"c", V}, {"0x1p3", N}, {"d", V}, {"e", V},
        {"-inf", N}, {"f", V}, {"nan", N}, {"...", K}}},
      // After a quoted key the ":" starts a plain value that runs to the line end.
      {"\"q k\": 'v' \n'x':1", {{"\"q k\"", V}, {"'x'", V}}},
      {"a: &anchor\nb: *anchor", {{"a", V}, {"&anchor", T}, {"b", V}, {"*anchor", T}}},
      {"url: http://x#y", {{"url", V}}},
      {"a: 1x\nb:c\n- - 2\n  -3", {{"a", V}, {"2", N}, {"-3", N}}},
      {"n: 1e5 \nm: 12", {{"n", V}, {"1e5", N}, {"m", V}, {"12", N}}},
  });
  // A long plain value is read whole, however long.
  const std::string zeros(600, '0');
  // One followed by 600 zeros is beyond the range of a double, so a value that overflows must
  // still count as a number.
  EXPECT_EQ(highlight("k: 1" + zeros, "yaml"), (Marked{{"k", V}, {"1" + zeros, N}}));
  // The "x" stands after 601 digits. A reader that looked at just the first part would take the
  // value for a number.
  EXPECT_EQ(highlight("k: 1" + zeros + "x", "yaml"), (Marked{{"k", V}}));
}

// The number test reads in the C locale whatever the process locale is.
TEST(HandScanners, YamlNumbersIgnoreTheProcessLocale) {
  const char *old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the query returned.
  const std::string saved = old ? old : "C";
  // The second locale is tried only if the first is not installed. A failed call leaves the locale
  // as it was, so the skip has nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma";
  // Read with a decimal comma, the two results would swap: "1.5" would stop at the point and "1,5"
  // would pass.
  EXPECT_EQ(highlight("a: 1.5\nb: 1,5", "yaml"), (Marked{{"a", V}, {"1.5", N}, {"b", V}}));
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(HandScanners, Toml) {
  // A name is a key only at the start of a line, so "t" and "u", which follow a value on the same
  // line, stay plain. The same holds for ";" as a comment mark. An unclosed "[open" ends with its
  // line and the next line is read afresh. In a date each "-" begins a new signed number, giving
  // 1979, -05 and -27.
  expectCases("toml", {
      {"[[a]]", {{"[[a]]", T}}},
      {"[a] x", {{"[a]", T}}},
      {"[open\nk = 1", {{"[open", T}, {"k", V}, {"1", N}}},
      {"port = 8080", {{"port", V}, {"8080", N}}},
      {"x = -5", {{"x", V}, {"-5", N}}},
      {"; c\nk = 1 ; no\n# d", {{"; c", C}, {"k", V}, {"1", N}, {"# d", C}}},
      {"s = \"\"\"a\nb\"\"\" t = '''c\nd''' u = 'e\\'",
       {{"s", V}, {"\"\"\"a\nb\"\"\"", S}, {"'''c\nd'''", S}, {"'e\\'", S}}},
      {"on = true\noff = false x", {{"on", V}, {"true", N}, {"off", V}, {"false", N}}},
      {"d = 1979-05-27", {{"d", V}, {"1979", N}, {"-05", N}, {"-27", N}}},
  });
}

TEST(HandScanners, Css) {
  // The same kind of name gets its role from its place: a type in a selector or a media condition,
  // a variable before the colon of a declaration. Likewise "#id" is a type and "#fff" a number.
  // The "//" inside url(...) opens no comment, though one after the block does.
  expectCases("css", {
      {"a:hover { color: #fff; margin: -2px; }",
       {{"a", T}, {"hover", T}, {"color", V}, {"#fff", N}, {"margin", V}, {"-2px", N}}},
      {"p { background: rgb(0,0,0); }", {{"p", T}, {"background", V}, {"rgb", F}, {"0", N}, {"0", N}, {"0", N}}},
      {"@media (max-width: 50%) { .a { width: 1.5em } }",
       {{"@media", K}, {"max-width", T}, {"50%", N}, {".a", T}, {"width", V}, {"1.5em", N}}},
      {"/* c */ #id { $x: 1; }", {{"/* c */", C}, {"#id", T}, {"$x", V}, {"1", N}}},
      {"a { b: url(http://x) } // c", {{"a", T}, {"b", V}, {"url", F}, {"// c", C}}},
      {"a { font: 'x' \"y\"; } }}", {{"a", T}, {"font", V}, {"'x'", S}, {"\"y\"", S}}},
      {"a { b: c d:e }", {{"a", T}, {"b", V}}},
      {"/* open", {{"/* open", C}}},
  });
}

TEST(HandScanners, Diff) {
  // File headers must be told apart before the first character decides, or "--- a/x" and "+++ b/x"
  // would be coloured as a removed and an added line. Context lines and blank lines get no colour.
  expectCases("diff", {
      {"diff --git a/x b/x\nindex 1..2\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-x\n+y\n same\n\n",
       {{"diff --git a/x b/x", T}, {"index 1..2", T}, {"--- a/x", T}, {"+++ b/x", T}, {"@@ -1 +1 @@", K},
        {"-x", V}, {"+y", S}}},
      {"-", {{"-", V}}},
  });
}

TEST(HandScanners, Tex) {
  // The name in braces after \begin or \end is a type, even with blanks before the brace. Empty
  // braces add nothing, and an unclosed name stops at the line feed. A backslash before a
  // non-letter makes a two-character command, and one at the end of the text stands alone.
  expectCases("tex", {
      {"\\begin{align} x & y \\end{align}", {{"\\begin", K}, {"align", T}, {"&", K}, {"\\end", K}, {"align", T}}},
      {"\\\\ \\{", {{"\\\\", K}, {"\\{", K}}},
      {"$x$", {}},
      {"\\frac{1}{2.5} % c\n\\", {{"\\frac", K}, {"1", N}, {"2.5", N}, {"% c", C}, {"\\", K}}},
      {"\\begin {x} \\begin\t{y} \\end{} \\begin{open\n", {{"\\begin", K}, {"x", T}, {"\\begin", K}, {"\\end", K}, {"\\begin", K}, {"open", T}}},
      {"\\make@name", {{"\\make@name", K}}},
  });
}

}  // namespace
}  // namespace lumard::test
