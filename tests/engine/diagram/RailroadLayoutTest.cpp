// Railroad scenes: the measures of each piece (pills, branches, loops,
// sequences), the rows of rules, and the empty grammar.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FlowSupport.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/maps/MapLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

const DiagramText &text() {
  static const DiagramText t = DiagramRenderer::labelText(test::readerStyle());
  return t;
}

DiagramScene railroadOf(const std::string &grammar) {
  return MapLayouts::railroad(DiagramSource::parse("railroad-beta\n" + grammar), text());
}

// The width a lone terminal's pill takes.
double pill(const std::string &t) { return text().small().block("\"" + t + "\"", false, false).size.width + 20; }
double box(const std::string &t) { return text().small().block(t, false, false).size.width + 20; }

// The scene's width less the bars: the rule's expression piece.
double pieceWidth(const std::string &body) { return railroadOf("r ::= " + body + " ;").size.width - 52; }

// The height of the first rule's row below its name.
double rowHeight(const std::string &body) {
  const DiagramScene s = railroadOf("r ::= " + body + " ;");
  return s.size.height - s.labels.front().frame.height() - 8 - 26;
}

TEST(RailroadLayout, EmptyGrammar) {
  const DiagramScene s = railroadOf("");
  EXPECT_EQ(s.size, (graphics::Size{1, 1}));
  EXPECT_TRUE(s.items.empty());
  EXPECT_EQ(s.description, u"Railroad diagram of ");
}

TEST(RailroadLayout, PieceMeasures) {
  const double x = pill("x"), a = pill("a"), b = pill("b"), c = pill("c");
  const double h = text().small().block("\"x\"", false, false).size.height + 10;
  // A lone terminal: its pill between the bars.
  EXPECT_DOUBLE_EQ(pieceWidth("'x'"), x);
  // Three terminals joined by 14-point tracks.
  EXPECT_DOUBLE_EQ(pieceWidth("'a' 'b' 'c'"), a + b + c + 28);
  // A choice: the widest branch + 40; b sits 10 + a's down + b's up lower.
  EXPECT_DOUBLE_EQ(pieceWidth("'a' | 'b'"), std::max(a, b) + 40);
  EXPECT_DOUBLE_EQ(rowHeight("'a' | 'b'"), h / 2 + 10 + h / 2 + h / 2 + h / 2);
  // An optional: up 0 (the empty branch on the track), x below.
  EXPECT_DOUBLE_EQ(pieceWidth("['x']"), x + 40);
  EXPECT_DOUBLE_EQ(rowHeight("['x']"), 10 + h);
  // Loops: the way around of zero-or-more reaches 24 higher.
  EXPECT_DOUBLE_EQ(rowHeight("'x'*") - rowHeight("'x'+"), 24);
  EXPECT_DOUBLE_EQ(pieceWidth("'x'*"), x + 40);
  // A nonterminal's box shows its name without quotes.
  EXPECT_DOUBLE_EQ(pieceWidth("name"), box("name"));
}

TEST(RailroadLayout, RulesStandInRows) {
  const DiagramScene one = railroadOf("a ::= 'x' ;");
  const DiagramScene two = railroadOf("a ::= 'x' ;\nb ::= 'x' ;");
  ASSERT_EQ(two.labels.size(), 2u);
  EXPECT_DOUBLE_EQ(two.labels[1].frame.minY(), one.size.height);
  EXPECT_EQ(two.description, u"Railroad diagram of a, b");
  // The renderer draws it: every rule name is a label of the finished scene.
  const DiagramScene drawn = DiagramRenderer::scene(DiagramSource::parse("railroad-peg-beta\ns <- &a . !b ;\nt <- 'x'"),
                                                    test::readerStyle());
  ASSERT_EQ(drawn.labels.size(), 2u);
  EXPECT_EQ(drawn.labels[0].text, u"s");
  EXPECT_EQ(drawn.labels[1].text, u"t");
}

// Offsets add up through every level: the pill of x inside two optionals
// after a, each optional putting its content 20 in and one branch down.
TEST(RailroadLayout, NestedPiecesSitAtTheSumOfTheirOffsets) {
  const DiagramScene s = railroadOf("r ::= 'a' [ [ 'x' ] ] ;");
  std::vector<graphics::Rect> pills;
  for (const DiagramItem &item : s.items)
    if (const auto *shape = std::get_if<DiagramShape>(&item.payload);
        shape && shape->fill == DiagramPaint::of(DiagramRole::Kind::nodeFill))
      pills.push_back(shape->path->bounds());
  ASSERT_EQ(pills.size(), 2u);
  const double h = text().small().block("\"x\"", false, false).size.height + 10;
  const double Y = s.labels.front().frame.height() + 8 + h / 2;  // the track: a's up is the row's
  EXPECT_DOUBLE_EQ(pills[1].minX(), 30 + pill("a") + 14 + 20 + 20);
  // The outer branch 10 below the track (the inner optional reaches 0
  // above), the inner pill 10 + its up below that.
  EXPECT_DOUBLE_EQ(pills[1].midY(), Y + 10 + 10 + h / 2);
}

// Hostile grammars drawn on a worker's stack under the memory cap (sizes
// scaled down from the parser's own test): a scene or the error box.
TEST(RailroadLayout, HostileGrammarsGiveFiniteScenes) {
  const PageLayoutStyle style = test::readerStyle();
  std::vector<std::string> texts;
  for (const char *unit : {"(", "[", "{", "optional("}) {
    std::string bomb = "railroad-beta\nbomb ::= ";
    while (bomb.size() < (32 << 10)) bomb += unit;
    texts.push_back(bomb);
  }
  texts.push_back("railroad-beta\nbomb ::= x" + std::string(32 << 10, '?'));
  texts.push_back("railroad-beta\na ::= 'never closed");
  std::string rules = "railroad-beta\n";
  for (int i = 0; i < 2000; ++i) rules += "r" + std::to_string(i) + " ::= 't' | r" + std::to_string(i + 1) + " ;\n";
  texts.push_back(rules);
  std::string deep = "railroad-beta\ndeep ::= " + std::string(198, '[');
  for (int i = 0; i < 2000; ++i) deep += "'t' ";
  texts.push_back(deep + std::string(198, ']') + " ;");
  const size_t drawnFrom = texts.size() - 2;  // the rules and the deep tree draw; the rest are error boxes
  for (const char *header : {"railroad-beta\n", "railroad-ebnf-beta\n", "railroad-abnf-beta\n", "railroad-peg-beta\n"}) {
    std::mt19937 rng(70);
    std::string bytes = header;
    for (int i = 0; i < 20000; ++i) bytes += char(rng());
    texts.push_back(bytes);
  }
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (size_t i = 0; i < texts.size(); ++i) {
        const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(texts[i]), style);
        EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height)) << texts[i].substr(0, 40);
        EXPECT_FALSE(scene.labels.empty()) << texts[i].substr(0, 40);
        const bool drawn = scene.description.starts_with(u"Railroad diagram of ");
        EXPECT_TRUE(drawn || i < drawnFrom || i >= drawnFrom + 2) << texts[i].substr(0, 40);
      }
    });
  });
}

}  // namespace
}  // namespace lumard
