#include <gtest/gtest.h>

#include <hb-ot.h>
#include <hb.h>

#include <cstdint>
#include <vector>

#include "engine/math/MathTable.h"
#include "platform/text/Font.h"

namespace lumard::test {
namespace {

// A MATH table written byte by byte, big-endian.
struct Bytes {
  std::vector<uint8_t> b;
  size_t u16(unsigned v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
    return b.size() - 2;
  }
  void at(size_t pos, unsigned v) {
    b[pos] = uint8_t(v >> 8);
    b[pos + 1] = uint8_t(v);
  }
  void pad(size_t size) { b.resize(size, 0); }
};

// Header with constants at 10, 214 bytes of constants, and room after.
Bytes header(unsigned glyphInfo = 0, unsigned variants = 0) {
  Bytes t;
  t.u16(1);
  t.u16(0);
  t.u16(10);
  t.u16(glyphInfo);
  t.u16(variants);
  t.pad(10 + 214);
  return t;
}

TEST(MathTable, HeaderAndConstants) {
  Bytes t = header();
  t.at(10, 70);      // scriptPercentScaleDown
  t.at(14, 40000);   // delimitedSubFormulaMinHeight, unsigned
  t.at(10 + 8 + 4 * 1, uint16_t(-250));  // axisHeight: value word of the second record
  t.at(10 + 212, 60);                    // radicalDegreeBottomRaisePercent
  std::optional<MathTable> m = MathTable::read(t.b);
  ASSERT_TRUE(m);  // exactly constants offset + 214 bytes
  ASSERT_EQ(m->constants.size(), 56u);
  EXPECT_EQ((*m)[MathTable::scriptPercentScaleDown], 70);
  EXPECT_EQ((*m)[MathTable::delimitedSubFormulaMinHeight], 40000);
  EXPECT_EQ((*m)[MathTable::axisHeight], -250);
  EXPECT_EQ((*m)[MathTable::radicalDegreeBottomRaisePercent], 60);
  EXPECT_TRUE(m->italicCorrections.empty());
  EXPECT_TRUE(m->vertical.empty());
  EXPECT_EQ(m->minConnectorOverlap, 0);

  Bytes minor = header();
  minor.at(2, 7);
  EXPECT_TRUE(MathTable::read(minor.b));
  Bytes major = header();
  major.at(0, 2);
  EXPECT_FALSE(MathTable::read(major.b));
  Bytes cut = header();
  cut.b.pop_back();
  EXPECT_FALSE(MathTable::read(cut.b));
  Bytes noConstants = header();
  noConstants.at(4, 0);
  EXPECT_FALSE(MathTable::read(noConstants.b));
  EXPECT_FALSE(MathTable::read(std::vector<uint8_t>{0, 1, 0, 0, 0}));
}

TEST(MathTable, CoveragesAndValueTables) {
  Bytes t = header(224);
  // Glyph info at 224: italics at +8, shapes at +40, attachments at +60.
  t.u16(8);
  t.u16(60);
  t.u16(40);
  t.u16(0);
  // Italics (232): coverage at +20, count 2 of a coverage of 3 glyphs.
  t.u16(20);
  t.u16(2);
  t.u16(uint16_t(-40));
  t.u16(0);
  t.u16(75);
  t.u16(0);
  t.pad(232 + 20);
  t.u16(1);  // format 1: 9, 4, 11
  t.u16(3);
  t.u16(9);
  t.u16(4);
  t.u16(11);
  // Extended shapes (264): format 2 with ranges (5, 7), (2, 3).
  t.pad(264);
  t.u16(2);
  t.u16(2);
  t.u16(5);
  t.u16(7);
  t.u16(0);
  t.u16(2);
  t.u16(3);
  t.u16(3);
  // Attachments (284), last in the table: its coverage overlaps its
  // records, and the fourth record lies past the end.
  t.pad(284);
  t.u16(4);
  t.u16(4);
  t.u16(1);  // coverage format 1 (and the first record's value)
  t.u16(4);
  t.u16(5);
  t.u16(6);
  t.u16(7);
  t.u16(8);
  std::optional<MathTable> m = MathTable::read(t.b);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->italicCorrections, (std::unordered_map<uint16_t, int32_t>{{9, -40}, {4, 75}}));
  EXPECT_EQ(m->extendedShapes, (std::unordered_set<uint16_t>{5, 6, 7, 2, 3}));
  EXPECT_EQ(m->topAccentAttachments, (std::unordered_map<uint16_t, int32_t>{{5, 1}, {6, 5}, {7, 7}, {8, 0}}));
}

TEST(MathTable, ConstructionsAndAssemblies) {
  Bytes t = header(0, 224);
  // Variants at 224: overlap 20, vertical coverage at +40, horizontal at
  // +50, 3 vertical and 1 horizontal constructions.
  t.u16(20);
  t.u16(40);
  t.u16(50);
  t.u16(3);
  t.u16(1);
  t.u16(60);  // glyph 1: construction at +60
  t.u16(0);   // glyph 2: none
  t.u16(120);  // glyph 3: construction at +120
  t.u16(140);  // horizontal glyph 8
  t.pad(224 + 40);
  t.u16(1);
  t.u16(3);
  t.u16(1);
  t.u16(2);
  t.u16(3);
  t.pad(224 + 50);
  t.u16(1);
  t.u16(1);
  t.u16(8);
  // Glyph 1: assembly at +14, two variants, one advance above 32767.
  t.pad(224 + 60);
  t.u16(14);
  t.u16(2);
  t.u16(100);
  t.u16(900);
  t.u16(101);
  t.u16(40000);
  t.pad(224 + 74);
  t.u16(uint16_t(-12));  // italic
  t.u16(0);
  t.u16(2);
  t.u16(200), t.u16(0), t.u16(50), t.u16(35000), t.u16(0);
  t.u16(201), t.u16(50), t.u16(50), t.u16(300), t.u16(1);
  // Glyph 3: no assembly (offset 0), one variant.
  t.pad(224 + 120);
  t.u16(0);
  t.u16(1);
  t.u16(300);
  t.u16(700);
  // Horizontal glyph 8: an assembly of 0 parts keeps its italic.
  t.pad(224 + 140);
  t.u16(4);
  t.u16(0);
  t.u16(7);
  t.u16(0);
  t.u16(0);
  std::optional<MathTable> m = MathTable::read(t.b);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->minConnectorOverlap, 20);
  ASSERT_EQ(m->vertical.size(), 2u);  // the zero word leaves glyph 2 out
  const MathTable::Construction &one = m->vertical.at(1);
  EXPECT_EQ(one.variants, (std::vector<MathTable::Variant>{{100, 900}, {101, 40000}}));
  ASSERT_TRUE(one.assembly);
  EXPECT_EQ(one.assemblyItalic, -12);
  EXPECT_EQ(*one.assembly, (std::vector<MathTable::Part>{{200, 0, 50, 35000, false}, {201, 50, 50, 300, true}}));
  EXPECT_FALSE(m->vertical.at(3).assembly);
  EXPECT_EQ(m->vertical.at(3).assemblyItalic, 0);
  ASSERT_EQ(m->horizontal.count(8), 1u);
  EXPECT_FALSE(m->horizontal.at(8).assembly);
  EXPECT_EQ(m->horizontal.at(8).assemblyItalic, 7);
}

// Every cut of a real table reads without fault.
TEST(MathTable, TruncatedTablesReadSafely) {
  std::optional<text::Font> font = text::Font::fromFile(LUMARD_SOURCE_DIR "/resources/Fonts/STIXTwoMath/STIXTwoMath-Regular.otf", 12);
  ASSERT_TRUE(font);
  std::vector<uint8_t> bytes = *font->table(text::makeTag("MATH"));
  for (size_t size = 0; size < bytes.size(); size += 1 + size / 8) {
    std::optional<MathTable> m = MathTable::read(std::span(bytes.data(), size));
    EXPECT_EQ(m.has_value(), size >= 10u + 214u || (m && m->constants.size() == 56u));
  }
}

// The reader agrees with HarfBuzz on every value the table lists.
void compareWithHarfBuzz(const std::string &path) {
  SCOPED_TRACE(path);
  std::optional<text::Font> font = text::Font::fromFile(path, 12);
  ASSERT_TRUE(font);
  std::optional<MathTable> m = MathTable::read(*font);
  ASSERT_TRUE(m);
  hb_font_t *hb = hb_font_create(font->file().face());  // scaled in design units
  for (int c = 0; c < MathTable::constantCount; ++c)
    EXPECT_EQ(m->constants[size_t(c)], hb_ot_math_get_constant(hb, hb_ot_math_constant_t(c))) << "constant " << c;
  for (auto [glyph, value] : m->italicCorrections)
    EXPECT_EQ(value, hb_ot_math_get_glyph_italics_correction(hb, glyph)) << glyph;
  for (auto [glyph, value] : m->topAccentAttachments)
    EXPECT_EQ(value, hb_ot_math_get_glyph_top_accent_attachment(hb, glyph)) << glyph;
  for (hb_direction_t direction : {HB_DIRECTION_BTT, HB_DIRECTION_LTR}) {
    EXPECT_EQ(m->minConnectorOverlap, hb_ot_math_get_min_connector_overlap(hb, direction));
    const auto &map = direction == HB_DIRECTION_BTT ? m->vertical : m->horizontal;
    EXPECT_FALSE(map.empty());
    for (const auto &[glyph, c] : map) {
      std::vector<hb_ot_math_glyph_variant_t> variants(c.variants.size() + 1);
      unsigned count = unsigned(variants.size());
      hb_ot_math_get_glyph_variants(hb, glyph, direction, 0, &count, variants.data());
      ASSERT_EQ(count, c.variants.size()) << glyph;
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(c.variants[i].glyph, variants[i].glyph);
        EXPECT_EQ(c.variants[i].advance, variants[i].advance);
      }
      std::vector<hb_ot_math_glyph_part_t> parts(64);
      unsigned partCount = unsigned(parts.size());
      hb_position_t italic = 0;
      hb_ot_math_get_glyph_assembly(hb, glyph, direction, 0, &partCount, parts.data(), &italic);
      ASSERT_EQ(partCount, c.assembly ? c.assembly->size() : 0u) << glyph;
      EXPECT_EQ(italic, c.assemblyItalic) << glyph;
      for (size_t i = 0; i < partCount; ++i) {
        const MathTable::Part &p = (*c.assembly)[i];
        EXPECT_EQ(p.glyph, parts[i].glyph);
        EXPECT_EQ(p.startConnector, parts[i].start_connector_length);
        EXPECT_EQ(p.endConnector, parts[i].end_connector_length);
        EXPECT_EQ(p.fullAdvance, parts[i].full_advance);
        EXPECT_EQ(p.isExtender, (parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0);
      }
    }
  }
  hb_font_destroy(hb);
}

TEST(MathTable, MatchesHarfBuzz) {
  compareWithHarfBuzz(LUMARD_SOURCE_DIR "/resources/Fonts/STIXTwoMath/STIXTwoMath-Regular.otf");
  const char *other = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";
  if (FILE *f = std::fopen(other, "rb")) {
    std::fclose(f);
    compareWithHarfBuzz(other);
  }
}

}  // namespace
}  // namespace lumard::test
