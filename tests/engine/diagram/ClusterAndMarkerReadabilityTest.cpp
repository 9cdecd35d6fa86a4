// Class, state, entity-relationship and requirement diagrams as a reader
// meets them: cluster titles inside their own frames and clear of each
// other, end markers and boxes over every line, and cluster outlines a
// reader can see against their fill in every theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DiagramLabels.h"
#include "DrawingSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Rect;
using Role = DiagramRole::Kind;

DiagramScene sceneOf(const std::string &mermaid) {
  const DiagramSource source = DiagramSource::parse(mermaid);
  EXPECT_FALSE(source.error) << mermaid;
  return DiagramRenderer::scene(source, test::readerStyle());
}

bool holds(const Rect &outer, const Rect &inner) {
  const double e = 1e-6;
  return inner.minX() >= outer.minX() - e && inner.maxX() <= outer.maxX() + e && inner.minY() >= outer.minY() - e &&
         inner.maxY() <= outer.maxY() + e;
}

// How many points of the drawn lines lie inside `r` (its outline apart).
size_t linePointsIn(const DiagramScene &scene, const Rect &r) {
  size_t through = 0;
  for (const graphics::Path *line : test::edgeLines(scene))
    for (const graphics::Point &p : test::pointsAlong(*line)) through += r.insetBy(0.5, 0.5).contains(p);
  return through;
}

struct TitledCase {
  const char *name;
  std::string source;
  std::vector<std::u16string> titles;
};

TEST(ClusterTitles, WideTitlesWidenTheirClusterAndKeepApart) {
  const TitledCase cases[] = {
      {"namespaces",
       "classDiagram\n  namespace BillingAndInvoicing {\n    class Bill\n  }\n  namespace CustomerAccounts {\n"
       "    class Acct\n  }\n",
       {u"BillingAndInvoicing", u"CustomerAccounts"}},
      {"LR composite",
       "stateDiagram-v2\n  direction LR\n  state AVeryLongCompositeStateTitle {\n    x --> y\n  }\n"
       "  state AnotherLongCompositeTitle {\n    p\n  }\n  [*] --> AVeryLongCompositeStateTitle\n",
       {u"AVeryLongCompositeStateTitle", u"AnotherLongCompositeTitle"}},
      {"ER groups",
       "erDiagram\n  subgraph CustomerManagementDepartment\n    C\n  end\n  subgraph OrderFulfilmentOperations\n"
       "    O\n  end\n",
       {u"CustomerManagementDepartment", u"OrderFulfilmentOperations"}},
  };
  for (const TitledCase &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = sceneOf(c.source);
    std::vector<Rect> frames;
    for (const std::u16string &title : c.titles) {
      const DiagramScene::Label *label = test::labelNamed(scene, title);
      ASSERT_TRUE(label) << unicode::encodeUtf8(title);
      frames.push_back(label->frame);
      // The title is one line, inside its frame, the frame's top band.
      const DiagramText::Block block = test::labelText().block(unicode::encodeUtf8(title), false, true);
      size_t found = 0;
      for (const auto &[at, box] : test::textBoxes(scene))
        if (box.minY() < label->frame.minY() + block.size.height + 8 && box.maxY() > label->frame.minY() &&
            box.intersects(label->frame)) {
          ++found;
          EXPECT_TRUE(holds(label->frame, box)) << box.minX() << " " << box.maxX();
        }
      EXPECT_EQ(found, 1u);
    }
    EXPECT_FALSE(frames[0].intersects(frames[1]));
  }
}

struct WideTitleCase {
  const char *name;
  std::string source;
  std::u16string title;
  std::vector<std::u16string> members;
};

// The members' block stands centred under the title, and no line runs
// through the title's text.
void expectCentredUnderTitle(const WideTitleCase &c) {
  const DiagramScene scene = sceneOf(c.source);
  const DiagramScene::Label *cluster = test::labelNamed(scene, c.title);
  ASSERT_TRUE(cluster);
  Rect members;
  for (const std::u16string &name : c.members) {
    const DiagramScene::Label *member = test::labelNamed(scene, name);
    ASSERT_TRUE(member) << unicode::encodeUtf8(name);
    members = members.isEmpty() ? member->frame : members.unionWith(member->frame);
  }
  // The title: the text lines in the cluster's frame above its members.
  Rect title;
  for (const auto &[at, box] : test::textBoxes(scene))
    if (holds(cluster->frame, box) && box.maxY() <= members.minY()) title = title.isEmpty() ? box : title.unionWith(box);
  ASSERT_FALSE(title.isEmpty());
  ASSERT_GT(title.width(), members.width() + 40);
  // Centred; a title a line passes close beside steps aside a few points
  // to keep off it, and no more.
  const bool lineBeside = linePointsIn(scene, title.insetBy(-24, 0)) > 0;
  EXPECT_NEAR(members.midX(), title.midX(), lineBeside ? 12 : 3);
  EXPECT_EQ(linePointsIn(scene, title), 0u) << "points of lines in the title";
}

// A cluster whose title is far wider than its members, in every graph kind
// that has titled clusters, entered and left by lines.
TEST(ClusterTitles, MembersStandCentredUnderAWideTitle) {
  const std::string state = "stateDiagram-v2\n";
  const std::string composite =
      "  state \"Order handling, payment and everything else that belongs to it\" as C {\n";
  const std::u16string stateTitle = u"Order handling, payment and everything else that belongs to it";
  const std::string er = "erDiagram\n  subgraph G [Customer accounts, orders and every line item on them]\n";
  const std::u16string erTitle = u"Customer accounts, orders and every line item on them";
  const WideTitleCase cases[] = {
      {"state TB, one member", state + composite + "    A\n  }\n  X --> A\n  A --> Y\n", stateTitle, {u"A"}},
      {"state TB, two members", state + composite + "    A --> B\n  }\n  X --> A\n  B --> Y\n", stateTitle,
       {u"A", u"B"}},
      {"state TB, three members", state + composite + "    A --> B\n    A --> D\n  }\n  X --> A\n  D --> Y\n",
       stateTitle, {u"A", u"B", u"D"}},
      {"state TB, entered at the frame", state + composite + "    A --> B\n  }\n  [*] --> C\n  C --> Y\n",
       stateTitle, {u"A", u"B"}},
      {"state TB, entered beside the title", state + composite + "    A --> B\n  }\n  [*] --> C\n  C --> Y\n  X --> B\n",
       stateTitle, {u"A", u"B"}},
      {"state LR, one member", state + "  direction LR\n" + composite + "    A\n  }\n  X --> A\n  A --> Y\n",
       stateTitle, {u"A"}},
      {"state LR, two members", state + "  direction LR\n" + composite + "    A --> B\n  }\n  X --> A\n  B --> Y\n",
       stateTitle, {u"A", u"B"}},
      {"state LR, three members",
       state + "  direction LR\n" + composite + "    A --> B\n    A --> D\n  }\n  X --> A\n  D --> Y\n", stateTitle,
       {u"A", u"B", u"D"}},
      // A line ending on the frame's top, under the title, does not cross it.
      {"state LR, entered on the frame's top",
       state + "  direction LR\n  state C {\n    a --> b\n  }\n  C --> a\n  b --> C\n  C --> C\n"
               "  state AVeryLongCompositeStateTitle {\n    x --> y\n    --\n    p --> q\n  }\n"
               "  C --> AVeryLongCompositeStateTitle\n",
       u"AVeryLongCompositeStateTitle", {u"x", u"y", u"p", u"q"}},
      {"ER group", er + "    ORDER\n  end\n  CUSTOMER ||--o{ ORDER : places\n", erTitle, {u"ORDER"}},
      {"ER group of two", er + "    ORDER\n    ITEM\n  end\n  CUSTOMER ||--o{ ORDER : places\n  ORDER ||--|{ ITEM : holds\n",
       erTitle, {u"ORDER", u"ITEM"}},
      {"class namespace",
       "classDiagram\n  namespace CustomerAccountsBillingAndInvoicingSubsystem {\n    class Bill\n  }\n  Shop --> Bill\n",
       u"CustomerAccountsBillingAndInvoicingSubsystem", {u"Bill"}},
      {"flowchart subgraph",
       "flowchart TB\n  X --> A\n  subgraph S [Everything the billing team looks after]\n    A --> B\n  end\n  B --> Y\n",
       u"Everything the billing team looks after", {u"A", u"B"}},
  };
  for (const WideTitleCase &c : cases) {
    SCOPED_TRACE(c.name);
    expectCentredUnderTitle(c);
  }
}

// Left to right (or right to left), routes from one cluster to a member of
// another run down into it across the top band where its title stands;
// bottom to top, routes leave a member upward through that band and bend
// toward a far rank. The title steps aside along the band rather than have
// a line through it.
TEST(ClusterTitles, NoLineCrossesATitleInItsBand) {
  struct Case {
    const char *name;
    std::string source;
    std::u16string title;
  };
  const Case cases[] = {
      {"ER groups", "erDiagram\n  direction LR\n  subgraph Left [Left side]\n    P\n    Q\n  end\n"
                    "  subgraph Right [Right side]\n    R\n    S\n  end\n  P ||--o{ R : pr\n  Q ||--o{ S : qs\n"
                    "  P ||--|| Q : pq\n  R }|--|{ S : rs\n",
       u"Right side"},
      {"state composites", "stateDiagram-v2\n  direction LR\n  state \"Left side\" as L {\n    P --> Q\n  }\n"
                           "  state \"Right side\" as R {\n    R1 --> S\n  }\n  P --> R1\n  Q --> S\n  P --> S\n",
       u"Right side"},
      {"class namespaces", "classDiagram\n  direction LR\n  namespace LeftSide {\n    class P\n    class Q\n  }\n"
                           "  namespace RightSide {\n    class R\n    class S\n  }\n  P --> R\n  Q --> S\n"
                           "  P --> Q\n  R --> S\n",
       u"RightSide"},
      {"ER groups, bottom to top",
       "erDiagram\n  direction BT\n  subgraph G0 [Customer accounts]\n    N3\n  end\n  subgraph G1 [Shipping area]\n"
       "    N0\n    N1\n    N2\n    N6\n  end\n  subgraph G2 [Stock]\n    N5\n    N7\n  end\n  N6 ||--o{ N5 : a\n"
       "  N5 ||--o{ N1 : b\n  N5 ||--o{ N0 : c\n",
       u"Stock"},
      {"flowchart subgraphs, right to left",
       "flowchart RL\n  subgraph L [Left side]\n    P\n    Q\n  end\n  subgraph R [Right side]\n    R1\n    S\n"
       "  end\n  P --> R1\n  Q --> S\n  P --> Q\n  R1 --> S\n",
       u"Right side"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = sceneOf(c.source);
    const DiagramScene::Label *cluster = test::labelNamed(scene, c.title);
    ASSERT_TRUE(cluster);
    const DiagramText::Block block = test::labelText().block(unicode::encodeUtf8(c.title), false, true);
    Rect title;
    for (const auto &[at, box] : test::textBoxes(scene))
      if (holds(cluster->frame, box) && box.minY() < cluster->frame.minY() + block.size.height + 8)
        title = title.isEmpty() ? box : title.unionWith(box);
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(linePointsIn(scene, title), 0u) << "points of lines in the title";
  }
}

// Bottom to top, a title stands on its cluster's last rank, which the
// first ordering pass left in depth-first order: the title came out beside
// its box. Every title's line stands in its own frame's top band.
TEST(ClusterTitles, BottomToTopTitlesStayInTheirFrames) {
  const TitledCase cases[] = {
      {"state composites",
       "stateDiagram-v2\n  direction BT\n  state \"Billing\" as G0 {\n    N1\n  }\n  state \"Reporting\" as G1 {\n"
       "    N2\n    N3\n  }\n  state \"Orders\" as G2 {\n    N0\n    N4\n  }\n  N2 --> N4\n  N4 --> N1\n  N1 --> N0\n"
       "  N0 --> N3\n",
       {u"Billing", u"Reporting", u"Orders"}},
      {"ER groups",
       "erDiagram\n  direction BT\n  subgraph G0 [X]\n    N2\n    N4\n    N6\n  end\n  subgraph G2 [Ops]\n    N3\n"
       "    N5\n    N7\n  end\n  N3 ||--o{ N5 : a\n  N1 ||--o{ N7 : b\n  N3 ||--o{ N0 : c\n  N3 ||--o{ N1 : d\n"
       "  N1 ||--o{ N6 : e\n  N5 ||--o{ N1 : f\n  N4 ||--o{ N7 : g\n",
       {u"X", u"Ops"}},
      {"class namespaces", "classDiagram\n  direction BT\n  namespace Billing {\n    class N1\n  }\n"
                           "  namespace Reporting {\n    class N2\n    class N3\n  }\n  namespace Orders {\n"
                           "    class N0\n    class N4\n  }\n  N2 --> N4\n  N4 --> N1\n  N1 --> N0\n  N0 --> N3\n",
       {u"Billing", u"Reporting", u"Orders"}},
      {"flowchart subgraphs",
       "flowchart BT\n  subgraph G1 [Orders]\n    N0\n  end\n  subgraph G2 [X]\n    N2\n  end\n  N0 --> N3\n"
       "  N1 --> N3\n  N3 --> N1\n  N1 --> N0\n  N3 --> N0\n  N2 --> N1\n",
       {u"Orders", u"X"}},
  };
  for (const TitledCase &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = sceneOf(c.source);
    for (const std::u16string &title : c.titles) {
      SCOPED_TRACE(unicode::encodeUtf8(title));
      const DiagramScene::Label *cluster = test::labelNamed(scene, title);
      ASSERT_TRUE(cluster);
      const Rect frame = cluster->frame;
      // Flowcharts set their titles in the regular face, the others bold.
      const std::string text = unicode::encodeUtf8(title);
      const DiagramText::Block bold = test::labelText().block(text, false, true);
      const double regular = test::labelText().block(text, false, false).size.width;
      size_t found = 0;
      for (const auto &[at, box] : test::textBoxes(scene))
        if (box.minY() >= frame.minY() && box.minY() < frame.minY() + bold.size.height + 8 &&
            (std::fabs(box.width() - bold.size.width) < 1 || std::fabs(box.width() - regular) < 1)) {
          ++found;
          EXPECT_TRUE(holds(frame, box)) << box.minX() << " " << box.maxX() << " in " << frame.minX() << " "
                                         << frame.maxX();
        }
      EXPECT_EQ(found, 1u);
    }
  }
}

// Index of the first and last item that is an outline in `role`.
std::pair<size_t, size_t> span(const DiagramScene &scene, const std::function<bool(const DiagramShape &)> &is) {
  size_t first = scene.items.size(), last = 0;
  for (size_t i = 0; i < scene.items.size(); ++i)
    if (const auto *s = std::get_if<DiagramShape>(&scene.items[i].payload); s && is(*s)) {
      first = std::min(first, i);
      last = i;
    }
  return {first, last};
}

// `style` (or a class statement) naming an ER group or a class namespace
// colours that group's frame and its title reads on the new fill; no box
// of the group's name appears beside it.
TEST(ClusterStyles, AStyleNamingAGroupColoursItsFrameAndAddsNoBox) {
  struct Case {
    const char *name;
    std::string source;
    std::u16string title;
  } cases[] = {
      {"ER style", "erDiagram\n  CUSTOMER ||--o{ ORDER : places\n  subgraph Shop\n    CART ||--|{ ITEM : holds\n  end\n"
                   "  style Shop fill:#0d47a1\n", u"Shop"},
      {"ER class on a titled group", "erDiagram\n  classDef deep fill:#0d47a1\n  subgraph S [Shop floor]\n    CART\n  end\n"
                                     "  class S deep\n", u"Shop floor"},
      {"class namespace", "classDiagram\n  namespace Billing {\n    class Invoice\n    class Payment\n  }\n"
                          "  style Billing fill:#0d47a1\n", u"Billing"},
      {"class cssClass", "classDiagram\n  classDef deep fill:#0d47a1\n  namespace Billing {\n    class Invoice\n  }\n"
                         "  Invoice --> Order\n  cssClass \"Billing\" deep\n", u"Billing"},
  };
  const DiagramPaint fill = DiagramPaint::custom(*CSSStyle::color("#0d47a1"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = sceneOf(c.source);
    std::vector<Rect> named;
    for (const DiagramScene::Label &l : scene.labels)
      if (l.text == c.title) named.push_back(l.frame);
    ASSERT_EQ(named.size(), 1u) << "the group alone bears its name";
    bool framed = false, titled = false;
    for (const DiagramItem &item : scene.items) {
      if (const auto *s = std::get_if<DiagramShape>(&item.payload))
        framed |= s->fill == fill && holds(s->path->bounds().insetBy(-0.5, -0.5), named[0]);
      if (const auto *t = std::get_if<DiagramTextLine>(&item.payload); t && named[0].contains(t->at))
        titled |= t->paint == DiagramPaint::contrasting(fill.color);
    }
    EXPECT_TRUE(framed) << "the group's frame takes the fill";
    EXPECT_TRUE(titled) << "its title reads on it";
  }
}

TEST(LinesUnderMarkers, EveryLineBeforeEveryMarkerAndBox) {
  // ER: the rings and crow's feet of later relationships cover earlier lines
  // too. Requirement: the circled plus and the boxes cover every line.
  const std::pair<const char *, const char *> cases[] = {
      {"erDiagram\n  CUSTOMER ||--o{ ORDER : places\n  CUSTOMER ||--o{ INVOICE : gets\n"
       "  CUSTOMER ||--o{ ADDRESS : has\n  ORDER ||--o{ ITEM : holds\n  INVOICE ||--o{ ITEM : bills\n"
       "  ADDRESS ||--o{ ORDER : ships\n",
       "er"},
      {"requirementDiagram\n  requirement top {\n    id: 1\n  }\n  requirement middle {\n    id: 2\n  }\n"
       "  requirement leaf {\n    id: 3\n  }\n  element side {\n    type: x\n  }\n  top - contains -> middle\n"
       "  top - contains -> leaf\n  middle - contains -> leaf\n  side - satisfies -> leaf\n",
       "requirement"},
  };
  for (const auto &[source, name] : cases) {
    SCOPED_TRACE(name);
    const DiagramScene scene = sceneOf(source);
    const DiagramPaint edge = DiagramPaint::of(Role::edge);
    // Lines: unfilled edge strokes longer than any marker; markers with a
    // fill: rings and circled pluses.
    auto isLine = [&](const DiagramShape &s) {
      const Rect r = s.path->bounds();
      return !s.fill && s.stroke == edge && std::max(r.width(), r.height()) > 30;
    };
    auto isMarker = [&](const DiagramShape &s) { return s.stroke == edge && s.fill; };
    const auto lines = span(scene, isLine), markers = span(scene, isMarker);
    ASSERT_LT(lines.second, scene.items.size());
    ASSERT_LT(markers.first, scene.items.size());
    EXPECT_LT(lines.second, markers.first);
  }
}

TEST(ClusterOutlines, SeparatorsAndCompositeFramesStandOutFromTheirFillInEveryTheme) {
  const DiagramScene scene =
      sceneOf("stateDiagram-v2\n  state Active {\n    [*] --> On\n    --\n    [*] --> Lit\n  }\n");
  for (const page::LumardThemeID &theme : page::LumardThemeID::allCases()) {
    SCOPED_TRACE(theme.rawValue());
    const PageColors colors(page::LumardThemeDefinition::definition(theme));
    const graphics::Color fill = DiagramPaint::of(Role::clusterFill).resolve(colors, {});
    size_t seen = 0;
    for (const DiagramItem &item : scene.items) {
      const auto *s = std::get_if<DiagramShape>(&item.payload);
      const bool separator = s && !s->fill && s->dash == std::vector<double>{4, 3};
      const bool frame = s && s->fill == DiagramPaint::of(Role::clusterFill);
      if (!separator && !frame) continue;
      ++seen;
      ASSERT_TRUE(s->stroke);
      EXPECT_GE(DiagramPaint::contrast(s->stroke->resolve(colors, {}), fill), 3);
    }
    EXPECT_EQ(seen, 3u);  // the composite and its two regions
  }
}

}  // namespace
}  // namespace lumard
