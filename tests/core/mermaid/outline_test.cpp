// The outline parser: mind maps, kanban boards and Ishikawa diagrams read as
// indented nodes with shapes, classes, metadata, icons and accessibility
// lines.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

// Turns a parsed outline into text, one line per element, so that a whole tree can be compared
// with one expected string. `show` prints a single element, `all` joins the elements in source
// order and puts an error last, and the case table compares the outcome for each text. Nodes refer
// to their parents by index, which `show` resolves to ids to keep the expected strings readable.
// The diagram type is not part of that text, so it is checked separately, and a last test builds a
// nesting too deep to write out.
std::string show(const Parsed &p, const Element &e) {
  // `at` throws on an index outside the elements, so a broken parent link fails the test instead
  // of reading past the end.
  auto name = [&](uint32_t i) { return i == LUMARD_NONE ? std::string("-") : p.elements.at(i).id; };
  const std::string at = " @" + std::to_string(e.raw.line);
  switch (e.raw.kind) {
    case 0:
      // Depth comes from the `extra` field, and bit 0 of the flags marks a Markdown label. The
      // icon is printed just when there is one, which keeps the other expected lines short.
      return "node " + e.id + " [" + e.label + "] shape " + std::to_string(e.raw.shape) + " depth " +
             std::to_string(e.raw.extra) + " parent " + name(e.raw.parent) + (e.raw.flags & 1 ? " md" : "") +
             (e.style.empty() ? "" : " icon " + e.style) + at;
    // An attribute names its node through `a`, not through `parent`.
    case 1: return "attr " + name(e.raw.a) + " " + e.id + "=" + e.label + at;
    case 252: return "accTitle " + e.label + at;
    case 253: return "accDescr " + e.label + at;
    // A kind the outline cases don't expect still prints a line, so it can't slip through the
    // comparison.
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

std::string all(const Parsed &p) {
  std::string out;
  for (const Element &e : p.elements) out += show(p, e) + "\n";
  // The elements read before a failure are printed as well, so a case can pin down both what was
  // kept and where reading stopped.
  if (p.hasError) out += "error " + p.where() + "\n";
  return out;
}

struct Case {
  const char *text;
  const char *expected;
};

TEST(OutlineParser, Cases) {
  // Ids such as `n0` are numbered over the nodes without an id of their own: after `r` as `n0`,
  // five named nodes pass and `my (note)` is `n1`. The brackets set the shape, from 0 for none to
  // 6 for `{{hex}}`. A later `::icon` replaces an earlier one, and one ahead of the first node is
  // dropped. Entities are decoded once, so `&amp;lt;` ends as `&lt;`. An `accTitle` without a
  // colon leaves neither an element nor an error.
  const Case cases[] = {
      {"mindmap\n  root((Centre))\n    Idea A\n      Detail\n",
       "node root [Centre] shape 3 depth 0 parent - @2\n"
       "node n0 [Idea A] shape 0 depth 1 parent root @3\n"
       "node n1 [Detail] shape 0 depth 2 parent n0 @4\n"},
      // A second line at the root's indentation is the root's child.
      {"mindmap\n  R\n    A\n  B\n",
       "node n0 [R] shape 0 depth 0 parent - @2\nnode n1 [A] shape 0 depth 1 parent n0 @3\n"
       "node n2 [B] shape 0 depth 1 parent n0 @4\n"},
      // On a board it starts a new column.
      {"kanban\n  Todo\n    c1\n  Done\n",
       "node n0 [Todo] shape 0 depth 0 parent - @2\nnode n1 [c1] shape 0 depth 1 parent n0 @3\n"
       "node n2 [Done] shape 0 depth 0 parent - @4\n"},
      {"mindmap\nr\n a1[Task one]\n x(soft)\n y))boom((\n z)puff(\n h{{hex}}\n my (note)\n",
       "node n0 [r] shape 0 depth 0 parent - @2\n"
       "node a1 [Task one] shape 1 depth 1 parent n0 @3\n"
       "node x [soft] shape 2 depth 1 parent n0 @4\n"
       "node y [boom] shape 4 depth 1 parent n0 @5\n"
       "node z [puff] shape 5 depth 1 parent n0 @6\n"
       "node h [hex] shape 6 depth 1 parent n0 @7\n"
       "node n1 [my (note)] shape 0 depth 1 parent n0 @8\n"},
      {"mindmap\nr\n a[\"`**bold**`\"]\n b[`ticks`]\n c[A &amp;lt; B]\n d[A &lt; B #amp; C]\n",
       "node n0 [r] shape 0 depth 0 parent - @2\n"
       "node a [**bold**] shape 1 depth 1 parent n0 md @3\n"
       "node b [`ticks`] shape 1 depth 1 parent n0 @4\n"
       "node c [A &lt; B] shape 1 depth 1 parent n0 @5\n"
       "node d [A < B & C] shape 1 depth 1 parent n0 @6\n"},
      {"kanban\n::icon(fa fa-x)\nTodo\n  card\n    ::icon( fa fa-book )\n    ::icon(fa fa-wallet\n",
       "node n0 [Todo] shape 0 depth 0 parent - @3\n"
       "node n1 [card] shape 0 depth 1 parent n0 icon fa fa-wallet @4\n"},
      {"kanban\nTodo\n  t[Fix] @{ ticket: MC-1, assigned: 'Ann', priority: \"High\" }\n  u @{ no colons, : v }\n",
       "node n0 [Todo] shape 0 depth 0 parent - @2\n"
       "node t [Fix] shape 1 depth 1 parent n0 @3\n"
       "attr t ticket=MC-1 @3\nattr t assigned=Ann @3\nattr t priority=High @3\n"
       "node n1 [u] shape 0 depth 1 parent n0 @4\n"},
      {"mindmap\nr\n  a:::urgent big\n  :::  more\n",
       "node n0 [r] shape 0 depth 0 parent - @2\nnode n1 [a] shape 0 depth 1 parent n0 @3\n"
       "attr n1 class=urgent big @3\nattr n1 class=more @4\n"},
      {"ishikawa\naccTitle no colon\naccDescr: About it \nEffect\n",
       "accDescr About it @3\nnode n0 [Effect] shape 0 depth 0 parent - @4\n"},
      // A tab counts four: one tab nests under three spaces.
      {"mindmap\nr\n   a\n\tb\n",
       "node n0 [r] shape 0 depth 0 parent - @2\nnode n1 [a] shape 0 depth 1 parent n0 @3\n"
       "node n2 [b] shape 0 depth 2 parent n1 @4\n"},
      {"mindmap", ""},
  };
  for (const Case &c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(all(p), c.expected) << c.text;
  }
  // The same body under three headers shows that the keyword alone picks the type, and the last
  // one that its case doesn't matter.
  EXPECT_EQ(parse("mindmap\nr\n").type, 13);
  EXPECT_EQ(parse("kanban\nr\n").type, 20);
  EXPECT_EQ(parse("ISHIKAWA-beta\nr\n").type, 25);
}

// Parent links follow the source however deep it goes; only the depth
// field stops at 254.
TEST(OutlineParser, DeepNestingKeepsParents) {
  std::string text = "mindmap\n";
  // Line i has i blanks, one more than the line before, so element i must have depth i and element
  // i - 1 as its parent.
  for (int i = 0; i < 400; ++i) text += std::string(size_t(i), ' ') + "n\n";
  const Parsed p = parse(text);
  ASSERT_EQ(p.elements.size(), 400u);
  EXPECT_EQ(p.elements[399].raw.parent, 398u);
  // A stored 254 can mean exactly 254 or anything deeper, as elements 254 and 300 show. Code that
  // needs the true depth has to follow the parent links.
  EXPECT_EQ(p.elements[300].raw.extra, 254);
  EXPECT_EQ(p.elements[254].raw.extra, 254);
  EXPECT_EQ(p.elements[253].raw.extra, 253);
}

}  // namespace
}  // namespace lumard::mermaid::testing
