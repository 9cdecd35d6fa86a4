/*
 * Lexes short sources to the end and checks the text, kind and byte position of the tokens. The
 * lexAll helpers drive Lexer::next() until the end token and keep that token too, so expected
 * sizes are one more than the visible tokens. The cases cover blanks, comments, control sequences
 * and broken UTF-8.
 */
#include "tex/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumard::tex {
namespace {

// Copies the token's text, so a result does not depend on the lexer that made it.
struct Lexed {
  std::string text;
  uint8_t kind;
  uint32_t pos;
};

std::vector<Lexed> lexAll(Lexer lx) {
  std::vector<Lexed> out;
  for (Token t = lx.next();; t = lx.next()) {
    out.push_back({std::string(t.view()), t.kind, t.pos});
    if (t.kind == kEnd) break;
  }
  return out;
}

std::vector<Lexed> lexAll(std::string_view src) { return lexAll(Lexer(src)); }

TEST(TexLexer, CommentsVanishWithTheirLineAndItsLeadingBlanks) {
  // The comment takes its newline and the next line's two blanks with it, leaving one blank at 1
  // and b at 11.
  auto t = lexAll("a % note\n  b");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, "a");
  EXPECT_EQ(t[1].kind, kSpace);
  EXPECT_EQ(t[1].text, " ");
  EXPECT_EQ(t[1].pos, 1u);
  EXPECT_EQ(t[2].text, "b");
  EXPECT_EQ(t[2].pos, 11u);
  EXPECT_EQ(t[3].kind, kEnd);
  EXPECT_EQ(t[3].pos, 12u);
}

TEST(TexLexer, ControlWordsSwallowFollowingBlanksControlSymbolsDoNot) {
  auto t = lexAll("\\alpha  x");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "\\alpha");
  EXPECT_EQ(t[0].kind, kControl);
  EXPECT_EQ(t[1].text, "x");

  t = lexAll("\\, x");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, "\\,");
  EXPECT_EQ(t[1].kind, kSpace);
  EXPECT_EQ(t[2].text, "x");
}

TEST(TexLexer, NamesLettersAndAt) {
  auto t = lexAll("\\@ifnextchar\\a1");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, "\\@ifnextchar");
  EXPECT_EQ(t[1].text, "\\a");
  EXPECT_EQ(t[2].text, "1");
}

TEST(TexLexer, CharactersAbsorbCombiningMarksAndBadBytes) {
  // The accent U+0301 is two bytes and joins the e, so x starts at 3.
  auto t = lexAll("e\xcc\x81x");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "e\xcc\x81");
  EXPECT_EQ(t[1].pos, 3u);

  t = lexAll("\x80");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "\x80");
  EXPECT_EQ(t[0].kind, kChar);

  // A sequence cut short by the end stays within the source.
  t = lexAll("\xe2\x88");
  // The byte E2 announces three bytes but two are there; both go into one token.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "\xe2\x88");
}

TEST(TexLexer, TrailingBackslashIsAControlSequence) {
  auto t = lexAll("a\\");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].text, "\\");
  EXPECT_EQ(t[1].kind, kControl);
}

TEST(TexLexer, FixedPositionMarksEveryToken) {
  std::string_view src = "\\frac ab";
  // With a position given, all tokens report it, the end token included.
  for (const Lexed &t : lexAll(Lexer(src, 42))) EXPECT_EQ(t.pos, 42u) << t.text;
}

TEST(TexLexer, CommentAtEndAndEmptySource) {
  auto t = lexAll("x%");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].kind, kEnd);
  EXPECT_EQ(lexAll("").size(), 1u);
}

}  // namespace
}  // namespace lumard::tex
