// The inline pass: scan items, emphasis resolution and the nodes under a leaf.
#include "md/entities.h"
#include "md/inline_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace lumard::md;

namespace {

// One paragraph-like leaf: a segment per line, from the first non-blank byte;
// the last line loses its trailing spaces and tabs.
std::vector<Segment> segmentsOf(const std::string &text) {
  std::vector<Segment> segments;
  size_t start = 0;
  // The comparison includes the end of the text, so an empty text or one that ends in a newline
  // still gives an empty last segment. back() below relies on there being at least one.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t s = start;
    while (s < end && (text[s] == ' ' || text[s] == '\t')) ++s;
    // Lines before the last keep their trailing spaces, because two of them before the newline
    // make a hard break. The newline itself is in no segment.
    segments.push_back({uint32_t(s), uint32_t(end - s)});
    start = end + 1;
  }
  Segment &last = segments.back();
  while (last.len && (text[last.start + last.len - 1] == ' ' || text[last.start + last.len - 1] == '\t'))
    --last.len;
  return segments;
}

// A compact picture of the inline nodes: kind names, source texts, children.
class Renderer {
 public:
  // Both arguments are held by reference and must outlive the renderer.
  Renderer(const std::string &source, const Builder &builder) : source_(source), b_(builder) {}

  // Follows first_child and then next_sibling, while node() calls back here for containers. The
  // depth of calls equals the depth of the tree, so it suits the shallow trees of these tests.
  std::string children(uint32_t parent) const {
    std::string out;
    for (uint32_t c = b_[parent].first_child; c != LUMARD_NONE; c = b_[c].next_sibling) {
      if (!out.empty()) out += ' ';
      out += node(c);
    }
    return out;
  }

 private:
  std::string text(uint32_t start, uint32_t len) const { return source_.substr(start, len); }

  std::string node(uint32_t i) const {
    const LumardNode &n = b_[i];
    switch (n.kind) {
      case LUMARD_TEXT: return '"' + text(n.start, n.len) + '"';
      case LUMARD_SOFT_BREAK: return "SB";
      case LUMARD_HARD_BREAK: return "HB";
      case LUMARD_EMPHASIS: return "em(" + children(i) + ")";
      case LUMARD_STRONG: return "strong(" + children(i) + ")";
      case LUMARD_STRIKE: return "del(" + children(i) + ")";
      // The range of a code span is its content without the backticks. An emphasis range does
      // include its delimiters, which is why that kind prints its children instead.
      case LUMARD_CODE_SPAN: return "code\"" + text(n.start, n.len) + '"';
      // The destination is a range of the source. For a reference link it lies in the definition,
      // far from the link text.
      case LUMARD_LINK: return "link[" + text(n.aux, n.aux_len) + "](" + children(i) + ")";
      case LUMARD_IMAGE: return "img[" + text(n.aux, n.aux_len) + "](" + children(i) + ")";
      case LUMARD_AUTOLINK: return std::string(n.flags & LUMARD_FLAG_BARE ? "bare" : "auto") + "<" + text(n.aux, n.aux_len) + ">";
      case LUMARD_HTML_INLINE: return "html\"" + text(n.start, n.len) + '"';
      case LUMARD_ENTITY: {
        char buf[32];
        // For an entity aux_len is not a length but a second code point, or 0 for none.
        // &NotEqualTilde; prints as ent(2242,338); with a single code point the next line replaces
        // the buffer.
        std::snprintf(buf, sizeof buf, "ent(%X%s%X)", n.aux, n.aux_len ? "," : "", n.aux_len);
        if (!n.aux_len) std::snprintf(buf, sizeof buf, "ent(%X)", n.aux);
        return buf;
      }
      case LUMARD_EMOJI: return "emoji(" + std::string(emojiShortcode(n.aux)) + ")";
      // The level tells the delimiters apart: 1 for single dollars, 2 for dollars with backticks,
      // 3 for double dollars.
      case LUMARD_MATH_INLINE: return "math" + std::to_string(n.level) + "(" + children(i) + ")";
      default: return "?";
    }
  }

  const std::string &source_;
  const Builder &b_;
};

struct Parsed {
  std::string source;
  Builder builder;
  std::string inlines;
};

Parsed parseLeaf(const std::string &text, const ReferenceMap *references = nullptr) {
  // The parser is given the copy in p.source, not the argument. The nodes hold offsets, so they
  // stay valid when p is returned.
  Parsed p{text, {}, {}};
  NodeTemplate leaf;
  leaf.kind = LUMARD_PARAGRAPH;
  // The leaf has to be added first: it becomes node 0, the index passed to parse() as the parent
  // of the inline nodes and read again by children(0).
  p.builder.add(LUMARD_NONE, leaf);
  auto segments = segmentsOf(p.source);
  InlineParser parser(reinterpret_cast<const uint8_t *>(p.source.data()), p.source.size(), references);
  parser.parse(p.builder, segments.data(), segments.size(), 0);
  p.inlines = Renderer(p.source, p.builder).children(0);
  return p;
}

std::string inlines(const std::string &text, const ReferenceMap *references = nullptr) {
  return parseLeaf(text, references).inlines;
}

struct Case {
  const char *input;
  const char *expected;
};

// The inputs are C strings, so one with a NUL byte has to go to inlines() directly with an
// explicit length.
void expectCases(const std::vector<Case> &cases, const ReferenceMap *references = nullptr) {
  for (const Case &c : cases) EXPECT_EQ(inlines(c.input, references), c.expected) << "input: " << c.input;
}

}  // namespace

TEST(InlineScan, DelimiterRunsAndFlanking) {
  auto kinds = [&](const std::string &s) {
    InlineParser p(reinterpret_cast<const uint8_t *>(s.data()), s.size(), nullptr);
    Segment seg{0, uint32_t(s.size())};
    // Stops after the scan, before delimiters are paired. The letters show what the scan alone
    // decided: D with the run length for a delimiter run, T for any other item.
    p.scanOnly(&seg, 1);
    std::string out;
    for (const InlineItem &item : p.items())
      out += item.kind == ItemKind::delimiterRun ? "D" + std::to_string(item.runLength) : std::string("T");
    return out;
  };
  // A run of three tildes is no delimiter, and it joins the text around it into a single item.
  EXPECT_EQ(kinds("~~~a~~~"), "T");
  EXPECT_EQ(kinds("~a~"), "D1TD1");
  EXPECT_EQ(kinds("~~a~~"), "D2TD2");
  EXPECT_EQ(kinds("_a_b"), "D1T");  // the second `_` neither opens nor closes
  // Unlike an underscore, a star between two letters still counts as a delimiter.
  EXPECT_EQ(kinds("*a*b"), "D1TD1T");
}

TEST(Inline, Emphasis) {
  // In "*a**b*" the inner run could open or close, and 1 + 2 is a multiple of 3, so it pairs with
  // neither neighbour and stays text. Tildes pair just with a run of equal length. In "*a _b* c_"
  // the star closes first and takes the underscore opener between out of play.
  expectCases({
      {"*a*", "em(\"a\")"},
      {"***a***", "em(strong(\"a\"))"},
      {"**a*", "\"*\" em(\"a\")"},
      {"*a**b*", "em(\"a\" \"**\" \"b\")"},
      {"***a** b*", "em(strong(\"a\") \" b\")"},
      {"~a~", "del(\"a\")"},
      {"~~a~~", "del(\"a\")"},
      {"~~a~", "\"~~\" \"a\" \"~\""},
      {"_a_b", "\"_\" \"a_b\""},
      {"a * b", "\"a * b\""},
      {"__a__", "strong(\"a\")"},
      {"*a _b* c_", "em(\"a \" \"_\" \"b\") \" c\" \"_\""},
  });
}

TEST(Inline, EmphasisRangesCoverDelimiters) {
  Parsed p = parseLeaf("*a* and **b**");
  const auto &nodes = p.builder.nodes();
  uint32_t em = nodes[0].first_child;
  EXPECT_EQ(nodes[em].kind, LUMARD_EMPHASIS);
  EXPECT_EQ(nodes[em].start, 0u);
  EXPECT_EQ(nodes[em].len, 3u);
  // The text " and " lies between the two, hence two steps. It covers bytes 3 to 7, so the strong
  // starts at 8.
  uint32_t strong = nodes[nodes[em].next_sibling].next_sibling;
  EXPECT_EQ(nodes[strong].kind, LUMARD_STRONG);
  EXPECT_EQ(nodes[strong].start, 8u);
  EXPECT_EQ(nodes[strong].len, 5u);
}

TEST(Inline, CodeSpans) {
  // One space is removed at each end unless the content is all spaces. A line break splits the
  // span into two code nodes with a soft break between them. Without a closer of the same length
  // the backticks are text.
  expectCases({
      {"`a`", "code\"a\""},
      {"``a`", "\"``a`\""},
      {"` a `", "code\"a\""},
      {"`  `", "code\"  \""},
      {"`` a`b ``", "code\"a`b\""},
      {"`a\nb`", "code\"a\" SB code\"b\""},
      {"`*a*`", "code\"*a*\""},
  });
}

TEST(Inline, Math) {
  // A single dollar does not open before a space and does not close before a digit, which keeps
  // prices as text. Double dollars around blank content make no formula. An escaped dollar closes
  // nothing, and its backslash stays in the content.
  expectCases({
      {"$x$", "math1(\"x\")"},
      {"$5 and $6", "\"$5 and $6\""},
      {"$x$5", "\"$x$5\""},
      {"$x$$", "\"$x$$\""},
      {"$`a`$", "math2(\"a\")"},
      {"a $$x$$ b", "\"a \" math3(\"x\") \" b\""},
      {"a $$ $$ b", "\"a $$ $$ b\""},
      {"$a\nb$", "math1(\"a\" SB \"b\")"},
      {"$ a$", "\"$ a$\""},
      {"$a\\$b$", "math1(\"a\\$b\")"},
  });
}

// Code spans bind before math: a `$` or `$$` inside a code span closes no
// formula, while one past it still does.
TEST(Inline, MathClosersInsideCodeSpansCloseNothing) {
  // In the first case the lone dollar pair after the first code span has its next partner inside
  // the second one, so it stays text. In "$$a `$$` b$$" the formula opens first, skips the pair
  // between the backticks and ends at the last one; the backticks are then plain content.
  expectCases({
      {"`$a$$b` (x $$) and `$$` is code", "code\"$a$$b\" \" (x $$) and \" code\"$$\" \" is code\""},
      {"a $$b `$$` c", "\"a $$b \" code\"$$\" \" c\""},
      {"a $b `$` c", "\"a $b \" code\"$\" \" c\""},
      {"$$a `$$` b$$", "math3(\"a `$$` b\")"},
      {"$a `$` b$", "math1(\"a `$` b\")"},
      {"$a `b$ c", "math1(\"a `b\") \" c\""},  // a lone backtick opens no span
      {"$a``b$ `c`", "math1(\"a``b\") \" \" code\"c\""},
      {"$x$ `$y$`", "math1(\"x\") \" \" code\"$y$\""},
      {"$a \\`$ b`", "math1(\"a \\`\") \" b`\""},  // an escaped backtick opens none
  });
}

// A leaf of many pieces is emitted as it is scanned, in parts; the nodes
// must be those of one emission: the same pieces in every repeat, and
// containers that span parts (an emphasis, a link) still whole.
TEST(Inline, LongLeavesGiveTheTreeOfOneEmission) {
  const std::string unit = "*b* [c](u) `d` $x$ <i>e</i> &amp; :smile: \\* http://a.b f";
  const std::string one = inlines(unit);
  std::string leaf = unit, expected = one;
  // Together with the starting copy this gives 2000 lines, joined by newlines in the leaf and by
  // SB in the expected picture.
  for (int i = 1; i < 2000; ++i) {
    leaf += "\n" + unit;
    expected += " SB " + one;
  }
  EXPECT_EQ(inlines(leaf), expected);
  // An opener left waiting keeps the parts from being emitted before it
  // closes.
  EXPECT_EQ(inlines("*" + leaf + "*"), "em(" + expected + ")");
  // (A link holds no link, bare ones included.)
  std::string linkless = "*b* c `d` $x$ <i>e</i> &amp; :smile: \\* f";
  // Each round doubles the text, so 11 rounds give 2048 lines.
  for (int i = 0; i < 11; ++i) linkless += "\n" + linkless;
  const std::string inner = inlines(linkless);
  EXPECT_EQ(inlines("[" + linkless + "](z)"), "link[z](" + inner + ")");
  // The added star joins the first star of the text into a run of two. The inner one pairs as
  // before, while the outer one finds no closer through the whole leaf and ends as text.
  EXPECT_EQ(inlines("a *" + linkless), "\"a \" \"*\"" + (" " + inner));
  // Text that goes on past a part stays one node.
  std::string formulas, texts;
  for (int i = 0; i < 3000; ++i) {
    formulas += "$x$ a\\*b ";
    texts += std::string(i ? " " : "") + "math1(\"x\") \" a\" \"*b \"";
  }
  // segmentsOf() trims the blank at the end of the leaf. The last expected piece therefore loses
  // its space and quote, and the quote is put back.
  EXPECT_EQ(inlines(formulas), texts.substr(0, texts.size() - 2) + "\"");
}

TEST(Inline, BreaksAndEscapes) {
  // A tab before the newline does not count towards a hard break and stays in the text. A
  // backslash before a letter is kept; before a star it is skipped by starting a new text node at
  // the star.
  expectCases({
      {"a  \nb", "\"a\" HB \"b\""},
      {"a \nb", "\"a\" SB \"b\""},
      {"a\\\nb", "\"a\" HB \"b\""},
      {"a\t\nb", "\"a\t\" SB \"b\""},
      {"\\*a\\*", "\"*a\" \"*\""},
      {"\\a", "\"\\a\""},
  });
}

TEST(Inline, BreakPositionIsTheNextLinesFirstByte) {
  Parsed p = parseLeaf("a  \n   b");
  const auto &nodes = p.builder.nodes();
  uint32_t hb = nodes[nodes[0].first_child].next_sibling;
  EXPECT_EQ(nodes[hb].kind, LUMARD_HARD_BREAK);
  // The indent of the second line is skipped: the newline is byte 3, the blanks are 4 to 6 and "b"
  // is 7.
  EXPECT_EQ(nodes[hb].start, 7u);
  EXPECT_EQ(nodes[hb].len, 0u);
}

TEST(Inline, LinksAndImages) {
  // A link holds no other link, so the inner one wins and the outer brackets become text; an image
  // may hold one. Brackets bind before emphasis, which leaves both stars in "*[a*](b)" as text.
  expectCases({
      {"[a](b \"t\")", "link[b](\"a\")"},
      {"[a](<b c>)", "link[b c](\"a\")"},
      {"[a](b))", "link[b](\"a\") \")\""},
      {"[a]()", "link[](\"a\")"},
      {"[a [b](c) d](e)", "\"[\" \"a \" link[c](\"b\") \" d](e)\""},
      {"![a [b](c)](d)", "img[d](\"a \" link[c](\"b\"))"},
      {"[*a*](b)", "link[b](em(\"a\"))"},
      {"*[a*](b)", "\"*\" link[b](\"a\" \"*\")"},
      {"[a](b 'c' )", "link[b](\"a\")"},
      {"[a](b (c(d)))", "\"[\" \"a](b (c(d)))\""},
  });
  // Parentheses in a destination may nest 32 deep. At 33 the whole construct falls back to text.
  std::string deep = "[a](" + std::string(33, '(') + "b" + std::string(33, ')') + ")";
  EXPECT_EQ(inlines(deep).substr(0, 4), "\"[\" ");
  std::string ok = "[a](" + std::string(32, '(') + "b" + std::string(32, ')') + ")";
  EXPECT_EQ(inlines(ok).substr(0, 5), "link[");
}

TEST(Inline, ReferenceLinks) {
  std::string defs = "[a]: /A\n[b]: /B\n";
  ReferenceMap refs;
  refs["a"] = {5, 2};
  // Keys are the labels in folded form, lower case with each run of blanks as one space, so "Foo",
  // a newline and "Bar" match. "b" is left out of the map on purpose of the lookup: "[a][b]" stays
  // text even though "a" is known.
  refs["foo bar"] = {13, 2};
  std::vector<Case> cases = {
      {"[a][]", "link[/A](\"a\")"},
      {"[a]", "link[/A](\"a\")"},
      {"[A]", "link[/A](\"A\")"},
      {"[x][a]", "link[/A](\"x\")"},
      {"[a][b]", "\"[\" \"a]\" \"[\" \"b]\""},
      {"[Foo\n  Bar]", "link[/B](\"Foo\" SB \"Bar\")"},
  };
  for (const Case &c : cases) {
    std::string source = defs + c.input;
    Parsed p{source, {}, {}};
    NodeTemplate leaf;
    leaf.kind = LUMARD_PARAGRAPH;
    p.builder.add(LUMARD_NONE, leaf);
    auto segments = segmentsOf(c.input);
    // The segments were measured on the input alone. Moving them past the 16 bytes of definitions
    // lets link texts and destinations index the same source.
    for (auto &s : segments) s.start += uint32_t(defs.size());
    InlineParser parser(reinterpret_cast<const uint8_t *>(source.data()), source.size(), &refs);
    parser.parse(p.builder, segments.data(), segments.size(), 0);
    EXPECT_EQ(Renderer(source, p.builder).children(0), c.expected) << c.input;
  }
}

TEST(Inline, Autolinks) {
  // A trailing dot or an unmatched closing parenthesis is left out of a bare link, while a matched
  // one stays in. Inside a real link the bare address is plain text; if the brackets form no link,
  // it is recognised again.
  expectCases({
      {"<http://a.b>", "auto<http://a.b>"},
      {"<a@b>", "auto<a@b>"},
      {"<a@b@c>", "\"<a@b@c>\""},
      {"<a b>", "html\"<a b>\""},
      {"see www.x.y.", "\"see \" bare<www.x.y> \".\""},
      {"(http://a.b/c)", "\"(\" bare<http://a.b/c> \")\""},
      {"http://a.b/(c)", "bare<http://a.b/(c)>"},
      {"www.x", "\"www.x\""},
      {"awww.x.y", "\"awww.x.y\""},
      {"[see http://a.b](c)", "link[c](\"see \" \"http://a.b\")"},
      {"[x http://a.b] y", "\"[\" \"x \" bare<http://a.b> \"] y\""},
      {"http://", "\"http://\""},
  });
  // A NUL byte is not trailing punctuation (the C string terminator is no member).
  std::string nul("http://a.b\0 x", 13);
  // The string is built with its length of 13 so that it continues past the NUL. The link takes
  // the first 11 bytes, the NUL included, and ends at the space.
  EXPECT_EQ(inlines(nul), "bare<" + nul.substr(0, 11) + "> \" x\"");
}

TEST(Inline, RawHtmlEntitiesEmoji) {
  // An unclosed comment and an unknown entity remain text, and emoji names are matched by case, so
  // ":Smile:" is not replaced.
  expectCases({
      {"a <b>c</b>", "\"a \" html\"<b>\" \"c\" html\"</b>\""},
      {"<!-- x -->", "html\"<!-- x -->\""},
      {"<!-->", "html\"<!-->\""},
      {"<!-- a <!-- b", "\"<!-- a <!-- b\""},
      {"&amp; &#x41; &nope;", "ent(26) \" \" ent(41) \" &nope;\""},
      {"&NotEqualTilde;", "ent(2242,338)"},
      {":+1: :smile: :Smile:", "emoji(+1) \" \" emoji(smile) \" :Smile:\""},
  });
}
