#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DiagramCorpus.h"
#include "FlowSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/state/StateLayout.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

DiagramScene sceneOf(const std::string &mermaid) {
  return StateLayout::scene(DiagramSource::parse(mermaid), labelText());
}

Rect frameOf(const DiagramScene &scene, const std::u16string &label) {
  for (const auto &l : scene.labels)
    if (l.text == label) return l.frame;
  ADD_FAILURE() << "no label " << unicode::encodeUtf8(label);
  return {};
}

const DiagramShape *shapeAt(const DiagramScene &scene, const Rect &frame) {
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && s->path->bounds() == frame) return s;
  return nullptr;
}

// Solid, strokeless shapes in the edge colour: start dots, fork and join bars.
std::vector<Rect> solids(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload);
        s && !s->stroke && s->fill == DiagramPaint::of(Role::edge))
      out.push_back(s->path->bounds());
  return out;
}

std::vector<const DiagramShape *> transitionLines(const DiagramScene &scene) {
  std::vector<const DiagramShape *> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload);
        s && !s->fill && s->stroke == DiagramPaint::of(Role::edge) && s->lineWidth == 1.3)
      out.push_back(s);
  return out;
}

Point firstPoint(const graphics::Path &p) { return p.elements().front().points[0]; }

// A composite's transitions to itself stand one below another down its
// side, each loop, head and label in its own place, where all were drawn
// on one another.
TEST(StateLayout, ACompositesLoopsStandApart) {
  const char *const cases[] = {
      "stateDiagram-v2\n  state Comp {\n    a --> b\n  }\n  Comp --> Comp : one\n  Comp --> Comp : two\n"
      "  Comp --> X\n",
      "stateDiagram-v2\n  state Comp {\n    a --> b\n    b --> c\n  }\n  Comp --> Comp : one\n"
      "  Comp --> Comp : two<br>lines\n  Comp --> Comp : three\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const DiagramScene scene = sceneOf(mermaid);
    std::vector<Rect> labels;
    for (const char16_t *name : {u"one", u"two", u"three"})
      for (const auto &l : scene.labels)
        if (std::u16string_view(l.text).starts_with(name)) labels.push_back(l.frame);
    ASSERT_GE(labels.size(), 2u);
    for (size_t i = 0; i < labels.size(); ++i)
      for (size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " " << j;
    EXPECT_TRUE(test::meetingTexts(scene).empty());
  }
}

TEST(StateLayout, ForksFollowTheFlowDirection) {
  struct Case {
    const char *text;
    graphics::Size fork;
  } cases[] = {
      {"stateDiagram-v2\nstate F <<fork>>\n", {70, 8}},
      {"stateDiagram-v2\ndirection LR\nstate F <<fork>>\n", {8, 70}},
      {"stateDiagram-v2\nstate C {\n  direction LR\n  state F <<fork>>\n}\n", {8, 70}},
      {"stateDiagram-v2\nstate C {\n  direction LR\n  a\n  --\n  state F <<join>>\n}\n", {8, 70}},
      {"stateDiagram-v2\nstate C {\n  direction LR\n  state D {\n    state F <<fork>>\n  }\n}\n", {8, 70}},
      {"stateDiagram-v2\ndirection LR\nstate C {\n  direction TB\n  state F <<fork>>\n}\n", {70, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Rect> bars = solids(sceneOf(c.text));
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].size, c.fork);
  }
  // Headerless element lists run top to bottom.
  DiagramSource headless = DiagramSource::parse("stateDiagram-v2\ndirection LR\nstate F <<fork>>\n");
  headless.elements.erase(headless.elements.begin());
  EXPECT_EQ(StateLayout::flowDirections(headless), std::vector<uint8_t>{0});
}

// A fork many lines leave, or a join many come into, is as long as they
// need to stand apart along it: at its least length they crowded its ends
// and set off along one another.
TEST(StateLayout, BarsHoldTheirLinesApart) {
  struct Case {
    const char *direction;
    bool join;
    int lines;
  } cases[] = {{"", false, 6}, {"direction LR\n", false, 7}, {"", true, 8}, {"direction LR\n", true, 3}};
  for (const Case &c : cases) {
    std::string source = std::string("stateDiagram-v2\n") + c.direction + "state F <<" + (c.join ? "join" : "fork") + ">>\n";
    for (int i = 0; i < c.lines; ++i)
      source += c.join ? "S" + std::to_string(i) + " --> F\n" : "F --> S" + std::to_string(i) + "\n";
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    const std::vector<Rect> bars = solids(scene);
    ASSERT_EQ(bars.size(), 1u);
    const Rect bar = bars[0];
    EXPECT_GE(std::max(bar.width(), bar.height()), std::max(70.0, 14.0 * (c.lines + 1)));
    std::vector<Point> ends;
    for (const DiagramShape *line : transitionLines(scene)) {
      const std::vector<Point> along = test::pointsAlong(*line->path);
      ends.push_back(c.join ? along.back() : along.front());
    }
    ASSERT_EQ(ends.size(), size_t(c.lines));
    for (size_t i = 0; i < ends.size(); ++i)
      for (size_t j = i + 1; j < ends.size(); ++j)
        EXPECT_GE(std::hypot(ends[i].x - ends[j].x, ends[i].y - ends[j].y), 12) << "lines " << i << ", " << j;
  }
}

TEST(StateLayout, DirectionsOfDeepAndCyclicNesting) {
  // Each element's direction is found once, parents first: 20,000 nested
  // composites under one that runs left to right pass it to the innermost
  // fork, and parent links that close a cycle end the walk.
  std::string text = "stateDiagram-v2\nstate top {\ndirection LR\n";
  for (int i = 0; i < 20000; ++i) text += "state s" + std::to_string(i) + " {\n";
  text += "state F <<fork>>\n";
  for (int i = 0; i <= 20000; ++i) text += "}\n";
  DiagramSource deep = DiagramSource::parse(text);
  ASSERT_FALSE(deep.error) << deep.error->message;
  const std::vector<uint8_t> flow = StateLayout::flowDirections(deep);
  ASSERT_EQ(deep.elements.back().shape, 3);
  EXPECT_EQ(flow.back(), 2);
  EXPECT_EQ(flow[1], 0);  // the outer composite itself follows the diagram

  DiagramSource cyclic = DiagramSource::parse("stateDiagram-v2\nstate a {\ndirection LR\nb\n}\n");
  ASSERT_EQ(cyclic.elements.size(), 3u);
  cyclic.elements[1].parent = 2;  // a inside b, b inside a
  EXPECT_EQ(StateLayout::flowDirections(cyclic).size(), 3u);
  const DiagramScene scene = StateLayout::scene(cyclic, labelText());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
}

TEST(StateLayout, DescribedStatesAndCompositeTitles) {
  const DiagramScene scene = sceneOf("stateDiagram-v2\nS : a\nS : b\nstate C {\n  x\n}\nstate E {\n}\n");
  const Rect f = frameOf(scene, u"S");
  EXPECT_GE(f.size.width, 50);
  const DiagramText::Block name = labelText().block("S", false, false);
  const DiagramText::Block lines = labelText().block("a\nb", false, false);
  EXPECT_DOUBLE_EQ(f.size.height, name.size.height + 16 + 12 + lines.size.height);
  std::vector<double> baselines;
  double separator = -1;
  for (const DiagramItem &item : scene.items) {
    if (const auto *line = std::get_if<DiagramTextLine>(&item.payload);
        line && line->at.x >= f.minX() && line->at.x <= f.maxX() && line->at.y > f.minY() && line->at.y < f.maxY())
      baselines.push_back(line->at.y);
    if (const auto *s = std::get_if<DiagramShape>(&item.payload);
        s && !s->fill && s->lineWidth == 1 && s->path->bounds().size.height == 0 && s->path->bounds().minX() == f.minX())
      separator = s->path->bounds().minY();
  }
  ASSERT_EQ(baselines.size(), 3u);
  EXPECT_DOUBLE_EQ(baselines[0], f.minY() + 8 + name.baselines[0]);
  EXPECT_DOUBLE_EQ(separator, f.minY() + 8 + name.size.height + 6);
  EXPECT_DOUBLE_EQ(baselines[1], separator + 6 + lines.baselines[0]);

  // A composite with members has a bold title; an empty one is a plain state.
  auto titleWidth = [&](const std::u16string &label) {
    const Rect r = frameOf(scene, label);
    for (const DiagramItem &item : scene.items)
      if (const auto *line = std::get_if<DiagramTextLine>(&item.payload); line && r.contains(line->at))
        return line->line->typographicBounds().width;
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(titleWidth(u"C"), labelText().block("C", false, true).lines[0]->typographicBounds().width);
  EXPECT_DOUBLE_EQ(titleWidth(u"E"), labelText().block("E", false, false).lines[0]->typographicBounds().width);
}

TEST(StateLayout, TransitionEnds) {
  // Into a composite the engine attached to a member: the line stops at
  // the composite's frame.
  const DiagramScene into = sceneOf("stateDiagram-v2\nA --> C\nstate C {\n  x --> y\n}\n");
  const Rect c = frameOf(into, u"C");
  const std::vector<const DiagramShape *> lines = transitionLines(into);
  ASSERT_EQ(lines.size(), 2u);
  // The arrow head's tip is where the line was cut.
  bool tipOnFrame = false;
  for (const DiagramItem &item : into.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::edge) && s->stroke)
      tipOnFrame |= std::fabs(firstPoint(*s->path).y - c.minY()) < 0.01;
  EXPECT_TRUE(tipOnFrame);

  // From the start dot: the line leaves its circle; into a choice: the
  // head's tip is on the diamond.
  const DiagramScene shapes = sceneOf("stateDiagram-v2\n[*] --> A\nA --> K\nstate K <<choice>>\n");
  const std::vector<Rect> dots = solids(shapes);
  ASSERT_EQ(dots.size(), 1u);
  const Rect dot = dots[0];
  const std::vector<const DiagramShape *> edges = transitionLines(shapes);
  ASSERT_EQ(edges.size(), 2u);
  const Point out = firstPoint(*edges[0]->path);
  EXPECT_NEAR(std::hypot(out.x - dot.midX(), out.y - dot.midY()), 7, 1e-6);
  Rect diamond;
  std::vector<Point> tips;
  for (const DiagramItem &item : shapes.items) {
    const auto *s = std::get_if<DiagramShape>(&item.payload);
    if (!s) continue;
    if (s->fill == DiagramPaint::of(Role::nodeFill) && s->path->bounds().size == graphics::Size{28, 28})
      diamond = s->path->bounds();
    if (s->fill == DiagramPaint::of(Role::edge) && s->stroke) tips.push_back(firstPoint(*s->path));
  }
  ASSERT_EQ(tips.size(), 2u);
  const Point tip = tips[1];
  // On the diamond: |dx| / 14 + |dy| / 14 = 1 around its centre.
  EXPECT_NEAR(std::fabs(tip.x - diamond.midX()) / 14 + std::fabs(tip.y - diamond.midY()) / 14, 1, 1e-6);
}

TEST(StateLayout, EndsAtACornerMeetTheRoundedArc) {
  // A plain state's box and a composite's frame are drawn rounded 6 round:
  // an end toward a corner stood up to 2.5 pt off the drawn arc.
  const Rect f{{0, 0}, {100, 40}};
  const Point k{94, 6};  // the top right arc's centre
  LumardDiagramElement plain{};
  plain.kind = 1;
  const struct {
    Point toward;
    bool onArc;
  } cases[] = {{{150, -20}, true}, {{148, -20}, true}, {{150, -18}, true}, {{-50, 60}, true},
               {{50, -100}, false}, {{300, 20}, false}, {{160, -40}, false}};
  for (const auto &c : cases) {
    const Point p = StateLayout::boundary(0, {f}, {plain}, {0}, c.toward);
    SCOPED_TRACE(std::to_string(c.toward.x) + ", " + std::to_string(c.toward.y));
    if (c.onArc) {
      const Point arc{p.x < 50 ? 6.0 : k.x, p.y < 20 ? k.y : 34.0};
      EXPECT_NEAR(std::hypot(p.x - arc.x, p.y - arc.y), 6, 1e-6);
    } else {
      EXPECT_TRUE(std::fabs(p.y) < 1e-6 || std::fabs(p.x - 100) < 1e-6);
    }
    // On the line from the centre toward the point asked for.
    const double cross = (p.x - 50) * (c.toward.y - 20) - (p.y - 20) * (c.toward.x - 50);
    EXPECT_NEAR(cross, 0, 1e-6);
  }
}

// Distance from a point to the outline of a rectangle.
double offOutline(Point p, const Rect &r) {
  const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
  const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
  if (dx > 0 || dy > 0) return std::hypot(dx, dy);
  return std::min({p.x - r.minX(), r.maxX() - p.x, p.y - r.minY(), r.maxY() - p.y});
}

TEST(StateLayout, TransitionsBetweenACompositeAndItsMembersEndOnItsFrame) {
  const DiagramScene scene = sceneOf("stateDiagram-v2\nstate C {\n  a --> b\n}\nC --> a\nb --> C\nC --> C\n");
  const Rect c = frameOf(scene, u"C"), a = frameOf(scene, u"a"), b = frameOf(scene, u"b");
  std::vector<Point> tips;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload);
        s && s->fill == DiagramPaint::of(Role::edge) && s->stroke)
      tips.push_back(firstPoint(*s->path));
  const std::vector<const DiagramShape *> lines = transitionLines(scene);
  ASSERT_EQ(lines.size(), 4u);
  ASSERT_EQ(tips.size(), 4u);
  // Start and arrow tip of each transition, in source order, on these outlines.
  const std::pair<Rect, Rect> ends[] = {{a, b}, {c, a}, {b, c}, {c, c}};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_LT(offOutline(firstPoint(*lines[k]->path), ends[k].first), 0.01);
    EXPECT_LT(offOutline(tips[k], ends[k].second), 0.01);
  }
  // The loop on C stands outside C, clear of its members.
  const Rect loop = lines[3]->path->bounds();
  EXPECT_GE(loop.minX(), c.maxX() - 0.01);
  EXPECT_EQ(unicode::encodeUtf8(scene.description),
            "State diagram. States: a, b. Transitions: a to b; C to a; b to C; C to C");
}

// A composite of three to six members in a fan or a chain, with labelled
// transitions between it and its own members, in both directions.
std::string compositeVariant(int seed) {
  uint32_t state = uint32_t(seed) * 2654435761u + 1;
  auto next = [&](uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  const int members = 3 + int(next(4));
  std::string text = "stateDiagram-v2\n";
  if (next(4) == 0) text += "direction LR\n";
  text += "state Checkout {\n";
  for (int m = 1; m < members; ++m)
    text += "  M" + std::to_string(next(uint32_t(m))) + " --> M" + std::to_string(m) + "\n";
  if (next(2)) text += "  M" + std::to_string(members - 2) + " --> M" + std::to_string(members - 1) + " : on\n";
  text += "}\n[*] --> Checkout\n";
  text += "Checkout --> M" + std::to_string(next(uint32_t(members))) + " : retry payment\n";
  if (next(3)) text += "M" + std::to_string(next(uint32_t(members))) + " --> Checkout : abort\n";
  if (next(2)) text += "Checkout --> Done\n";
  return text;
}

TEST(StateLayout, TransitionsBetweenACompositeAndItsMembersAreRoutedRoundTheOthers) {
  std::vector<std::string> sources = {
      "stateDiagram-v2\nstate Checkout {\nCart --> Shipping\nCart --> Payment\nCart --> Review\n"
      "Shipping --> Confirm\nPayment --> Confirm\nReview --> Confirm\n}\n[*] --> Checkout\n"
      "Checkout --> Payment : retry payment\nPayment --> Checkout : abort\n",
      "stateDiagram-v2\nstate Player {\nStopped --> Playing : play\nPlaying --> Paused : pause\n"
      "Paused --> Playing : resume\nPlaying --> Stopped : stop\n}\nPlayer --> Paused : remote pause\n",
      "stateDiagram-v2\nstate Outer {\nstate Inner {\na --> b\n}\nInner --> c\n}\nOuter --> b : in\n"
      "b --> Outer : out\nInner --> a : again\n",
  };
  for (int seed = 0; seed < 60; ++seed) sources.push_back(compositeVariant(seed));
  for (const std::string &source : sources) {
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    const test::GraphParts parts =
        test::graphParts(scene, [](const DiagramShape &s) { return s.stroke == DiagramPaint::of(Role::edge) && s.lineWidth == 1.3; });
    EXPECT_EQ(test::graphFaults(parts), std::vector<std::string>{});
  }
}

TEST(StateLayout, ALabelLeavesItsLineAndHeadInSight) {
  // A transition between a composite and a member drawn straight across a
  // short gap had its label over nearly all of the line and over its head.
  // Generated composites.
  std::vector<std::string> sources = {
      "stateDiagram-v2\ndirection LR\nstate Comp {\nM0 --> M1\nM1 --> M2\nM2 --> M3\nM0 --> M4\nM4 --> M5\n}\n"
      "[*] --> Comp\nComp --> M4 : reset to m4\nM2 --> Comp : leave\nComp --> Done\nDone --> [*]\n"};
  for (int seed = 0; seed < 200; ++seed) sources.push_back(compositeVariant(seed));
  for (const std::string &source : sources) {
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    struct Line {
      std::vector<Point> points;
      std::optional<Rect> head, label;
    };
    std::vector<Line> lines;
    for (const DiagramItem &item : scene.items) {
      const auto *s = std::get_if<DiagramShape>(&item.payload);
      if (!s) continue;
      if (!s->fill && s->stroke == DiagramPaint::of(Role::edge) && s->lineWidth == 1.3) {
        // The samples start after the line's first point.
        std::vector<Point> points{firstPoint(*s->path)};
        for (Point p : test::pointsAlong(*s->path)) points.push_back(p);
        lines.push_back({std::move(points), {}, {}});
      }
      else if (!lines.empty() && s->fill == DiagramPaint::of(Role::edge) && s->stroke)
        lines.back().head = s->path->bounds();
      else if (!lines.empty() && s->fill == DiagramPaint::of(Role::labelBackground) && !s->stroke)
        lines.back().label = s->path->bounds();
    }
    for (const Line &l : lines) {
      if (!l.label) continue;
      const auto [inside, total] = FlowchartLayout::lengthWithin(l.points, *l.label);
      EXPECT_GE(total - inside, 12) << "line in sight beside the label at " << l.label->minX() << "," << l.label->minY();
      if (l.head) EXPECT_FALSE(l.head->intersects(l.label->insetBy(0.5, 0.5))) << "a head under its label";
    }
  }
}

TEST(StateLayout, NotesRankBeforeOrAfterTheirState) {
  const DiagramScene left = sceneOf("stateDiagram-v2\nA\nnote left of A : first\n");
  EXPECT_LT(frameOf(left, u"first").maxY(), frameOf(left, u"A").minY());
  const DiagramScene right = sceneOf("stateDiagram-v2\nA\nnote right of A : after\n");
  EXPECT_GT(frameOf(right, u"after").minY(), frameOf(right, u"A").maxY());
  const DiagramScene sideways = sceneOf("stateDiagram-v2\ndirection LR\nA\nnote left of A : first\n");
  EXPECT_LT(frameOf(sideways, u"first").maxX(), frameOf(sideways, u"A").minX());
}

TEST(StateLayout, DefaultClassAndEmptyRegions) {
  const DiagramScene scene = sceneOf(
      "stateDiagram-v2\nclassDef default fill:#00ff00\n[*] --> A\nA --> [*]\nstate F <<fork>>\n"
      "state K <<choice>>\nstate C {\n  b\n  --\n}\n");
  const DiagramPaint green = DiagramPaint::custom(graphics::Color::hex(0x00ff00));
  int greens = 0;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload)) greens += s->fill == green || s->stroke == green;
  // Start dot, end ring and centre, fork bar, choice, states A and b, the
  // empty region.
  EXPECT_EQ(greens, 8);
  EXPECT_NE(shapeAt(scene, frameOf(scene, u"C"))->fill, green);
  // The empty region: a zero-size box, no label.
  for (const auto &l : scene.labels) EXPECT_FALSE(l.text.empty());
}

TEST(StateLayout, Description) {
  const DiagramScene scene = sceneOf("stateDiagram-v2\n[*] --> Still\nStill --> Moving : push\nMoving --> [*]\n");
  EXPECT_EQ(unicode::encodeUtf8(scene.description),
            "State diagram. States: Still, Moving. Transitions: start to Still; Still to Moving (push); Moving to end");
}

TEST(StateLayout, OppositeTransitionsStandApart) {
  // Two transitions between a composite and a member, one each way, were
  // drawn as one line with both heads on it; so were two between a
  // composite with regions and a state beside it, and two between a
  // composite and its fork, whose bar's end holds no two lines apart.
  const std::string inside[] = {"  M0 --> M1\n  M1 --> M2\n", "  M0 --> M1\n  --\n  M2 --> M3\n",
                                "  M0\n  --\n  M1 --> M2\n", "  state F <<fork>>\n  M0 --> F\n  F --> M1\n"};
  const std::string pairs[] = {"Comp --> M1 : leave\nM1 --> Comp : retry\n", "Comp --> M1\nM1 --> Comp\n",
                               "Comp --> Done\nDone --> Comp\n", "Comp --> Done : finish\nDone --> Comp : again\n",
                               "Comp --> F\nF --> Comp\n"};
  for (const std::string direction : {"", "direction LR\n"})
    for (const std::string &members : inside)
      for (const std::string &pair : pairs) {
        const std::string source = "stateDiagram-v2\n" + direction + "state Comp {\n" + members + "}\n[*] --> Comp\n" +
                                   pair + "Comp --> Done\nDone --> [*]\n";
        SCOPED_TRACE(source);
        const DiagramScene scene = sceneOf(source);
        std::vector<Rect> heads;
        std::vector<std::pair<Point, Point>> ends;
        for (const DiagramItem &item : scene.items)
          if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::edge) && s->stroke)
            heads.push_back(s->path->bounds());
        for (const DiagramShape *line : transitionLines(scene)) {
          const std::vector<Point> along = test::pointsAlong(*line->path);
          ends.push_back({firstPoint(*line->path), along.back()});
        }
        for (size_t i = 0; i < heads.size(); ++i)
          for (size_t j = i + 1; j < heads.size(); ++j)
            EXPECT_FALSE(heads[i].insetBy(0.5, 0.5).intersects(heads[j].insetBy(0.5, 0.5))) << "heads " << i << ", " << j;
        // No two lines share both ends: each can be followed on its own.
        auto near = [](Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y) < 4; };
        for (size_t i = 0; i < ends.size(); ++i)
          for (size_t j = i + 1; j < ends.size(); ++j) {
            const auto [a, b] = ends[i];
            const auto [c, d] = ends[j];
            EXPECT_FALSE((near(a, c) && near(b, d)) || (near(a, d) && near(b, c))) << "lines " << i << ", " << j;
          }
      }
}

std::vector<Rect> headsOf(const DiagramScene &scene) {
  std::vector<Rect> heads;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload);
        s && s->fill == DiagramPaint::of(Role::edge) && s->stroke)
      heads.push_back(s->path->bounds());
  return heads;
}

// A head at a mark (a choice's diamond, an end's ring) lies outside it but
// for its tip: its middle stands off the rim, and no corner of it but the
// tip lies within the rim.
void expectHeadsOutsideMarks(const DiagramScene &scene) {
  std::vector<Rect> marks;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload)) {
      const Rect b = s->path->bounds();
      if (b.size == graphics::Size{28, 28}) marks.push_back(b);
      else if (b.size == graphics::Size{16.5, 16.5}) marks.push_back(b.insetBy(-0.75, -0.75));  // an end's ring
    }
  ASSERT_FALSE(marks.empty());
  for (const DiagramItem &item : scene.items) {
    const auto *s = std::get_if<DiagramShape>(&item.payload);
    if (!s || s->fill != DiagramPaint::of(Role::edge) || !s->stroke) continue;
    const Rect head = s->path->bounds();
    for (const Rect &mark : marks) {
      if (!head.intersects(mark.insetBy(-2, -2))) continue;
      const Point mid{head.midX(), head.midY()}, centre{mark.midX(), mark.midY()};
      const bool diamond = mark.width() == 28;
      // The rim's nearest reach from the centre: a diamond's sides' middles.
      const double inner = diamond ? 14 / std::sqrt(2.0) : 9;
      EXPECT_GT(std::hypot(mid.x - centre.x, mid.y - centre.y), inner + 2) << "head over the mark";
      const auto within = [&](Point p) {
        const double dx = std::fabs(p.x - centre.x), dy = std::fabs(p.y - centre.y);
        return diamond ? dx + dy < 14 - 0.5 : std::hypot(dx, dy) < 9 - 0.5;
      };
      std::vector<Point> corners;
      for (const auto &element : s->path->elements())
        if (element.kind != PathElementKind::closeSubpath) corners.push_back(element.points[0]);
      EXPECT_LE(std::count_if(corners.begin(), corners.end(), within), 1) << "head across the rim";
      // It faces into the mark: from the middle of its base toward its tip
      // (the path's first corner), within 45 degrees of the centre.
      ASSERT_EQ(corners.size(), 3u);
      const Point tip = corners[0], base{(corners[1].x + corners[2].x) / 2, (corners[1].y + corners[2].y) / 2};
      const double ax = tip.x - base.x, ay = tip.y - base.y, bx = centre.x - base.x, by = centre.y - base.y;
      EXPECT_GT((ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by)), std::cos(M_PI / 4)) << "head aslant";
    }
  }
}

TEST(StateLayout, HeadsIntoAMarkStandApartRoundItsRim) {
  // Lines from several states into one choice or end dot came in at one
  // point of its rim, or either side of its box's corner (the last: from a
  // composite's start and from beside it), their heads on one another;
  // moved round the rim, a head faces into the mark rather than slanting
  // across it.
  const std::string into[] = {"state K <<choice>>\nA --> K\nB --> K\nC --> K\nK --> D\n",
                              "A --> [*]\nB --> [*]\nC --> [*]\n",
                              "state K <<choice>>\nstate P {\n  [*] --> K\n  state K <<choice>>\n  Q --> R\n}\nA --> Q\nA --> K\nR --> K\nK --> A\n"};
  for (const std::string direction : {"", "direction LR\n"})
    for (const std::string &lines : into) {
      const std::string source = "stateDiagram-v2\n" + direction + "[*] --> A\n[*] --> B\n[*] --> C\n" + lines;
      SCOPED_TRACE(source);
      const DiagramScene scene = sceneOf(source);
      const std::vector<Rect> heads = headsOf(scene);
      for (size_t i = 0; i < heads.size(); ++i)
        for (size_t j = i + 1; j < heads.size(); ++j)
          EXPECT_FALSE(heads[i].insetBy(0.5, 0.5).intersects(heads[j].insetBy(0.5, 0.5))) << "heads " << i << ", " << j;
      expectHeadsOutsideMarks(scene);
    }
}

TEST(StateLayout, AHeadMovedRoundAMarkPastItsLineFacesIn) {
  // Heads crowding a choice's left corner, one moved round to its top
  // while its line still came in from the left: drawn along that line,
  // the head lay across the rim into the diamond. It comes in from
  // straight out, its line turning to it.
  const std::string source = test::readFile(std::string(LUMARD_FIXTURES_DIR) + "/layered/state-head-round-a-choice.mmd");
  expectHeadsOutsideMarks(DiagramRenderer::scene(DiagramSource::parse(source), test::readerStyle()));
}

TEST(StateLayout, ALineIntoACompositeNeverStrikesItsTitle) {
  // A line entering a composite across its title band, where the title
  // cannot step aside, ran through the title's letters.
  const std::string source =
      "stateDiagram-v2\ndirection LR\nstate \"Accounts and payments of retail customers\" as Comp {\n"
      "  M0 --> M1\n  M0 --> M2\n}\n[*] --> Comp\nComp --> M0 : leave1\nM0 --> Comp\nComp --> Done\n"
      "Done --> Comp\nIdle --> M2 : retry2\nDone --> [*]\n";
  const DiagramScene scene = sceneOf(source);
  const Rect comp = frameOf(scene, u"Accounts and payments of retail customers");
  // The title's line of text, in the composite's top band.
  size_t title = scene.items.size();
  for (size_t i = 0; i < scene.items.size() && title == scene.items.size(); ++i)
    if (std::holds_alternative<DiagramTextLine>(scene.items[i].payload) && scene.items[i].bounds() &&
        comp.intersects(*scene.items[i].bounds()) && scene.items[i].bounds()->minY() < comp.minY() + 10)
      title = i;
  ASSERT_LT(title, scene.items.size());
  const Rect ink = scene.items[title].bounds()->insetBy(1, 1);
  int crossing = 0;
  for (size_t i = 0; i < scene.items.size(); ++i) {
    const auto *line = std::get_if<DiagramShape>(&scene.items[i].payload);
    if (!line || line->fill || line->lineWidth != 1.3) continue;
    for (Point p : test::pointsAlong(*line->path)) {
      if (!ink.contains(p)) continue;
      ++crossing;
      // Where a line crosses the title, paper drawn after the line and
      // before the title hides it.
      bool hidden = false;
      for (size_t j = i + 1; j < title; ++j)
        if (const auto *paper = std::get_if<DiagramShape>(&scene.items[j].payload);
            paper && paper->fill == DiagramPaint::of(Role::labelBackground) && paper->path->bounds().contains(p))
          hidden = true;
      EXPECT_TRUE(hidden) << "line " << i << " through the title at " << p.x << "," << p.y;
    }
  }
  EXPECT_GT(crossing, 0) << "the shape of the case changed: no line crosses the title";
}

TEST(StateLayout, MembersKeepTheirSpacingUnderAWideTitle) {
  // A composite whose title is far wider than its two members, entered and
  // left from outside, set them 200 pt apart on a long diagonal.
  const std::string title = "Order processing in the fulfilment centre of the northern region";
  const std::string around[][2] = {{"[*] --> P\n", "P --> [*]\n"}, {"[*] --> P\n", ""}, {"", "P --> [*]\n"},
                                   {"A --> P\n", "P --> B\n"},   {"[*] --> P\nA --> P\n", "P --> [*]\nP --> B\n"}};
  const std::string titles[] = {title, "Order processing in the fulfilment centre<br>of the northern region"};
  const std::string inside[] = {"  Entered --> Confirmed\n", "  Entered --> Confirmed\n  note right of Entered : checked\n",
                                "  [*] --> Entered\n  Entered --> Confirmed\n  Confirmed --> [*]\n"};
  for (const auto &[before, after] : around)
    for (const std::string &t : titles)
      for (const std::string &members : inside) {
        const std::string source =
            "stateDiagram-v2\n" + before + "state \"" + t + "\" as P {\n" + members + "}\n" + after;
        const DiagramScene scene = sceneOf(source);
        const Rect entered = frameOf(scene, u"Entered"), confirmed = frameOf(scene, u"Confirmed");
        EXPECT_LT(std::fabs(entered.midX() - confirmed.midX()), 40) << source;
        EXPECT_LT(confirmed.minY() - entered.maxY(), 80) << source;
      }
}

// Members of a composite's concurrent regions, under a title far wider
// than they are, in a few dozen variants: two or three regions of one to
// three chained states, top to bottom or bottom to top, entered and left
// from outside or not. They keep the places they take under a short title,
// centred under the wide one, and the composite is no wider than its title
// and a line beside it ask: the regions stood at one side of a box half as
// wide again as the title.
TEST(StateLayout, RegionsKeepTheirSpacingUnderAWideTitle) {
  const std::string wide = "Order processing in the fulfilment centre of the northern region";
  for (int variant = 0; variant < 24; ++variant) {
    const int regions = 2 + variant % 2, longest = 1 + (variant / 2) % 3;
    std::string members;
    int m = 0;
    for (int r = 0; r < regions; ++r) {
      if (r > 0) members += "  --\n";
      const int count = 1 + (longest + r) % longest;
      if (count == 1) members += "  M" + std::to_string(m) + "\n";
      for (int i = 1; i < count; ++i)
        members += "  M" + std::to_string(m + i - 1) + " --> M" + std::to_string(m + i) + "\n";
      m += count;
    }
    const std::string direction = variant / 6 % 2 ? "direction BT\n" : "";
    const std::string around = variant / 12 ? "[*] --> P\nP --> [*]\n" : "A --> P\n";
    auto source = [&](const std::string &title) {
      return "stateDiagram-v2\n" + direction + "state \"" + title + "\" as P {\n" + members + "}\n" + around;
    };
    const DiagramScene narrow = sceneOf(source("P")), scene = sceneOf(source(wide));
    const Rect comp = frameOf(scene, unicode::decodeUtf8(wide));
    std::optional<Rect> title;
    for (const DiagramItem &item : scene.items)
      if (std::holds_alternative<DiagramTextLine>(item.payload) && item.bounds() && comp.intersects(*item.bounds()) &&
          item.bounds()->minY() < comp.minY() + 10)
        title = item.bounds();
    ASSERT_TRUE(title) << source(wide);
    // Each member's place among the others, as under the short title.
    auto span = [&](const DiagramScene &s) {
      double lo = INFINITY, hi = -INFINITY;
      for (int i = 0; i < m; ++i) {
        const Rect at = frameOf(s, unicode::decodeUtf8("M" + std::to_string(i)));
        lo = std::min(lo, at.minX()), hi = std::max(hi, at.maxX());
      }
      return std::pair{lo, hi};
    };
    const auto [lo, hi] = span(scene);
    const double narrowLo = span(narrow).first;
    for (int i = 0; i < m; ++i) {
      const std::u16string name = unicode::decodeUtf8("M" + std::to_string(i));
      EXPECT_NEAR(frameOf(scene, name).minX() - lo, frameOf(narrow, name).minX() - narrowLo, 2)
          << "M" << i << "\n" << source(wide);
    }
    EXPECT_NEAR((lo + hi) / 2, title->midX(), 3) << source(wide);
    // The box holds the title and a line entering beside it, no more.
    EXPECT_LT(comp.width(), title->width() + 120) << source(wide);
  }
}

// Down the page, a composite that no transition crosses (its lines end on
// its frame) is laid out on its own and stands as one box, as one that
// declares its direction does: its members keep together in a frame that
// hugs them rather than sharing ranks with the states beside it, and a
// wide rank around it can wrap it into a row of its own like any box.
TEST(StateLayout, ACompositeNoLineCrossesStandsAsOneBox) {
  const std::string around = "[*] --> A\nA --> C\nA --> Side\nSide --> Far\nFar --> Farther\nC --> [*]\n";
  const std::string members = "  [*] --> In\n  In --> Out\n  Out --> [*]\n";
  for (const char *direction : {"TB", "BT"}) {
    const std::string head = std::string("stateDiagram-v2\ndirection ") + direction + "\n";
    const DiagramScene plain = sceneOf(head + "state C {\n" + members + "}\n" + around);
    const DiagramScene declared =
        sceneOf(head + "state C {\n  direction " + direction + "\n" + members + "}\n" + around);
    const Rect a = frameOf(plain, u"C"), b = frameOf(declared, u"C");
    EXPECT_NEAR(a.size.width, b.size.width, 0.5) << direction;
    EXPECT_NEAR(a.size.height, b.size.height, 0.5) << direction;
    EXPECT_TRUE(test::within(frameOf(plain, u"In"), a) && test::within(frameOf(plain, u"Out"), a)) << direction;
  }
}

// Sideways, a composite that no transition crosses may stand narrower
// laid out alone, in one column, than with its members in the ranks they
// share with the rest: here a composite of regions entered from a state
// midway along had its members pulled along the ranks after it, the
// drawing wider than a page shows its text legibly however narrow its
// labels wrap. A drawing too wide tries it and stands no wider than with
// the composite declaring its direction (which lays it out alone); one
// that stands within the legible width among the ranks keeps that.
TEST(StateLayout, ASidewaysCompositeStandsAloneWhereThatIsNarrower) {
  const std::string plain = test::readFile(std::string(LUMARD_FIXTURES_DIR) + "/layered/state-sideways-regions-alone.mmd");
  std::string declared = plain;
  const std::string opening = "as Regions {\n";
  declared.insert(declared.find(opening) + opening.size(), "    direction LR\n");
  const double alone = sceneOf(declared).size.width;
  const double legible = DiagramBudget::legibleWidthFor(labelText().font.size());
  EXPECT_LE(sceneOf(plain).size.width, std::max(alone + 0.5, legible));
}

}  // namespace
}  // namespace lumard
