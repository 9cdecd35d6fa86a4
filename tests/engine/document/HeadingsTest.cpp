/*
 * Checks how a document lists its headings, derives their ids and slugs, and resolves a link's
 * fragment to a heading node. Most tests build a node tree by hand, with a heading's ordinal in
 * `aux` and its text in child nodes, turn it into a document and then query `headings()` and
 * `anchorTarget()`. The two see different text: alt text counts in the heading list but not in the
 * slug. One test parses real Markdown instead, to measure what the heading list costs in memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>  // defines __GLIBC__ under glibc
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "NodeTree.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/document/SourceText.h"
#include "platform/unicode/Utf.h"
#include "support/Sanitized.h"

namespace lumard::test {
namespace {

using Flag = MarkdownDocument::Flag;

// Adds a heading with one text child; ordinals follow the call order unless given.
uint32_t heading(NodeTree &t, std::string_view text, int ordinal, uint8_t level = 2) {
  // The 0 is the flags argument; it has to be passed for the level to land in the one after it.
  uint32_t h = t.node(0, Kind::heading, text, 0, level);
  t[h].aux = uint32_t(ordinal);
  t.node(h, Kind::text, text);
  return h;
}

// The heading created first has ordinal 1, so the expected order can only come from `aux`, not
// from the order of the nodes.
TEST(Headings, AreCollectedInOrdinalOrderWithCollapsedText) {
  NodeTree t;
  // Created out of document order, as the HTML pass can leave them.
  uint32_t second = heading(t, "  Second\t\ttitle ", 1, 3);
  uint32_t first = t.node(0, Kind::heading, "# A", 0, 1);
  t[first].aux = 0;
  t.node(first, Kind::text, "A");
  // This break gives the one space in "A codealt©". Nothing separates the code span from the
  // image, so "code" and "alt" run together.
  t.node(first, Kind::softBreak);
  uint32_t code = t.node(first, Kind::codeSpan, "code");
  (void)code;
  uint32_t img = t.withAux(first, Kind::image, "![alt](x.png)", "x.png");
  t.node(img, Kind::text, "alt");
  uint32_t copy = t.node(first, Kind::entity, "&copy;");
  // An entity's text comes from the code point in `aux`, here U+00A9, not from its source
  // "&copy;".
  t[copy].aux = 0xA9;
  auto doc = t.document();
  ASSERT_EQ(doc->headings().size(), 2u);
  // The fields are node, level, ordinal and text.
  EXPECT_EQ(doc->headings()[0], (MarkdownDocument::Heading{first, 1, 0, u"A codealt\u00A9"}));
  EXPECT_EQ(doc->headings()[1], (MarkdownDocument::Heading{second, 3, 1, u"Second title"}));
  EXPECT_EQ(doc->headings()[1].id(), u"lumard-h-1");
}

// A page of a million headings is previewed without its heading list: the
// records are made when first asked for, not with the document, and then
// are the same as ever.
TEST(Headings, AreRecordedOnlyWhenAskedFor) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "counts the C library's heap";
#else
  if (sanitized()) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
  constexpr size_t count = 20000;
  std::string source;
  for (size_t i = 0; i < count; ++i) source += "# h\n";
  // Bytes in use, from the heap or mapped for a large request.
  const auto inUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  // Taken once `source` is built, so that only the document's own memory counts.
  const size_t before = inUse();
  const auto doc = MarkdownDocument::make(source);
  // Has to be read before the first call of `headings()`, which allocates the records.
  const size_t made = inUse() - before;
  // The source's copy and the document itself; no record per heading.
  EXPECT_LT(made, source.size() + 16 * 1024);
  ASSERT_EQ(doc->headings().size(), count);
  // The growth shows that the call above made the whole list and that the document still holds it.
  EXPECT_GE(inUse() - before, made + count * sizeof(MarkdownDocument::Heading));
  // The node is copied from the record under test, so this checks level, ordinal and text only.
  EXPECT_EQ(doc->headings()[count - 1], (MarkdownDocument::Heading{doc->headings()[count - 1].node, 1,
                                                                    int(count - 1), u"h"}));
  // All the headings share the slug "h", so "h-1" is the second one.
  EXPECT_EQ(doc->anchorTarget(u"h-1"), doc->headings()[1].node);
#endif
}

// The id takes the ordinal 3, not the node 5 or the level 2.
TEST(Headings, HeadingWithOrdinalThreeHasItsId) {
  MarkdownDocument::Heading h{5, 2, 3, u"x"};
  EXPECT_EQ(h.id(), u"lumard-h-3");
}

// Each space becomes its own hyphen and other punctuation is dropped without a trace: in "C++ &
// Co." the pluses, the ampersand and the dot go while both spaces stay, giving "c--co". A tab is
// dropped rather than made a hyphen. Combining marks survive uncomposed, and U+0130 lower-cases to
// two code points.
TEST(Headings, SlugKeepsLettersMarksNumbersAndConnectors) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Hello, World!", u"hello-world"},
      {u"two  spaces", u"two--spaces"},
      {u"-edge-", u"-edge-"},
      {u"C++ & Co.", u"c--co"},
      {u"snake_case v2.0", u"snake_case-v20"},
      {u"\u00DCberblick \u00C4rger", u"\u00FCberblick-\u00E4rger"},
      {u"\u65E5\u672C\u8A9E\u306E\u898B\u51FA\u3057", u"\u65E5\u672C\u8A9E\u306E\u898B\u51FA\u3057"},
      {u"Caf\u0065\u0301", u"caf\u0065\u0301"},
      {u"Emoji \U0001F389 party", u"emoji--party"},
      {u"\u0130stanbul", u"i\u0307stanbul"},
      {u"!!! ???", u"-"},
      {u"...", u""},
      {u"tab\there", u"tabhere"},
  };
  for (const auto &[text, slug] : cases) EXPECT_EQ(MarkdownDocument::slug(text), slug) << unicode::encodeUtf8(text);
}

// Six headings with ordinals 0 to 5. The first three differ in case and punctuation but share the
// slug "hello-world", which is what makes the counts necessary.
class AnchorTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    first = heading(t, "Hello, World!", 0);
    second = heading(t, "Hello World", 1);
    third = heading(t, "hello world", 2);
    umlaut = heading(t, "\u00DCber uns", 3);
    withImage = t.node(0, Kind::heading, "## Logo ![pic](p.png)", 0, 2);
    t[withImage].aux = 4;
    t.node(withImage, Kind::text, "Logo ");
    uint32_t img = t.withAux(withImage, Kind::image, "![pic](p.png)", "p.png");
    t.node(img, Kind::text, "pic");
    punctuation = heading(t, "?!", 5);
    // Made last, when the tree has all its nodes.
    doc = t.document();
  }
  std::optional<uint32_t> target(std::u16string_view fragment) { return doc->anchorTarget(fragment); }

  NodeTree t;
  // Node indices, as `anchorTarget` returns them, not ordinals.
  uint32_t first = 0, second = 0, third = 0, umlaut = 0, withImage = 0, punctuation = 0;
  std::shared_ptr<MarkdownDocument> doc;
};

// The first heading has no count, so three equal slugs end at "-2".
TEST_F(AnchorTarget, RepeatedSlugsTakeCountsInOrdinalOrder) {
  EXPECT_EQ(target(u"hello-world"), first);
  EXPECT_EQ(target(u"hello-world-1"), second);
  EXPECT_EQ(target(u"hello-world-2"), third);
  EXPECT_EQ(target(u"hello-world-3"), std::nullopt);
}

// Decoding has to come before lower-casing: "%C3%9C" becomes "Ü" and only then the "ü" of the
// slug.
TEST_F(AnchorTarget, FragmentsAreDecodedAndLowerCased) {
  EXPECT_EQ(target(u"user-content-hello-world-1"), second);
  EXPECT_EQ(target(u"Hello-World"), first);
  EXPECT_EQ(target(u"%C3%BCber-uns"), umlaut);
  EXPECT_EQ(target(u"%C3%9Cber-uns"), umlaut);
  EXPECT_EQ(target(u"\u00DCber-uns"), umlaut);
  EXPECT_EQ(target(u"hello%2Dworld"), first);
  // A decoded space never matches a slug.
  EXPECT_EQ(target(u"hello%20world"), std::nullopt);
  // Not valid percent-encoding: used as it is.
  EXPECT_EQ(target(u"hello-world%"), std::nullopt);
  // A lone FF byte is not valid UTF-8.
  EXPECT_EQ(target(u"%FF"), std::nullopt);
}

TEST_F(AnchorTarget, AltTextIsNotPartOfTheSlug) {
  EXPECT_EQ(doc->headings()[4].text, u"Logo pic");
  // The text before the image is "Logo "; its trailing space is trimmed, or the slug would be
  // "logo-".
  EXPECT_EQ(target(u"logo"), withImage);
  EXPECT_EQ(target(u"logo-pic"), std::nullopt);
}

TEST_F(AnchorTarget, EmptyFragmentsNeverResolve) {
  // The punctuation-only heading has an empty slug.
  EXPECT_EQ(target(u""), std::nullopt);
  // Nothing is left once the prefix is removed, so this counts as empty too.
  EXPECT_EQ(target(u"user-content-"), std::nullopt);
  EXPECT_EQ(target(u"%"), std::nullopt);
}

// Both kinds are trimmed, the Markdown heading even of its ideographic space U+3000. Only the HTML
// heading has its inner white space collapsed, so one gives "two--words" and the other
// "two-words".
TEST(Headings, SlugTextIsTrimmedAndCollapsedOnlyForHtmlHeadings) {
  NodeTree t;
  uint32_t markdown = t.node(0, Kind::heading, "#", 0, 1);
  t.node(markdown, Kind::text, " \t Two  words\xE3\x80\x80");
  uint32_t html = t.node(0, Kind::heading, "<h2>", uint8_t(Flag::html), 2);
  t[html].aux = 1;
  t.node(html, Kind::text, "\n  Two \n   words \n", uint8_t(Flag::html));
  auto doc = t.document();
  EXPECT_EQ(doc->anchorTarget(u"two--words"), markdown);
  EXPECT_EQ(doc->anchorTarget(u"two-words"), html);
}

TEST(Headings, DeeplyNestedHeadingTextIsCollectedWithoutRecursion) {
  NodeTree t;
  uint32_t h = t.node(0, Kind::heading, "#", 0, 1);
  uint32_t at = h;
  // Each emphasis becomes the parent of the next. A walk that recursed per level would risk
  // exhausting the stack.
  for (int i = 0; i < 200000; ++i) at = t.node(at, Kind::emphasis);
  t.node(at, Kind::text, "Deep");
  auto doc = t.document();
  ASSERT_EQ(doc->headings().size(), 1u);
  EXPECT_EQ(doc->headings()[0].text, u"Deep");
  EXPECT_EQ(doc->anchorTarget(u"deep"), h);
  // The heading list, the slug and the plain text are each gathered through the same depth.
  EXPECT_EQ(doc->plainText(0), u"Deep");
}

}  // namespace
}  // namespace lumard::test
