// Diagrams past their budget: each layout draws its first elements and one
// line saying how many it left out, while the description still names every
// element; repeated links are drawn once; and the sources a script writes
// by repeating one statement up to the megabyte cap end with a bounded
// picture on a worker's stack under a memory limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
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

// Every pair of `n` Wardley components linked, each pair once.
std::string wardleyAllPairs(size_t n) {
  std::string out = "wardley-beta\n" + numbered("component c", " [0.5, 0.5]\n", n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) out += "c" + std::to_string(i) + " -> c" + std::to_string(j) + "\n";
  return out;
}

// `n` C4 systems, each related to one far from it.
std::string c4FarRelations(size_t n) {
  std::string out = "C4Context\n" + numbered("System(s", ", \"S\")\n", n);
  for (size_t i = 0; i < n; ++i)
    out += "Rel(s" + std::to_string(i) + ", s" + std::to_string((i * 7919 + n / 2) % n) + ", \"u\")\n";
  return out;
}

// `n` architecture groups, each in the one before.
std::string architectureNest(size_t n) {
  std::string out = "architecture-beta\ngroup g0(cloud)[G]\n";
  for (size_t i = 1; i < n; ++i) out += "group g" + std::to_string(i) + "(cloud)[G] in g" + std::to_string(i - 1) + "\n";
  return out;
}

// Branches named by letters alone, so that many fit in a megabyte.
std::string gitBranches(size_t n) {
  std::string out = "gitGraph TB:\n";
  for (size_t i = 0; i < n; ++i) {
    std::string name;
    for (size_t k = i; name.empty() || k > 0; k /= 26) name += char('a' + k % 26);
    out += "branch " + name + "\ncommit\n";
  }
  return out;
}

// `n` commits on main, the last one named omega.
std::string gitCommits(size_t n) { return "gitGraph\n" + repeated("commit\n", n - 1) + "commit id: \"omega\"\n"; }

// The commits a Git graph draws: their marks' searchable frames, 16 square.
size_t commitMarks(const DiagramScene &scene) {
  return size_t(std::count_if(scene.labels.begin(), scene.labels.end(), [](const DiagramScene::Label &l) {
    return l.frame.size == graphics::Size{16, 16};
  }));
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
  // Stacked rows have a bound of their own, far above the others.
  constexpr size_t m = DiagramBudget::rows + 500, r = DiagramBudget::rows;
  // A triangle of values 3 on axes of maximum 3: painted layers bound the
  // curves before their count does.
  const size_t fullCurves = size_t(DiagramBudget::paintedLayers * 4 / (3 * std::sqrt(3.0)) * 3.14159265);
  ASSERT_LT(fullCurves, e);
  // Rows of columns stop at 8,000 pt: 42 periods 186 wide with the axis's
  // ends, 34 kanban columns 234 wide, 44 event-model frames 174 wide beside
  // the lane captions, 36 participants each 220 wide in a box of its own.
  constexpr size_t periods = 42, kanbanColumns = 34, frames = 44, boxed = 36;
  struct Case {
    const char *name;
    std::string source;
    std::u16string more;
    std::u16string last;  // in the description
  };
  const Case cases[] = {
      {"timeline periods", "timeline\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - periods, u"", u"periods"), u"; omega"},
      {"vertical timeline periods", "timeline TD\n" + repeated("a\n", m - 1) + "omega\n",
       DiagramBudget::moreText(m - r, u"", u"periods"), u"; omega"},
      {"timeline events", "timeline\n2020\n" + repeated(": e\n", n - 1) + ": omega\n",
       DiagramBudget::moreText(n - (e - 1), u"", u"events"), u", omega"},
      {"kanban columns", "kanban\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - kanbanColumns, u"", u"columns"), u", omega (0)"},
      {"kanban cards", "kanban\ncol\n" + repeated("  a\n", m - 1) + "  omega\n",
       DiagramBudget::moreText(m - (r - 1), u"", u"cards"), u", omega"},
      {"mind map ideas", "mindmap\nr\n" + repeated(" x\n", m - 2) + " omega\n",
       DiagramBudget::moreText(m - r, u"", u"ideas"), u", omega"},
      {"tree view rows", "treeView-beta\n" + repeated("a\n", m - 1) + "omega\n",
       DiagramBudget::moreText(m - r, u"", u"rows"), u", omega"},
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
      {"Gantt tasks", ganttWithoutWeekdays(m - 1) + "omega : 5d\n",
       DiagramBudget::moreText(m - r, u"", u"tasks"), u", omega "},
      {"Cynefin items", "cynefin-beta\ncomplex\n" + repeated("a\n", n - 1) + "omega\n",
       DiagramBudget::moreText(n - e, u"", u"items"), u", omega; complicated: "},
      {"Ishikawa categories", "ishikawa\nEffect\n" + repeated("  C\n", n - 1) + "  omega\n",
       DiagramBudget::moreText(n - row, u"", u"categories"), u", omega"},
      {"Ishikawa causes", "ishikawa\nEffect\n  C\n" + repeated("    x\n", n - 1),
       DiagramBudget::moreText((n - 1) - (e - 1), u"", u"causes"), u"Causes: C"},
      {"quadrant points", "quadrantChart\n" + repeated("P: [0.5, 0.5]\n", n - 1) + "omega: [0.5, 0.5]\n",
       DiagramBudget::moreText(n - e, u"", u"points"), u", omega (0.5, 0.5)"},
      {"journey tasks", "journey\nsection S\n" + repeated("t: 3: Me\n", n - 1) + "omega: 5: Me\n",
       DiagramBudget::moreText(n - e, u"", u"tasks"), u", omega (score 5)"},
      {"journey actors", "journey\nsection S\nt: 3: " + numbered("a", ", ", n - 1) + "omega\n",
       DiagramBudget::moreText(n - e, u"", u"actors"), u"User journey: t (score 3)"},
      {"Git commits", gitCommits(n),
       DiagramBudget::moreText(n - commitMarks(test::drawnScene(DiagramSource::parse(gitCommits(n)))), u"", u"commits"),
       u"commit omega on main"},
      {"Git commits down", "gitGraph TB:\n" + repeated("commit\n", n - 1) + "commit id: \"omega\"\n",
       DiagramBudget::moreText(n - e, u"", u"commits"), u"commit omega on main"},
      {"Git branches", "gitGraph\n" + numbered("branch b", "\n", n - 1) + "branch omega\ncommit\n",
       DiagramBudget::moreText(n + 1 - e, u"", u"branches"), u" on omega"},
      {"Git branches across", "gitGraph TB:\n" + numbered("branch b", "\n", n - 1) + "branch omega\ncommit\n",
       DiagramBudget::moreText(n + 1 - row, u"", u"branches"), u" on omega"},
      {"Venn sets", "venn-beta\n" + numbered("set s", "\n", n - 1) + "set omega\n",
       DiagramBudget::moreText(n - e, u"", u"sets"), u", omega"},
      {"Venn unions", "venn-beta\n" + numbered("set s", "\n", n - 1) + "set omega\nunion s0, omega [Both]\n",
       DiagramBudget::moreText(1, u"union", u""), u", Both (s0 and omega)"},
      {"Venn unions of two sets", "venn-beta\nset A\nset B\n" + repeated("union A,B [u]\n", n - 1) + "union A,B [omega]\n",
       DiagramBudget::moreText(n - e, u"", u"unions"), u", omega (A and B)"},
      {"Venn texts", "venn-beta\nset A\n" + repeated("text t\n", n),
       DiagramBudget::moreText(n - e, u"", u"texts"), u"Venn diagram: A"},
      {"Sankey nodes", "sankey-beta\n" + numbered("s,t", ",1\n", n - 1) + "s,omega,1\n",
       DiagramBudget::moreText(n + 1 - e, u"", u"nodes"), u", s to omega 1"},
      // A rule takes a row for its name and one for its track.
      {"railroad rules", "railroad-abnf-beta\n" + numbered("a", " = \"b\"\n", m - 1) + "omega = \"b\"\n",
       DiagramBudget::moreText(m - r / 2, u"", u"rules"), u", omega"},
      {"Wardley links", wardleyAllPairs(50),
       DiagramBudget::moreText(50 * 49 / 2 - DiagramBudget::links, u"", u"links"), u", c49"},
      {"Wardley annotations", "wardley-beta\n" + numbered("annotation ", ",[0.5, 0.5] \"n\"\n", n),
       DiagramBudget::moreText(n - e, u"", u"annotations"), u"Wardley map: "},
      {"C4 elements", "C4Context\n" + numbered("System(s", ", \"S\")\n", n - 1) + "System(z, \"omega\")\nRel(s0, z, \"r\")\n",
       DiagramBudget::moreText(n - e, u"", u"elements"), u", omega. Relations: S to omega: r"},
      {"C4 relations", "C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\n" + repeated("Rel(a, b, \"u\")\n", n + 499) +
                           "Rel(b, a, \"omega\")\n",
       DiagramBudget::moreText(n + 500 - DiagramBudget::links, u"", u"relations"), u"; B to A: omega"},
      {"blocks", "block-beta\n" + numbered("b", " ", n - 1) + "omega\n",
       DiagramBudget::moreText(n - e, u"", u"blocks"), u", omega"},
      {"block links", "block-beta\na b\n" + repeated("a --> b\n", DiagramBudget::links + 9) + "b -- \"omega\" --> a\n",
       DiagramBudget::moreText(10, u"", u"links"), u"; b to a (omega)"},
      {"architecture edges", "architecture-beta\nservice a(server)[A]\nservice b(server)[B]\n" +
                                 repeated("a:R -- L:b\n", DiagramBudget::links + 9) + "b:R -[omega]- L:a\n",
       DiagramBudget::moreText(10, u"", u"edges"), u"; B to A (omega)"},
      {"C4 nested boundaries", "C4Context\n" + numbered("Boundary(b", ", \"B\") {\n", n - 1) + "System(z, \"omega\")\n" +
                                   repeated("}\n", n - 1),
       DiagramBudget::moreText(n - DiagramBudget::nesting, u"", u"elements"), u"omega"},
      {"architecture nested groups", architectureNest(n),
       DiagramBudget::moreText(n - DiagramBudget::nesting, u"", u"groups and junctions"), u"Architecture diagram"},
      {"Wardley components", "wardley-beta\n" + numbered("component c", " [0.5, 0.5]\n", n - 1) +
                                 "component omega [0.5, 0.5]\n",
       DiagramBudget::moreText(n - e, u"", u"components"), u", omega"},
      {"Wardley notes", "wardley-beta\n" + repeated("note \"n\" [0.5, 0.5]\n", n),
       DiagramBudget::moreText(n - e, u"", u"notes"), u"Wardley map: "},
      {"Wardley evolutions", "wardley-beta\ncomponent omega [0.5, 0.5]\n" + repeated("evolve omega 0.9\n", n),
       DiagramBudget::moreText(n - e, u"", u"evolutions"), u"Wardley map: omega"},
      {"Wardley accelerators", "wardley-beta\n" + numbered("accelerator a", " [0.5, 0.5]\n", n),
       DiagramBudget::moreText(n - e, u"", u"accelerators"), u"Wardley map: "},
      {"Wardley stages", "wardley-beta\nevolution s" + numbered("", "->s", n) + "omega\ncomponent omega [0.5, 0.5]\n",
       DiagramBudget::moreText(n + 1 - row, u"", u"stages"), u"Wardley map: omega"},
      {"event model entities", "eventmodeling\n" + numbered("tf ", " evt E\n", n - 1) + "tf 9999 evt omega\n",
       DiagramBudget::moreText(n - frames, u"", u"entities"), u", 9999 Event omega"},
      {"architecture services", "architecture-beta\nservice hub(server)[Hub]\n" +
                                    numbered("service s", "(server)[S]\n", n - 2) + "service z(server)[omega]\nz:R -- L:hub\n",
       DiagramBudget::moreText(n - e, u"", u"services"), u"Connections: omega to Hub"},
      {"sequence messages", "sequenceDiagram\n" + repeated("A->>B: m\n", m - 1) + "A->>B: omega\n",
       DiagramBudget::moreText(m - r, u"", u"messages"), u". A to B: omega"},
      {"sequence notes", "sequenceDiagram\nparticipant A\n" + repeated("Note over A: n\n", m - 1) + "Note over A: omega\n",
       DiagramBudget::moreText(m - r, u"", u"notes"), u". Note: omega"},
      {"sequence nested highlights", "sequenceDiagram\n" + repeated("rect\n", n) + "A->>B: omega\n" + repeated("end\n", n),
       DiagramBudget::moreText(n - DiagramBudget::nesting, u"", u"nested highlights"), u". A to B: omega"},
      {"sequence nested fragments", "sequenceDiagram\n" + repeated("loop L\n", n) + "A->>B: omega\n" + repeated("end\n", n),
       DiagramBudget::moreText(n - DiagramBudget::nesting, u"", u"nested fragments"), u". A to B: omega"},
      {"sequence nested activations", "sequenceDiagram\n" + repeated("A->>+B: m\n", n - 1) + "A->>+B: omega\n",
       DiagramBudget::moreText(n - DiagramBudget::nesting, u"", u"nested activations"), u". A to B: omega"},
      {"ZenUML nested calls", "zenuml\n" + repeated("A.m() {\n", n - 1) + "A.omega()\n" + repeated("}\n", n - 1),
       DiagramBudget::moreText(n - DiagramBudget::nesting, u"", u"nested activations"), u". A to A: omega()"},
      {"sequence participants", "sequenceDiagram\n" + numbered("box\nparticipant p", "\nend\n", n - 1) +
                                    "participant omega\nomega->>p0: hi\n",
       DiagramBudget::moreText(n - boxed, u"", u"participants"), u", omega. omega to p0: hi"},
      {"requirement relations",
       "requirementDiagram\nrequirement r {\nid: 1\n}\nelement e {\ntype: t\n}\n" +
           repeated("e - satisfies -> r\n", DiagramBudget::links + 4) + "e - verifies -> r\n",
       // No more than the columns side by side between one pair.
       DiagramBudget::moreText(DiagramBudget::links + 5 - DiagramBudget::columns, u"", u"relations"), u"; e verifies r"},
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
  constexpr size_t e = DiagramBudget::elements, r = DiagramBudget::rows;
  // 42 periods side by side: as many as a row of 8,000 pt holds.
  for (const std::string &text : {"timeline\n" + repeated("a\n", 42), "treeView-beta\n" + repeated("a\n", r),
                                  "mindmap\nr\n" + repeated(" x\n", r - 1), sankeyAllToAll(30),
                                  "journey\nsection S\n" + repeated("t: 3: Me\n", e),
                                  "gitGraph\n" + repeated("commit\n", DiagramBudget::columns),
                                  "gitGraph TB:\n" + repeated("commit\n", e) + numbered("branch b", "\n", DiagramBudget::columns - 1),
                                  "venn-beta\n" + numbered("set s", "\n", e),
                                  "sankey-beta\n" + numbered("s,t", ",1\n", e - 1),
                                  "railroad-abnf-beta\n" + numbered("a", " = \"b\"\n", r / 2),
                                  "block-beta\n" + numbered("b", " ", e),
                                  "C4Context\n" + numbered("System(s", ", \"S\")\n", e)}) {
    const DiagramScene scene = test::drawnScene(DiagramSource::parse(text));
    for (const DiagramScene::Label &label : scene.labels)
      EXPECT_FALSE(label.text.starts_with(u"\u2026 and ")) << unicode::encodeUtf8(label.text);
  }
}

// Diagrams of a few hundred stacked rows, as people write them (a project's
// files, a changelog, a board, a plan), are drawn whole: the page scrolls them.
TEST(DiagramBudget, OrdinaryTallDiagramsAreDrawnWhole) {
  // `outer` groups of `inner` items, each line numbered and followed by its tail.
  const auto grid = [](std::string out, size_t outer, const std::string &group, const std::string &groupTail,
                       size_t inner, const std::string &item, const std::string &itemTail) {
    for (size_t i = 0; i < outer; ++i) {
      out += group + std::to_string(i) + groupTail + "\n";
      for (size_t j = 0; j < inner; ++j) out += item + std::to_string(i) + "_" + std::to_string(j) + itemTail + "\n";
    }
    return out;
  };
  struct Case {
    const char *name;
    std::string source;
    std::u16string last;  // the last element's label, drawn
  };
  const Case cases[] = {
      {"tree view of 30 folders of 10 files", grid("treeView-beta\nroot\n", 30, "  folder", "", 10, "    file", ""),
       u"file29_9"},
      {"changelog of 90 releases", grid("timeline TD\n", 90, "v", " : fix : feature : docs", 0, "", ""), u"v89"},
      {"board of 6 columns of 54 cards", grid("kanban\n", 6, "  col", "", 54, "    card", ""), u"card5_53"},
      {"mind map of 8 topics of 40 ideas", grid("mindmap\n  root\n", 8, "    topic", "", 40, "      idea", ""),
       u"idea7_39"},
      {"plan of 35 sections of 10 tasks",
       grid("gantt\ndateFormat YYYY-MM-DD\n", 35, "section s", "", 10, "task", " : 2024-01-01, 3d"), u"task34_9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramSource source = DiagramSource::parse(c.source);
    ASSERT_FALSE(source.error) << source.error->message;
    const DiagramScene scene = test::drawnScene(source);
    EXPECT_EQ(labelsReading(scene, c.last), 1u);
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
  // Ribbons are faded series colours (a label's backing is faded paper).
  const auto ribbon = [](const DiagramShape &s) {
    return s.fill && s.fill->kind == DiagramPaint::Kind::faded &&
           s.fill->role != DiagramRole::of(DiagramRole::Kind::labelBackground);
  };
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
  // A Wardley link written again, either way round, is one line; a flow
  // beside it is another, and a flow written the other way round with its
  // head turned is the same flow.
  const auto mapLine = [](const DiagramShape &s) {
    return !s.fill && s.stroke == DiagramPaint::of(Role::edge) && s.lineWidth == 1;
  };
  const auto flowHead = [](const DiagramShape &s) { return s.fill == DiagramPaint::of(DiagramRole::series(1)); };
  const std::string map = "wardley-beta\ncomponent a [0.5, 0.5]\ncomponent b [0.3, 0.3]\n";
  EXPECT_EQ(shapes(map + repeated("a -> b\n", 5) + "b -> a\na +> b\n", mapLine), 1u);
  EXPECT_EQ(shapes(map + "a +> b\nb +< a\na +> b\n", flowHead), 1u);
  EXPECT_EQ(shapes(map + "a +> b\nb +> a\n", flowHead), 2u);
}

// A Sankey node past the budget is left out with its links, and a node
// whose every link is past the link budget with it: no bar stands unlinked.
TEST(DiagramBudget, NoSankeyBarStandsWithoutARibbon) {
  struct Case {
    std::string source;
    size_t bars, ribbons;
  };
  const size_t e = DiagramBudget::elements;
  const Case cases[] = {
      {"sankey-beta\n" + numbered("s,t", ",1\n", 1000), e, e - 1},
      // 25 sources reach all 40 targets within the thousand links.
      {sankeyAllToAll(40), 25 + 40, DiagramBudget::links},
      // A node of no flow has nothing left out: it stays.
      {"sankey-beta\na,b,1\nc,d,0\n", 4, 1},
  };
  for (const Case &c : cases) {
    size_t bars = 0, ribbons = 0;
    for (const DiagramItem &item : test::drawnScene(DiagramSource::parse(c.source)).items)
      if (const auto *shape = std::get_if<DiagramShape>(&item.payload)) {
        ribbons += shape->fill && shape->fill->kind == DiagramPaint::Kind::faded &&
                   shape->fill->role != DiagramRole::of(DiagramRole::Kind::labelBackground);
        bars += shape->stroke == DiagramPaint::of(Role::labelBackground);
      }
    EXPECT_EQ(bars, c.bars) << c.source.substr(0, 40);
    EXPECT_EQ(ribbons, c.ribbons) << c.source.substr(0, 40);
  }
}

// A block grid's row holds at most the column budget, however many
// columns are given: further blocks wrap to the next row. (A grid that
// chooses its own columns wraps sooner, at a page's width.)
TEST(DiagramBudget, ABlockRowHoldsAtMostTheColumnBudget) {
  const size_t row = DiagramBudget::columns;
  struct Case {
    std::string source;
    size_t rows;
  };
  const Case cases[] = {
      {"block-beta\ncolumns " + std::to_string(row) + "\n" + numbered("b", " ", row), 1},
      {"block-beta\ncolumns " + std::to_string(row + 10) + "\n" + numbered("b", " ", row + 10), 2},
      {"block-beta\ncolumns 80\n" + numbered("b", " ", 2 * row + 1), 3},
      {"block-beta\ncolumns 3\n" + numbered("b", " ", 7), 3},
  };
  for (const Case &c : cases) {
    std::set<double> tops;
    for (const DiagramScene::Label &label : test::drawnScene(DiagramSource::parse(c.source)).labels)
      tops.insert(std::round(label.frame.minY()));
    EXPECT_EQ(tops.size(), c.rows) << c.source.substr(0, 40);
  }
}

// A row of columns stands within 8,000 pt, a page's width at a tenth of
// its size: the columns past it are counted on the more line. Fragments
// nested around the messages widen the row, so fewer participants stand
// beside them.
TEST(DiagramBudget, ARowOfColumnsStaysWithinTheWidestRow) {
  const std::string participants = numbered("participant p", "\n", 50);
  const struct {
    const char *name;
    std::string source;
    std::u16string many;
  } cases[] = {
      {"sequence participants", "sequenceDiagram\n" + participants, u" more participants"},
      {"sequence participants in loops",
       "sequenceDiagram\n" + participants + repeated("loop l\n", 64) + numbered("p", "->>p0: m\n", 50) +
           repeated("end\n", 64),
       u" more participants"},
      {"sequence participants set apart by long messages",
       "sequenceDiagram\n" + numbered("participant p", "\n", 30) +
           [] {
             std::string out;
             for (int i = 0; i + 1 < 30; ++i)
               out += "p" + std::to_string(i) + "->>p" + std::to_string(i + 1) + ": " + repeated("a long message ", 12) + "\n";
             return out;
           }(),
       u" more participants"},
      {"sequence participants in boxes", "sequenceDiagram\n" + numbered("box B\nparticipant p", "\nend\n", 50),
       u" more participants"},
      {"timeline periods", "timeline\n" + numbered("p", "\n", 50), u" more periods"},
      {"timeline sections of long names",
       "timeline\n" + numbered("section A rather long section name number ", "\np : e\n", 60), u" more periods"},
      {"kanban columns", "kanban\n" + numbered("c", "\n", 50), u" more columns"},
      {"event model frames", "eventmodeling\n" + numbered("tf ", " evt E\n", 50), u" more entities"},
      {"Ishikawa categories", "ishikawa-beta\nEffect\n" + numbered("  c", "\n", 300), u" more categories"},
      {"Ishikawa categories beside one long list",
       "ishikawa-beta\nEffect\n  c\n" + repeated("    cause\n", 240) + numbered("  c", "\n", 49), u" more categories"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = test::drawnScene(DiagramSource::parse(c.source));
    EXPECT_LE(scene.size.width, DiagramBudget::rowWidth);
    EXPECT_TRUE(std::any_of(scene.labels.begin(), scene.labels.end(), [&](const DiagramScene::Label &l) {
      return l.text.starts_with(u"\u2026 and ") && l.text.ends_with(c.many);
    }));
  }
}

// A fragment's heading and each of its branches' take a row of the rows'
// budget: a script's thousands of fragments round one message each end
// within a scene a reader scrolls, the messages past it counted.
TEST(DiagramBudget, FragmentHeadingsAreRowsOfTheirOwn) {
  const std::string sources[] = {
      repeated("loop l\nA->>B: m\nend\n", 4000),
      repeated("alt a\nA->>B: m\nelse b\nB->>A: m\nend\n", 3000),
      repeated("rect rgb(200, 200, 255)\nA->>B: m\nend\n", 4000),
      "alt a\nA->>B: m\n" + repeated("else b\n", 7000) + "end\nA->>B: after\n",
  };
  for (const std::string &body : sources) {
    SCOPED_TRACE(body.substr(0, 40));
    const DiagramScene scene = test::drawnScene(DiagramSource::parse("sequenceDiagram\n" + body));
    EXPECT_LT(scene.size.height, 200000);
    EXPECT_TRUE(std::any_of(scene.labels.begin(), scene.labels.end(), [](const DiagramScene::Label &l) {
      return l.text.starts_with(u"\u2026 and ") && l.text.find(u" more message") != std::u16string::npos;
    }));
  }
}

// Outlines nested past the bound draw their first 64 levels, within a
// readable scene; a line counts the ideas, causes or rows left out, and
// the description still names the deepest.
TEST(DiagramBudget, OutlinesNestedPastTheBoundStayReadable) {
  std::string mind = "mindmap\n", fish = "ishikawa-beta\nEffect\n", tree = "treeView-beta\n";
  for (size_t i = 0; i < 1400; ++i) mind += std::string(i, ' ') + "n" + std::to_string(i) + "\n";
  for (size_t i = 0; i < 1400; ++i) tree += std::string(i, ' ') + "f" + std::to_string(i) + "/\n";
  for (size_t i = 0; i < 200; ++i) fish += std::string(i + 1, ' ') + "c" + std::to_string(i) + "\n";
  const struct {
    const char *name;
    std::string source;
    std::u16string more, deepest;
  } cases[] = {
      {"mind map", mind, DiagramBudget::moreText(1400 - 65, u"idea", u"ideas"), u", n1399"},
      {"Ishikawa causes", fish, DiagramBudget::moreText(199 - 64, u"cause", u"causes"), u"Causes: c0"},
      {"tree view", tree, DiagramBudget::moreText(1400 - 65, u"row", u"rows"), u", f1399/"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = test::drawnScene(DiagramSource::parse(c.source));
    EXPECT_LE(scene.size.width, DiagramBudget::rowWidth);
    EXPECT_LT(scene.size.height, 200000);
    EXPECT_EQ(labelsReading(scene, c.more), 1u) << unicode::encodeUtf8(c.more);
    EXPECT_NE(scene.description.find(c.deepest), std::u16string::npos);
  }
}

// Scaled down (the more under the sanitizers, whose shadow memory and
// checks slow them); the diagram benchmark runs the full sizes.
const size_t kScale = lumard::test::sanitized() ? 40 : 8;

// The sources a script writes by repeating one statement up to the
// megabyte cap: each ends with its bounded picture and the line.
using Inputs = std::vector<std::pair<const char *, std::string>>;

// Each input ends with its bounded picture on a worker's stack under a
// memory limit; a `readable` one in a scene a page shows whole or scrolls
// through.
void expectBoundedPictures(const Inputs &inputs, bool readable) {
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[name, text] : inputs) {
        SCOPED_TRACE(name);
        const DiagramSource source = DiagramSource::parse(text);
        ASSERT_FALSE(source.error) << source.error->message;
        const DiagramScene scene = test::drawnScene(source);
        EXPECT_LT(scene.items.size(), 20 * DiagramBudget::elements + 3 * DiagramBudget::rows);
        EXPECT_FALSE(scene.description.starts_with(u"Mermaid error"));
        if (!readable) continue;
        EXPECT_LT(scene.size.width, 8000);
        EXPECT_LT(scene.size.height, 200000);
      }
    });
  });
}

TEST(DiagramBudget, RepeatedStatementsEndWithABoundedPicture) {
  expectBoundedPictures({
      {"tree view rows", "treeView-beta\n" + repeated("a\n", 524000 / kScale)},
      {"vertical timeline periods", "timeline TD\n" + repeated("a\n", 500000 / kScale)},
      {"kanban cards", "kanban\ncol\n" + repeated("  a\n", 262000 / kScale)},
      {"timeline periods", "timeline\n" + repeated("a\n", 500000 / kScale)},
      {"timeline events", "timeline\n2020\n" + repeated(": e\n", 250000 / kScale)},
      {"kanban columns", "kanban\n" + repeated("a\n", 524000 / kScale)},
      {"mind map ideas", "mindmap\nr\n" + repeated(" x\n", 349000 / kScale)},
      {"pie slices", "pie\n" + numbered("\"s", "\" : 1\n", 80000 / kScale)},
      {"XY series", "xychart-beta\nx-axis [A]\n" + repeated("bar [1]\n", 125000 / kScale)},
      {"radar curves", "radar-beta\naxis a, b, c\n" + repeated("curve a{1,2,3}\n", 60000 / kScale)},
      {"Sankey all to all", sankeyAllToAll(300 / 3)},
      {"Gantt without weekdays", ganttWithoutWeekdays(140000 / kScale)},
      {"event model flows", "eventmodeling\ntf 1 ui A ->> " + repeated("1 ", 500000 / kScale) + "\n"},
      {"railroad choice", railroadChoice(20000 / kScale)},
      {"sequence boxes", "sequenceDiagram\n" + numbered("box Aqua B\nparticipant p", "\nend\n", 39000 / kScale)},
  }, false);
}

// The same for every other kind, in a scene no wider than a page shows
// with its text still seen and no taller than a reader scrolls.
TEST(DiagramBudget, EveryKindEndsWithinAReadableScene) {
  expectBoundedPictures({
      {"Sankey one source", "sankey-beta\n" + numbered("s,t", ",1\n", 90000 / kScale)},
      {"journey tasks", "journey\nsection S\n" + repeated("t: 3: Me\n", 116000 / kScale)},
      {"Git commits", "gitGraph\n" + repeated("commit\n", 149000 / kScale)},
      {"Git branches down", gitBranches(56000 / kScale)},
      {"Venn sets", "venn-beta\n" + numbered("set s", "\n", 90000 / kScale)},
      {"Venn texts", "venn-beta\nset A\n" + repeated("text t\n", 100000 / kScale)},
      {"Wardley repeated links", "wardley-beta\ncomponent a [0.5, 0.5]\ncomponent b [0.3, 0.3]\n" +
                                     repeated("a -> b\n", 120000 / kScale)},
      {"Wardley annotations", "wardley-beta\n" + numbered("annotation ", ",[.5,.5] \"n\"\n", 35000 / kScale)},
      {"C4 systems", c4FarRelations(20000 / kScale)},
      {"blocks in a row", "block-beta\n" + numbered("b", " ", 100000 / kScale)},
      {"railroad rules", "railroad-abnf-beta\n" + repeated("a=b\n", 260000 / kScale)},
      {"railroad rules of choices", "railroad-abnf-beta\n" + repeated("a=b/b/b/b/b/b/b/b\n", 60000 / kScale)},
      {"railroad rules of loops", "railroad-abnf-beta\n" + repeated("a=*(*b)\n", 130000 / kScale)},
      {"architecture services", "architecture-beta\n" + numbered("service s", "(server)[S]\n", 40000 / kScale)},
      {"architecture junctions", "architecture-beta\n" + numbered("junction j", "\n", 60000 / kScale)},
      {"architecture nested groups", architectureNest(30000 / kScale)},
      {"C4 nested boundaries", "C4Context\n" + numbered("Boundary(b", ", \"B\") {\n", 30000 / kScale) +
                                   repeated("}\n", 30000 / kScale)},
  }, true);
}

// Nested blocks, long names and many categories as a script writes them:
// each ends as a picture a page shows at a readable size, neither wider
// nor taller than a reader scrolls.
TEST(DiagramBudget, NestingAndLongNamesKeepTheSceneReadable) {
  const std::string word(900000 / kScale, 'x');
  const std::pair<const char *, std::string> inputs[] = {
      {"nested highlights", "sequenceDiagram\nA->>B: m\n" + repeated("rect\n", 100000 / kScale) + "A->>B: in\n" +
                                repeated("end\n", 100000 / kScale)},
      {"nested activations", "sequenceDiagram\n" + repeated("A->>+B: m\n", 100000 / kScale)},
      {"ZenUML nested calls", "zenuml\n" + repeated("A.m() {\n", 100000 / kScale) + repeated("}\n", 100000 / kScale)},
      {"timeline section name", "timeline\nsection " + word + "\n2020 : e\n"},
      {"vertical timeline section name", "timeline TD\nsection " + word + "\n2020 : e\n"},
  };
  mermaid::testing::underMemoryLimit([&] {
    for (const auto &[name, text] : inputs) {
      SCOPED_TRACE(name);
      const DiagramSource source = DiagramSource::parse(text);
      ASSERT_FALSE(source.error) << source.error->message;
      const DiagramScene scene = test::drawnScene(source);
      EXPECT_LT(scene.size.width, 8000);
      EXPECT_LT(scene.size.height, 200000);
    }
  });
}

// A section's name wraps beside or above its periods and is cut after a
// few lines; its band keeps the whole name to find and copy, and the
// periods' labels keep their size.
TEST(DiagramBudget, ATimelineSectionNameWrapsAndIsCut) {
  for (const char *direction : {"", " TD"}) {
    for (size_t length : {size_t(232), size_t(20000)}) {
      SCOPED_TRACE(std::string(direction) + " " + std::to_string(length));
      const std::string name(length, 'x');
      const DiagramScene scene =
          test::drawnScene(DiagramSource::parse("timeline" + std::string(direction) + "\nsection " + name + "\n2020 : e\n"));
      EXPECT_LT(scene.size.width, 700);
      EXPECT_LT(scene.size.height, 400);
      EXPECT_EQ(labelsReading(scene, unicode::decodeUtf8(name)), 1u);
    }
  }
}

// Many categories side by side keep the plot within a page's width: their
// bands narrow and their names take two rows, or every k-th is named, none
// over another; one line counts the names left to the description.
TEST(DiagramBudget, ManyCategoriesNarrowTheirBands) {
  for (size_t n : {size_t(60), size_t(365)}) {
    SCOPED_TRACE(n);
    std::string names, values;
    for (size_t i = 0; i < n; ++i) {
      names += (i ? ", d" : "d") + std::to_string(i);
      values += (i ? ", " : "") + std::to_string(10 + i % 7);
    }
    const DiagramScene scene =
        test::drawnScene(DiagramSource::parse("xychart-beta\nx-axis [" + names + "]\nbar [" + values + "]\n"));
    EXPECT_LT(scene.size.width, 1200);
    std::vector<graphics::Rect> named;
    for (const DiagramItem &item : scene.items)
      // The category names, below the plot and above the lines under it.
      if (const auto *line = std::get_if<DiagramTextLine>(&item.payload); line && line->at.y > 290 && line->at.y < 340)
        named.push_back(*item.bounds());
    EXPECT_GT(named.size(), 10u);
    for (size_t i = 1; i < named.size(); ++i) EXPECT_FALSE(named[i].intersects(named[i - 1])) << i;
    // Sixty short names all stand, in two rows; of more, a line says how
    // many are left to the description.
    if (n == 60)
      EXPECT_EQ(named.size(), n);
    else
      EXPECT_EQ(labelsReading(scene, DiagramBudget::moreText(n - named.size(), u"", u"category names")), 1u);
  }
}

}  // namespace
}  // namespace lumard
