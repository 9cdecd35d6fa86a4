#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>

#include "FlowSupport.h"
#include "SceneChecks.h"
#include "DrawingSupport.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/sequence/SequenceLayout.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using SequenceLayout::Passes;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

// Width of a text on one line, as names (and unwrapped labels) are set.
double lineWidth(const std::string &text) {
  DiagramText unwrapped = labelText();
  unwrapped.maxWidth = 100000;
  return unwrapped.block(text, false, false).size.width;
}

DiagramScene sceneOf(const std::string &mermaid, Passes passes = Passes::linear) {
  const DiagramSource source = DiagramSource::parse(mermaid);
  EXPECT_FALSE(source.error) << source.error->message << "\n" << mermaid;
  return SequenceLayout::scene(source, labelText(), passes);
}

std::u16string u16(std::string_view s) { return unicode::decodeUtf8(s); }

// The frame of the last label with this text (participant names come last).
Rect labelFrame(const DiagramScene &scene, std::string_view text) {
  for (size_t i = scene.labels.size(); i-- > 0;)
    if (scene.labels[i].text == u16(text)) return scene.labels[i].frame;
  ADD_FAILURE() << "no label " << text;
  return {};
}

double centerOf(const DiagramScene &scene, std::string_view name) { return labelFrame(scene, name).midX(); }

std::vector<const DiagramShape *> shapesWhere(const DiagramScene &scene,
                                              const std::function<bool(const DiagramShape &)> &keep) {
  std::vector<const DiagramShape *> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && keep(*s)) out.push_back(s);
  return out;
}

bool fills(const DiagramShape &s, Role role) { return s.fill && *s.fill == DiagramPaint::of(role); }
bool strokes(const DiagramShape &s, Role role) { return s.stroke && *s.stroke == DiagramPaint::of(role); }

std::vector<Rect> bars(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const DiagramShape *s : shapesWhere(scene, [](auto &s) { return fills(s, Role::clusterFill) && strokes(s, Role::nodeStroke); }))
    out.push_back(s->path->bounds());
  return out;
}

// Message lines: straight, unfilled text strokes 1.5 wide.
std::vector<Rect> arrows(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const DiagramShape *s : shapesWhere(scene, [](auto &s) {
         return !s.fill && strokes(s, Role::text) && s.lineWidth == 1.5 && s.path->elements().size() == 2;
       }))
    out.push_back(s->path->bounds());
  return out;
}

// Fragment frames: the dashed [2, 2] outlines.
std::vector<Rect> frames(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const DiagramShape *s : shapesWhere(scene, [](auto &s) { return s.dash == std::vector<double>{2, 2}; }))
    out.push_back(s->path->bounds());
  return out;
}

TEST(SequenceLayout, EmptyDiagramsAndParticipantWidths) {
  const DiagramScene empty = sceneOf("sequenceDiagram\n  title Only a title\n");
  EXPECT_EQ(empty.size.width, 0);
  EXPECT_EQ(empty.size.height, 0);
  EXPECT_TRUE(empty.items.empty() && empty.labels.empty() && empty.description.empty());

  const std::string longName(60, 'W');
  const DiagramScene scene = sceneOf("sequenceDiagram\n  participant A\n  participant " + longName + "\n");
  EXPECT_EQ(labelFrame(scene, "A").size.width, 150);
  ASSERT_GT(lineWidth(longName), 200);  // wider than any wrap width, yet one line
  EXPECT_DOUBLE_EQ(labelFrame(scene, longName).size.width, lineWidth(longName) + 20);
}

TEST(SequenceLayout, WrapWidthFromEitherKey) {
  const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
  const std::pair<const char *, bool> cases[] = {
      {"", false},
      {"%%{init: {\"wrap\": true, \"sequence\": {\"wrap\": false}}}%%\n", true},
      {"%%{init: {\"sequence\": {\"wrap\": true}}}%%\n", true},
      {"%%{init: {\"wrap\": false}}}%%\n", false},
  };
  for (const auto &[header, wraps] : cases) {
    const DiagramScene scene = sceneOf(std::string(header) + "sequenceDiagram\n  A->>B: " + words + "\n");
    const Rect label = labelFrame(scene, words);
    EXPECT_EQ(label.size.width <= 200, wraps) << header;
  }
  // The wrap prefix wraps one message whatever the configuration says.
  const DiagramScene forced = sceneOf("sequenceDiagram\n  A->>B: wrap: " + words + "\n");
  EXPECT_LE(labelFrame(forced, words).size.width, 200);
}

TEST(SequenceLayout, ColumnsMakeRoomForWhatStandsBetween) {
  auto gap = [](const std::string &body, const char *a = "A", const char *b = "B") {
    const DiagramScene scene = sceneOf("sequenceDiagram\n" + body);
    return centerOf(scene, b) - centerOf(scene, a);
  };
  // Neighbours in different boxes, or one boxed and one not, stand 20 apart further.
  EXPECT_EQ(gap("participant A\nparticipant B\n"), 200);
  EXPECT_EQ(gap("box X\nparticipant A\nparticipant B\nend\n"), 200);
  EXPECT_EQ(gap("box X\nparticipant A\nend\nparticipant B\n"), 220);
  EXPECT_EQ(gap("box X\nparticipant A\nend\nbox Y\nparticipant B\nend\n"), 220);

  const std::string label(40, 'm');
  const double w = lineWidth(label);
  ASSERT_GT(w + 40, 200);
  EXPECT_DOUBLE_EQ(gap("A->>B: " + label + "\n"), w + 40);
  EXPECT_DOUBLE_EQ(gap("participant A\nparticipant B\nparticipant C\nB->>A: " + label + "\n", "B", "C"), 200);
  // A self message pushes the next participant by its width and half the next.
  EXPECT_DOUBLE_EQ(gap("participant A\nparticipant B\nA->>A: " + label + "\n"), w + 60 + 75);
  // A note right of A, over two: the same kind of room.
  EXPECT_DOUBLE_EQ(gap("participant A\nparticipant B\nNote right of A: " + label + "\n"), w + 20 + 25);
}

TEST(SequenceLayout, FootersOnlyWhereMirroredOrDestroyed) {
  auto headers = [](const DiagramScene &scene) {
    return shapesWhere(scene, [](auto &s) { return fills(s, Role::nodeFill) && s.lineWidth == 1; }).size();
  };
  const std::string plain = "sequenceDiagram\n  A->>B: hi\n  destroy B\n  A->>B: bye\n  A->>A: again\n";
  EXPECT_EQ(headers(sceneOf(plain)), 4u);
  const DiagramScene unmirrored = sceneOf("%%{init: {\"sequence\": {\"mirrorActors\": false}}}%%\n" + plain);
  EXPECT_EQ(headers(unmirrored), 3u);
  // The destroyed lifeline ends at the message after the destroy, its footer 10 below.
  const std::vector<Rect> lines = arrows(unmirrored);
  ASSERT_EQ(lines.size(), 3u);
  const double byeY = lines[1].minY();
  const double b = centerOf(unmirrored, "B");
  const auto lifelines = shapesWhere(unmirrored, [](auto &s) { return strokes(s, Role::edge); });
  ASSERT_EQ(lifelines.size(), 2u);
  EXPECT_DOUBLE_EQ(lifelines[1]->path->bounds().maxY(), byeY);
  const auto footers = shapesWhere(unmirrored, [&](auto &s) {
    return fills(s, Role::nodeFill) && s.lineWidth == 1 && s.path->bounds().midX() == b;
  });
  ASSERT_EQ(footers.size(), 2u);
  EXPECT_NEAR(footers[1]->path->bounds().minY(), byeY + 10, 1e-9);

  // Unmirrored, boxes stop 10 below the bottom line, where lifelines end.
  const DiagramScene boxed =
      sceneOf("%%{init: {\"sequence\": {\"mirrorActors\": false}}}%%\nsequenceDiagram\n  box X\n  participant A\n"
              "  end\n  A->>B: hi\n");
  const auto box = shapesWhere(boxed, [](auto &s) { return strokes(s, Role::clusterStroke); });
  const auto boxedLifelines = shapesWhere(boxed, [](auto &s) { return strokes(s, Role::edge); });
  ASSERT_EQ(box.size(), 1u);
  ASSERT_EQ(boxedLifelines.size(), 2u);
  EXPECT_DOUBLE_EQ(box[0]->path->bounds().maxY(), boxedLifelines[1]->path->bounds().maxY() + 10);
}

TEST(SequenceLayout, CreatedParticipantStandsOnItsArrow) {
  // B created from its left (A) and from its right (D): the arrow stops at
  // the header's near side, less the filled head's inset.
  for (const char *source : {"A", "D"}) {
    SCOPED_TRACE(source);
    const std::string s = source;
    const DiagramScene scene = sceneOf("sequenceDiagram\n  participant A\n  create participant B\n  " + s +
                                       "->>B: make\n  " + s + "->>A: next\n");
    const Rect header = labelFrame(scene, "B");
    const std::vector<Rect> lines = arrows(scene);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(header.midY(), lines[0].midY(), 1e-9);
    if (s == "A") EXPECT_NEAR(lines[0].maxX(), header.minX() - 3, 1e-9);
    else EXPECT_NEAR(lines[0].minX(), header.maxX() + 3, 1e-9);
    EXPECT_GE(lines[1].minY(), header.maxY());  // the next row starts below the header
  }
}

TEST(SequenceLayout, ActivationBarsStepAndKeepAMinimumHeight) {
  const DiagramScene nested = sceneOf(
      "sequenceDiagram\n  A->>B: go\n  activate B\n  activate B\n  activate B\n  A->>B: in\n"
      "  deactivate B\n  deactivate B\n  deactivate B\n");
  const double b = centerOf(nested, "B");
  std::vector<Rect> found = bars(nested);
  ASSERT_EQ(found.size(), 3u);
  std::vector<double> lefts;
  for (const Rect &r : found) lefts.push_back(r.minX());
  std::sort(lefts.begin(), lefts.end());
  EXPECT_EQ(lefts, (std::vector<double>{b - 5, b, b + 5}));
  // The arrow inside ends at the innermost bar's near edge (less the head's inset).
  EXPECT_NEAR(arrows(nested)[1].maxX(), b + 5 - 3, 1e-9);

  const DiagramScene flat = sceneOf("sequenceDiagram\n  A->>B: go\n  activate B\n  deactivate B\n");
  ASSERT_EQ(bars(flat).size(), 1u);
  EXPECT_EQ(bars(flat)[0].size.height, 8);
}

// Nested bars are drawn outermost first, each inner one over the bar it
// steps out of, whichever closes first.
TEST(SequenceLayout, NestedBarsStandOnTheBarsTheyStepOutOf) {
  for (const char *source :
       {"sequenceDiagram\n  A->>B: go\n  activate B\n  activate B\n  activate B\n  A->>B: in\n"
        "  deactivate B\n  deactivate B\n  deactivate B\n",
        "sequenceDiagram\n  A->>+B: go\n  A->>+B: again\n  B-->>-A: back\n  A->>B: more\n  B-->>-A: done\n"}) {
    const std::vector<Rect> drawn = bars(sceneOf(source));  // in drawing order
    ASSERT_GE(drawn.size(), 2u) << source;
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_GT(drawn[i].minX(), drawn[i - 1].minX()) << source;
  }
}

// A message to itself that closes a bar returns into that bar: the bar
// reaches down to the loop's head, which would otherwise point at empty
// space beside the lifeline.
TEST(SequenceLayout, ASelfMessageClosingABarReturnsIntoIt) {
  for (const char *arrow : {"->>-", "-->>-", "-x-", "-)-"})
    for (const char *before : {"  A->>+B: go\n", "  A->>+B: go\n  activate B\n"}) {
      const std::string source = std::string("sequenceDiagram\n") + before + "  B" + arrow + "B: done\n  B->>A: after\n";
      const DiagramScene scene = sceneOf(source);
      const auto loops = shapesWhere(scene, [](auto &s) {
        return !s.fill && s.path->elements().size() == 2 && s.path->elements()[1].kind == graphics::PathElementKind::curveTo;
      });
      ASSERT_EQ(loops.size(), 1u) << source;
      const graphics::Point end = loops[0]->path->elements()[1].points[2];
      bool returnsIntoABar = false;
      for (const Rect &bar : bars(scene))
        returnsIntoABar |= std::abs(bar.maxX() - end.x) <= 0.5 && bar.minY() <= end.y && bar.maxY() >= end.y - 0.5;
      EXPECT_TRUE(returnsIntoABar) << source;
    }
}

TEST(SequenceLayout, FragmentExtents) {
  const DiagramScene empty = sceneOf("sequenceDiagram\n  participant A\n  participant B\n  loop x\n  end\n");
  ASSERT_EQ(frames(empty).size(), 1u);
  EXPECT_DOUBLE_EQ(frames(empty)[0].minX(), centerOf(empty, "A") - 30);
  EXPECT_DOUBLE_EQ(frames(empty)[0].maxX(), centerOf(empty, "B") + 30);

  const DiagramScene nested = sceneOf(
      "sequenceDiagram\n  participant A\n  participant B\n  participant C\n  loop outer\n  opt inner\n"
      "  A->>B: x\n  end\n  end\n");
  const std::vector<Rect> f = frames(nested);
  ASSERT_EQ(f.size(), 2u);  // inner closes first
  EXPECT_DOUBLE_EQ(f[1].minX(), f[0].minX() - 10);
  EXPECT_DOUBLE_EQ(f[1].maxX(), f[0].maxX() + 10);

  // A long message to itself on the last lifeline: the frame holds its
  // label with a margin, and no wider (a wide frame widens the diagram, and
  // shrinks its text on the page).
  const std::string label = "a long label on a message to itself";
  const DiagramScene self =
      sceneOf("sequenceDiagram\n  participant A\n  participant B\n  loop x\n  B->>B: " + label + "\n  end\n");
  ASSERT_EQ(frames(self).size(), 1u);
  EXPECT_GE(frames(self)[0].maxX(), labelFrame(self, label).maxX() + 10);
  EXPECT_LE(frames(self)[0].maxX(), labelFrame(self, label).maxX() + 20);
}

TEST(SequenceLayout, FragmentTextsStandOverActivationBars) {
  const char *const cases[] = {
      // The frame's left edge, and so its tag, lands on A's bar.
      "A->>+A: start\n  alt ok\n  A->>B: go\n  end\n  A->>-A: stop\n",
      // The branch texts are centred on B's active lifeline.
      "participant A\n  participant B\n  participant C\n  A->>+B: go\n  alt first choice\n  A->>C: x\n"
      "  else second choice\n  C->>A: y\n  end\n  B-->>-A: done\n",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene scene = sceneOf(std::string("sequenceDiagram\n  ") + body);
    std::vector<std::pair<size_t, Rect>> barItems;
    for (size_t i = 0; i < scene.items.size(); ++i)
      if (const auto *s = std::get_if<DiagramShape>(&scene.items[i].payload);
          s && fills(*s, Role::clusterFill) && strokes(*s, Role::nodeStroke))
        barItems.push_back({i, s->path->bounds()});
    ASSERT_FALSE(barItems.empty());
    size_t covered = 0;
    for (const auto &[textAt, box] : test::textBoxes(scene))
      for (const auto &[barAt, bar] : barItems)
        if (box.intersects(bar)) {
          ++covered;
          EXPECT_GT(textAt, barAt) << "text at " << box.minX() << "," << box.minY() << " under a bar";
        }
    EXPECT_GT(covered, 0u);  // the case does put text on a bar
  }
}

TEST(SequenceLayout, TitlesOfSeveralLinesStayInTheirFrame) {
  const DiagramScene scene = sceneOf(
      "sequenceDiagram\n  participant U\n  participant S\n  U->>S: login\n"
      "  alt the user exists and the password matches and the account is not locked and the session is new\n"
      "  S-->>U: welcome\n  end\n");
  const std::vector<Rect> f = frames(scene);
  const std::vector<Rect> lines = arrows(scene);
  ASSERT_EQ(f.size(), 1u);
  ASSERT_EQ(lines.size(), 2u);
  size_t inFrame = 0;
  for (const auto &[at, box] : test::textBoxes(scene)) {
    // Nothing crosses the frame's top or reaches up to the arrow above it.
    EXPECT_FALSE(box.minY() < f[0].minY() - 1e-6 && box.maxY() > lines[0].minY()) << box.minY();
    if (box.minY() >= f[0].minY() && box.maxY() <= lines[1].minY()) ++inFrame;
  }
  EXPECT_GE(inFrame, 3u);  // the tag and at least two title lines above the first row
}

TEST(SequenceLayout, CreatingMessagesEndAtTheDrawnSymbol) {
  for (const char *symbol : {"participant", "actor", "boundary", "control", "entity", "database"}) {
    SCOPED_TRACE(symbol);
    const std::string type = symbol;
    const std::string declared = type == "participant" || type == "actor"
                                     ? "create " + type + " D as Donald"
                                     : "create participant D@{ \"type\": \"" + type + "\", \"alias\": \"Donald\" }";
    const DiagramScene scene = sceneOf("sequenceDiagram\n  participant C\n  " + declared + "\n  C->>D: Hi!\n");
    const Rect header = labelFrame(scene, "Donald");
    double left = header.maxX();
    for (const DiagramShape *s : shapesWhere(scene, [](auto &s) { return strokes(s, Role::nodeStroke); }))
      if (header.contains(s->path->bounds().origin)) left = std::min(left, s->path->bounds().minX());
    const std::vector<Rect> lines = arrows(scene);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].maxX() + 3, left, 1e-6);  // the head's tip touches the drawing
  }
}

// How a created participant of each symbol kind is declared, named "Bob".
std::string createdAs(const std::string &type) {
  return type == "participant" || type == "actor" ? "create " + type + " B as Bob"
                                                  : "create participant B@{ \"type\": \"" + type +
                                                        "\", \"alias\": \"Bob\" }";
}

const char *const kSymbols[] = {"participant", "actor",    "boundary",    "control",
                                "entity",      "database", "collections", "queue"};

// The columns leave room for a creating message's label between the
// sender and the created header, from either side, and no header drawing
// covers the label or the arrowhead.
TEST(SequenceLayout, CreatingMessagesLabelsEndBeforeTheCreatedHeader) {
  const std::string text = "Please create a new account for the customer now";
  for (const char *symbol : kSymbols)
    for (const bool fromRight : {false, true}) {
      SCOPED_TRACE(std::string(symbol) + (fromRight ? " from the right" : " from the left"));
      const std::string sender = fromRight ? "E" : "A";
      const DiagramScene scene = sceneOf("sequenceDiagram\n  participant A as Alice\n  " + createdAs(symbol) +
                                         "\n  participant E as Eve\n  " + sender + "->>B: " + text + "\n");
      const Rect label = labelFrame(scene, text).insetBy(0.5, 0.5);
      std::vector<Rect> heads;
      bool afterHeads = false;
      for (const DiagramItem &item : scene.items) {
        const auto *s = std::get_if<DiagramShape>(&item.payload);
        if (!s) continue;
        if (fills(*s, Role::text)) heads.push_back(s->path->bounds().insetBy(0.5, 0.5));
        if (!strokes(*s, Role::nodeStroke)) continue;
        EXPECT_FALSE(s->path->bounds().intersects(label)) << "a header drawing meets the label";
        if (!heads.empty()) afterHeads = true;
        for (const Rect &head : heads)
          if (fills(*s, Role::nodeFill)) EXPECT_FALSE(s->path->bounds().intersects(head)) << "the head is covered";
      }
      EXPECT_TRUE(afterHeads);
      ASSERT_EQ(heads.size(), 1u);
      EXPECT_TRUE(test::meetingTexts(scene).empty());
    }
}

// A bar on a created participant starts below its symbol and name, whether
// the creating message opens it or an activation right after it.
TEST(SequenceLayout, BarsOfCreatedParticipantsStartBelowTheirHeader) {
  for (const char *symbol : kSymbols)
    for (const char *opening : {"A->>+B: Hi\n", "A->>B: Hi\n  activate B\n"}) {
      SCOPED_TRACE(std::string(symbol) + " " + opening);
      const DiagramScene scene = sceneOf("sequenceDiagram\n  participant A\n  " + createdAs(symbol) + "\n  " +
                                         opening + "  B-->>-A: ok\n");
      const std::vector<Rect> found = bars(scene);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_GE(found[0].minY(), labelFrame(scene, "Bob").maxY() - 1e-9);
    }
}

// A bar whose closing message is left out (its other end stands past the
// bound on columns) ends with the rows drawn so far, not at the bottom.
TEST(SequenceLayout, ABarClosedByALeftOutMessageEndsWithTheDrawnRows) {
  std::string source = "sequenceDiagram\n";
  for (size_t i = 0; i < DiagramBudget::columns + 4; ++i) source += "participant P" + std::to_string(i) + "\n";
  const std::string past = "P" + std::to_string(DiagramBudget::columns + 2);
  const DiagramScene scene =
      sceneOf(source + "P1->>+P2: open\nP2-->>-" + past + ": close\nP1->>P3: later\nP3->>P1: later still\n");
  const std::vector<Rect> found = bars(scene), lines = arrows(scene);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_LT(found[0].maxY(), lines[1].minY());
}

TEST(SequenceLayout, ACreatedParticipantSendingFirstStandsOnThatRow) {
  const DiagramScene scene =
      sceneOf("sequenceDiagram\n  participant A\n  create participant B\n  B->>A: early\n  A->>B: later\n");
  const Rect header = labelFrame(scene, "B");
  const std::vector<Rect> lines = arrows(scene);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(header.midY(), lines[0].midY(), 1e-9);
  EXPECT_NEAR(lines[0].maxX(), header.minX(), 1e-9);  // leaves the header, not the empty lifeline
  EXPECT_GE(lines[1].minY(), header.maxY());
  EXPECT_NEAR(lines[1].maxX(), header.midX() - 3, 1e-9);  // the later message meets the lifeline
}

TEST(SequenceLayout, ABoxOfOneIsAsWideAsItsTitle) {
  const DiagramScene scene = sceneOf(
      "sequenceDiagram\n  box Aqua A very long box title for a single member\n  participant A\n  end\n"
      "  participant B\n  A->>B: hi\n");
  const auto box = shapesWhere(scene, [](auto &s) { return strokes(s, Role::clusterStroke); });
  ASSERT_EQ(box.size(), 1u);
  const Rect r = box[0]->path->bounds();
  const Rect title = labelFrame(scene, "A very long box title for a single member");
  size_t lines = 0;
  for (const auto &[at, line] : test::textBoxes(scene))
    if (line.maxY() <= title.maxY()) {
      ++lines;
      EXPECT_GE(line.minX(), r.minX() + 10);
      EXPECT_LE(line.maxX(), r.maxX() - 10);
    }
  EXPECT_GE(lines, 1u);
  // B keeps the gap it has from any box.
  EXPECT_NEAR(labelFrame(scene, "B").minX() - r.maxX(), 60, 1e-9);
}

TEST(SequenceLayout, RectTintsWithoutTagOrSentence) {
  const DiagramScene plain = sceneOf("sequenceDiagram\n  rect\n  A->>B: x\n  end\n");
  const auto tints = shapesWhere(plain, [](auto &s) { return s.fill && s.fill->kind == DiagramPaint::Kind::custom; });
  ASSERT_EQ(tints.size(), 1u);
  EXPECT_EQ(tints[0]->fill->color, graphics::Color::rgb(0.5, 0.5, 0.5, 0.25));
  EXPECT_FALSE(tints[0]->stroke);
  EXPECT_TRUE(frames(plain).empty());
  EXPECT_EQ(plain.description, u"Sequence diagram with participants A, B. A to B: x");

  const DiagramScene colored = sceneOf("sequenceDiagram\n  rect rgb(255, 0, 0)\n  A->>B: x\n  end\n");
  const auto red = shapesWhere(colored, [](auto &s) { return s.fill && s.fill->kind == DiagramPaint::Kind::custom; });
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0]->fill->color, graphics::Color::rgb(1, 0, 0, 0.25));
}

// Boxes and highlights take every CSS colour form, tinted the same way.
TEST(SequenceLayout, BoxesAndHighlightsReadEveryColourForm) {
  using graphics::Color;
  const std::pair<const char *, Color> cases[] = {
      {"hsl(120, 100%, 25%)", Color::rgb(0, 0.5, 0, 0.25)},
      {"rgb(255 220 180)", Color::rgb(1, 220 / 255.0, 180 / 255.0, 0.25)},
      {"hsla(0, 100%, 50%, 0.2)", Color::rgb(1, 0, 0, 0.2)},
      {"rgb(0 0 255 / 10%)", Color::rgb(0, 0, 1, 0.1)},
  };
  for (const auto &[colour, tint] : cases) {
    const DiagramScene scene = sceneOf("sequenceDiagram\n  box " + std::string(colour) +
                                       " Frontend\n  participant A\n  end\n  rect " + colour +
                                       "\n  A->>B: x\n  end\n");
    const auto tinted = shapesWhere(scene, [](auto &s) { return s.fill && s.fill->kind == DiagramPaint::Kind::custom; });
    ASSERT_EQ(tinted.size(), 2u) << colour;  // the box, then the highlight
    for (const DiagramShape *s : tinted) {
      EXPECT_NEAR(s->fill->color.red, tint.red, 1e-9) << colour;
      EXPECT_NEAR(s->fill->color.green, tint.green, 1e-9) << colour;
      EXPECT_NEAR(s->fill->color.blue, tint.blue, 1e-9) << colour;
      EXPECT_NEAR(s->fill->color.alpha, tint.alpha, 1e-9) << colour;
    }
    EXPECT_EQ(labelFrame(scene, "Frontend").size.width > 0, true);
  }
}

TEST(SequenceLayout, NumberTextIgnoresTheLocale) {
  const std::pair<float, const char *> cases[] = {
      {12, "12"}, {1.5f, "1.5"}, {1e9f, "1e+09"}, {-3, "-3"}, {2.5f, "2.5"}, {0.1f, "0.1"},
      {std::numeric_limits<float>::infinity(), "inf"}, {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = true;
      break;
    }
  if (comma) {  // the locale is in force: C's own "%g" now writes a comma
    char printed[16];
    std::snprintf(printed, sizeof printed, "%g", 1.5);
    EXPECT_STREQ(printed, "1,5");
  }
  for (const auto &[value, text] : cases) EXPECT_EQ(SequenceLayout::numberText(value), text) << value;
  std::setlocale(LC_NUMERIC, before.c_str());
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed; checked in the C locale only";
}

// The number in the circle is the parser's exact text: from 2^24 on a
// float would show neighbours alike or in the wrong form.
TEST(SequenceLayout, AutonumbersAreExact) {
  for (const char *start : {"1234567890123", "16777217.5"}) {
    SCOPED_TRACE(start);
    const DiagramScene scene = sceneOf(std::string("sequenceDiagram\n  autonumber ") + start + "\n  A->>B: x\n");
    const auto circles = shapesWhere(scene, [](auto &s) { return fills(s, Role::text) && !s.stroke; });
    ASSERT_EQ(circles.size(), 1u);
    const double exact = labelText().block(start, false, true).size.width;
    EXPECT_NEAR(circles[0]->path->bounds().size.width, 2 * std::max(exact / 2 + 4, 9.0), 1e-6);
  }
}

TEST(SequenceLayout, Heads) {
  using SequenceLayout::Head;
  const DiagramPaint ink = DiagramPaint::of(Role::text);
  EXPECT_TRUE(SequenceLayout::head(Head::none, {100, 0}, 1, ink).empty());
  const auto cross = SequenceLayout::head(Head::cross, {100, 0}, 1, ink);
  ASSERT_EQ(cross.size(), 1u);
  EXPECT_DOUBLE_EQ(std::get<DiagramShape>(cross[0].payload).path->bounds().midX(), 95);
  const auto back = SequenceLayout::head(Head::cross, {100, 0}, -1, ink);
  EXPECT_DOUBLE_EQ(std::get<DiagramShape>(back[0].payload).path->bounds().midX(), 105);
  const auto open = SequenceLayout::head(Head::open, {100, 0}, 1, ink);
  EXPECT_DOUBLE_EQ(std::get<DiagramShape>(open[0].payload).path->bounds().maxX(), 100);

  // Head codes 8 and above in either nibble: no head and no inset.
  DiagramSource source = DiagramSource::parse("sequenceDiagram\n  A->>B: x\n");
  for (LumardDiagramElement &e : source.elements)
    if (e.kind == 1) e.shape = 0x9A;
  const DiagramScene scene = SequenceLayout::scene(source, labelText());
  const std::vector<Rect> lines = arrows(scene);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].minX(), centerOf(scene, "A"));
  EXPECT_DOUBLE_EQ(lines[0].maxX(), centerOf(scene, "B"));
  EXPECT_TRUE(shapesWhere(scene, [](auto &s) { return fills(s, Role::text); }).empty());
}

TEST(SequenceLayout, Descriptions) {
  const DiagramScene loop =
      sceneOf("sequenceDiagram\n  loop Every minute\n  Alice->>Bob: Hi\n  Note right of Bob: ok\n  end\n");
  EXPECT_EQ(loop.description, u"Sequence diagram with participants Alice, Bob. Alice to Bob: Hi. Note: ok. "
                              u"loop Every minute");
  const DiagramScene described = sceneOf("sequenceDiagram\n  accDescr: Greetings\n  Alice->>Bob: Hi\n");
  EXPECT_EQ(described.description, u"Sequence diagram: Greetings, with participants Alice, Bob. Alice to Bob: Hi");
}

// Compares two scenes item by item, positions within 1e-6.
void expectSameScene(const DiagramScene &a, const DiagramScene &b) {
  EXPECT_NEAR(a.size.width, b.size.width, 1e-6);
  EXPECT_NEAR(a.size.height, b.size.height, 1e-6);
  ASSERT_EQ(a.items.size(), b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i) {
    ASSERT_EQ(a.items[i].payload.index(), b.items[i].payload.index()) << i;
    if (const auto *s = std::get_if<DiagramShape>(&a.items[i].payload)) {
      const auto &t = std::get<DiagramShape>(b.items[i].payload);
      const auto &pe = s->path->elements(), &qe = t.path->elements();
      ASSERT_EQ(pe.size(), qe.size()) << i;
      for (size_t k = 0; k < pe.size(); ++k)
        for (size_t p = 0; p < 3; ++p) {
          EXPECT_NEAR(pe[k].points[p].x, qe[k].points[p].x, 1e-6) << i;
          EXPECT_NEAR(pe[k].points[p].y, qe[k].points[p].y, 1e-6) << i;
        }
      EXPECT_EQ(s->fill, t.fill);
      EXPECT_EQ(s->stroke, t.stroke);
    } else if (const auto *l = std::get_if<DiagramTextLine>(&a.items[i].payload)) {
      const auto &m = std::get<DiagramTextLine>(b.items[i].payload);
      EXPECT_NEAR(l->at.x, m.at.x, 1e-6);
      EXPECT_NEAR(l->at.y, m.at.y, 1e-6);
    }
  }
  ASSERT_EQ(a.labels.size(), b.labels.size());
  for (size_t i = 0; i < a.labels.size(); ++i) {
    EXPECT_EQ(a.labels[i].text, b.labels[i].text);
    EXPECT_NEAR(a.labels[i].frame.minX(), b.labels[i].frame.minX(), 1e-6);
    EXPECT_NEAR(a.labels[i].frame.size.width, b.labels[i].frame.size.width, 1e-6);
  }
  EXPECT_EQ(a.description, b.description);
}

TEST(SequenceLayout, LinearPassesMatchTheDirectOnes) {
  const char *const cases[] = {
      "A->>B: a long message that pushes\nB->>C: x\nA->>C: a longer message that pushes further still\n",
      "participant A\nparticipant B\nparticipant C\nC->>A: back over two\nNote over A,C: wide wide wide wide wide note\n"
      "Note left of B: left note left note\nB->>B: self message with words\n",
      "box Big title for a narrow box\nparticipant A\nparticipant B\nend\nparticipant C\nA->>C: hi\n",
      "loop a\nalt b\nA->>B: x\nelse c\nopt d\nB->>C: y\nend\nend\nrect rgb(0,0,255)\nC->>C: z\nend\nend\n",
      "par p\nA->>B: one\nand q\nloop r\nend\nB->>D: far\nend\ncritical s\nloop t\nloop u\nA->>A: deep\nend\nend\nend\n",
      "activate A\nA->>+B: x\nB-->>-A: y\nactivate B\nA->>B: never closed\n",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const std::string text = std::string("sequenceDiagram\n") + body;
    expectSameScene(sceneOf(text, Passes::linear), sceneOf(text, Passes::direct));
  }
}

// Participants past the bound on columns are not drawn, nor is anything
// that names one of them: the picture is the one of the source without
// them, plus the line saying how many were left out. The description still
// tells every participant, message, note and fragment.
TEST(SequenceLayout, ParticipantsPastTheBoundAreLeftOutWithWhatNamesThem) {
  // As many as a row of 8,000 pt holds beside two nested fragments: 38
  // participants 200 wide with their gaps, the last 220 in its box.
  const size_t n = 39;
  const std::string last = "P" + std::to_string(n - 1);
  std::string drawn = "sequenceDiagram\n", names;
  for (size_t i = 0; i + 1 < n; ++i) {
    drawn += "participant P" + std::to_string(i) + "\n";
    names += "P" + std::to_string(i) + ", ";
  }
  const std::string bounded = drawn + "box Aqua Mixed\nparticipant " + last + "\nparticipant X\nend\n"
                              "box Pink Gone\nparticipant Y\nend\n"
                              "P0->>P1: kept\n"
                              "P1->>X: to X\n"
                              "loop only undrawn\nX->>Y: a\nNote over Y: b\nopt nested\nY->>Y: e\nend\nend\n"
                              "alt mixed\nP0->>X: c\nP1->>P2: kept2\nelse other\nY->>X: d\nend\n"
                              "Note over " + last + ",X: spans\n"
                              "activate X\nX->>P0: f\ndeactivate X\n"
                              "P2->>P0: kept3\n";
  const std::string trimmed = drawn + "box Aqua Mixed\nparticipant " + last + "\nend\n"
                              "P0->>P1: kept\n"
                              "alt mixed\nP1->>P2: kept2\nelse other\nend\n"
                              "P2->>P0: kept3\n";
  const DiagramScene scene = sceneOf(bounded), expected = sceneOf(trimmed);
  expectSameScene(scene, sceneOf(bounded, Passes::direct));

  // The line comes last, below the rest.
  const std::u16string more = DiagramBudget::moreText(2, u"participant", u"participants");
  ASSERT_EQ(scene.labels.size(), expected.labels.size() + 1);
  EXPECT_EQ(scene.labels.back().text, more);
  EXPECT_EQ(more, u"\u2026 and 2 more participants");
  EXPECT_GE(scene.labels.back().frame.minY(), expected.size.height);
  EXPECT_EQ(scene.size.width, expected.size.width);
  DiagramScene withoutLine = scene;
  withoutLine.items.resize(expected.items.size());
  withoutLine.labels.pop_back();
  withoutLine.size = expected.size;
  withoutLine.description = expected.description;
  expectSameScene(withoutLine, expected);

  EXPECT_EQ(scene.description,
            u16("Sequence diagram with participants " + names + last + ", X, Y. P0 to P1: kept. P1 to X: to X. "
                "X to Y: a. Note: b. Y to Y: e. opt nested. loop only undrawn. P0 to X: c. P1 to P2: kept2. "
                "Y to X: d. alt mixed. Note: spans. X to P0: f. P2 to P0: kept3"));
}

TEST(SequenceLayout, ZenUMLElementsDrawAsSequenceOnes) {
  DiagramSource source = DiagramSource::parse(
      "sequenceDiagram\n  autonumber\n  box Aqua B\n  participant A\n  end\n  A->>+B: x\n  loop l\n  B-->>-A: y\n"
      "  end\n  Note over A: n\n");
  ASSERT_FALSE(source.error);
  const DiagramScene asSequence = SequenceLayout::scene(source, labelText());
  source.kind = DiagramSource::Kind::zenuml;
  expectSameScene(asSequence, SequenceLayout::scene(source, labelText()));
  EXPECT_EQ(DiagramRenderer::scene(source, test::readerStyle()).description.rfind(u"Sequence diagram", 0), 0u);
  const DiagramScene zen = DiagramRenderer::scene(
      DiagramSource::parse("zenuml\n  @Actor Alice\n  Alice->Bob: Hi\n  Bob.check() {\n    return ok\n  }\n"),
      test::readerStyle());
  EXPECT_EQ(zen.description.rfind(u"Sequence diagram with participants ", 0), 0u)
      << unicode::encodeUtf8(zen.description);
}

}  // namespace
}  // namespace lumard

namespace lumard {
namespace {

// ZenUML participants take the colour written after their name.
TEST(SequenceLayout, ZenUMLParticipantColours) {
  const DiagramScene coloured =
      DiagramRenderer::scene(DiagramSource::parse("zenuml\n  A #FFEBE6\n  @Actor B #0747A6\n  A.m()\n"),
                             test::readerStyle());
  std::vector<graphics::Color> fills;
  for (const DiagramShape *s : shapesWhere(coloured, [](auto &s) { return s.fill && s.fill->kind == DiagramPaint::Kind::custom; }))
    fills.push_back(s->fill->color);
  ASSERT_EQ(fills.size(), 4u);  // A and B, header and footer
  EXPECT_EQ(fills[0], graphics::Color::hex(0xFFEBE6));
  EXPECT_EQ(fills[2], graphics::Color::hex(0x0747A6));
}

// ZenUML's starter stands first, whether it is made for the first call
// written without a caller or named by @Starter; the declared participants
// keep their order after it.
TEST(SequenceLayout, ZenUMLTheStarterStandsFirst) {
  const struct {
    const char *source;
    const char *participants;
  } cases[] = {
      {"zenuml\n  Client\n  Server\n  Server.handle() {\n    return ok\n  }\n", ", Client, Server."},
      {"zenuml\n  @Actor A\n  B\n  A->B.m()\n  C.n()\n", ", A, B, C."},
      {"zenuml\n  Server\n  Client\n  @Starter(Client)\n  Server.handle()\n", "Client, Server."},
      {"zenuml\n  Server\n  Store\n  Server.handle()\n  @Starter(Client)\n  Store.save()\n", ", Client, Server, Store."},
  };
  for (const auto &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    EXPECT_EQ(scene.description.rfind(u16(std::string("Sequence diagram with participants ") + c.participants), 0),
              0u)
        << c.source << unicode::encodeUtf8(scene.description);
  }
}

// Theme colours meant for the boxes leave the texts and message lines
// readable on what lies under them, on a light and a dark page.
TEST(SequenceLayout, ThemeColoursLeaveTextsAndLinesReadable) {
  const char *themes[] = {
      R"("primaryColor": "#1f2937", "primaryTextColor": "#ffffff")",
      R"("actorBkg": "#1f2937")",
      R"("textColor": "#333333")",
      R"("primaryTextColor": "#ffffff", "noteBkgColor": "#fff5ad")",
  };
  for (const char *theme : themes) {
    const std::string source = std::string("%%{init: {\"themeVariables\": {") + theme +
                               "}}}%%\nsequenceDiagram\n  autonumber\n  participant A as Alice\n  actor B as Bob\n"
                               "  A->>B: Hello Bob\n  Note over A,B: a note\n  loop every minute\n"
                               "    B-->>A: still here\n  end\n  A->>A: think\n";
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(source), test::readerStyle());
    for (const PageColors &colors : {test::lightColors(), test::darkColors()}) {
      for (size_t i = 0; i < scene.items.size(); ++i) {
        const DiagramItem &item = scene.items[i];
        const auto *line = std::get_if<DiagramTextLine>(&item.payload);
        const auto *shape = std::get_if<DiagramShape>(&item.payload);
        const bool message = shape && !shape->fill && shape->stroke && shape->lineWidth == 1.5;
        if (!line && !message) continue;
        const Rect box = *item.bounds();
        const Point middle{box.midX(), box.midY()};
        const graphics::Color ink = line ? line->paint.resolve(colors, scene.overrides)
                                         : shape->stroke->resolve(colors, scene.overrides);
        EXPECT_GE(DiagramPaint::contrast(ink, test::groundAt(scene, i, middle, colors)), 4.5)
            << theme << (colors.paper == test::darkColors().paper ? " dark" : " light") << " item " << i
            << (line ? " text" : " line") << " at " << middle.x << "," << middle.y;
      }
    }
  }
}

// Highlights of the source's colours, one inside another, leave every text
// readable on them together, light and dark.
TEST(SequenceLayout, TextsReadOnHighlightsInsideHighlights) {
  const DiagramScene scene = DiagramRenderer::scene(
      DiagramSource::parse("sequenceDiagram\n  participant A\n  participant B\n  rect rgb(200, 220, 255)\n"
                           "    A->>B: outer\n    rect rgb(200, 220, 255)\n      loop inner loop\n"
                           "        B->>A: inner\n      end\n    end\n  end\n"),
      test::readerStyle());
  int texts = 0;
  for (const PageColors &colors : {test::lightColors(), test::darkColors()})
    for (size_t i = 0; i < scene.items.size(); ++i)
      if (const auto *line = std::get_if<DiagramTextLine>(&scene.items[i].payload)) {
        ++texts;
        const Rect box = *scene.items[i].bounds();
        EXPECT_GE(DiagramPaint::contrast(line->paint.resolve(colors, scene.overrides),
                                         test::groundAt(scene, i, {box.midX(), box.midY()}, colors)),
                  4.5)
            << (colors.paper == test::darkColors().paper ? "dark" : "light") << " item " << i;
      }
  EXPECT_GT(texts, 8);
}

// A comment closing a ZenUML block is drawn inside the block's frame.
TEST(SequenceLayout, ZenUMLBlockWithOnlyAComment) {
  const DiagramScene scene = DiagramRenderer::scene(
      DiagramSource::parse("zenuml\n  title Retry policy\n  while(retries < 3) {\n    // back off, then try again\n  }\n"),
      test::readerStyle());
  ASSERT_EQ(frames(scene).size(), 1u);
  const Rect frame = frames(scene)[0];
  EXPECT_TRUE(test::within(labelFrame(scene, "back off, then try again"), frame));
  EXPECT_EQ(labelFrame(scene, "retries < 3").minY(), frame.minY());
}

// A header created inside a fragment stands within its frame.
TEST(SequenceLayout, FragmentsHoldTheHeadersCreatedInThem) {
  const char *creations[] = {"create participant B as Batch job", "create actor B as Batch job",
                             "create participant B@{ type: collections }"};
  for (const char *creation : creations)
    for (const char *fragment : {"loop every minute", "alt first", "opt"}) {
      const std::string source = std::string("sequenceDiagram\n  participant A\n  ") + fragment + "\n  " + creation +
                                 "\n  A->>B: start a new batch job for the queue\n  end\n";
      const DiagramScene scene = sceneOf(source);
      ASSERT_EQ(frames(scene).size(), 1u) << source;
      const Rect frame = frames(scene)[0];
      const auto headers = shapesWhere(scene, [](auto &s) { return fills(s, Role::nodeFill); });
      for (const DiagramShape *h : headers) {
        const Rect r = h->path->bounds();
        if (r.minY() > frame.minY() && r.minY() < frame.maxY())
          EXPECT_TRUE(test::within(r, frame.insetBy(1, 1))) << source;  // the created header, not the footers
      }
      for (const auto &[at, line] : test::textBoxes(scene))
        if (line.minY() > frame.minY() + 25 && line.maxY() < frame.maxY()) EXPECT_TRUE(test::within(line, frame)) << source;
    }
}

// A participant whose creating message lies past the last drawn row is
// counted and named, not drawn from the top as if it had always been there.
TEST(SequenceLayout, ALatecomerPastTheRowsIsCountedNotDrawn) {
  std::string source = "sequenceDiagram\n";
  for (size_t i = 0; i < DiagramBudget::rows; ++i) source += "A->>B: m\n";
  source += "create participant Z as Latecomer\nA->>Z: make\n";
  const DiagramScene scene = sceneOf(source);
  for (const DiagramScene::Label &l : scene.labels) EXPECT_NE(l.text, u"Latecomer");
  EXPECT_NE(scene.description.find(u"Latecomer"), std::u16string::npos);
  labelFrame(scene, unicode::encodeUtf8(DiagramBudget::moreText(1, u"participant", u"participants")));
  // Within the rows, it stands on its arrow as ever.
  const DiagramScene early = sceneOf("sequenceDiagram\nA->>B: m\ncreate participant Z as Latecomer\nA->>Z: make\n");
  EXPECT_GT(labelFrame(early, "Latecomer").minY(), labelFrame(early, "A").maxY());
}

// A created participant's first message to itself runs below its header,
// its label whole and clear of it.
TEST(SequenceLayout, ACreatedParticipantsFirstSelfMessageStartsBelowItsHeader) {
  for (const char *creation : {"create participant C", "create actor C", "create participant C@{ type: database }"}) {
    const std::string source = std::string("sequenceDiagram\n  participant A\n  A->>A: before\n  ") + creation +
                               "\n  C->>C: itself\n  C->>A: back\n";
    const DiagramScene scene = sceneOf(source);
    const Rect header = labelFrame(scene, "C");
    EXPECT_GE(labelFrame(scene, "itself").minY(), header.maxY()) << source;
    const auto loops = shapesWhere(scene, [&](auto &s) {
      return !s.fill && s.path->elements().size() == 2 &&
             s.path->elements()[1].kind == graphics::PathElementKind::curveTo && s.path->bounds().minX() > header.minX();
    });
    ASSERT_EQ(loops.size(), 1u) << source;
    EXPECT_GE(loops[0]->path->bounds().minY(), header.maxY()) << source;
    EXPECT_TRUE(test::coveredText(scene).empty()) << source;
  }
}

// Autonumbers of many digits sit in a rounded box of the circle's height,
// clear of every label and header.
TEST(SequenceLayout, LongAutonumbersKeepClear) {
  for (const char *start : {"12345678", "999999999999"}) {
    const std::string source = std::string("sequenceDiagram\n  autonumber ") + start +
                               "\n  A->>B: hi\n  B->>B: self\n  B-->>A: a longer reply label\n  A->>B: x\n";
    const DiagramScene scene = sceneOf(source);
    const auto marks = shapesWhere(scene, [](auto &s) { return s.fill && *s.fill == DiagramPaint::of(Role::text) && !s.stroke; });
    ASSERT_EQ(marks.size(), 4u) << source;
    for (const DiagramShape *m : marks) {
      const Rect r = m->path->bounds();
      EXPECT_LE(r.size.height, 20) << source;
      for (const DiagramScene::Label &l : scene.labels)
        EXPECT_FALSE(r.insetBy(0.5, 0.5).intersects(l.frame)) << unicode::encodeUtf8(l.text) << " " << source;
    }
  }
}

}  // namespace
}  // namespace lumard
