#include "md/plain_text.h"

#include <gtest/gtest.h>

#include "core/md/hand_tree.h"

using lumard::test::HandTree;

namespace {

std::string plain(const HandTree &tree, uint32_t root) {
  std::string out;
  lumard::md::plain_text::plainText(tree.span(), tree.source, root, out);
  return out;
}

}  // namespace

TEST(PlainText, DescriptionFlattensEmphasisCodeBreaksAndEntities) {
  // ![a *b* `c`\nd &amp; e](x)
  HandTree t("![a *b* `c`\nd &amp; e](x)");
  uint32_t p = t.add(0, LUMARD_PARAGRAPH);
  uint32_t image = t.over(p, LUMARD_IMAGE, t.source);
  t.over(image, LUMARD_TEXT, "a ");
  uint32_t em = t.over(image, LUMARD_EMPHASIS, "*b*");
  t.over(em, LUMARD_TEXT, "b");
  t.over(image, LUMARD_TEXT, " ", 6);
  t.over(image, LUMARD_CODE_SPAN, "c");
  t.add(image, LUMARD_SOFT_BREAK, 0, 0, t.offset("d"), 0);
  t.over(image, LUMARD_TEXT, "d ");
  t.add(image, LUMARD_ENTITY, 0, 0, t.offset("&amp;"), 5, '&', 0);
  t.over(image, LUMARD_TEXT, " e");
  EXPECT_EQ(plain(t, image), "a b c d & e");
}

TEST(PlainText, EntitiesGiveTheirCodePointsAndInvalidOnesNothing) {
  HandTree t("x");
  uint32_t p = t.add(0, LUMARD_PARAGRAPH);
  t.add(p, LUMARD_ENTITY, 0, 0, 0, 0, 0x2242, 0x0338);  // two code points
  t.add(p, LUMARD_ENTITY, 0, 0, 0, 0, 0xD800, 0);       // surrogate
  t.add(p, LUMARD_ENTITY, 0, 0, 0, 0, 0x110000, 0);     // past Unicode
  t.add(p, LUMARD_ENTITY, 0, 0, 0, 0, 0x1F600, 0);
  t.add(p, LUMARD_HARD_BREAK);
  t.add(p, LUMARD_HTML_INLINE, 0, 0, 0, 1);  // raw HTML contributes nothing
  EXPECT_EQ(plain(t, p), "\u2242\u0338\U0001F600 ");
}

TEST(PlainText, EmojiGivesItsCharacter) {
  HandTree t(":tada:");
  uint32_t p = t.add(0, LUMARD_PARAGRAPH);
  size_t len = 0;
  uint32_t index = 0;
  // Find the table entry for the shortcode through the parser when it exists;
  // any entry works for the visitor, which reads the table by index.
  const uint8_t *bytes = lumard_emoji(index, &len);
  t.add(p, LUMARD_EMOJI, 0, 0, 0, 6, index, 0);
  EXPECT_EQ(plain(t, p), std::string(reinterpret_cast<const char *>(bytes), len));
}

TEST(PlainText, DeepNestingIsWalkedWithoutRecursion) {
  HandTree t("x");
  uint32_t parent = t.add(0, LUMARD_PARAGRAPH);
  for (int i = 0; i < 200000; ++i) parent = t.add(parent, LUMARD_EMPHASIS);
  t.add(parent, LUMARD_TEXT, 0, 0, 0, 1);
  EXPECT_EQ(plain(t, 1), "x");
}
