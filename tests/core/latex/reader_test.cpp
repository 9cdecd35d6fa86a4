// The reader's small operations: escaping, argument readers, the paragraph
// buffer, style tags, containers, anchors and the capture budget.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "core/md/md_parse.h"
#include "latex/reader.h"

namespace lumard::test {
namespace {

using latex::Container;
using latex::Range;
using latex::Reader;
using latex::Tag;

const Tag kStrong{"<strong>", "</strong>", 0};

// A second-pass reader (it writes) over a text.
struct Pass {
  // The reader gets this->text because the parameter of the same name has been moved from by then.
  // Passing the facts of a first pass, here empty ones, is what makes the reader write.
  explicit Pass(std::string text) : text(std::move(text)), first(&arena), reader(&arena, this->text, "", "", &first) {}
  // A missing argument becomes "(none)", which keeps it apart from an empty one in the tables
  // below.
  std::string slice(std::optional<Range> r) const { return r ? std::string(reader.slice(*r)) : "(none)"; }
  std::string out() const { return std::string(reader.out); }

  // The order of these members matters: the arena and the text are built before the facts and the
  // reader that use them, and are destroyed after them.
  std::pmr::unsynchronized_pool_resource arena;
  std::string text;
  latex::Facts first;
  Reader reader;
};

TEST(LatexEscape, EveryAsciiByte) {
  const std::string escaped = "!#$&()*+-.:<=>[\\]^_{|}~`";
  // Starts at 1, so a NUL byte is not covered.
  for (int b = 1; b < 128; ++b) {
    char c = char(b);
    std::pmr::string out;
    latex::escapeInto(out, std::string_view(&c, 1));
    // Tab, line feed and carriage return become a blank, so escaped text cannot break its line.
    std::string expected = (c == '\t' || c == '\n' || c == '\r') ? " "
                           : escaped.find(c) != std::string::npos ? std::string("\\") + c
                                                                  : std::string(1, c);
    EXPECT_EQ(std::string(out), expected) << "byte " << b;
  }
  std::pmr::string out;
  latex::escapeInto(out, "caf\xC3\xA9 %'\",/;?@");
  EXPECT_EQ(std::string(out), "caf\xC3\xA9 %'\",/;?@");
}

TEST(LatexEscape, AttributeCopiesOnlyWhenNeeded) {
  std::pmr::monotonic_buffer_resource arena;
  EXPECT_EQ(latex::attribute(&arena, "a&b"), "a&amp;b");
  EXPECT_EQ(latex::attribute(&arena, "<\"x\">"), "&lt;&quot;x&quot;&gt;");
  // Nothing here needs escaping, so the result must be the very same bytes, compared by pointer.
  std::string_view plain = "sec:intro";
  EXPECT_EQ(latex::attribute(&arena, plain).data(), plain.data());
}

TEST(LatexReader, SequencesAreClampedToTheText) {
  // The lead byte announces three bytes but only two are there, so the length is 2. A byte that
  // leads no sequence counts as 1, which keeps a scan moving.
  EXPECT_EQ(latex::sequenceLength("\xE2\x82", 0), 2u);
  EXPECT_EQ(latex::sequenceLength("a\xF0", 1), 1u);
  EXPECT_EQ(latex::sequenceLength("\xFF\x80", 0), 1u);
  EXPECT_EQ(latex::sequenceLength("\xC3\xA9", 0), 2u);
  Pass p("\xF0\x9F");  // a truncated sequence as a control symbol
  EXPECT_EQ(p.reader.controlName(), "\xF0\x9F");
  EXPECT_EQ(p.reader.pos, 2u);
}

// The texts start just after the backslash. For "alpha \n  x" the position is 5 letters, 1 blank,
// 1 line feed and 2 blanks, so 9. Before a blank line only the blank goes, at 6, so the paragraph
// break can still be read. An @ counts as a letter, a digit does not.
TEST(LatexReader, ControlNames) {
  struct Case {
    const char *text;
    const char *name;
    size_t pos;
  } cases[] = {
      {"", "", 0},
      {"alpha  x", "alpha", 7},
      {"alpha \n  x", "alpha", 9},    // one line feed and its blanks go
      {"alpha \n \n x", "alpha", 6},  // a blank line stays
      {"@foo1", "@foo", 4},
      {"%x", "%", 1},
      {"\xC3\xA9t", "\xC3\xA9", 2},
  };
  for (const Case &c : cases) {
    Pass p(c.text);
    EXPECT_EQ(p.reader.controlName(), c.name) << c.text;
    EXPECT_EQ(p.reader.pos, c.pos) << c.text;
  }
}

// An argument is a brace group without its outer braces, a control sequence with its backslash, or
// one whole character. A brace that is escaped or inside a comment closes nothing, and an unclosed
// group runs to the end of the text. A closing brace alone is no argument.
TEST(LatexReader, Arguments) {
  struct Case {
    const char *text;
    const char *argument;
  } cases[] = {
      {"{a{b}c}d", "a{b}c"},
      {"  \n\n {x}", "x"},  // white space and blank lines are skipped
      {"% c\n  {y}", "y"},
      {"{a\\}b}", "a\\}b"},
      {"{a%}\n}", "a%}\n"},
      {"\\foo  bar", "\\foo"},
      {"\\%x", "\\%"},
      {"xyz", "x"},
      {"\xC3\xA9z", "\xC3\xA9"},
      {"{unclosed", "unclosed"},
      {"}", "(none)"},
      {"   ", "(none)"},
  };
  for (const Case &c : cases) {
    Pass p(c.text);
    EXPECT_EQ(p.slice(p.reader.argument()), c.argument) << c.text;
  }
}

// When no bracket is found the position stays at 0, even if white space was looked over. Inner
// brackets nest, so in "[a{]}[b]]x" the first ] is hidden by braces, the second closes [b], and
// the third ends the argument at 9.
TEST(LatexReader, BracketArguments) {
  struct Case {
    const char *text;
    const char *optional;
    size_t pos;
  } cases[] = {
      {"[a]b", "a", 3},
      {"\n  [a]", "a", 6},           // on the next line: found
      {"\n\n[a]", "(none)", 0},      // after a blank line: not
      {"[a{]}[b]]x", "a{]}[b]", 9},  // brackets count only outside braces
      {"[a\\]b]", "a\\]b", 6},
      {"[open", "open", 5},
      {"x[a]", "(none)", 0},
  };
  for (const Case &c : cases) {
    Pass p(c.text);
    EXPECT_EQ(p.slice(p.reader.optional()), c.optional) << c.text;
    EXPECT_EQ(p.reader.pos, c.pos) << c.text;
  }
  Pass skip("*[a]{b}[c]{d}[e] rest");
  // Only brace groups count towards the 2; the star and the brackets before, between and after
  // them are skipped as well.
  skip.reader.skipArguments(2);
  EXPECT_EQ(skip.text.substr(skip.reader.pos), " rest");
  Pass raw("x \\end{foo} \\end{comment}y");
  // An \end of another name is part of the raw body, and reading goes on after the matching one.
  raw.reader.rawBody("comment");
  EXPECT_EQ(raw.text.substr(raw.reader.pos), "y");
}

TEST(LatexWriter, StyledRangeAcrossABlankLineClosesAndReopens) {
  Pass p("{a\n\nb}");
  // A blank line ends a Markdown paragraph, so the tag is closed before it and opened again after
  // it.
  p.reader.styled(kStrong);
  p.reader.par();
  EXPECT_EQ(p.out(), "<strong>a</strong>\n\n<strong>b</strong>\n");
}

// Empty tags are kept in the middle of a paragraph, but they are not content: a paragraph of
// nothing else is dropped.
TEST(LatexWriter, EmptyStyledGroup) {
  Pass mid("{}");
  mid.reader.plain("x");
  mid.reader.styled(kStrong);
  mid.reader.plain("y");
  mid.reader.par();
  EXPECT_EQ(mid.out(), "x<strong></strong>y\n");
  Pass start("{}");
  start.reader.styled(kStrong);
  start.reader.par();
  EXPECT_EQ(start.out(), "");
}

TEST(LatexWriter, HardBreaks) {
  Pass two("");
  // The space before the break is dropped, the second break in a row adds nothing, and the break
  // at the end of the paragraph disappears.
  two.reader.plain("a");
  two.reader.space();
  two.reader.hardBreak();
  two.reader.hardBreak();
  two.reader.plain("b");
  two.reader.hardBreak();
  two.reader.space();
  two.reader.par();
  EXPECT_EQ(two.out(), "a\\\nb\n");
  Pass before("");
  before.reader.hardBreak();  // before any content: a space, so nothing
  before.reader.plain("c");
  before.reader.par();
  EXPECT_EQ(before.out(), "c\n");
}

TEST(LatexWriter, NoSpaceAfterAnOpeningTagThatFollowsASpace) {
  Pass p("");
  p.reader.plain("a");
  p.reader.space();
  p.reader.raw("<em>");
  // A blank already stands before the tag, so this one would show as a second blank and is left
  // out. The later one stays, because the > before it is text.
  p.reader.space();
  p.reader.plain("b>");  // an escaped > is no tag
  p.reader.space();
  p.reader.plain("c");
  p.reader.par();
  EXPECT_EQ(p.out(), "a <em>b\\> c\n");
}

TEST(LatexWriter, AnchorsOfOwners) {
  Pass p("");
  // Owners are numbered from 1, and each call of ownerStart moves on to the next. Of the three
  // labels of owner 1 only "a&b" gets an anchor: those with a blank or a quotation mark are passed
  // over.
  p.first.attachLabel(1, "has space");
  p.first.attachLabel(1, "a&b");
  p.first.attachLabel(1, "x\"y");
  p.first.attachLabel(2, "sec:two");
  EXPECT_EQ(p.reader.ownerStart(), "<a name=\"a&amp;b\"></a>");
  EXPECT_EQ(p.reader.ownerStart(), "<a name=\"sec:two\"></a>");
  // Owner 3 has no label, so nothing is written, yet it is still counted.
  EXPECT_EQ(p.reader.ownerStart(), "");
  EXPECT_EQ(p.reader.owner, 3u);
}

TEST(LatexWriter, QuoteInsideAListItemStaysInTheList) {
  Pass p("");
  Reader &r = p.reader;
  r.containers.push_back(Container{"- ", false, true});
  r.plain("item");
  r.par();
  // Called while only the item is open, so the blank line before the quote belongs to the item and
  // carries no quote mark.
  r.gap();  // as a quote does before it opens
  r.containers.push_back(Container{"", true, false});
  r.plain("q1");
  r.par();
  r.plain("q2");
  r.par();
  // Quote and item are both closed, so the container pushed next writes a new list marker instead
  // of continuing the first item.
  r.containers.pop_back();
  r.containers.pop_back();
  r.gap();
  r.containers.push_back(Container{"- ", false, true});
  r.containers.push_back(Container{"", true, false});  // an item that opens with a quote
  r.plain("q3");
  r.par();
  r.containers.clear();
  EXPECT_EQ(p.out(), "- item\n\n  > q1\n  >\n  > q2\n\n- > q3\n");
  // The text alone does not prove the structure, so it is parsed: the blank lines must not split
  // the list in two or move a quote out of its item.
  Parsed parsed(p.out());
  ASSERT_EQ(parsed.status(), LUMARD_OK);
  auto nodes = parsed.nodes();
  int lists = 0, items = 0, quotes = 0;
  for (const LumardNode &n : nodes) {
    lists += n.kind == LUMARD_LIST;
    items += n.kind == LUMARD_LIST_ITEM;
    quotes += n.kind == LUMARD_QUOTE;
  }
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(items, 2);
  EXPECT_EQ(quotes, 2);
}

TEST(LatexWriter, CapturesRenderApartAndStopPastTheirBudget) {
  Pass p("{b} text");
  p.reader.plain("a");
  p.reader.pushTag(kStrong);
  // The b between the braces. It comes back without <strong>, so the tag open outside does not
  // leak into a capture.
  Range range{1, 2};
  EXPECT_EQ(p.reader.render(range), "b");
  EXPECT_EQ(std::string(p.reader.line), "a<strong>");  // the paragraph is back as it was
  EXPECT_EQ(p.reader.tags.size(), 1u);
  EXPECT_EQ(p.reader.renderText(" x  y "), "x y");

  Pass small(std::string(64, 'z'));
  // The capture needs 64 bytes and only 40 are allowed, so the reader stops, and later text and
  // paragraphs write nothing.
  small.reader.budget.capture = 40;
  small.reader.render(Range{0, 64});
  EXPECT_TRUE(small.reader.stopped());
  small.reader.plain("more");
  small.reader.par();
  EXPECT_EQ(small.out(), "");
}

TEST(LatexWriter, FirstPassWritesNothingButCounts) {
  std::pmr::unsynchronized_pool_resource arena;
  // No facts are passed, which makes this the first pass: it reads the whole text but leaves the
  // output, the line and the anchors empty.
  Reader first(&arena, "a b\n\nc", "", "", nullptr);
  first.document();
  EXPECT_TRUE(first.out.empty());
  EXPECT_TRUE(first.line.empty());
  EXPECT_FALSE(first.hasContent);
  EXPECT_EQ(first.ownerStart(), "");
}

}  // namespace
}  // namespace lumard::test
