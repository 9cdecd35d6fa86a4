/*
 * Checks the attributed strings that a TextBuilder makes from a node tree: their text, fonts,
 * kerning, roles, links and inline objects. Most tests build a small tree by hand, create the
 * builder from its document, a style and a map of image sizes, then compare attributes unit by
 * unit, with indices counting UTF-16 units. The tests that read sample.md go through
 * MarkdownDocument and PageFlow instead, so they also cover the path from Markdown source to block
 * text. The last one repeats that work on several threads and compares it with a single-threaded
 * pass.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <fstream>
#include <sstream>

#include "FlowSupport.h"
#include "NodeTree.h"
#include "engine/style/AttributeKeys.h"
#include "engine/flow/TextBuilder.h"
#include "engine/math/MathRun.h"
#include "engine/math/PageMath.h"

namespace lumard::test {
namespace {

using Flag = MarkdownDocument::Flag;
using text::AttributedString;
using text::Attributes;
namespace Key = AttributeKey;

// The fallback of -1 keeps a missing role apart from role 0, which several tests expect to be set
// explicitly.
double roleAt(const AttributedString &s, long i) {
  return s.attributesAt(i).number(Key::lumardRole).value_or(-1);
}
double sizeAt(const AttributedString &s, long i) { return s.attributesAt(i).font->size(); }

// "a `b` c" at base 16, code scale 0.92.
TEST(TextBuilder, CodeGapOnBothSidesOfCode) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "a `b` c");
  t.node(p, Kind::text, "a ");
  t.node(p, Kind::codeSpan, "b");
  t.node(p, Kind::text, " c");
  TextBuilder builder(t.document(), styleAt(16), {});
  // The arguments after the node are the base size, whether the text is bold, and the kern that
  // the whole line starts from.
  AttributedString s = builder.inlines(p, 16, false, 0);
  ASSERT_EQ(s.text(), u"a b c");
  EXPECT_DOUBLE_EQ(sizeAt(s, 2), 16 * 0.92);
  EXPECT_EQ(*s.attributesAt(2).font, builder.font({false, false, true, 16 * 0.92}));
  // 16 * 0.92 is 14.72, times 0.35 is 5.152, which rounds to 5.
  const double gap = std::round(16 * 0.92 * 0.35);
  ASSERT_EQ(gap, 5);
  // Kern adds space after its character. The gap before the code therefore sits on the space at
  // index 1, and the gap after it on the code's own last character at index 2.
  const double kerns[] = {0, gap, gap, 0, 0};
  for (long i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(s.attributesAt(i).kern, kerns[i]) << i;
  EXPECT_EQ(roleAt(s, 2), 3);
  EXPECT_EQ(roleAt(s, 0), 0);
  for (long i = 0; i < 5; ++i) EXPECT_TRUE(s.attributesAt(i).foregroundFromContext);
}

TEST(TextBuilder, CodeAtTheStartGetsItsGapAfterOnly) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "`ab` c");
  t.node(p, Kind::codeSpan, "ab");
  t.node(p, Kind::text, " c");
  TextBuilder builder(t.document(), styleAt(16), {});
  AttributedString s = builder.inlines(p, 16, false, 0);
  // No character comes before the code to carry a leading gap, and it must not move onto the
  // code's first letter. The trailing gap lands on "b" at index 1.
  EXPECT_DOUBLE_EQ(s.attributesAt(0).kern, 0);
  EXPECT_DOUBLE_EQ(s.attributesAt(1).kern, 5);
  EXPECT_DOUBLE_EQ(s.attributesAt(2).kern, 0);
}

// The gap goes on whole grapheme clusters: a combining accent before the
// code, a flag at its end.
TEST(TextBuilder, CodeGapCoversWholeClusters) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  t.node(p, Kind::text, "cafe\xCC\x81");
  t.node(p, Kind::codeSpan, "go\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
  TextBuilder builder(t.document(), styleAt(16), {});
  AttributedString s = builder.inlines(p, 16, false, 0);
  ASSERT_EQ(s.text(), u"cafe\u0301go\U0001F1EB\U0001F1F7");
  // The accent is a unit of its own, so "e" and its accent fill indices 3 and 4 and both carry the
  // gap. "go" at 5 and 6 gets none. The flag is two code points of two units each, so indices 7 to
  // 10 all carry the trailing gap.
  const double kerns[] = {0, 0, 0, 5, 5, 0, 0, 5, 5, 5, 5};
  ASSERT_EQ(s.length(), 11);
  for (long i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(s.attributesAt(i).kern, kerns[i]) << i;
}

// `x <code>main\.tex</code> y`: the escape splits the code into three
// pieces, which still read as one word with one gap at each end.
TEST(TextBuilder, ConsecutiveCodePiecesShareOneGapAtEachEnd) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  t.node(p, Kind::text, "x ");
  uint32_t code = t.node(p, Kind::span, "", uint8_t(Flag::html), tag("code"));
  for (const char *piece : {"main", ".", "tex"}) t.node(code, Kind::text, piece);
  t.node(p, Kind::text, " y");
  TextBuilder builder(t.document(), styleAt(16), {});
  AttributedString s = builder.inlines(p, 16, false, 0);
  ASSERT_EQ(s.text(), u"x main.tex y");
  // The code fills indices 2 to 9, so the gaps fall on the space at 1 and the final "x" at 9. The
  // joins around the dot at index 6 get nothing.
  for (long i = 0; i < s.length(); ++i) EXPECT_DOUBLE_EQ(s.attributesAt(i).kern, i == 1 || i == 9 ? 5 : 0) << i;
  // A heading's kern comes back exactly where the run's gap moved on.
  AttributedString heading = builder.inlines(p, 16, false, -0.3);
  for (long i = 0; i < heading.length(); ++i)
    EXPECT_DOUBLE_EQ(heading.attributesAt(i).kern, i == 1 || i == 9 ? -0.3 + 5 : -0.3) << i;
}

TEST(TextBuilder, ScriptsShrinkAndShiftByTheBaseSize) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  uint32_t sup = t.node(p, Kind::span, "", uint8_t(Flag::html), tag("sup"));
  t.node(sup, Kind::text, "up");
  uint32_t sub = t.node(p, Kind::span, "", uint8_t(Flag::html), tag("sub"));
  t.node(sub, Kind::text, "dn");
  uint32_t small = t.node(p, Kind::span, "", uint8_t(Flag::html), tag("small"));
  uint32_t smallSup = t.node(small, Kind::span, "", uint8_t(Flag::html), tag("sup"));
  t.node(smallSup, Kind::text, "ss");
  TextBuilder builder(t.document(), styleAt(16), {});
  AttributedString s = builder.inlines(p, 16, false, 0);
  ASSERT_EQ(s.text(), u"updnss");
  // 12 is 16 * 0.75, and the shifts are 16 * 0.35 = 5.6 upwards and 16 * -0.2 = -3.2 downwards.
  EXPECT_DOUBLE_EQ(sizeAt(s, 0), 12);
  EXPECT_DOUBLE_EQ(*s.attributesAt(0).number(Key::lumardBaseline), 5.6);
  EXPECT_DOUBLE_EQ(sizeAt(s, 2), 12);
  EXPECT_DOUBLE_EQ(*s.attributesAt(2).number(Key::lumardBaseline), -3.2);
  // Sizes multiply through nesting: 16 * 0.85 * 0.75 = 10.2. The shift does not follow the smaller
  // size; it stays at 5.6, taken from the base of 16.
  EXPECT_DOUBLE_EQ(sizeAt(s, 4), 10.2);
  EXPECT_DOUBLE_EQ(*s.attributesAt(4).number(Key::lumardBaseline), 5.6);
}

TEST(TextBuilder, HeadingKernOnEveryTextRun) {
  NodeTree t;
  uint32_t h = t.node(0, Kind::heading, "Hi `c`", 0, 1);
  t.node(h, Kind::text, "Hi ");
  t.node(h, Kind::codeSpan, "c");
  const PageLayoutStyle style = styleAt(16);
  TextBuilder builder(t.document(), style, {});
  const double size = 32, kern = -0.02 * size;
  AttributedString s = builder.inlines(h, size, true, kern);
  ASSERT_EQ(s.text(), u"Hi c");
  // The gap grows with the heading: 32 * 0.92 * 0.35 = 10.304, rounded to 10. It is added to the
  // heading's kern of -0.64, giving 9.36. The code at index 3 ends the text and still gets its
  // trailing gap.
  const double gap = std::round(size * 0.92 * 0.35);
  EXPECT_DOUBLE_EQ(s.attributesAt(0).kern, kern);
  EXPECT_DOUBLE_EQ(s.attributesAt(2).kern, kern + gap);
  EXPECT_DOUBLE_EQ(s.attributesAt(3).kern, kern + gap);
  EXPECT_EQ(*s.attributesAt(0).font, style.bold.withSize(size));
  EXPECT_EQ(*s.attributesAt(3).font, style.monoBold.withSize(size * 0.92));
}

// A paragraph that switches style at every character (`*a*b*c…`) gets the
// runs and attributes it always had, the runs of one style sharing one
// attributes object instead of one each.
TEST(TextBuilder, AlternatingStylesShareTheirAttributes) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  for (int i = 0; i < 6; ++i) {
    t.node(t.node(p, Kind::emphasis, ""), Kind::text, "a");
    t.node(p, Kind::text, "b");
    // This code span has both its own text and a text child, yet it must yield a single "c"; the
    // length of 18 below depends on that.
    t.node(t.node(p, Kind::codeSpan, "c"), Kind::text, "c");
  }
  const PageLayoutStyle style = styleAt(16);
  TextBuilder builder(t.document(), style, {});
  AttributedString s = builder.inlines(p, 16, false, 0.5);
  ASSERT_EQ(s.length(), 18);
  ASSERT_EQ(s.runCount(), 18u);
  for (long i = 0; i < 18; ++i) {
    const Attributes &a = s.attributesAt(i);
    // The three-unit cycle is plain kern on "a", then the gap before the code on "b", then the gap
    // after it on "c".
    EXPECT_DOUBLE_EQ(a.kern, i % 3 == 0 ? 0.5 : i % 3 == 1 ? 0.5 + 5 : 0.5 + 5) << i;
    EXPECT_EQ(roleAt(s, i), i % 3 == 2 ? 3 : 0) << i;
    EXPECT_EQ(*a.font, i % 3 == 0   ? style.italic.withSize(16)
                       : i % 3 == 1 ? style.body.withSize(16)
                                    : style.mono.withSize(16 * style.codeScale))
        << i;
    // Each run must equal the one a full cycle earlier in value. Whether the runs are also the
    // same object is checked separately, for the emphasis runs only.
    if (i >= 3) {
      EXPECT_EQ(a, s.attributesAt(i - 3)) << i;
    }
  }
  // Emphasis keeps no kern change: its runs are the same object throughout.
  for (long i = 3; i < 18; i += 3) EXPECT_EQ(s.attributesRefAt(i), s.attributesRefAt(0)) << i;
}

TEST(TextBuilder, LinksStrikesAndImagePlaceholders) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  uint32_t em = t.node(p, Kind::emphasis, "");
  uint32_t link = t.withAux(em, Kind::link, "", "https://a.example");
  t.node(link, Kind::text, "ln");
  t.node(link, Kind::codeSpan, "cd");
  uint32_t strike = t.node(p, Kind::strike, "");
  t.node(strike, Kind::text, "st");
  t.withAux(p, Kind::autolink, "www.b.example", "www.b.example", uint8_t(Flag::bare));
  // This image has no entry in the builder's size map and no alt text, so it becomes the text
  // placeholder and not an object character.
  t.withAux(p, Kind::image, "", "pic.png");
  const PageLayoutStyle style = styleAt(16);
  TextBuilder builder(t.document(), style, {});
  AttributedString s = builder.inlines(p, 16, false, 0);
  ASSERT_EQ(s.text(), u"lncdstwww.b.example\u25A3 image");

  const Attributes &linked = s.attributesAt(0);
  EXPECT_EQ(*linked.font, style.italic.withSize(16));
  EXPECT_EQ(roleAt(s, 0), 2);
  EXPECT_EQ(*linked.string(Key::lumardLink), "https://a.example");
  // Inside a link the code role 3 wins over the link role 2, but the address is kept, so the code
  // still belongs to the link.
  EXPECT_EQ(roleAt(s, 2), 3);
  EXPECT_EQ(*s.attributesAt(2).string(Key::lumardLink), "https://a.example");
  EXPECT_TRUE(s.attributesAt(4).flag(Key::lumardStrike));
  EXPECT_FALSE(s.attributesAt(0).flag(Key::lumardStrike));
  EXPECT_TRUE(s.attributesAt(6).flag(Key::lumardBare));
  EXPECT_EQ(*s.attributesAt(6).string(Key::lumardLink), "https://www.b.example");
  const long placeholder = long(s.text().find(u'\u25A3'));
  EXPECT_EQ(roleAt(s, placeholder), 1);
  // The placeholder is italic although the image sits outside the emphasis.
  EXPECT_EQ(*s.attributesAt(placeholder).font, style.italic.withSize(16));
}

TEST(TextBuilder, SizedImageIsOneObjectCharacter) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  uint32_t link = t.withAux(p, Kind::link, "", "/doc");
  uint32_t image = t.withAux(link, Kind::image, "", "pic.png");
  t.node(image, Kind::text, "alt");
  // An entry in this map is what turns the image into an object; its alt text then stays out of
  // the string.
  TextBuilder builder(t.document(), styleAt(16), {{image, {40, 20}}});
  // Bold and a kern of 0.5 are passed on purpose: the checks below show that neither reaches the
  // object character.
  AttributedString s = builder.inlines(p, 16, true, 0.5);
  ASSERT_EQ(s.text(), u"\uFFFC");
  const Attributes &a = s.attributesAt(0);
  EXPECT_EQ(*a.number(Key::lumardImage), image);
  EXPECT_EQ(*a.string(Key::lumardLink), "/doc");
  // The link's address is attached to the image, but its role is not.
  EXPECT_EQ(roleAt(s, 0), 0);
  EXPECT_DOUBLE_EQ(a.kern, 0);  // no kerning on object runs
  EXPECT_EQ(*a.font, builder.font({false, false, false, 16}));
  ASSERT_TRUE(a.delegate);
  EXPECT_DOUBLE_EQ(a.delegate->width, 40);
  // The whole height counts as ascent, so the image stands on the baseline.
  EXPECT_DOUBLE_EQ(a.delegate->ascent, 20);
  EXPECT_DOUBLE_EQ(a.delegate->descent, 0);
  auto extent = std::dynamic_pointer_cast<const ImageExtent>(a.delegate->payload);
  ASSERT_TRUE(extent);
  EXPECT_EQ(extent->size, (graphics::Size{40, 20}));
}

TEST(TextBuilder, CodeBlockLinesAndTabs) {
  NodeTree t;
  uint32_t code = t.withAux(0, Kind::codeBlock, "x", "cpp");
  t.node(code, Kind::text, "a\tb");
  t.node(code, Kind::text, "");
  t.node(code, Kind::text, "c\xFF");
  uint32_t empty = t.node(0, Kind::codeBlock, "");
  const PageLayoutStyle style = readerStyle();
  TextBuilder builder(t.document(), style, {});
  AttributedString s = builder.code(code);
  // Each text child is one line. Lines are joined by newlines with none at the end, the empty
  // child survives as an empty line, tabs stay in the text, and the invalid byte 0xFF becomes
  // U+FFFD.
  EXPECT_EQ(s.text(), u"a\tb\n\nc\uFFFD");
  EXPECT_EQ(s.runCount(), 1u);
  const Attributes &a = s.attributesAt(0);
  EXPECT_EQ(*a.font, style.mono);
  EXPECT_EQ(roleAt(s, 0), 0);
  // A tab stop is as wide as four zeros in the code font.
  EXPECT_DOUBLE_EQ(a.tabInterval, PageFonts::advance(u"0000", style.mono));
  EXPECT_GT(a.tabInterval, 0);
  EXPECT_EQ(builder.code(empty).text(), u"");
}

TEST(TextBuilder, TableRowsCellsAndMutedHeader) {
  NodeTree t;
  uint32_t table = t.node(0, Kind::table);
  auto row = [&](bool header, std::string_view a, std::string_view b) {
    uint32_t r = t.node(table, Kind::tableRow, "", header ? uint8_t(Flag::header) : 0);
    for (std::string_view text : {a, b}) {
      uint32_t cell = t.node(r, Kind::tableCell, text);
      t.node(cell, Kind::text, text);
    }
    return r;
  };
  uint32_t header = row(true, "H1", "H2");
  row(false, "a", "b");
  // The link is added after the cell's text, so the first header cell reads "H1L".
  row(false, "c", "d");
  // A link in the header keeps its role.
  uint32_t firstHeaderCell = t[header].first_child;
  uint32_t link = t.withAux(firstHeaderCell, Kind::link, "", "https://x.example");
  t.node(link, Kind::text, "L");
  const PageLayoutStyle style = readerStyle();
  const double f = style.fontSize;
  TextBuilder builder(t.document(), style, {});
  AttributedString s = builder.table(table);
  ASSERT_EQ(s.text(), u"H1L\tH2\na\tb\nc\td");
  EXPECT_DOUBLE_EQ(sizeAt(s, 0), 0.828 * f);
  // Two factors apply to the header: 0.92 for the table and 0.9 for the header row, together
  // 0.828. Body cells use 0.92 alone.
  EXPECT_EQ(*s.attributesAt(0).font, style.bold.withSize(0.92 * 0.9 * f));
  EXPECT_EQ(roleAt(s, 0), 1);
  EXPECT_EQ(roleAt(s, 2), 2);
  EXPECT_DOUBLE_EQ(s.attributesAt(0).kern, 0.02 * 0.828 * f);
  EXPECT_EQ(roleAt(s, 3), 0);  // the separator
  EXPECT_EQ(*s.attributesAt(3).font, style.body);
  EXPECT_DOUBLE_EQ(sizeAt(s, 7), 0.92 * f);
  EXPECT_EQ(roleAt(s, 7), 0);
  EXPECT_DOUBLE_EQ(s.attributesAt(7).kern, 0);
  // Asked for at least some units: the first whole rows holding them, so
  // drawing the top of a huge table builds only its top.
  const std::pair<long, std::u16string> prefixes[] = {
      {0, u"H1L\tH2"}, {6, u"H1L\tH2"}, {7, u"H1L\tH2\na\tb"}, {10, u"H1L\tH2\na\tb"}, {11, s.text()}, {99, s.text()}};
  // The header row is 6 units, so asking for 0 or 6 returns just that row. Asking for 7 adds a
  // newline and "a\tb", making 10 units, and 11 needs the last row too. A request beyond the end
  // returns the whole table.
  for (const auto &[atLeast, text] : prefixes) {
    const AttributedString prefix = builder.table(table, atLeast);
    EXPECT_EQ(prefix.text(), text) << atLeast;
    for (long at = 0; at < prefix.length(); ++at) EXPECT_EQ(prefix.attributesAt(at), s.attributesAt(at)) << at;
  }
}

TEST(TextBuilder, LabelIsMutedItalic) {
  NodeTree t;
  const PageLayoutStyle style = readerStyle();
  TextBuilder builder(t.document(), style, {});
  AttributedString s = builder.label(u"Loading");
  EXPECT_EQ(s.text(), u"Loading");
  EXPECT_EQ(*s.attributesAt(0).font, style.italic);
  EXPECT_EQ(roleAt(s, 0), 1);
}

TEST(TextBuilder, FontsByKey) {
  NodeTree t;
  const PageLayoutStyle style = readerStyle();
  TextBuilder builder(t.document(), style, {});
  EXPECT_EQ(builder.font({false, false, false, style.fontSize}), style.body);
  EXPECT_EQ(builder.font({true, true, false, style.fontSize}), style.boldItalic);
  EXPECT_EQ(builder.font({true, true, true, 20}), style.monoBold.withSize(20));  // code has no italic
  // 0.0 and -0.0 compare equal as doubles, so keys that differ only in that sign must hash alike
  // for a lookup to find the same entry.
  EXPECT_EQ(TextBuilder::FontKeyHash{}({false, false, false, 0.0}), TextBuilder::FontKeyHash{}({false, false, false, -0.0}));
}

// An inline formula is one U+FFFC per piece, each carrying its piece's box
// and a delegate of the piece's size.
TEST(TextBuilder, InlineFormulaIsOneObjectPerPiece) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  uint32_t math = t.node(p, Kind::mathInline, "", 0, 1);
  t.node(math, Kind::text, "a+b=c");
  TextBuilder builder(t.document(), styleAt(16), {});
  ASSERT_NE(builder.math, nullptr);
  AttributedString s = builder.inlines(p, 16, false, 0);
  EXPECT_EQ(s.text(), u"\uFFFC\uFFFC\uFFFC");  // broken after "+" and after "="
  double width = 0;
  for (long i = 0; i < s.length(); ++i) {
    auto run = std::dynamic_pointer_cast<const MathRun>(s.attributesAt(i).object(Key::lumardMath));
    ASSERT_TRUE(run);
    const auto &delegate = s.attributesAt(i).delegate;
    ASSERT_TRUE(delegate);
    EXPECT_EQ(delegate->width, run->box.width);
    EXPECT_EQ(delegate->ascent, run->box.ascent);
    EXPECT_EQ(delegate->descent, run->box.descent);
    width += run->box.width;
  }
  // The pieces together must be as wide as the unbroken formula, so breaking it neither loses nor
  // adds space.
  EXPECT_NEAR(width, builder.math->box(math, 16)->width, 1e-9);
}

}  // namespace
}  // namespace lumard::test

namespace lumard::test {
namespace {

// Binary mode keeps the file's bytes unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string readSample() {
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR) + "/sample.md", std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The sample's texts through the real parse: roles, links and strikes of a
// paragraph, formulas without typesetting, and the table.
TEST(TextBuilder, SampleDocumentTexts) {
  auto doc = MarkdownDocument::make(readSample());
  PageFlow flow(doc, readerStyle());
  // Returns the text of the first block that begins with the given words. Blocks without text are
  // skipped, and substr shortens itself when a text is shorter than the prefix.
  auto textOf = [&](std::u16string_view start) -> std::optional<AttributedString> {
    for (size_t i = 0; i < flow.blocks().size(); ++i) {
      auto text = flow.makeText(i);
      if (text && text->text().substr(0, start.size()) == start) return text;
    }
    return std::nullopt;
  };
  auto paragraph = textOf(u"A paragraph with ");
  ASSERT_TRUE(paragraph);
  const std::u16string &s = paragraph->text();
  const long code = long(s.find(u"inline code"));
  const long link = long(s.find(u"link"));
  const long struck = long(s.find(u"struck"));
  // A failed find returns npos, which turns into -1 as a long, so this stops the test before a bad
  // index is used.
  ASSERT_GT(code, 0);
  EXPECT_EQ(roleAt(*paragraph, code), 3);
  EXPECT_EQ(roleAt(*paragraph, link), 2);
  EXPECT_EQ(*paragraph->attributesAt(link).string(Key::lumardLink), "https://example.com");
  EXPECT_TRUE(paragraph->attributesAt(struck).flag(Key::lumardStrike));
  EXPECT_NE(s.find(u"\u00A9"), std::u16string::npos);  // &copy;

  auto math = textOf(u"Inline math ");
  ASSERT_TRUE(math);
  const long formula = long(math->text().find(u'\uFFFC'));
  ASSERT_GT(formula, 0);  // typeset
  EXPECT_TRUE(math->attributesAt(formula).object(Key::lumardMath));

  auto table = textOf(u"Name\t");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->text(), u"Name\tKind\tSize\nGeist\tsans\t3\nSTIX Two Math\tmath\t1");
}

}  // namespace
}  // namespace lumard::test

namespace lumard::test {
namespace {

TEST(TextBuilder, FormulaTextUsesThePageFontsAndOutlivesTheBuilder) {
  NodeTree t;
  uint32_t p = t.node(0, Kind::paragraph, "x");
  uint32_t math = t.node(p, Kind::mathInline, "");
  t.node(math, Kind::text, "x");
  const PageLayoutStyle style = readerStyle();
  std::shared_ptr<const PageMath> kept;
  {
    TextBuilder builder(t.document(), style, {});
    ASSERT_TRUE(builder.math);
    ASSERT_TRUE(builder.math->textFont);
    EXPECT_EQ(builder.math->textFont(true, false, false, 20), builder.font({true, false, false, 20}));
    // The shared pointer keeps the math object alive past the builder's scope, so its textFont
    // must not depend on the destroyed builder.
    kept = builder.math;
  }
  EXPECT_EQ(kept->textFont(false, false, true, 9), style.mono.withSize(9));

  // A tree without formulas gets no math object at all.
  NodeTree plain;
  para(plain, 0);
  EXPECT_FALSE(TextBuilder(plain.document(), style, {}).math);
}

// Texts made on many threads at once match the texts made on one.
TEST(TextBuilder, TextsFromManyThreads) {
  auto doc = MarkdownDocument::make(readSample());
  PageFlow flow(doc, readerStyle());
  // The expected texts are made before any thread starts and are only read afterwards. A block
  // without text is stored as an empty string, and the threads compare it the same way.
  std::vector<std::u16string> serial;
  for (size_t i = 0; i < flow.blocks().size(); ++i) {
    auto text = flow.makeText(i);
    serial.push_back(text ? text->text() : u"");
  }
  std::vector<std::thread> threads;
  // The threads only count differences in an atomic; the check itself runs on the main thread
  // after all of them have joined.
  std::atomic<int> mismatches{0};
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([&] {
      for (size_t i = 0; i < flow.blocks().size(); ++i) {
        auto text = flow.makeText(i);
        if ((text ? text->text() : u"") != serial[i]) ++mismatches;
        // The result is ignored; the call is here so that block lookups run at the same time as
        // text making on the shared flow.
        flow.blockIndex(flow.blocks()[i].node);
      }
    });
  }
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace lumard::test
