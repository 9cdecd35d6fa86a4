// Railroad scenes: the measures of each piece (pills, branches, loops,
// sequences), the rows of rules, and the empty grammar.
#include <gtest/gtest.h>

#include "FlowSupport.h"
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

}  // namespace
}  // namespace lumard
