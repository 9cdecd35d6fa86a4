#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "FlowSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/c4/C4Layout.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

DiagramScene sceneOf(const std::string &mermaid) { return C4Layout::scene(DiagramSource::parse(mermaid), labelText()); }

std::optional<Rect> frameOf(const DiagramScene &scene, const std::u16string &name) {
  for (const auto &label : scene.labels)
    if (label.text == name) return label.frame;
  return std::nullopt;
}

std::string fiveSystems(const std::string &perRow) {
  std::string text = "C4Context\n";
  if (!perRow.empty()) text = "---\nconfig:\n  c4:\n    c4ShapeInRow: " + perRow + "\n---\n" + text;
  for (int i = 0; i < 5; ++i) text += "System(s" + std::to_string(i) + ", \"S" + std::to_string(i) + "\")\n";
  return text;
}

TEST(C4DiagramTest, ElementsPerRow) {
  struct Case {
    std::string perRow;
    int firstRow;  // elements on the top row
  } cases[] = {{"3", 3}, {"0", 1}, {"-5", 1}, {"word", 4}, {"", 4}};
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(fiveSystems(c.perRow));
    int onTop = 0;
    const double top = frameOf(scene, u"S0")->minY();
    for (int i = 0; i < 5; ++i) {
      const Rect f = *frameOf(scene, u"S" + std::u16string(1, char16_t(u'0' + i)));
      onTop += f.minY() == top;
      EXPECT_EQ(f.size, frameOf(scene, u"S0")->size) << c.perRow;
    }
    EXPECT_EQ(onTop, c.firstRow) << c.perRow;
  }
}

TEST(C4DiagramTest, BoxSizes) {
  const DiagramScene narrow = sceneOf("C4Context\nSystem(a, \"A\")\n");
  EXPECT_EQ(frameOf(narrow, u"A")->width(), 216);
  const double system = frameOf(narrow, u"A")->height();
  const DiagramScene person = sceneOf("C4Context\nPerson(a, \"A\")\n");
  EXPECT_NEAR(frameOf(person, u"A")->height(), system + 28, 1e-9);
  const DiagramScene empty = sceneOf("C4Context\n");
  EXPECT_EQ(empty.size, (graphics::Size{0, 0}));
  EXPECT_EQ(empty.description, u"C4 diagram");
  EXPECT_EQ(sceneOf("C4Context\nPerson(c, \"Customer\")\nSystem(s, \"Shop\")\nRel(c, s, \"Uses\")\n").description,
            u"C4 diagram. Elements: Customer, Shop. Relations: Customer to Shop: Uses");
}

// A label widens the gap between columns only where it stands between
// them, and then by two thirds of the wrap width at most: lines that run
// down between rows leave the columns 100 apart, and a long label between
// neighbours wraps onto more lines rather than widen the grid a page
// shrinks with every text.
TEST(C4DiagramTest, ColumnsWidenOnlyForLabelsBetweenThem) {
  const std::string label = "validates every order against the ledger before it ships";
  std::string down = "C4Context\n";
  for (int i = 0; i < 8; ++i) down += "System(s" + std::to_string(i) + ", \"S" + std::to_string(i) + "\")\n";
  for (int i = 0; i < 4; ++i) down += "Rel(s" + std::to_string(i) + ", s" + std::to_string(i + 4) + ", \"" + label + "\")\n";
  const DiagramScene rows = sceneOf(down);
  EXPECT_NEAR(frameOf(rows, u"S1")->minX() - frameOf(rows, u"S0")->maxX(), 100, 1e-9);
  EXPECT_GT(frameOf(rows, u"S4")->minY(), frameOf(rows, u"S0")->maxY() + 80);

  const DiagramScene across =
      sceneOf("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"" + label + "\")\n");
  const double gap = frameOf(across, u"B")->minX() - frameOf(across, u"A")->maxX();
  EXPECT_GT(gap, 100);
  EXPECT_LE(gap, 184.0 * 2 / 3 + 56 + 1e-9);
}

TEST(C4DiagramTest, RelationsTurnAroundBoxesInTheirWay) {
  // The points of the one relation's line: two when straight, more when it
  // turns through the lanes around the box between its ends.
  auto corners = [](const DiagramScene &scene) {
    const auto lines = test::edgeLines(scene);
    return lines.size() == 1 ? FlowchartLayout::flattened(*lines[0]).size() : 0;
  };
  EXPECT_GT(corners(sceneOf("C4Context\nSystem(a, \"A\")\nSystem(m, \"M\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n")), 2u);
  EXPECT_EQ(corners(sceneOf("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n")), 2u);
}

// Two relations between one pair run a lane apart, the first one's label
// above both lines, the second's below both: neither stacks on the other,
// and neither stands over a line.
TEST(C4DiagramTest, LabelsOfOnePairStandOutsideItsLines) {
  const DiagramScene scene =
      sceneOf("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"one\")\nRel(a, b, \"two\")\n");
  const Rect one = *frameOf(scene, u"one"), two = *frameOf(scene, u"two");
  const std::vector<const graphics::Path *> lines = test::edgeLines(scene);
  ASSERT_EQ(lines.size(), 2u);
  for (const graphics::Path *line : lines) {
    EXPECT_LT(one.maxY(), line->bounds().minY());
    EXPECT_GT(two.minY(), line->bounds().maxY());
  }
  // Each stays within a line's height of the lines.
  EXPECT_LT(two.minY() - one.maxY(), one.height() + 10 + two.height());
}

// Where the first label of a pair finds its own side taken (its text
// would stand nearer a line running just under the pair), it still leaves
// the other side to the second label rather than push that one off its
// line: each stands on its own side of the two lines.
TEST(C4DiagramTest, ALabelLeavesItsNeighboursSideToIt) {
  const DiagramScene scene = sceneOf(
      "C4Component\n"
      "SystemDb(n0, \"invoice check<br>account 0\", \"store store store 500\")\n"
      "SystemQueue(n1, \"check cache 1\", \"index update index report account fetch fetch fetch server 501\")\n"
      "Person(n2, \"server account order 2\", \"order queue token 502\")\nSystemDb_Ext(n3, \"review fetch 3\", \"token 503\")\n"
      "Person(n4, \"Interoperabilityconsiderations4withoutanyspaces\")\nPerson(n5, \"render payment 5\")\n"
      "SystemDb_Ext(n6, \"Interoperabilityconsiderations6withoutanyspaces\")\n"
      "SystemQueue(n7, \"route 7\", \"report 507\")\nSystemDb_Ext(n8, \"server signal 8\", \"payment invoice 508\")\n"
      "Rel(n0, n1, \"Interoperabilityconsiderations200withoutanyspaces\")\n"
      "Rel(n0, n2, \"Interoperabilityconsiderations201withoutanyspaces\")\n"
      "Rel(n0, n3, \"account signal 202\")\nBiRel(n2, n5, \"order 203\")\n"
      "Rel(n0, n6, \"signal merge store token check route ledger account update invoice report 204\", \"HTTPS\")\n"
      "Rel(n3, n7, \"server review 205\", \"HTTPS\")\nRel(n0, n8, \"route 206\")\n"
      "Rel(n1, n0, \"update client 207\", \"HTTPS\")\n"
      "Rel(n0, n5, \"Interoperabilityconsiderations208withoutanyspaces\", \"HTTPS\")\n"
      "Rel(n5, n7, \"B\", \"HTTPS\")\nRel(n0, n8, \"C\")\n");
  const Rect box = *frameOf(scene, u"check cache 1");
  const Rect first = *frameOf(scene, u"Interoperabilityconsiderations200withoutanyspaces");
  const Rect second = *frameOf(scene, u"update client 207");
  int pair = 0;
  double own = INFINITY;  // from the first label to its line
  std::vector<const graphics::Path *> others;
  for (const graphics::Path *line : test::edgeLines(scene)) {
    const Rect r = line->bounds();
    if (r.height() > 1 || r.minY() < box.minY() || r.minY() > box.maxY()) {
      others.push_back(line);
      continue;
    }
    ++pair;
    EXPECT_LT(second.maxY(), r.minY());
    EXPECT_GT(first.minY(), r.maxY());
    own = std::min(own, first.minY() - r.maxY());
  }
  EXPECT_EQ(pair, 2);
  // A later line leaving the same box goes round the first label's spot
  // rather than under it, where the label would read as that line's.
  const Rect near = first.insetBy(-own, -own);
  for (const graphics::Path *line : others)
    for (const Point p : test::pointsAlong(*line, 1)) EXPECT_FALSE(near.contains(p)) << p.x << "," << p.y;
}

TEST(C4DiagramTest, Numbers) {
  EXPECT_EQ(C4Layout::number(3), "3");
  EXPECT_EQ(C4Layout::number(-2), "-2");
  EXPECT_EQ(C4Layout::number(2.5f), "2.5");
  EXPECT_EQ(C4Layout::number(1e30f), "1e+30");
  EXPECT_EQ(C4Layout::number(INFINITY), "inf");
  const DiagramScene scene = sceneOf("C4Dynamic\nSystem(a, \"A\")\nSystem(b, \"B\")\nRelIndex(2.5, a, b, \"Reads\")\n");
  EXPECT_TRUE(frameOf(scene, u"2.5: Reads")) << std::string(scene.description.begin(), scene.description.end());
}

TEST(C4DiagramTest, OffsetsStayFiniteAndNear) {
  for (const char *offset : {"inf", "nan", "1e300"}) {
    const DiagramScene scene = sceneOf(std::string("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n"
                                                   "UpdateRelStyle(a, b, $offsetX=\"") + offset + "\", $offsetY=\"" +
                                       offset + "\")\n");
    const Rect label = *frameOf(scene, u"x");
    EXPECT_TRUE(std::isfinite(label.minX()) && std::isfinite(label.minY())) << offset;
    EXPECT_LT(std::fabs(label.minX()), 20'000) << offset;
  }
}

TEST(C4DiagramTest, StyleUpdatesMerge) {
  const DiagramScene scene = sceneOf(
      "C4Context\nSystem(a, \"A\")\nUpdateElementStyle(a, $bgColor=\"#ff0000\")\n"
      "UpdateElementStyle(a, $borderColor=\"#00ff00\")\n");
  const DiagramShape *box = nullptr;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill) box = s;
  ASSERT_TRUE(box);
  EXPECT_EQ(*box->fill, DiagramPaint::custom(*CSSStyle::color("#ff0000")));
  EXPECT_EQ(*box->stroke, DiagramPaint::custom(*CSSStyle::color("#00ff00")));
}

// The filled arrow heads of the relations, in drawing order.
std::vector<Rect> headsOf(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill && *s->fill == DiagramPaint::of(Role::edge))
      out.push_back(s->path->bounds());
  return out;
}

// The backgrounds of the relation labels, in drawing order.
std::vector<Rect> backgroundsOf(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::labelBackground))
      out.push_back(s->path->bounds());
  return out;
}

TEST(C4DiagramTest, RelationsBetweenOnePairRunSideBySide) {
  // Two relations one way and one back between a pair of systems side by
  // side, one above the other, or diagonal: three lines a reader tells
  // apart, each with its own head, rather than one line with heads piled
  // on its ends.
  for (const char *pair : {"s0, s1", "s0, s2", "s0, s3", "s3, s0", "s1, s2"}) {
    std::string text = fiveSystems("2");
    const std::string a = std::string(pair).substr(0, 2), b = std::string(pair).substr(4, 2);
    text += "Rel(" + a + ", " + b + ", \"reads\")\nRel(" + a + ", " + b + ", \"writes\")\nRel(" + b + ", " + a +
            ", \"answers\")\n";
    const DiagramScene scene = sceneOf(text);
    const std::vector<Rect> heads = headsOf(scene);
    ASSERT_EQ(heads.size(), 3u) << pair;
    for (size_t i = 0; i < heads.size(); ++i)
      for (size_t j = i + 1; j < heads.size(); ++j)
        EXPECT_FALSE(heads[i].intersects(heads[j])) << pair << " heads " << i << " and " << j;
    std::vector<Point> middles;
    for (const auto &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->fill && s->stroke && s->path->elements().size() == 2) {
        const Point p = s->path->elements()[0].points[0], q = s->path->elements()[1].points[0];
        middles.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2});
      }
    for (size_t i = 0; i < middles.size(); ++i)
      for (size_t j = i + 1; j < middles.size(); ++j)
        EXPECT_GE(std::hypot(middles[i].x - middles[j].x, middles[i].y - middles[j].y), 6) << pair;
  }
}

TEST(C4DiagramTest, NoTextOrHeadUnderALaterBox) {
  for (const char *source : {
           // A label moved into a box: drawn over it, not under it.
           "C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"inside\")\n"
           "UpdateRelStyle(a, b, $offsetX=\"-150\", $offsetY=\"-60\")\n",
           // A relation into a boundary, its label at the boundary's title.
           "C4Container\nPerson(u, \"User\")\nContainer_Boundary(api, \"API Application\") {\n"
           "Container(x, \"X\", \"Go\")\n}\nRel(u, x, \"Calls the API\", \"JSON/HTTPS\")\n",
           // A label wider than the gap between neighbours.
           "C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"Publishes orders as JSON messages\", \"AMQP\")\n",
           "C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nBiRel(a, b, \"Exchanges orders and invoices\")\n",
       }) {
    const DiagramScene scene = sceneOf(source);
    // Text of relation labels and boundary titles: none under a later box.
    // (A label over an element's text may hide that text, only when moved there.)
    std::vector<Rect> covered = test::coveredText(scene);
    for (const auto &label : scene.labels)
      if (label.text == u"inside")
        std::erase_if(covered, [&](const Rect &r) { return !r.intersects(label.frame); });
    for (const Rect &r : covered) ADD_FAILURE() << source << " covers text at " << r.minX() << "," << r.minY();
    // Heads: nothing filled is drawn over them after them.
    const std::vector<Rect> heads = headsOf(scene);
    ASSERT_FALSE(heads.empty()) << source;
    bool after = false;
    for (const auto &item : scene.items) {
      auto *s = std::get_if<DiagramShape>(&item.payload);
      if (!s || !s->fill) continue;
      if (*s->fill == DiagramPaint::of(Role::edge)) {
        after = true;
        continue;
      }
      if (after) {
        for (const Rect &h : heads) EXPECT_FALSE(s->path->bounds().insetBy(0.5, 0.5).intersects(h)) << source;
      }
    }
  }
}

TEST(C4DiagramTest, BendsPassNoThirdBox) {
  // Every relation of a grid of 4 × 3 boxes, one at a time: a relation
  // around the box in the way must not run through another one, also
  // across two rows and two columns.
  const std::string grid = "C4Context\n";
  std::string boxes;
  for (int i = 0; i < 12; ++i) boxes += "System(s" + std::to_string(i) + ", \"S" + std::to_string(i) + "\")\n";
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 12; ++b) {
      if (a == b) continue;
      const DiagramScene scene =
          sceneOf(grid + boxes + "Rel(s" + std::to_string(a) + ", s" + std::to_string(b) + ", \"r\")\n");
      const auto lines = test::edgeLines(scene);
      ASSERT_EQ(lines.size(), 1u);
      for (int k = 0; k < 12; ++k) {
        if (k == a || k == b) continue;
        const Rect box = frameOf(scene, u"S" + unicode::decodeUtf8(std::to_string(k)))->insetBy(1, 1);
        for (const Point &p : test::pointsAlong(*lines[0]))
          if (box.contains(p)) {
            ADD_FAILURE() << "s" << a << " to s" << b << " runs through s" << k;
            break;
          }
      }
      // Lines come after every box.
      size_t lastBox = 0, line = 0;
      for (size_t i = 0; i < scene.items.size(); ++i)
        if (auto *s = std::get_if<DiagramShape>(&scene.items[i].payload)) {
          if (s->stroke == DiagramPaint::of(Role::nodeStroke)) lastBox = i;
          if (s->path.get() == lines[0]) line = i;
        }
      EXPECT_GT(line, lastBox);
    }
}

TEST(C4DiagramTest, CrowdedRelationsKeepTheirLabelsOffBoxesHeadsAndEachOther) {
  // Generated grids of three to nine systems, each with relations to boxes
  // near and far (one between any two), their labels from one word to a
  // wrapped sentence: no label covers a box's text, another text or a head.
  const char *labels[] = {"Uses", "Reads and writes", "Sends nightly batches of orders to",
                          "Publishes every change of an account as an event", "x"};
  for (int n = 3; n <= 9; ++n)
    for (int perRow : {2, 3})
      for (int stride : {1, 2, 5}) {
        std::string source = "C4Context\nUpdateLayoutConfig($c4ShapeInRow=\"" + std::to_string(perRow) + "\")\n";
        for (int i = 0; i < n; ++i) source += "System(s" + std::to_string(i) + ", \"System " + std::to_string(i) + "\")\n";
        std::set<std::pair<int, int>> pairs;  // one relation between two boxes, either way
        for (int i = 0; i < n; ++i) {
          const int to = (i * stride + 1 + i / 2) % n;
          if (to == i || !pairs.insert({std::min(i, to), std::max(i, to)}).second) continue;
          source += "Rel(s" + std::to_string(i) + ", s" + std::to_string(to) + ", \"" + labels[(i + stride) % 5] +
                    "\"" + (i % 3 == 0 ? ", \"HTTPS\"" : "") + ")\n";
        }
        const DiagramScene scene = sceneOf(source);
        EXPECT_TRUE(test::coveredText(scene).empty()) << source;
        EXPECT_TRUE(test::meetingTexts(scene).empty()) << source;
        for (const Rect &head : headsOf(scene))
          for (const Rect &b : backgroundsOf(scene)) EXPECT_FALSE(b.insetBy(0.5, 0.5).intersects(head)) << source;
      }
}

TEST(C4DiagramTest, TwoLabelsInOneGapBothFindAFreePlace) {
  // A relation across the gap between two rows, then one straight down it
  // through the first one's label: both labels, from a word to a tall
  // wrapped sentence or a long word, stay off every box, every head and
  // each other (the gap grows where they need it).
  const char *labels[] = {"Uses", "Reads and writes every order", "Interoperabilityconsiderationswithoutanyspaces",
                          "Sends nightly batches of orders and invoices to the ledger for the monthly report"};
  for (const char *across : labels)
    for (const char *down : labels)
      for (int columns : {3, 4, 5})
        for (const char *technology : {"", ", \"HTTPS\""}) {
          const std::string below = std::to_string(columns);
          std::string source = "C4Context\nUpdateLayoutConfig($c4ShapeInRow=\"" + below + "\")\n";
          for (int i = 0; i < 2 * columns; ++i)
            source += "System(s" + std::to_string(i) + ", \"S" + std::to_string(i) + "\")\n";
          source += "Rel(s2, s" + below + ", \"" + across + "\")\n";
          source += "Rel(s1, s" + std::to_string(columns + 1) + ", \"" + down + "\"" + technology + ")\n";
          const DiagramScene scene = sceneOf(source);
          std::vector<Rect> taken = headsOf(scene);
          for (const auto &item : scene.items)
            if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::nodeFill))
              taken.push_back(s->path->bounds());
          const std::vector<Rect> backgrounds = backgroundsOf(scene);
          for (size_t i = 0; i < backgrounds.size(); ++i) {
            const Rect inner = backgrounds[i].insetBy(0.5, 0.5);
            for (const Rect &r : taken) EXPECT_FALSE(inner.intersects(r)) << source;
            for (size_t j = i + 1; j < backgrounds.size(); ++j) EXPECT_FALSE(inner.intersects(backgrounds[j])) << source;
          }
        }
}

TEST(C4DiagramTest, OffsetsWithAPlusSign) {
  auto labelX = [](const char *offset) {
    const DiagramScene scene = sceneOf(std::string("C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n") +
                                       (offset ? std::string("UpdateRelStyle(a, b, $offsetX=\"") + offset + "\")\n" : ""));
    return frameOf(scene, u"x")->minX();
  };
  const double none = labelX(nullptr);
  EXPECT_NEAR(labelX("+30") - none, 30, 1e-9);
  EXPECT_NEAR(labelX("30") - none, 30, 1e-9);
  EXPECT_NEAR(labelX("-30") - none, -30, 1e-9);
  EXPECT_EQ(labelX("+-30"), none);
}

TEST(C4DiagramTest, DynamicViewsNumberTheirSteps) {
  const std::string body = "System(a, \"A\")\nSystem(b, \"B\")\nSystem(c, \"C\")\nRel(a, b, \"asks\")\n"
                           "Rel(b, c, \"reads\")\nRelIndex(7, c, a, \"answers\")\nRel(a, c, \"\")\n";
  const DiagramScene dynamic = sceneOf("C4Dynamic\n" + body);
  // A plain step after a numbered one numbers on from it.
  for (const char16_t *label : {u"1: asks", u"2: reads", u"7: answers", u"8: "})
    EXPECT_TRUE(frameOf(dynamic, label)) << std::string(dynamic.description.begin(), dynamic.description.end());
  const DiagramScene context = sceneOf("C4Context\n" + body);
  EXPECT_TRUE(frameOf(context, u"asks"));
  EXPECT_TRUE(frameOf(context, u"7: answers"));
}

TEST(C4DiagramTest, PlainStepsNeverRepeatOrGoBack) {
  struct Case {
    const char *relations;
    std::vector<std::u16string> labels;
  } cases[] = {
      {"RelIndex(5, a, b, \"asks\")\nRel(b, c, \"forwards\")\nRel(a, c, \"checks\")\n",
       {u"5: asks", u"6: forwards", u"7: checks"}},
      {"Rel(a, b, \"one\")\nRelIndex(1, b, c, \"again\")\nRel(c, a, \"next\")\n", {u"1: one", u"1: again", u"2: next"}},
      {"RelIndex(2.5, a, b, \"half\")\nRel(b, c, \"next\")\n", {u"2.5: half", u"3: next"}},
  };
  for (const Case &c : cases) {
    const DiagramScene scene =
        sceneOf(std::string("C4Dynamic\nSystem(a, \"A\")\nSystem(b, \"B\")\nSystem(c, \"C\")\n") + c.relations);
    for (const std::u16string &label : c.labels)
      EXPECT_TRUE(frameOf(scene, label)) << c.relations << std::string(scene.description.begin(), scene.description.end());
  }
}

TEST(C4DiagramTest, ALineBreakBreaksTheTechnologyToo) {
  const DiagramSource source = DiagramSource::parse(
      "C4Context\nSystem(w, \"Web\")\nSystem(x, \"API\")\nRel(w, x, \"Calls<br/>often\", \"HTTPS<br>JSON\")\n");
  const auto relation = std::find_if(source.elements.begin(), source.elements.end(),
                                     [](const LumardDiagramElement &e) { return e.kind == 3; });
  ASSERT_NE(relation, source.elements.end());
  EXPECT_EQ(source.text(relation->label), "Calls\noften");
  EXPECT_EQ(source.text(relation->style), "HTTPS\nJSON");
}

TEST(C4DiagramTest, RelationLabelsMeetNoOtherLabelAndHideNoHead) {
  // Labels moved off a boundary's title, and labels whose one word is wider
  // than the gap between their boxes.
  std::vector<std::string> sources;
  for (const char *title : {"Bank", "The Big Bank of Everything Incorporated", "A Rather Long Enterprise Name"})
    for (const char *both : {"Rel(user, sa, \"Uses\")\nRel(sa, user, \"Notifies\")\n",
                             "Rel(user, sa, \"Uses\")\nRel(sb, user, \"Sends statements to\")\n"
                             "Rel(sa, user, \"Replies\")\n",
                             "Rel(user, sb, \"Pays\")\nRel(sb, user, \"Bills\")\nRel(user, sa, \"Uses\")\n"})
      sources.push_back(std::string("C4Context\nPerson(user, \"Customer\")\nEnterprise_Boundary(b0, \"") + title +
                        "\") {\nSystem(sa, \"Internet Banking\")\nSystem(sb, \"Mainframe\")\n}\n" + both);
  for (const char *rel : {"Rel", "BiRel"})
    for (const char *word : {"Supercalifragilisticexpialidociousness", "Antidisestablishmentarianism",
                             "Pneumonoultramicroscopicsilicovolcanoconiosis"})
      sources.push_back(std::string("C4Context\nSystem(w, \"Web\")\nSystem(x, \"API\")\n") + rel + "(w, x, \"" + word +
                        "\")\n");
  for (const std::string &source : sources) {
    const DiagramScene scene = sceneOf(source);
    EXPECT_TRUE(test::meetingTexts(scene).empty()) << source;
    std::vector<Rect> labels;
    for (const auto &label : scene.labels)
      if (label.text.find(u' ') == std::u16string::npos && label.text.size() > 20) labels.push_back(label.frame);
    for (const Rect &head : headsOf(scene))
      for (const Rect &label : labels) EXPECT_FALSE(label.insetBy(-4, -2).intersects(head)) << source;
  }
}

TEST(C4DiagramTest, QueueTextStandsBetweenTheCaps) {
  for (const char *extra : {"", "Person(p, \"P\", \"a person with a description long enough for three lines of text\")\n"}) {
    const DiagramScene scene = sceneOf(std::string("C4Context\n") + extra +
                                       "SystemQueue(q, \"Order queue with a long name\", "
                                       "\"Holds orders until a worker takes them off the queue\")\n");
    const Rect f = *frameOf(scene, u"Order queue with a long name");
    // The database's caps on their side: r = (H / 2) / (H / 50 + 2.5), the
    // left cap r wide and the right one 2r, shallow however tall the box.
    const double r = (f.height() / 2) / (f.height() / 50 + 2.5);
    int inside = 0;
    for (const auto &item : scene.items)
      if (auto *t = std::get_if<DiagramTextLine>(&item.payload); t && f.contains(t->at)) {
        ++inside;
        EXPECT_GE(t->at.x, f.minX() + r - 1e-6) << extra;
        EXPECT_LE(t->at.x + t->line->width(), f.maxX() - 2 * r + 1e-6) << extra;
      }
    EXPECT_GE(inside, 3) << extra;
    // Text wraps at 184: with its inner margins and three caps of at most
    // 25, a queue in a tall group stays near the narrowest box.
    EXPECT_LE(f.width(), 184 + 32 + 75) << extra;
  }
}

TEST(C4DiagramTest, ABoundaryDeclaredInsideItselfKeepsItsContents) {
  const DiagramScene scene = sceneOf(
      "C4Context\nBoundary(b1, \"Shop\") {\nBoundary(b1, \"Shop\") {\nPerson(p, \"Customer\")\n"
      "System(s, \"Checkout\")\n}\n}\nRel(p, s, \"Pays\")\n");
  const std::optional<Rect> shop = frameOf(scene, u"Shop"), p = frameOf(scene, u"Customer");
  ASSERT_TRUE(shop && p);
  EXPECT_TRUE(shop->contains(p->origin));
  EXPECT_TRUE(frameOf(scene, u"Pays"));
}

TEST(C4DiagramTest, AStyleUpdateOfAnUnknownAliasChangesNothing) {
  const std::string base = "C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\nRel(a, b, \"x\")\n";
  const DiagramScene plain = sceneOf(base);
  const DiagramScene updated =
      sceneOf(base + "UpdateRelStyle(a, bb, $textColor=\"red\")\nUpdateElementStyle(cc, $bgColor=\"red\")\n");
  EXPECT_EQ(updated.description, plain.description);
  EXPECT_EQ(updated.size, plain.size);
  EXPECT_FALSE(frameOf(updated, u"bb"));
}

TEST(C4DiagramTest, DeepBoundariesAndManyRelations) {
  // Inside as many boundaries as the budget's nesting the innermost system
  // is drawn; deeper, it and the boundaries past the nesting are described
  // and counted.
  const int budget = int(DiagramBudget::nesting);
  for (const int depth : {budget, budget + 1, 20000}) {
    std::string nested = "C4Context\n";
    for (int i = 0; i < depth; ++i) nested += "Boundary(b" + std::to_string(i) + ", \"B\") {\n";
    nested += "System(s, \"S\")\n";
    for (int i = 0; i < depth; ++i) nested += "}\n";
    const DiagramScene deep = sceneOf(nested);
    EXPECT_EQ(frameOf(deep, u"S").has_value(), depth <= budget) << depth;
    EXPECT_NE(deep.description.find(u"Elements: S"), std::u16string::npos);
    if (depth > budget) {
      EXPECT_TRUE(frameOf(deep, DiagramBudget::moreText(size_t(depth + 1 - budget), u"", u"elements")));
    }
  }
  std::string many = "C4Context\n";
  for (int i = 0; i < 2000; ++i) many += "System(s" + std::to_string(i) + ", \"S" + std::to_string(i) + "\")\n";
  for (int i = 0; i + 1 < 2000; ++i)
    many += "Rel(s" + std::to_string(i) + ", s" + std::to_string((i * 7919) % 2000) + ", \"r\")\n";
  const DiagramScene wide = sceneOf(many);
  EXPECT_TRUE(std::isfinite(wide.size.width) && std::isfinite(wide.size.height));
}

TEST(C4DiagramTest, NoRelationCrossesABoundarysTitle) {
  // A relation from a person above into a boundary ran straight through the
  // boundary's long title, over every relation form and boundary kind.
  const std::string boundaries[] = {"Enterprise_Boundary", "System_Boundary", "Container_Boundary", "Boundary"};
  const std::string forms[] = {"Rel(u, w, \"Uses\")",   "Rel_D(u, w, \"Uses\")",  "Rel_Down(u, w, \"Uses\")",
                               "Rel_U(w, u, \"Serves\")", "Rel_L(u, w, \"Uses\")",  "Rel_R(u, w, \"Uses\")",
                               "BiRel(u, w, \"Talks\")", "Rel_Back(w, u, \"Uses\")", "Rel(w, u, \"Answers\", \"JSON\")"};
  const std::string title = "Internet Banking System Core Services Division";
  for (const std::string &b : boundaries)
    for (const std::string &form : forms)
      for (int shape = 0; shape < 3; ++shape) {
        std::string source = "C4Context\nPerson(u, \"Customer\")\n" + b + "(b0, \"" + title + "\") {\n";
        if (shape == 2) source += "  System(v, \"Ledger\")\n";
        if (shape == 1) source += "  Boundary(b1, \"Accounts and payments of the retail customers\") {\n";
        source += "  System(w, \"Web App\")\n";
        if (shape == 1) source += "  }\n";
        source += "}\n" + form + "\n";
        const DiagramScene scene = sceneOf(source);
        const std::optional<Rect> frame = frameOf(scene, unicode::decodeUtf8(title));
        const std::optional<Rect> member = frameOf(scene, u"Web App");
        ASSERT_TRUE(frame && member) << source;
        const std::vector<Point> through = test::linesThroughTitle(scene, *frame, member->minY());
        EXPECT_TRUE(through.empty()) << source << "a line crosses a title at "
                                     << (through.empty() ? 0 : through.front().x) << ","
                                     << (through.empty() ? 0 : through.front().y);
      }
}

}  // namespace
}  // namespace lumard
