// Treemap, packet and Venn scenes as their layouts return them, before the
// renderer's normalisation: titles, squarified tiles, grouped values,
// styles; bit rows and their numbers; circles, label stacks and unions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ChartScenes.h"
#include "DiagramLabels.h"
#include "DrawingSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Rect;
using Role = DiagramRole::Kind;

// Digit grouping as a locale's numbers have it.
struct Grouping : std::numpunct<char> {
  char separator;
  std::string sizes;
  Grouping(char separator, std::string sizes) : separator(separator), sizes(std::move(sizes)) {}
  char do_thousands_sep() const override { return separator; }
  std::string do_grouping() const override { return sizes; }
};

std::locale numbers(char separator, const char *sizes) {
  return std::locale(std::locale::classic(), new Grouping(separator, sizes));
}

DiagramScene treemapOf(const std::string &text, const std::locale &locale = numbers(',', "\3")) {
  return FigureLayouts::treemap(DiagramSource::parse(text), test::chartText(), locale);
}

DiagramScene packetOf(const std::string &text) { return test::chartOf(FigureLayouts::packet, text); }
DiagramScene vennOf(const std::string &text) { return test::chartOf(FigureLayouts::venn, text); }

std::string config(const std::string &family, const std::string &key, const std::string &value) {
  return "---\nconfig:\n  " + family + ":\n    " + key + ": " + value + "\n---\n";
}

// The circles: the outlined shapes (a union's plate has no outline).
std::vector<Rect> shapeBounds(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const DiagramShape &s : test::shapesWhere(scene, [](const DiagramShape &s) { return s.stroke.has_value(); }))
    out.push_back(s.path->bounds());
  return out;
}

std::u16string labelTexts(const DiagramScene &scene) {
  std::u16string out;
  for (const auto &l : scene.labels) out += l.text + u"|";
  return out;
}

graphics::Point centre(const Rect &r) { return {r.midX(), r.midY()}; }

TEST(TreemapLayout, TitleBandOrOneLeaf) {
  const DiagramScene titled = treemapOf("treemap\nRoot\n  A: 3\n  B: 1");
  const DiagramText::Block title = test::chartText().block("Root", false, true);
  const auto *first = std::get_if<DiagramTextLine>(&titled.items.front().payload);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->at.x + first->line->typographicBounds().width / 2, 320, 0.01);
  EXPECT_DOUBLE_EQ(first->at.y, title.baselines[0]);
  EXPECT_EQ(labelTexts(titled), u"A|B|");  // the title is no searchable label
  EXPECT_EQ(titled.description, u"Treemap: A 3, B 1");
  for (const Rect &r : shapeBounds(titled)) EXPECT_GE(r.minY(), title.size.height + 6 + 1);

  const DiagramScene leaf = treemapOf("treemap\nA: 5");
  EXPECT_EQ(leaf.size, (graphics::Size{640, 400}));
  EXPECT_EQ(shapeBounds(leaf), (std::vector<Rect>{{{1, 1}, {638, 398}}}));
  EXPECT_EQ(treemapOf("treemap").description, u"Treemap: ");
  EXPECT_TRUE(treemapOf("treemap").items.empty());
}

TEST(TreemapLayout, OnlyPositiveSubtreesArePlaced) {
  const DiagramScene s = treemapOf("treemap\nRoot\n  A: 0\n  B: -2\n  C: 3\n  S\n    x: 0\n  T: 1\n    y: -1");
  EXPECT_EQ(s.description, u"Treemap: C 3");
  EXPECT_EQ(labelTexts(s), u"C|");
  // A section's own value counts: its children summing to 0, it keeps a
  // header and frame with nothing inside.
  const DiagramScene own = treemapOf("treemap\nS: 4\n  x: 0\nL: 4");
  EXPECT_EQ(labelTexts(own), u"S|L|");
  EXPECT_EQ(own.description, u"Treemap: L 4");
}

TEST(TreemapLayout, ValuesFormattedAndGrouped) {
  const std::string dollars = config("treemap", "valueFormat", "\"$,.0f\"");
  // ".0f": no digits after the point, halves rounded up as money is.
  EXPECT_EQ(treemapOf(dollars + "treemap\nA: 1234\nB: 12.5\nC: 999").description, u"Treemap: A $1,234, B $13, C $999");
  EXPECT_EQ(treemapOf(dollars + "treemap\nA: 1234567.7").description, u"Treemap: A $1,234,568");
  EXPECT_EQ(treemapOf("treemap\nA: 1234").description, u"Treemap: A 1234");
  EXPECT_EQ(treemapOf(dollars + "treemap\nA: 1234", numbers('.', "\3")).description, u"Treemap: A $1.234");

  struct Case {
    double value;
    char separator;
    const char *sizes, *expected;
  } cases[] = {
      {1234, ',', "\3", "1,234"},
      {-1234567, ',', "\3", "-1,234,567"},
      {1234567, '.', "\3", "1.234.567"},
      {12345678, ',', "\3\2", "1,23,45,678"},           // the last size repeats
      {12345678, ',', "\3\x7f", "12345,678"},           // CHAR_MAX: no more groups
      {1234567, ',', "", "1,234,567"},                  // the C locale
      {1234567, '\xe2', "\3", "1,234,567"},             // a byte of a longer character
      {1e20, ',', "\3", "100,000,000,000,000,000,000"},  // past 64 bits
      {1234.6, ',', "\3", "1,235"},
  };
  for (const Case &c : cases) EXPECT_EQ(FigureLayouts::grouped(c.value, numbers(c.separator, c.sizes)), c.expected) << c.value;
  EXPECT_EQ(FigureLayouts::grouped(1234, std::locale::classic()), "1,234");
}

// The value format's sign, grouping and precision: grouped or with a
// precision, a value never reads in exponent notation.
TEST(TreemapLayout, ValueFormatPrecision) {
  const struct {
    const char *format;
    double value;
    const char *expected;
  } cases[] = {
      {"$,.0f", 1234567.7, "$1,234,568"},
      {"$,.0f", 1234567.5, "$1,234,568"},
      {"$,.0f", -2.5, "$-3"},
      {"$,.2f", 1234567.25, "$1,234,567.25"},
      {"$,.2f", 0.125, "$0.13"},
      {",.1f", 999.96, "1,000.0"},
      {".2f", 1234.5, "1234.50"},
      {".0f", 0.4, "0"},
      {",.0f", 1e20, "100,000,000,000,000,000,000"},
      {",.99f", 1.5, "1.50000000000000000000"},  // at most 20 digits after the point
      {"$,", 1234567.5, "$1,234,568"},           // six significant digits, fixed
      {",", 1234.5, "1,234.5"},
      {",", 0.00001, "0.00001"},
      {",", 12.3000001907, "12.3"},
      {",", 1234, "1,234"},
      {"", 1234567.5, "1.23457e+06"},            // no format: the charts' numbers
      {"$", 12.5, "$12.5"},
      {"$,.0f", std::nan(""), "$nan"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FigureLayouts::ValueFormat(c.format)(c.value, numbers(',', "\3")), c.expected) << c.format << " " << c.value;
  // A locale grouping with "." puts "," before the decimals.
  EXPECT_EQ(FigureLayouts::ValueFormat("$,.2f")(1234.5, numbers('.', "\3")), "$1.234,50");
}

TEST(TreemapLayout, SquarifiedTilesKeepOrderAndSkipTheSmallest) {
  // Equal sums keep element order: A in the left column, B beside it.
  const DiagramScene pair = treemapOf("treemap\nA: 1\nB: 1");
  EXPECT_EQ(labelTexts(pair), u"A|B|");
  EXPECT_EQ(pair.labels[0].frame, (Rect{{1, 1}, {318, 398}}));
  EXPECT_EQ(pair.labels[1].frame, (Rect{{321, 1}, {318, 398}}));
  // 255,000 and 1,000 on 640 × 400 (one unit a square point): the small
  // one is 2.5 wide, described, not drawn; as a section nothing of it is.
  const DiagramScene thin = treemapOf("treemap\nA: 255000\nB: 1000");
  EXPECT_EQ(labelTexts(thin).substr(0, 2), u"A|");
  EXPECT_EQ(thin.description, u"Treemap: A 255000, B 1000");
  EXPECT_EQ(shapeBounds(thin).size(), 1u);
  const DiagramScene section = treemapOf("treemap\nA: 255000\nS\n  x: 1000");
  EXPECT_EQ(labelTexts(section).substr(0, 2), u"A|");
  // Named in the description and counted below the map all the same.
  EXPECT_EQ(section.description, u"Treemap: A 255000, S, x 1000");

  const std::vector<FigureLayouts::Tile> tiles = FigureLayouts::squarify({1, 0, 3, -1, 1}, {{0, 0}, {640, 400}});
  std::vector<size_t> order;
  for (const auto &t : tiles) order.push_back(t.item);
  EXPECT_EQ(order, (std::vector<size_t>{2, 0, 4}));
}

TEST(TreemapLayout, ClassesRestyleNodes) {
  const DiagramScene s = treemapOf(
      "treemap\nR\n  A: 2:::hot\n  B: 1:::hot ink\nclassDef hot fill:#f00,stroke-width:3\nclassDef ink color:#00f");
  const Rect a = test::labelNamed(s, u"A")->frame;
  const auto red = DiagramPaint::custom(graphics::Color::rgb(1, 0, 0));
  const std::vector<DiagramShape> tiles = test::shapesIn(s, red);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].lineWidth, 3);
  EXPECT_EQ(tiles[0].stroke, DiagramPaint::of(Role::labelBackground));
  // Name and value: black reads better than white on an opaque red.
  EXPECT_EQ(test::linesIn(s, DiagramPaint::custom(graphics::Color::rgb(0, 0, 0))).size(), 2u);
  EXPECT_EQ(test::linesIn(s, DiagramPaint::custom(graphics::Color::rgb(0, 0, 1))).size(), 2u);
  EXPECT_EQ(tiles[0].path->bounds(), a);
  // Labels without a colour of their own inside a section of a custom fill
  // read on that fill: its header, a leaf, a nested header and leaf.
  const DiagramScene inside = treemapOf("treemap\nS:::warm\n  x: 1\n  T\n    y: 1\nL: 1\nclassDef warm fill:#f96");
  EXPECT_EQ(test::linesIn(inside, DiagramPaint::custom(graphics::Color::rgb(0, 0, 0))).size(), 6u);
  // On a translucent fill, the better of the page's text and paper.
  const DiagramScene veiled = treemapOf("treemap\nS:::warm\n  x: 1\nL: 1\nclassDef warm fill:#ff996680");
  EXPECT_EQ(test::linesIn(veiled, DiagramPaint::contrasting(*CSSStyle::color("#ff996680"))).size(), 3u);
  // Outside it, the better of text and paper on the branch's own tint.
  EXPECT_EQ(test::linesIn(inside, DiagramPaint::contrastingRole(DiagramRole::series(1), 0.55)).size(), 2u);
  // Unstyled: the branch's faded series colour, section and leaf.
  const DiagramScene plain = treemapOf("treemap\nS\n  x: 1\nT\n  y: 1");
  EXPECT_EQ(test::shapesIn(plain, DiagramPaint::faded(DiagramRole::series(1), 0.18)).size(), 1u);
  EXPECT_EQ(test::shapesIn(plain, DiagramPaint::faded(DiagramRole::series(1), 0.55)).size(), 1u);
}

// A section of a class fill: the leaves in it show that fill, not the
// branch's series colour over it, and every text on it reads at 4.5 : 1,
// light page and dark.
TEST(TreemapLayout, ClassFilledSectionsKeepTheirTint) {
  for (const char *fill : {"#f96", "#c0392b", "#808080", "#2E6E7E"})
    for (const PageColors &colors : {test::lightColors(), test::darkColors()}) {
      SCOPED_TRACE(std::string(fill) + (colors.isDark ? " dark" : " light"));
      const DiagramScene s = treemapOf(
          "treemap\nEnergy\n  Fossil:::hot\n    Gas: 40\n    Coal: 25\n    Oil\n      Crude: 9\n      Shale: 6\n"
          "  Renewable\n    Wind: 20\n    Solar: 15\nclassDef hot fill:" + std::string(fill));
      const graphics::Color tint = *CSSStyle::color(fill);
      const Rect fossil = test::labelNamed(s, u"Fossil")->frame;
      size_t checked = 0;
      for (const auto &[index, frame] : test::textBoxes(s)) {
        const graphics::Point middle{frame.midX(), frame.midY()};
        if (!fossil.contains(middle)) continue;
        const graphics::Color shown = test::groundAt(s, index, middle, colors);
        const auto &line = std::get<DiagramTextLine>(s.items[index].payload);
        EXPECT_NEAR(shown.red, tint.red, 1e-9);
        EXPECT_NEAR(shown.green, tint.green, 1e-9);
        EXPECT_NEAR(shown.blue, tint.blue, 1e-9);
        EXPECT_GE(DiagramPaint::contrast(line.paint.resolve(colors, {}), shown), 4.5);
        ++checked;
      }
      EXPECT_EQ(checked, 10u);  // two section headers, four leaves of name and value
    }
}

// Without classes every text, section header and leaf alike, reads at
// 4.5 : 1 on the tint its branch gives the tile, light page and dark, at
// every depth and in all eight branch colours.
TEST(TreemapLayout, TextReadsOnEveryBranchTint) {
  std::string text = "treemap\n";
  for (int b = 0; b < 9; ++b) {
    const std::string n = std::to_string(b);
    text += "Branch " + n + "\n  Leaf " + n + ": 30\n  Group " + n + "\n    Inner " + n + ": 20\n    Deep " + n + "\n      Last " +
            n + ": 10\n";
  }
  const DiagramScene s = treemapOf(text);
  for (const PageColors &colors : {test::lightColors(), test::darkColors()}) {
    SCOPED_TRACE(colors.isDark ? "dark" : "light");
    size_t checked = 0;
    for (const auto &[index, frame] : test::textBoxes(s)) {
      const graphics::Color shown = test::groundAt(s, index, {frame.midX(), frame.midY()}, colors);
      const auto &line = std::get<DiagramTextLine>(s.items[index].payload);
      EXPECT_GE(DiagramPaint::contrast(line.paint.resolve(colors, {}), shown), 4.5) << index;
      ++checked;
    }
    EXPECT_GE(checked, 40u);
  }
}

// A leaf too low for its name over its value shows both on one line, or
// its name alone, wherever that fits.
// A node whose name no tile shows (a tile too small, a header too wide, a
// section too small to draw with all it holds) is named in the description
// and counted in a line below the map; shown names are not counted.
TEST(TreemapLayout, NamesNotShownAreDescribedAndCounted) {
  struct Case {
    std::string text;
    std::vector<std::u16string> unshown;
  };
  std::string tiny = "treemap\nBig: 200000\n";
  for (int i = 1; i <= 5; ++i) tiny += "t" + std::to_string(i) + ": 30\n";
  const Case cases[] = {
      {"treemap\nA: 1000\nB: 1000", {}},
      {"treemap\nA: 255000\nB: 1000", {u"B 1000"}},
      {"treemap\nA: 255000\nS\n  x: 1000\n  y: 500", {u"S", u"x 1000", u"y 500"}},
      {"treemap\nA: 200000\nInteroperabilityconsiderationswithoutanyspaces\n  a: 3000\n  b: 2000",
       {u"Interoperabilityconsiderationswithoutanyspaces", u"a 3000", u"b 2000"}},
      {tiny, {u"t1 30", u"t2 30", u"t3 30", u"t4 30", u"t5 30"}},
      // A tile a letter or two wide stacked its name down the tile.
      {"treemap\nWide: 40000\nserver cache: 1000", {u"server cache 1000"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const DiagramScene s = treemapOf(c.text);
    for (const std::u16string &name : c.unshown) EXPECT_NE(s.description.find(name), std::u16string::npos);
    const std::u16string more = DiagramBudget::moreText(c.unshown.size(), u"name whose tile is too small to show it",
                                                        u"names whose tiles are too small to show them");
    if (c.unshown.empty())
      EXPECT_EQ(s.labels.back().text.find(u"more"), std::u16string::npos);
    else
      EXPECT_EQ(s.labels.back().text, more);
  }
}

TEST(TreemapLayout, LowLeavesKeepTheirNames) {
  const DiagramText small = test::chartText().small();
  const double line = small.block("x", false, false).size.height;
  for (const char *text : {"treemap-beta\n\"Budget\"\n    \"Rent\": 500\n    \"Food\": 300\n    \"Travel\": 150\n"
                           "    \"Books\": 12\n    \"Stamps\": 8\n    titles: 5\n    \"Gum\": 3"}) {
    SCOPED_TRACE(text);
    const DiagramScene s = treemapOf(text);
    size_t oneLine = 0;
    for (const auto &label : s.labels) {
      const Rect r = label.frame;
      const std::string name = unicode::encodeUtf8(label.text);
      // Leaves only: a tile at most two lines low whose name fits a line.
      if (r.height() - 4 > 2 * line || r.height() - 4 <= line || small.block(name, false, false).size.width >= r.width() - 4)
        continue;
      ++oneLine;
      bool shown = false;
      for (const DiagramItem &item : s.items)
        if (const auto *t = std::get_if<DiagramTextLine>(&item.payload))
          shown = shown || (r.contains(t->at) && t->line->width() > small.block(name, false, false).size.width - 1);
      EXPECT_TRUE(shown) << name;
    }
    EXPECT_GE(oneLine, 1u);
  }
}

// A name wider than its tall narrow tile or section wraps to its width and
// shows, word by word, inside it; a header never runs over the tiles below
// its band.
TEST(TreemapLayout, NarrowCellsWrapTheirNames) {
  struct Case {
    const char *text;
    const char *name;  // shown inside its own frame
  };
  const Case cases[] = {
      {"treemap\nRoot\n  \"report cache report 1\": 100\n  big: 700", "report cache report 1"},
      {"treemap\nRoot\n  \"queue signal payment 4\"\n    a: 50\n    b: 60\n  big: 1000",
       "queue signal payment 4"},
      {"treemap\nRoot\n  \"Interoperabilityconsiderationswithoutanyspaces\"\n    a: 300\n    b: 200\n  big: 400",
       "Interoperabilityconsiderationswithoutanyspaces"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const DiagramScene s = treemapOf(c.text);
    const DiagramScene::Label *label = test::labelNamed(s, unicode::decodeUtf8(c.name));
    ASSERT_NE(label, nullptr);
    // Its lines inside the frame, each narrower than it, hold at least the
    // name's letters.
    double shown = 0;
    for (const DiagramItem &item : s.items)
      if (const auto *t = std::get_if<DiagramTextLine>(&item.payload))
        if (label->frame.contains(t->at)) {
          EXPECT_LT(t->line->width(), label->frame.width());
          shown += t->line->width();
        }
    std::string name = c.name;
    std::erase(name, ' ');
    EXPECT_GE(shown, std::min(test::smallWidth(name), test::smallWidth(name, true)) - 1);
  }
  // Low sections of long names: a header that its band cannot hold stays
  // undrawn rather than lying over the tiles drawn after it.
  std::string low = "treemap\nRoot\n";
  for (int i = 0; i < 6; ++i)
    low += "  \"section with rather a long name " + std::to_string(i) + "\"\n    a: 10\n    b: 20\n";
  low += "  big: 900";
  const DiagramScene s = treemapOf(low);
  for (size_t i = 0; i < s.items.size(); ++i) {
    const auto *t = std::get_if<DiagramTextLine>(&s.items[i].payload);
    if (!t) continue;
    const Rect frame = test::lineFrame(*t).insetBy(0.5, 0.5);
    for (size_t j = i + 1; j < s.items.size(); ++j)
      if (const auto *shape = std::get_if<DiagramShape>(&s.items[j].payload))
        EXPECT_FALSE(shape->path->bounds().intersects(frame)) << i << " under " << j;
  }
}

TEST(PacketLayout, FieldsInRowsWithBitNumbers) {
  const DiagramScene s = packetOf("packet\n0-15: a\n16-31: b\n28-35: c\n40: d");
  struct Box {
    const char16_t *label;
    Rect frame;
  } boxes[] = {
      {u"a", {{0, 14}, {320, 44}}},
      {u"b", {{320, 14}, {320, 44}}},
      {u"c", {{560, 14}, {80, 44}}},
      {u"c", {{0, 72}, {80, 44}}},
      {u"d", {{160, 72}, {20, 44}}},
  };
  ASSERT_EQ(s.labels.size(), std::size(boxes));
  for (size_t i = 0; i < std::size(boxes); ++i) {
    EXPECT_EQ(s.labels[i].text, boxes[i].label);
    EXPECT_EQ(s.labels[i].frame, boxes[i].frame);
  }
  EXPECT_EQ(s.size, (graphics::Size{640, 116}));
  // Two numbers a box, one for the one-bit field; c's label in both boxes.
  EXPECT_EQ(test::linesIn(s, DiagramPaint::of(Role::mutedText)).size(), 9u);
  EXPECT_EQ(test::linesIn(s, DiagramPaint::of(Role::text)).size(), 5u);
  EXPECT_EQ(s.description, u"Packet: a bits 0\u201315, b bits 16\u201331, c bits 28\u201335, d bits 40\u201340");
}

TEST(PacketLayout, Configuration) {
  struct Case {
    std::string key, value;
    double bit, top;
  } cases[] = {
      {"bitsPerRow", "8", 80, 14},       {"bitsPerRow", "0", 640, 14},     {"bitsPerRow", "-3", 640, 14},
      {"bitsPerRow", "word", 20, 14},    {"bitsPerRow", "\"99999999999\"", 640 / 4294967295.0, 14},
      {"showBits", "false", 20, 0},      {"showBits", "\"FALSE\"", 20, 14},
  };
  for (const Case &c : cases) {
    const DiagramScene s = packetOf(config("packet", c.key, c.value) + "packet\n0: x\n1: y\n");
    SCOPED_TRACE(c.key + " " + c.value);
    EXPECT_DOUBLE_EQ(s.labels.at(0).frame.size.width, c.bit);
    EXPECT_DOUBLE_EQ(s.labels.at(0).frame.minY(), c.top);
  }
  // Without numbers the rows are 44 apart, from 0.
  const DiagramScene bare = packetOf(config("packet", "showBits", "false") + "packet\n0-63: x");
  EXPECT_EQ(bare.labels.at(1).frame.minY(), 44);
  EXPECT_TRUE(test::linesIn(bare, DiagramPaint::of(Role::mutedText)).empty());
}

TEST(PacketLayout, EmptyWideLabelsAndLargeBits) {
  const DiagramScene empty = packetOf("packet");
  EXPECT_EQ(empty.size, (graphics::Size{640, 58}));
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.description, u"Packet: ");
  // Too wide for its 20-point box even at the smallest size: beside the
  // row with its bit number, still searchable in its box.
  const DiagramScene wide = packetOf("packet\n0: a long label");
  const auto note = test::linesIn(wide, DiagramPaint::of(Role::text));
  ASSERT_EQ(note.size(), 1u);
  EXPECT_GE(note[0].at.x, 640);
  EXPECT_NEAR(note[0].line->width(), test::smallWidth("0: a long label"), 1);
  EXPECT_EQ(labelTexts(wide), u"a long label|");
  EXPECT_EQ(packetOf("packet\n16777217: \"x\"").description, u"Packet: x bits 16777217\u201316777217");
}

// Every label is set on one line inside its box, shrunk down to 6 points
// where the box is narrow, or beside its row where even that does not fit;
// none is dropped.
TEST(PacketLayout, LabelsFitTheirBoxesOrStandBeside) {
  const DiagramScene s = packetOf(
      "packet\n0-3: \"Version\"\n4-7: \"IHL\"\n8: \"R\"\n9: \"DF\"\n10: \"MF\"\n11-15: \"Fragment offset, high\"\n"
      "16-31: \"Total length\"\n32-63: \"A label far too long for one line of its box, which runs on and on and on "
      "and on\"\n64: \"Reserved for experiments\"");
  const auto texts = test::linesIn(s, DiagramPaint::of(Role::text));
  // One line a field: nine fields, nine lines.
  ASSERT_EQ(texts.size(), 9u);
  size_t beside = 0;
  for (const DiagramTextLine &t : texts) {
    if (t.at.x >= 640) {
      ++beside;
      continue;
    }
    // Inside one box, at least 6 points large.
    const Rect ink{t.at.x, t.at.y - t.line->typographicBounds().ascent, t.line->width(),
                   t.line->typographicBounds().ascent + t.line->typographicBounds().descent};
    bool inside = false;
    for (const auto &label : s.labels) inside = inside || label.frame.insetBy(1.9, 2).contains({ink.minX(), ink.midY()}) &&
                                                            label.frame.insetBy(1.9, 2).contains({ink.maxX(), ink.midY()});
    EXPECT_TRUE(inside) << t.at.x << "," << t.at.y;
    EXPECT_GE(t.line->glyphRuns().at(0).font.size(), 6);
  }
  EXPECT_EQ(beside, 1u);  // the one-bit field of a long name
}

TEST(PacketLayout, AllBitsDrawAtMostAThousandRows) {
  // 2^32 bits: at 1 bit a row, 4 billion boxes; at 3, a row's end past 32
  // bits. Both end after 1,024 rows, the field whole in the description.
  for (const char *perRow : {"1", "3", "32"}) {
    SCOPED_TRACE(perRow);
    const DiagramScene s = packetOf(config("packet", "bitsPerRow", perRow) + "packet\n0-4294967295: all\n4294967295: top");
    EXPECT_EQ(s.size.height, 58 * 1024);
    EXPECT_EQ(s.labels.size(), 1024u);
    EXPECT_EQ(s.description, u"Packet: all bits 0\u20134294967295, top bits 4294967295\u20134294967295");
  }
}

TEST(VennLayout, CentresOnTheRing) {
  struct Case {
    const char *text;
    std::vector<graphics::Point> centres;
  } cases[] = {
      {"venn-beta\nset A", {{0, 0}}},
      {"venn-beta\nset A\nset B", {{68.2, 0}, {-68.2, 0}}},
      {"venn-beta\nset A\nset B\nset C", {{0, -79.2}, {68.59, 39.6}, {-68.59, 39.6}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Rect> circles = shapeBounds(vennOf(c.text));
    ASSERT_EQ(circles.size(), c.centres.size());
    for (size_t i = 0; i < circles.size(); ++i) {
      EXPECT_NEAR(circles[i].midX(), c.centres[i].x, 0.01);
      EXPECT_NEAR(circles[i].midY(), c.centres[i].y, 0.01);
      EXPECT_NEAR(circles[i].size.width, 220, 0.01);
    }
  }
  // One set's label at its centre (a stack of one line, about its middle).
  const DiagramScene one = vennOf("venn-beta\nset A[\"Apples\"]");
  EXPECT_NEAR(centre(one.labels.at(0).frame).x, 0, 0.01);
  EXPECT_NEAR(centre(one.labels.at(0).frame).y, 0, 3);
  EXPECT_EQ(one.description, u"Venn diagram: Apples");
}

TEST(VennLayout, UnionsBetweenTheirSets) {
  const DiagramScene two = vennOf("venn-beta\nset A\nset B\nunion A,B[\"Both\"]\n  text t[\"shared\"]");
  EXPECT_EQ(labelTexts(two), u"A|B|Both|shared|");
  EXPECT_NEAR(centre(test::labelNamed(two, u"Both")->frame).x, 0, 0.01);
  EXPECT_LT(test::labelNamed(two, u"Both")->frame.maxY(), test::labelNamed(two, u"shared")->frame.minY() + 0.01);
  EXPECT_EQ(two.description, u"Venn diagram: A, B, Both (A and B)");
  // Of three where each pair shares a union, a union of two sits at their
  // midpoint on the ring pushed 33 further out.
  const DiagramScene three =
      vennOf("venn-beta\nset A\nset B\nset C\nunion A,B[\"AB\"]\nunion B,C[\"BC\"]\nunion A,C[\"AC\"]");
  const graphics::Point mid{68.59 / 2, (-79.2 + 39.6) / 2}, ab = centre(test::labelNamed(three, u"AB")->frame);
  const double k = (std::hypot(mid.x, mid.y) + 33) / std::hypot(mid.x, mid.y);
  EXPECT_NEAR(ab.x, mid.x * k, 0.01);
  EXPECT_NEAR(ab.y, mid.y * k, 3);
  // Loose texts and unions of no set draw nothing; an unlabelled union
  // still draws its texts but adds no entry.
  const DiagramScene stray = vennOf("venn-beta\ntext loose\nset A\ntext t1[\"in A\"]\nunion t1[\"U\"]\nset B\nunion A,B\n  text u[\"under\"]");
  EXPECT_EQ(labelTexts(stray), u"A|in A|B|under|");
  EXPECT_EQ(stray.description, u"Venn diagram: A, B");
  EXPECT_EQ(vennOf("venn-beta").size, (graphics::Size{0, 0}));
}

// Sets where some share no union (three or more, once unions name the
// overlaps): a circle overlaps exactly the circles it shares a union with,
// and no two texts meet. Sets that all share unions keep the ring.
TEST(VennLayout, SetsOfNoSharedUnionStandApart) {
  const auto setsOf = [](int n) {
    std::string text = "venn-beta\n";
    for (int i = 0; i < n; ++i) text += "set S" + std::to_string(i) + "[\"Set " + std::to_string(i) + "\"]\n";
    return text;
  };
  const auto pair = [](int a, int b) {
    return "union S" + std::to_string(a) + ",S" + std::to_string(b) + "[\"S" + std::to_string(a) + std::to_string(b) + "\"]\n";
  };
  struct Case {
    int sets;
    std::vector<std::pair<int, int>> unions;
    std::string more;  // unions of three and texts
  };
  std::vector<Case> cases = {
      {3, {{0, 1}}, ""},                                  // two of three
      {3, {{0, 1}, {1, 2}}, ""},
      {4, {{0, 1}, {1, 2}, {2, 3}}, ""},                  // a chain
      {4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, ""},          // a cycle
      {4, {{0, 1}, {0, 2}, {0, 3}}, ""},                  // a star
      {4, {{0, 1}}, ""},
      {4, {}, ""},
      {5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, ""},
      {5, {{0, 1}, {0, 2}, {1, 2}, {3, 4}}, "union S0,S1,S2[\"All three\"]\n  text t[\"core\"]\n"},
      {6, {{0, 1}, {2, 3}, {4, 5}, {1, 2}}, "text loose[\"note\"]\n"},
      {8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}, ""},
  };
  for (const Case &c : cases) {
    std::string text = setsOf(c.sets);
    std::vector<bool> share(size_t(c.sets * c.sets), false);
    for (const auto &[a, b] : c.unions) {
      text += pair(a, b);
      share[size_t(a * c.sets + b)] = share[size_t(b * c.sets + a)] = true;
    }
    if (c.more.find("S0,S1,S2") != std::string::npos)
      for (int a : {0, 1, 2})
        for (int b : {0, 1, 2}) share[size_t(a * c.sets + b)] = true;
    text += c.more;
    SCOPED_TRACE(text);
    const DiagramScene s = vennOf(text);
    const std::vector<Rect> circles = shapeBounds(s);
    ASSERT_EQ(circles.size(), size_t(c.sets));
    for (int a = 0; a < c.sets; ++a)
      for (int b = a + 1; b < c.sets; ++b) {
        const double d = std::hypot(circles[size_t(a)].midX() - circles[size_t(b)].midX(),
                                    circles[size_t(a)].midY() - circles[size_t(b)].midY());
        if (share[size_t(a * c.sets + b)])
          EXPECT_LE(d, 170) << a << " and " << b << " share a union";
        else
          EXPECT_GE(d, 220) << a << " and " << b << " share none";
      }
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
  }
  // Every pair sharing a union: the ring, overlapping in the middle.
  const DiagramScene all = vennOf(setsOf(4) + "union S0,S1,S2,S3[\"All\"]");
  const std::vector<Rect> ring = shapeBounds(all);
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_NEAR(ring[0].midY(), -79.2, 0.01);
  EXPECT_NEAR(ring[1].midX(), 79.2, 0.01);
}

// Set and union labels too long for their places move to the nearest
// place that meets no label before them, wrapping narrower where none is
// near; no two stacks meet.
TEST(VennLayout, CrowdedLabelsStandApart) {
  const std::string word = "Interoperabilityconsiderations";
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"four sets, long unions",
       "venn-beta\nset S0" + word + "\nset S1\nset S2\nset S3" + word + "\nunion S0" + word +
           ",S1[\"invoice invoice 1\"]\nunion S0" + word +
           ",S2[\"ship store merge account update queue check review merge account 2\"]\n"
           "union S1,S2[\"" + word + "12withoutanyspaces\"]\nunion S1,S3" + word + "[\"" + word +
           "13withoutanyspaces\"]\nunion S2,S3" + word + "[\"fetch update order 23\"]"},
      {"two sets, long names", "venn-beta\nset A[\"" + word + "A\"]\nset B[\"" + word +
                                   "B\"]\nunion A,B[\"server invoice account invoice order render server\"]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test::meetingTexts(vennOf(c.text)).empty());
  }
}

// A set sharing unions with many others (a hub), alone or with a second
// hub, or with partners that share unions among themselves: every pair
// naming a union together overlaps, every other pair stands apart, the hub
// stands amid its partners, and every label lies in its own region: a
// union's inside exactly its sets, a set's in the part of its circle no
// other covers, clear of every outline.
TEST(VennLayout, HubsOverlapEachPartnerAndLabelsStayInTheirRegions) {
  struct Case {
    std::string name;
    std::vector<std::string> sets;                   // the first is the hub
    std::vector<std::pair<size_t, size_t>> unions;  // set positions
    bool hubInMiddle;
  };
  const auto star = [](size_t partners) {
    Case c{"hub of " + std::to_string(partners), {"Hub"}, {}, partners >= 3};
    for (size_t i = 1; i <= partners; ++i) c.sets.push_back("Partner " + std::to_string(i)), c.unions.push_back({0, i});
    return c;
  };
  std::vector<Case> cases = {
      {"six libraries", {"Python", "Django", "Flask", "NumPy", "Pandas", "TensorFlow", "SciPy"},
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}, true},
      {"partners sharing among themselves", {"Python", "Django", "Flask", "NumPy", "Pandas", "TensorFlow"},
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {3, 4}}, true},
      {"two hubs sharing two partners", {"Frontend", "Backend", "TypeScript", "GraphQL", "CSS", "SQL"},
       {{0, 2}, {0, 3}, {1, 2}, {1, 3}, {0, 4}, {1, 5}}, false},
  };
  for (size_t k = 2; k <= 8; ++k) cases.push_back(star(k));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "venn-beta\n";
    for (size_t i = 0; i < c.sets.size(); ++i) text += "set S" + std::to_string(i) + "[\"" + c.sets[i] + "\"]\n";
    std::vector<bool> share(c.sets.size() * c.sets.size(), false);
    std::vector<std::string> names;
    for (const auto &[a, b] : c.unions) {
      names.push_back("U" + std::to_string(a) + std::to_string(b));
      text += "union S" + std::to_string(a) + ",S" + std::to_string(b) + "[\"" + names.back() + "\"]\n";
      share[a * c.sets.size() + b] = share[b * c.sets.size() + a] = true;
    }
    const DiagramScene s = vennOf(text);
    const std::vector<Rect> circles = shapeBounds(s);
    ASSERT_EQ(circles.size(), c.sets.size());
    const auto distance = [&](size_t a, size_t b) {
      return std::hypot(circles[a].midX() - circles[b].midX(), circles[a].midY() - circles[b].midY());
    };
    for (size_t a = 0; a < circles.size(); ++a)
      for (size_t b = a + 1; b < circles.size(); ++b) {
        const double reach = (circles[a].width() + circles[b].width()) / 2;
        if (share[a * c.sets.size() + b])
          EXPECT_LE(distance(a, b), reach - 40) << c.sets[a] << " and " << c.sets[b] << " share a union";
        else
          EXPECT_GE(distance(a, b), reach) << c.sets[a] << " and " << c.sets[b] << " share none";
      }
    // How far a frame keeps inside (positive) or outside a circle's outline.
    const auto within = [](const Rect &f, const Rect &circle) {
      const double dx = std::max(std::fabs(circle.midX() - f.minX()), std::fabs(circle.midX() - f.maxX()));
      const double dy = std::max(std::fabs(circle.midY() - f.minY()), std::fabs(circle.midY() - f.maxY()));
      return circle.width() / 2 - std::hypot(dx, dy);
    };
    const auto outside = [](const Rect &f, const Rect &circle) {
      const double dx = std::max({f.minX() - circle.midX(), 0.0, circle.midX() - f.maxX()});
      const double dy = std::max({f.minY() - circle.midY(), 0.0, circle.midY() - f.maxY()});
      return std::hypot(dx, dy) - circle.width() / 2;
    };
    const auto inRegion = [&](const std::string &label, const std::vector<bool> &inside) {
      const auto *l = test::labelNamed(s, unicode::decodeUtf8(label));
      ASSERT_NE(l, nullptr) << label;
      for (size_t i = 0; i < circles.size(); ++i)
        EXPECT_GE(inside[i] ? within(l->frame, circles[i]) : outside(l->frame, circles[i]), 1)
            << label << (inside[i] ? " inside " : " outside ") << c.sets[i];
    };
    for (size_t i = 0; i < c.sets.size(); ++i) {
      std::vector<bool> inside(c.sets.size(), false);
      inside[i] = true;
      inRegion(c.sets[i], inside);
    }
    for (size_t u = 0; u < c.unions.size(); ++u) {
      std::vector<bool> inside(c.sets.size(), false);
      inside[c.unions[u].first] = inside[c.unions[u].second] = true;
      inRegion(names[u], inside);
    }
    if (c.hubInMiddle) {
      Rect all = circles[0];
      for (const Rect &r : circles) all = all.unionWith(r);
      EXPECT_LT(std::hypot(all.midX() - circles[0].midX(), all.midY() - circles[0].midY()), 0.2 * all.width());
    }
    EXPECT_TRUE(test::meetingTexts(s).empty());
  }
}

// Where unions join so many pairs that no plane lets each pair overlap
// alone, every circle keeps the usual size and none lies on another.
TEST(VennLayout, DenseUnionsPileNoCircleOnAnother) {
  std::string text = "venn-beta\n";
  for (int i = 0; i < 20; ++i) text += "set S" + std::to_string(i) + "[\"Set " + std::to_string(i) + "\"]\n";
  for (int a = 0; a < 20; ++a)
    for (int b = a + 1; b < 20; ++b)
      if ((a * 7 + b) % 3 == 0) text += "union S" + std::to_string(a) + ",S" + std::to_string(b) + "\n";
  const std::vector<Rect> circles = shapeBounds(vennOf(text));
  ASSERT_EQ(circles.size(), 20u);
  for (size_t a = 0; a < circles.size(); ++a) {
    EXPECT_NEAR(circles[a].width(), 220, 0.01);
    for (size_t b = a + 1; b < circles.size(); ++b)
      EXPECT_GE(std::hypot(circles[a].midX() - circles[b].midX(), circles[a].midY() - circles[b].midY()), 40)
          << a << " and " << b;
  }
}

// Sets joined by unions in more pairs than circles keep apart, and names
// too long for any region: a reader still finds every set's name inside
// its own circle and no other, and every union's name inside both its
// circles, where the circles move and grow to make room, or the name
// stands on a backing centred there.
TEST(VennLayout, TightlyLinkedSetsKeepEveryNameInItsCircles) {
  struct Case {
    std::string name;
    std::vector<std::string> sets;
    std::vector<std::pair<size_t, size_t>> unions;
    std::string unionWords = "";  // after each union's name
    std::vector<std::string> unionNames = {};  // in place of the made ones
  };
  const std::vector<Case> cases = {
      {"six sets, ten pairs", {"Design", "Build", "Test", "Ship", "Support", "Sales"},
       {{0, 1}, {0, 2}, {0, 4}, {1, 2}, {1, 3}, {1, 5}, {2, 4}, {3, 4}, {3, 5}, {4, 5}}},
      {"seven sets, twelve pairs", {"S0", "S1", "S2", "S3", "S4", "S5", "S6"},
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 3}, {1, 5}, {1, 6}, {2, 4}, {2, 5}, {3, 6}, {4, 6}, {5, 6}}},
      {"four sets, every pair", {"S0Interoperabilityconsiderations", "S1Interoperabilityconsiderations", "S2", "S3"},
       {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, " report"},
      {"five sets, long names", {"Interoperability considerations", "Accessibility requirements", "Localisation",
                                 "Performance budgets", "Security reviews"},
       {{0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}},
      // Long names set first took the only room inside narrow lenses that
      // later names needed.
      {"six sets, names of many lengths", {"S0", "S1", "S2", "S3", "S4Interoperabilityconsiderations", "S5"},
       {{0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}},
       "",
       {"Interoperabilityconsiderations3withoutanyspaces", "route cache report 4", "cache server 5", "M",
        "review ship 15", "Interoperabilityconsiderations23withoutanyspaces", "client index update 24",
        "Übersicht éditer 25", "Interoperabilityconsiderations34withoutanyspaces", "check route 35", "route 45"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "venn-beta\n";
    for (size_t i = 0; i < c.sets.size(); ++i) text += "set S" + std::to_string(i) + "[\"" + c.sets[i] + "\"]\n";
    std::vector<std::string> names;
    for (const auto &[a, b] : c.unions) {
      names.push_back(c.unionNames.empty() ? "U" + std::to_string(a) + std::to_string(b) + c.unionWords
                                           : c.unionNames[names.size()]);
      text += "union S" + std::to_string(a) + ",S" + std::to_string(b) + "[\"" + names.back() + "\"]\n";
    }
    const DiagramScene s = vennOf(text);
    const std::vector<Rect> circles = shapeBounds(s);
    ASSERT_EQ(circles.size(), c.sets.size());
    // The circles whose inside holds the middle of a label.
    const auto holding = [&](const std::string &label) {
      const auto *l = test::labelNamed(s, unicode::decodeUtf8(label));
      std::vector<size_t> out;
      if (!l) return out;
      for (size_t i = 0; i < circles.size(); ++i)
        if (std::hypot(l->frame.midX() - circles[i].midX(), l->frame.midY() - circles[i].midY()) <
            circles[i].width() / 2)
          out.push_back(i);
      return out;
    };
    // Whether a label's frame keeps inside its circle and clear of the
    // others' outlines: no outline runs through its letters.
    const auto clear = [&](const std::string &label, size_t own) {
      const auto *l = test::labelNamed(s, unicode::decodeUtf8(label));
      if (!l) return false;
      for (size_t i = 0; i < circles.size(); ++i) {
        const Rect &k = circles[i];
        const double dx = std::max(std::fabs(k.midX() - l->frame.minX()), std::fabs(k.midX() - l->frame.maxX()));
        const double dy = std::max(std::fabs(k.midY() - l->frame.minY()), std::fabs(k.midY() - l->frame.maxY()));
        const double nx = std::max({l->frame.minX() - k.midX(), 0.0, k.midX() - l->frame.maxX()});
        const double ny = std::max({l->frame.minY() - k.midY(), 0.0, k.midY() - l->frame.maxY()});
        if (i == own ? std::hypot(dx, dy) > k.width() / 2 : std::hypot(nx, ny) < k.width() / 2) return false;
      }
      return true;
    };
    for (size_t i = 0; i < c.sets.size(); ++i) {
      EXPECT_EQ(holding(c.sets[i]), std::vector<size_t>{i}) << c.sets[i];
      EXPECT_TRUE(clear(c.sets[i], i)) << c.sets[i] << " crosses an outline";
    }
    for (size_t u = 0; u < c.unions.size(); ++u) {
      const std::vector<size_t> in = holding(names[u]);
      const auto holds = [&](size_t set) { return std::find(in.begin(), in.end(), set) != in.end(); };
      EXPECT_TRUE(holds(c.unions[u].first) && holds(c.unions[u].second)) << names[u];
    }
    EXPECT_TRUE(test::meetingTexts(s).empty());
  }
}

TEST(VennLayout, StyledFillsStayTranslucent) {
  const DiagramScene s = vennOf("venn-beta\nset A\nset B\nset C\nstyle A fill:#ff0000\nstyle B fill:#00ff0033\n"
                                "style B stroke:#000\nstyle A,B fill:#00f");
  const std::vector<DiagramShape> c = test::shapesWhere(s, [](const DiagramShape &) { return true; });
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].fill, DiagramPaint::custom(graphics::Color::rgb(1, 0, 0, 0.45)));
  EXPECT_EQ(c[1].fill, DiagramPaint::custom(graphics::Color::rgb(0, 1, 0, 0x33 / 255.0)));
  EXPECT_EQ(c[1].stroke, DiagramPaint::custom(graphics::Color::rgb(0, 0, 0)));
  EXPECT_EQ(c[2].fill, DiagramPaint::faded(DiagramRole::series(2), 0.3));
  EXPECT_EQ(c[2].stroke, DiagramPaint::of(DiagramRole::series(2)));
  EXPECT_EQ(c[0].lineWidth, 2);
}

}  // namespace
}  // namespace lumard
