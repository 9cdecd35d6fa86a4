// Diagrams past their budget: each layout draws its first elements and one
// line saying how many it left out, while the description still names every
// element; repeated links are drawn once; and the sources a script writes
// by repeating one statement up to the megabyte cap end with a bounded
// picture on a worker's stack under a memory limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DiagramPicture.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using Role = DiagramRole::Kind;

std::string repeated(const std::string &line, size_t n) {
  std::string out;
  out.reserve(line.size() * n);
  for (size_t i = 0; i < n; ++i) out += line;
  return out;
}

std::string numbered(const std::string &before, const std::string &after, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += before + std::to_string(i) + after;
  return out;
}

std::string sankeyAllToAll(size_t n) {
  std::string out = "sankey-beta\n";
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) out += "A" + std::to_string(i) + ",B" + std::to_string(j) + ",1\n";
  return out;
}

std::string ganttWithoutWeekdays(size_t tasks) {
  return "gantt\ndateFormat YYYY-MM-DD\nexcludes monday, tuesday, wednesday, thursday, friday\nsection s\n"
         "t : 2024-01-01, 5d\n" +
         repeated("t : 5d\n", tasks - 1);
}

std::string railroadChoice(size_t alternatives) {
  std::string out = "railroad-abnf-beta\nr = \"x\"";
  for (size_t i = 1; i < alternatives; ++i) out += " / \"x\"";
  return out + "\n";
}

// The labels of the scene that equal `text`.
size_t labelsReading(const DiagramScene &scene, const std::u16string &text) {
  size_t n = 0;
  for (const DiagramScene::Label &label : scene.labels) n += label.text == text;
  return n;
}

TEST(DiagramBudget, TheMoreLineCountsInThousands) {
  EXPECT_EQ(DiagramBudget::moreText(420000, u"period", u"periods"), u"\u2026 and 420,000 more periods");
  EXPECT_EQ(DiagramBudget::moreText(1, u"period", u"periods"), u"\u2026 and 1 more period");
  EXPECT_EQ(DiagramBudget::moreText(1234567, u"row", u"rows"), u"\u2026 and 1,234,567 more rows");
  DiagramBudget::Allowance room(2);
  EXPECT_TRUE(room.take());
  EXPECT_FALSE(room.take(2));
  // Once one is refused the rest are too, so what is drawn is a prefix.
  EXPECT_FALSE(room.take());
  EXPECT_EQ(room.taken(), 1u);
  EXPECT_EQ(room.leftOut(), 3u);
}

// Each bound met: the diagram shows the line saying how many it left out,
// and its description still names the last element, which is not drawn.
TEST(DiagramBudget, EachBoundShowsTheMoreLineAndDescribesEveryElement) {
  constexpr size_t n = 1000, e = DiagramBudget::elements, row = DiagramBudget::columns;
  // A triangle of values 3 on axes of maximum 3: painted layers bound the
  // curves before their count does.
  const size_t fullCurves = size_t(DiagramBudget::paintedLayers * 4 / (3 * std::sqrt(3.0)) * 3.14159265);
  ASSERT_LT(fullCurves, e);
  struct Case {
    const char *name;
    std::string source;
    std::u16string more;
    std::u16string last;  // in the description
  };
  const Case cases[] = {
      {"timeline periods", "timeline\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - row, u"", u"periods"), u"; omega"},
      {"vertical timeline periods", "timeline TD\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - e, u"", u"periods"), u"; omega"},
      {"timeline events", "timeline\n2020\n" + repeated(": e\n", n - 1) + ": omega\n",
       DiagramBudget::moreText(n - (e - 1), u"", u"events"), u", omega"},
      {"kanban columns", "kanban\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - row, u"", u"columns"), u", omega (0)"},
      {"kanban cards", "kanban\ncol\n" + repeated("  a\n", n - 1) + "  omega\n",
       DiagramBudget::moreText(n - (e - 1), u"", u"cards"), u", omega"},
      {"mind map ideas", "mindmap\nr\n" + repeated(" x\n", n - 2) + " omega\n",
       DiagramBudget::moreText(n - e, u"", u"ideas"), u", omega"},
      {"tree view rows", "treeView-beta\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - e, u"", u"rows"), u", omega"},
      {"pie slices", "pie\n" + numbered("\"s", "\" : 1\n", n - 1) + "\"omega\" : 1\n",
       DiagramBudget::moreText(n - e, u"", u"slices"), u", omega 0%"},
      {"XY series", "xychart-beta\nx-axis [A]\n" + repeated("bar [1]\n", n - 1) + "bar \"omega\" [1]\n",
       DiagramBudget::moreText(n - e, u"", u"series"), u"; omega: 1"},
      {"radar curves", "radar-beta\naxis a, b, c\n" + repeated("curve a{1, 2, 3}\n", n - 1) + "curve omega{1, 2, 3}\n",
       DiagramBudget::moreText(n - e, u"", u"curves"), u"; omega: 1, 2, 3"},
      {"radar painted layers", "radar-beta\naxis a, b, c\nmax 3\n" + repeated("curve a{3, 3, 3}\n", n - 1) +
                                   "curve omega{3, 3, 3}\n",
       DiagramBudget::moreText(n - fullCurves, u"", u"curves"), u"; omega: 3, 3, 3"},
      {"Sankey links", sankeyAllToAll(40) + "A0,omega,1\n",
       DiagramBudget::moreText(40 * 40 + 1 - DiagramBudget::links, u"", u"links"), u", A0 to omega 1"},
      {"Gantt tasks", ganttWithoutWeekdays(n - 1) + "omega : 5d\n",
       DiagramBudget::moreText(n - e, u"", u"tasks"), u", omega "},
      {"Cynefin items", "cynefin-beta\ncomplex\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - e, u"", u"items"), u", omega; complicated: "},
      {"Ishikawa categories", "ishikawa\nEffect\n" + repeated("  C\n", n - 1) + "  omega\n",
       DiagramBudget::moreText(n - e, u"", u"categories"), u", omega"},
      {"Ishikawa causes", "ishikawa\nEffect\n  C\n" + repeated("    x\n", n - 1),
       DiagramBudget::moreText((n - 1) - (e - 1), u"", u"causes"), u"Causes: C"},
      {"quadrant points", "quadrantChart\n" + repeated("P: [0.5, 0.5]\n", n - 1) + "omega: [0.5, 0.5]\n",
       DiagramBudget::moreText(n - e, u"", u"points"), u", omega (0.5, 0.5)"},
      {"event model entities", "eventmodeling\n" + numbered("tf ", " evt E\n", n - 1) + "tf 9999 evt omega\n",
       DiagramBudget::moreText(n - row, u"", u"entities"), u", 9999 Event omega"},
      {"architecture services", "architecture-beta\nservice hub(server)[Hub]\n" +
                                    numbered("service s", "(server)[S]\n", n - 2) + "service z(server)[omega]\nz:R -- L:hub\n",
       DiagramBudget::moreText(n - e, u"", u"services"), u"Connections: omega to Hub"},
      {"sequence participants", "sequenceDiagram\n" + numbered("box\nparticipant p", "\nend\n", n - 1) +
                                    "participant omega\nomega->>p0: hi\n",
       DiagramBudget::moreText(n - DiagramBudget::columns, u"", u"participants"), u", omega. omega to p0: hi"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramSource source = DiagramSource::parse(c.source);
    ASSERT_FALSE(source.error) << source.error->message;
    const DiagramScene scene = test::drawnScene(source);
    EXPECT_EQ(labelsReading(scene, c.more), 1u) << unicode::encodeUtf8(c.more);
    EXPECT_NE(scene.description.find(c.last), std::u16string::npos) << unicode::encodeUtf8(c.last);
  }
}

// Within the budget nothing is left out and no line is added.
TEST(DiagramBudget, DiagramsWithinTheBudgetHaveNoMoreLine) {
  constexpr size_t e = DiagramBudget::elements;
  for (const std::string &text : {"timeline\n" + repeated("a\n", DiagramBudget::columns), "treeView-beta\n" + repeated("a\n", e),
                                  "mindmap\nr\n" + repeated(" x\n", e - 1), sankeyAllToAll(30)}) {
    const DiagramScene scene = test::drawnScene(DiagramSource::parse(text));
    for (const DiagramScene::Label &label : scene.labels)
      EXPECT_FALSE(label.text.starts_with(u"\u2026 and ")) << unicode::encodeUtf8(label.text);
  }
}

// A railroad choice past the budget ends in one dashed box saying how many
// alternatives it leaves out.
TEST(DiagramBudget, ARailroadChoiceEndsInABoxOfTheAlternativesLeftOut) {
  const DiagramScene scene = test::drawnScene(DiagramSource::parse(railroadChoice(1000)));
  size_t pills = 0, dashed = 0;
  for (const DiagramItem &item : scene.items)
    if (const auto *shape = std::get_if<DiagramShape>(&item.payload)) {
      pills += shape->fill == DiagramPaint::of(Role::nodeFill);
      dashed += !shape->dash.empty();
    }
  EXPECT_EQ(pills, DiagramBudget::elements);
  EXPECT_EQ(dashed, 1u);
}

// A link repeated between one pair is one ribbon or one arrow.
TEST(DiagramBudget, RepeatedLinksAreDrawnOnce) {
  const auto shapes = [](const std::string &text, const std::function<bool(const DiagramShape &)> &match) {
    size_t n = 0;
    for (const DiagramItem &item : test::drawnScene(DiagramSource::parse(text)).items)
      if (const auto *shape = std::get_if<DiagramShape>(&item.payload)) n += match(*shape);
    return n;
  };
  const auto ribbon = [](const DiagramShape &s) { return s.fill && s.fill->kind == DiagramPaint::Kind::faded; };
  EXPECT_EQ(shapes("sankey-beta\nA,B,1\nA,B,2\nA,C,1\nA,B,1\n", ribbon), 2u);
  // A repeated pair is as thick as all its links: B's bar is fully joined.
  const DiagramScene once = test::drawnScene(DiagramSource::parse("sankey-beta\nA,B,4\n"));
  const DiagramScene split = test::drawnScene(DiagramSource::parse("sankey-beta\nA,B,1\nA,B,3\n"));
  ASSERT_EQ(once.items.size(), split.items.size());
  const auto bounds = [](const DiagramScene &s, size_t i) {
    return std::get<DiagramShape>(s.items[i].payload).path->bounds();
  };
  EXPECT_EQ(bounds(once, 0), bounds(split, 0));
  const auto arrowHead = [](const DiagramShape &s) { return s.fill == DiagramPaint::of(Role::edge); };
  EXPECT_EQ(shapes("eventmodeling\ntf 1 ui A ->> 2 2 2 2\ntf 2 cmd B\n", arrowHead), 1u);
}

// Scaled down (the more under the sanitizers, whose shadow memory and
// checks slow them); the diagram benchmark runs the full sizes.
const size_t kScale = lumard::test::sanitized() ? 40 : 8;

// The sources a script writes by repeating one statement up to the
// megabyte cap: each ends with its bounded picture and the line.
TEST(DiagramBudget, RepeatedStatementsEndWithABoundedPicture) {
  const std::pair<const char *, std::string> inputs[] = {
      {"timeline periods", "timeline\n" + repeated("a\n", 500000 / kScale)},
      {"timeline events", "timeline\n2020\n" + repeated(": e\n", 250000 / kScale)},
      {"kanban columns", "kanban\n" + repeated("a\n", 524000 / kScale)},
      {"mind map ideas", "mindmap\nr\n" + repeated(" x\n", 349000 / kScale)},
      {"tree view rows", "treeView-beta\n" + repeated("a\n", 524000 / kScale)},
      {"pie slices", "pie\n" + numbered("\"s", "\" : 1\n", 80000 / kScale)},
      {"XY series", "xychart-beta\nx-axis [A]\n" + repeated("bar [1]\n", 125000 / kScale)},
      {"radar curves", "radar-beta\naxis a, b, c\n" + repeated("curve a{1,2,3}\n", 60000 / kScale)},
      {"Sankey all to all", sankeyAllToAll(300 / 3)},
      {"Gantt without weekdays", ganttWithoutWeekdays(140000 / kScale)},
      {"event model flows", "eventmodeling\ntf 1 ui A ->> " + repeated("1 ", 500000 / kScale) + "\n"},
      {"railroad choice", railroadChoice(20000 / kScale)},
      {"sequence boxes", "sequenceDiagram\n" + numbered("box Aqua B\nparticipant p", "\nend\n", 39000 / kScale)},
  };
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[name, text] : inputs) {
        SCOPED_TRACE(name);
        const DiagramSource source = DiagramSource::parse(text);
        ASSERT_FALSE(source.error) << source.error->message;
        const DiagramScene scene = test::drawnScene(source);
        EXPECT_LT(scene.items.size(), 20 * DiagramBudget::elements);
        EXPECT_FALSE(scene.description.starts_with(u"Mermaid error"));
      }
    });
  });
}

}  // namespace
}  // namespace lumard
