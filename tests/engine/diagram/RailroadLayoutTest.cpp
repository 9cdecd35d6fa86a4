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
  // A grammar of a few hundred rules is drawn whole, one row under another.
  std::string grammar = "railroad-ebnf-beta\n";
  for (int i = 0; i < 320; ++i) grammar += "rule" + std::to_string(i) + " = \"x\" , other ;\n";
  const DiagramScene long_ = DiagramRenderer::scene(DiagramSource::parse(grammar), test::readerStyle());
  ASSERT_EQ(long_.labels.size(), 320u);
  EXPECT_EQ(long_.labels.back().text, u"rule319");
  EXPECT_GT(long_.labels.back().frame.minY(), long_.labels[318].frame.maxY());
}

// A set of characters is no text to type: its box has pointed ends and no
// quotes. A PEG predicate is a dashed frame holding its mark and the item it
// tests, which keeps its own solid box.
TEST(RailroadLayout, CharacterSetsAndPredicatesHaveTheirOwnOutlines) {
  const auto shapesOf = [](const DiagramScene &s) {
    std::vector<const DiagramShape *> out;
    for (const DiagramItem &item : s.items)
      if (const auto *shape = std::get_if<DiagramShape>(&item.payload); shape && shape->fill) out.push_back(shape);
    return out;
  };
  const double h = text().small().block("x", false, false).size.height + 10;
  for (const auto &[grammar, shown] : std::vector<std::pair<std::string, std::string>>{
           {"railroad-ebnf-beta\nr = [a-z] ;", "[a-z]"}, {"railroad-abnf-beta\nr = %x30-39", "%x30-39"}}) {
    const DiagramScene s = MapLayouts::railroad(DiagramSource::parse(grammar), text());
    EXPECT_DOUBLE_EQ(s.size.width - 52, box(shown) + h / 2) << grammar;  // unquoted, with room for the points
    const auto boxes = shapesOf(s);
    ASSERT_EQ(boxes.size(), 1u) << grammar;
    EXPECT_TRUE(boxes[0]->dash.empty()) << grammar;
    // Straight sides only: a hexagon, not a pill's curves.
    size_t points = 0;
    for (const auto &e : boxes[0]->path->elements()) {
      EXPECT_NE(e.kind, graphics::PathElementKind::curveTo) << grammar;
      points += e.kind == graphics::PathElementKind::lineTo;
    }
    EXPECT_EQ(points, 5u) << grammar;
  }

  const DiagramScene peg = MapLayouts::railroad(DiagramSource::parse("railroad-peg-beta\ns <- !k"), text());
  std::vector<graphics::Rect> dashed, solid;
  for (const DiagramItem &item : peg.items)
    if (const auto *shape = std::get_if<DiagramShape>(&item.payload); shape && shape->dash.size() == 2)
      dashed.push_back(shape->path->bounds());
  for (const DiagramShape *shape : shapesOf(peg))
    if (shape->dash.empty()) solid.push_back(shape->path->bounds());
  ASSERT_EQ(dashed.size(), 1u);
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_TRUE(dashed[0].contains(solid[0].origin) && dashed[0].contains({solid[0].maxX(), solid[0].maxY()}));
  size_t marks = 0;
  for (const DiagramItem &item : peg.items)
    if (const auto *t = std::get_if<DiagramTextLine>(&item.payload))
      marks += dashed[0].contains(t->at) && t->at.x < solid[0].minX();
  EXPECT_EQ(marks, 1u);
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
