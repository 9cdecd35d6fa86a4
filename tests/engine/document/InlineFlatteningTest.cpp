/*
 * Checks how the tree of inline nodes under a block becomes the flat run of styled pieces that
 * `walkInlines` hands to its callback. Each test builds a small tree, and `pieces()` collects what
 * the walk reports, with `describe()` turning every piece into a line of text. Whole lists are
 * compared, so an extra, missing or misplaced piece fails as surely as a wrong style. A few tests
 * also check `inlineText`, which gives the same content as one string, and the rule for which
 * destinations may become links.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTree.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/document/SourceText.h"
#include "platform/unicode/Utf.h"
#include "engine/math/PageMath.h"

namespace lumard::test {
namespace {

using Flag = MarkdownDocument::Flag;
// Marks nodes that come from HTML. It matters for text above all: with the flag white space
// collapses, without it the spaces stay as they are.
constexpr uint8_t kHtml = uint8_t(Flag::html);

// One piece as text: its kind and content, then its style in braces, e.g.
// `text "word" {i link=https://x}`.
std::string describe(const InlinePiece &piece) {
  std::string out;
  switch (piece.kind) {
    case InlinePiece::Kind::text:
      out = "text \"" + std::string(piece.bytes) + "\"";
      break;
    case InlinePiece::Kind::literal:
      // `literal` holds UTF-16, unlike `bytes`, so it is encoded before it is joined to the rest.
      out = "literal \"" + unicode::encodeUtf8(piece.literal) + "\"";
      break;
    case InlinePiece::Kind::space:
      out = "space";
      break;
    case InlinePiece::Kind::lineBreak:
      out = "lineBreak";
      break;
    case InlinePiece::Kind::image:
      // The size is cut to whole numbers, so a fraction would not show in a comparison.
      out = "image " + std::to_string(piece.node) + " " + std::to_string(int(piece.size.width)) + "x" +
            std::to_string(int(piece.size.height));
      break;
    case InlinePiece::Kind::math:
      out = "math " + std::to_string(piece.node);
      break;
  }
  const InlineStyle &s = piece.style;
  std::string style;
  // Puts a space only between words, so a piece without style ends in "{}".
  auto add = [&](const std::string &word) { style += (style.empty() ? "" : " ") + word; };
  // The order of these checks is the order of words in the expected strings: bold italic text is
  // "{b i}", whichever node is outside.
  if (s.bold) add("b");
  if (s.italic) add("i");
  if (s.code) add("code");
  if (s.strike) add("s");
  if (s.link) add("link=" + unicode::encodeUtf8(*s.link));
  if (s.bare) add("bare");
  if (s.image) add("img");
  // The sign picks the direction: above zero is superscript, below zero subscript, zero neither.
  if (s.script) add(s.script > 0 ? "sup" : "sub");
  if (s.small) add("small");
  return out + " {" + style + "}";
}

// `bold` is the style the block starts with. With the defaults no image has a known size and
// formulas show their source.
std::vector<std::string> pieces(const MarkdownDocument &doc, uint32_t block, bool bold = false,
                                const ImageSizes &images = {}, const PageMath *math = nullptr) {
  std::vector<std::string> out;
  // Each piece is turned into a string inside the callback, so the result doesn't refer to any
  // piece once the walk is over.
  doc.walkInlines(block, bold, images, math, [&](const InlinePiece &piece) { out.push_back(describe(piece)); });
  return out;
}

using Pieces = std::vector<std::string>;

// Without the HTML flag the spaces around the emphasis stay inside the neighbouring texts and
// don't become pieces of their own.
TEST(InlineFlattening, EmphasisBetweenPlainWordsGivesThreeStyledTexts) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  t.node(p, Kind::text, "plain ");
  uint32_t em = t.node(p, Kind::emphasis, "*word*");
  t.node(em, Kind::text, "word");
  t.node(p, Kind::text, " plain");
  auto doc = t.document();
  EXPECT_EQ(pieces(*doc, p), (Pieces{"text \"plain \" {}", "text \"word\" {i}", "text \" plain\" {}"}));
  // A block that starts bold carries it everywhere; nesting adds to it.
  EXPECT_EQ(pieces(*doc, p, true), (Pieces{"text \"plain \" {b}", "text \"word\" {b i}", "text \" plain\" {b}"}));
}

// The three texts sit at different depths. "mid" is a child of the link, so it loses the bold and
// strike of its sibling but keeps italic and link; "after" is back in the paragraph and has no
// style left.
TEST(InlineFlattening, StylesNestAndReturnWhenTheWalkClimbsOut) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  uint32_t em = t.node(p, Kind::emphasis);
  uint32_t link = t.withAux(em, Kind::link, "[x](https://a.example)", "https://a.example");
  uint32_t strong = t.node(link, Kind::strong);
  uint32_t strike = t.node(strong, Kind::strike);
  t.node(strike, Kind::text, "deep");
  t.node(link, Kind::text, "mid");
  t.node(p, Kind::text, "after");
  auto doc = t.document();
  EXPECT_EQ(pieces(*doc, p), (Pieces{"text \"deep\" {b i s link=https://a.example}",
                                     "text \"mid\" {i link=https://a.example}", "text \"after\" {}"}));
}

TEST(InlineFlattening, BreaksInAnOrdinaryParagraph) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  t.node(p, Kind::text, "one");
  t.node(p, Kind::softBreak);
  t.node(p, Kind::text, "two");
  t.node(p, Kind::hardBreak);
  t.node(p, Kind::text, "three");
  auto doc = t.document();
  EXPECT_EQ(pieces(*doc, p), (Pieces{"text \"one\" {}", "space {}", "text \"two\" {}", "lineBreak {}",
                                     "text \"three\" {}"}));
  // In the flat string a soft break is a space and a hard break U+2028, the line separator.
  EXPECT_EQ(doc->inlineText(p, false, {}, nullptr), u"one two\u2028three");
}

// A run of white space may span several nodes. The one after "big" goes on through the soft break
// and the blank text up to "world", yet gives a single space, unstyled because it began outside
// the bold.
TEST(InlineFlattening, HtmlMadeTextCollapsesWhiteSpace) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "<p>", kHtml, 7);
  t.node(p, Kind::text, "\n   Hello\t\tbig  ", kHtml);
  t.node(p, Kind::softBreak);
  t.node(p, Kind::text, "   ", kHtml);
  uint32_t b = t.node(p, Kind::strong, "<b>", kHtml);
  t.node(b, Kind::text, "world ", kHtml);
  // An empty text neither ends the run that began after "world" nor adds a piece.
  t.node(p, Kind::text, "", kHtml);
  // Its leading white space joins that run, so the space is bold although "again" is not. The
  // final newline is dropped because no text follows.
  t.node(p, Kind::text, "\r\n again\n", kHtml);
  auto doc = t.document();
  // One space per run (with the style where the run began), none at the
  // start, none at the end.
  EXPECT_EQ(pieces(*doc, p), (Pieces{"text \"Hello\" {}", "space {}", "text \"big\" {}", "space {}",
                                     "text \"world\" {b}", "space {b}", "text \"again\" {}"}));
}

// The spaces after "a" are held back until more text comes on the same line; the break comes
// first, so they vanish. Those before "b" are at the start of a line and vanish as well.
TEST(InlineFlattening, HardBreakDropsAPendingSpaceAndRestartsTheLine) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "<p>", kHtml, 7);
  t.node(p, Kind::text, "a  ", kHtml);
  t.node(p, Kind::hardBreak, "<br>", kHtml);
  t.node(p, Kind::text, "  b", kHtml);
  auto doc = t.document();
  EXPECT_EQ(pieces(*doc, p), (Pieces{"text \"a\" {}", "lineBreak {}", "text \"b\" {}"}));
}

// A refused destination costs only the link; the text is still shown. A colon after a slash, "#"
// or "?" doesn't make a scheme, so "docs/a:b" stays a relative link. The scheme is compared
// without regard to case, but the destination keeps its own spelling.
TEST(InlineFlattening, LinkDestinationsAreCheckedAndTheOuterLinkWins) {
  struct Case {
    const char *destination;
    const char *expected;
  };
  const Case cases[] = {
      {"https://example.com", "text \"x\" {link=https://example.com}"},
      {"HTTP://EXAMPLE.COM", "text \"x\" {link=HTTP://EXAMPLE.COM}"},
      {"mailto:a@b.c", "text \"x\" {link=mailto:a@b.c}"},
      {"javascript:alert(1)", "text \"x\" {}"},
      {"JavaScript:alert(1)", "text \"x\" {}"},
      {"data:text/html,<b>", "text \"x\" {}"},
      {"vbscript:x", "text \"x\" {}"},
      {"docs/a:b", "text \"x\" {link=docs/a:b}"},
      {"#section:2", "text \"x\" {link=#section:2}"},
      {"?q=a:b", "text \"x\" {link=?q=a:b}"},
      {"page.html", "text \"x\" {link=page.html}"},
      // Destinations are decoded before they are checked.
      {"https://x.example/?a=1&amp;b=2", "text \"x\" {link=https://x.example/?a=1&b=2}"},
      {"java&#115;cript:alert(1)", "text \"x\" {}"},
      {"a\\_b", "text \"x\" {link=a_b}"},
  };
  for (const Case &c : cases) {
    // A fresh tree for each case keeps earlier links out of the list.
    NodeTree t;
    uint32_t p = t.node(0, Kind::paragraph);
    uint32_t link = t.withAux(p, Kind::link, "[x](...)", c.destination);
    t.node(link, Kind::text, "x");
    EXPECT_EQ(pieces(*t.document(), p), (Pieces{c.expected})) << c.destination;
  }

  // Links inside a link: the autolink too takes the outer destination, and it isn't marked bare
  // there.
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  uint32_t outer = t.withAux(p, Kind::link, "[..](https://outer)", "https://outer");
  uint32_t inner = t.withAux(outer, Kind::link, "[in](https://inner)", "https://inner");
  t.node(inner, Kind::text, "in");
  t.withAux(outer, Kind::autolink, "www.auto.example", "www.auto.example", uint8_t(Flag::bare));
  EXPECT_EQ(pieces(*t.document(), p),
            (Pieces{"text \"in\" {link=https://outer}", "text \"www.auto.example\" {link=https://outer}"}));
}

TEST(InlineFlattening, AutolinksAreCompletedAndCheckedLikeLinks) {
  struct Case {
    const char *text;
    uint8_t flags;
    const char *expected;
  };
  const Case cases[] = {
      {"someone@example.com", uint8_t(Flag::bare), "link=mailto:someone@example.com bare"},
      {"www.example.com", uint8_t(Flag::bare), "link=https://www.example.com bare"},
      {"https://example.com/a", 0, "link=https://example.com/a"},
      {"mailto:x@example.com", 0, "link=mailto:x@example.com"},
      // An angle-bracket autolink may name any scheme; only safe ones link.
      {"javascript:alert(1)", 0, ""},
      {"file:///etc/passwd", 0, ""},
  };
  for (const Case &c : cases) {
    NodeTree t;
    uint32_t p = t.node(0, Kind::paragraph);
    // The same string is given as the node's source and as its destination.
    t.withAux(p, Kind::autolink, c.text, c.text, c.flags);
    EXPECT_EQ(pieces(*t.document(), p), (Pieces{"text \"" + std::string(c.text) + "\" {" + c.expected + "}"}))
        << c.text;
  }
}

// An image without a known size becomes a placeholder. With no alt text that is one literal; with
// alt text it is a mark followed by the alt nodes as ordinary pieces, which keep their own styles,
// as the italic "x" shows.
TEST(InlineFlattening, ImagesShowTheirSizeOrAPlaceholderWithAltText) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  uint32_t bare = t.withAux(p, Kind::image, "![](a.png)", "a.png");
  uint32_t withAlt = t.withAux(p, Kind::image, "![alt *x*](b.png)", "b.png");
  t.node(withAlt, Kind::text, "alt ");
  uint32_t em = t.node(withAlt, Kind::emphasis);
  t.node(em, Kind::text, "x");
  uint32_t sized = t.withAux(p, Kind::image, "![alt](c.png)", "c.png");
  t.node(sized, Kind::text, "never shown");
  t.node(p, Kind::text, "end");
  auto doc = t.document();
  (void)bare;
  // Keyed by node index. Only the third image has a size, so it alone gives an image piece, and
  // its alt text is skipped.
  ImageSizes sizes{{sized, {40, 30}}};
  EXPECT_EQ(pieces(*doc, p, false, sizes),
            (Pieces{"literal \"\u25A3 image\" {img}", "literal \"\u25A3 \" {img}", "text \"alt \" {img}",
                    "text \"x\" {i img}", "image " + std::to_string(sized) + " 40x30 {}", "text \"end\" {}"}));
  // The sized image takes the single character U+FFFC, the object replacement character.
  EXPECT_EQ(doc->inlineText(p, false, sizes, nullptr), u"\u25A3 image\u25A3 alt x\uFFFCend");
}

TEST(InlineFlattening, FormulasAreTypesetOnlyWhenThePageHoldsThem) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  t.node(p, Kind::text, "see ");
  uint32_t m = t.node(p, Kind::mathInline, "$x^2\ny$", 0, 1);
  t.node(m, Kind::text, "x^2");
  t.node(m, Kind::softBreak);
  t.node(m, Kind::text, "y");
  auto doc = t.document();
  // Without a `PageMath` the formula's children are walked in code style, and the line break
  // inside it reads as a space.
  EXPECT_EQ(pieces(*doc, p),
            (Pieces{"text \"see \" {}", "text \"x^2\" {code}", "space {code}", "text \"y\" {code}"}));

  // Built from this document, so the formula is found and replaces its three source pieces with
  // one.
  PageMath math(std::make_shared<DocumentMath>(*doc));
  EXPECT_EQ(pieces(*doc, p, false, {}, &math), (Pieces{"text \"see \" {}", "math " + std::to_string(m) + " {}"}));

  // A page that cannot set formulas shows its source.
  PageMath other(std::make_shared<DocumentMath>());
  // The same four pieces as without any `PageMath`: "see ", "x^2", the space and "y".
  EXPECT_EQ(pieces(*doc, p, false, {}, &other).size(), 4u);
}

// The tag number the core gives a tag name, or -1.
int tagNumber(std::string_view name) {
  // 256 numbers are enough, since a span keeps its tag in one byte.
  for (uint32_t tag = 0; tag < 256; ++tag)
    if (name == lumard_tag_name(tag)) return int(tag);
  return -1;
}

TEST(InlineFlattening, SpansStyleByTagAndUnknownTagsPassThrough) {
  const std::pair<const char *, const char *> cases[] = {
      {"sup", "sup"}, {"sub", "sub"}, {"small", "small"}, {"code", "code"}, {"kbd", "code"},
      {"samp", "code"}, {"tt", "code"}, {"span", ""},    {"mark", ""},
  };
  for (auto [tag, style] : cases) {
    // The number is looked up by name, so the test doesn't depend on how the core orders its tags.
    int number = tagNumber(tag);
    // A name that isn't found is passed over silently, and its case then checks nothing.
    if (number < 0) continue;  // not a tag the core knows
    NodeTree t;
    uint32_t p = t.node(0, Kind::paragraph, "<p>", kHtml, 7);
    // The tag goes in the argument that holds the level for a heading.
    uint32_t span = t.node(p, Kind::span, "<x>", kHtml, uint8_t(number));
    t.node(span, Kind::text, "w", kHtml);
    EXPECT_EQ(pieces(*t.document(), p), (Pieces{std::string("text \"w\" {") + style + "}"})) << tag;
  }
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  // A tag number without a style must not hide the text inside the span.
  uint32_t span = t.node(p, Kind::span, "<x>", kHtml, 255);
  t.node(span, Kind::text, "w", kHtml);
  EXPECT_EQ(pieces(*t.document(), p), (Pieces{"text \"w\" {}"}));
}

// Everything goes into one paragraph, so the list also shows which nodes leave no piece at all:
// the inline HTML, the stray block with its text, the unused node and the empty container.
TEST(InlineFlattening, EntitiesEmojiAndSkippedNodes) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  uint32_t copy = t.node(p, Kind::entity, "&copy;");
  t[copy].aux = 0xA9;
  uint32_t pair = t.node(p, Kind::entity, "&nGt;");
  t[pair].aux = 0x226B;
  // For an entity of two code points the second is in `aux_len`. Both come out in one literal.
  t[pair].aux_len = 0x20D2;
  // D800 is a surrogate and 110000 lies one past the last code point, 10FFFF. Neither can be
  // shown, and each gives an empty literal instead of dropping out of the list.
  uint32_t bad = t.node(p, Kind::entity, "&#xD800;");
  t[bad].aux = 0xD800;
  uint32_t huge = t.node(p, Kind::entity, "&#x110000;");
  t[huge].aux = 0x110000;
  t.node(p, Kind::htmlInline, "<span>");
  uint32_t block = t.node(p, Kind::paragraph, "stray block");
  t.node(block, Kind::text, "hidden");
  t.node(p, Kind::unused);
  t.node(p, uint8_t(20), "odd");  // a kind byte that names no kind reads as text
  t.node(p, Kind::strong);        // an empty container changes nothing
  uint32_t emoji = t.node(p, Kind::emoji, ":one:");
  // For an emoji `aux` is an index into the core's table. An index past its end gives an empty
  // literal, like the bad entities.
  t[emoji].aux = 0;
  uint32_t pastTable = t.node(p, Kind::emoji, ":none:");
  t[pastTable].aux = 100000;
  auto doc = t.document();
  size_t length = 0;
  // The expected text is read from the same table, so the test holds whichever emoji comes first.
  const uint8_t *first = lumard_emoji(0, &length);
  std::string firstEmoji(reinterpret_cast<const char *>(first), length);
  // An empty first entry would look just like a failed lookup and prove nothing.
  ASSERT_FALSE(firstEmoji.empty());
  EXPECT_EQ(pieces(*doc, p),
            (Pieces{"literal \"\u00A9\" {}", "literal \"\u226B\u20D2\" {}", "literal \"\" {}", "literal \"\" {}",
                    "text \"odd\" {}", "literal \"" + firstEmoji + "\" {}", "literal \"\" {}"}));
}

// Strong and emphasis alternate, so the text inside 200,000 levels is simply bold and italic;
// repeating a style adds nothing. "tail" then needs every level to be left again with its style
// undone.
TEST(InlineFlattening, DeepNestingWalksWithoutRecursion) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph);
  uint32_t at = p;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) at = t.node(at, i % 2 ? Kind::emphasis : Kind::strong);
  t.node(at, Kind::text, "core");
  t.node(p, Kind::text, "tail");
  auto doc = t.document();
  EXPECT_EQ(pieces(*doc, p), (Pieces{"text \"core\" {b i}", "text \"tail\" {}"}));
}

// An empty or relative destination is accepted, and so are the schemes here in mixed or upper
// case. Any other scheme is refused, as is a colon with nothing before it. In "./a:b" the slash
// comes before the colon, so there is no scheme.
TEST(InlineFlattening, SafeDestinationRule) {
  EXPECT_TRUE(MarkdownDocument::isSafeDestination(u""));
  EXPECT_TRUE(MarkdownDocument::isSafeDestination(u"relative/path"));
  EXPECT_TRUE(MarkdownDocument::isSafeDestination(u"Https://x"));
  EXPECT_TRUE(MarkdownDocument::isSafeDestination(u"MAILTO:a@b"));
  EXPECT_TRUE(MarkdownDocument::isSafeDestination(u"./a:b"));
  EXPECT_FALSE(MarkdownDocument::isSafeDestination(u"ftp://x"));
  EXPECT_FALSE(MarkdownDocument::isSafeDestination(u":nothing"));
}

}  // namespace
}  // namespace lumard::test
