// The timeline and tree-view parsers: statements as tables of the elements
// they leave, then inputs at the size limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

// Turns the elements of timelines and tree views into lines of text and compares them with tables,
// then runs both parsers on very large and random inputs. Each line starts with the element's
// index and names its parent by index, so a tree can be followed through the expected text. The
// large inputs go through summarize on a small stack and, unlike a table row, are checked only for
// type, absence of errors and, where known, the number of elements.
std::string parentOf(const Element &e) { return e.raw.parent == LUMARD_NONE ? "-" : std::to_string(e.raw.parent); }

// Every element as "index kind/flags/extra parent label [style]".
std::string all(const Parsed &p) {
  std::string out;
  for (size_t i = 0; i < p.elements.size(); ++i) {
    const Element &e = p.elements[i];
    out += std::to_string(i) + " " + std::to_string(e.raw.kind) + "/" + std::to_string(e.raw.flags) + "/" +
           std::to_string(e.raw.extra) + " " + parentOf(e) + " " + e.label + (e.style.empty() ? "" : " [" + e.style + "]") +
           "\n";
  }
  // An error adds a line of its own, so each row that expects none also checks that the parse
  // succeeded.
  if (p.hasError) out += "error " + p.where() + "\n";
  return out;
}

struct Case {
  const char *text;
  const char *expected;
};

void runTable(int type, const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.type, type) << c.text;
    EXPECT_EQ(all(p), c.expected) << c.text;
  }
}

// Element 0 is the header, then kind 1 is a section, 2 a period and 3 an event. A period's parent
// is its section and an event's is its period. An event with no period before it in its section is
// dropped, as `: Launch` and `: Lost` are, and so is an empty one between two colons. `accDescr B`
// without a colon leaves nothing, and the description after it keeps `#38;` undecoded.
TEST(TimelineParser, Statements) {
  runTable(14, {
      {"timeline TD\n", "0 0/0/1 - \n"},
      {"timeline TB", "0 0/0/1 - \n"},
      {"timeline STD", "0 0/0/1 - \n"},
      {"timeline\n", "0 0/0/0 - \n"},
      {"timeline\n2021 : Launch : Growth", "0 0/0/0 - \n1 2/0/0 - 2021\n2 3/0/0 1 Launch\n3 3/0/0 1 Growth\n"},
      {"timeline\n2021\n: Launch\n  : Growth\r\n", "0 0/0/0 - \n1 2/0/0 - 2021\n2 3/0/0 1 Launch\n3 3/0/0 1 Growth\n"},
      {"timeline\n: Launch\nsection S\n: Lost\n", "0 0/0/0 - \n1 1/0/0 - S\n"},
      {"timeline\n2021 : : Launch :", "0 0/0/0 - \n1 2/0/0 - 2021\n2 3/0/0 1 Launch\n"},
      {"timeline\n0 : a\nsection Early years\n1990 : Start\nsection\n",
       "0 0/0/0 - \n1 2/0/0 - 0\n2 3/0/0 1 a\n3 1/0/0 - Early years\n4 2/0/0 3 1990\n5 3/0/0 4 Start\n6 1/0/0 - \n"},
      {"timeline\nsectional : x", "0 0/0/0 - \n1 2/0/0 - sectional\n2 3/0/0 1 x\n"},
      // A colon splits only before a blank or at the line's end: addresses,
      // ratios and times inside a period or an event stay whole.
      {"timeline\n2024 : Docs at https://example.com/notes\n2025 : Ratio 3:1 reached",
       "0 0/0/0 - \n1 2/0/0 - 2024\n2 3/0/0 1 Docs at https://example.com/notes\n3 2/0/0 - 2025\n"
       "4 3/0/0 3 Ratio 3:1 reached\n"},
      {"timeline\n10:30 :\tStand-up at 10:45:\n:Late: start",
       "0 0/0/0 - \n1 2/0/0 - 10:30\n2 3/0/0 1 Stand-up at 10:45\n3 3/0/0 1 Late\n4 3/0/0 1 start\n"},
      {"timeline\nQ1 #38; Q2 : Launch<br>Party", "0 0/0/0 - \n1 2/0/0 - Q1 & Q2\n2 3/0/0 1 Launch\nParty\n"},
      {"timeline\ntitle: History :\naccTitle: A t\naccDescr B\naccDescr : d #38;",
       "0 0/0/0 - \n1 251/0/0 - History\n2 252/0/0 - A t\n3 253/0/0 - d #38;\n"},
  });
}

// There's no header element, so the header alone gives an empty list. Flag 1 marks a node with
// children or a name ending in a slash, though a bare `/` needs children for it; flag 2 marks an
// `icon()`, even an empty one. The parent is the nearest earlier node with less indentation: ` d`,
// one blank in, skips `b` at two and goes under `a`.
TEST(TreeViewParser, Statements) {
  runTable(32, {
      {"treeView-beta\nsrc/\n    notes.txt", "0 0/1/0 - src/\n1 0/0/0 0 notes.txt\n"},
      {"treeView-beta\ndocs\n\treadme.md", "0 0/1/0 - docs\n1 0/0/0 0 readme.md\n"},
      {"treeView-beta\na\n  b\n    c\n d", "0 0/1/0 - a\n1 0/1/0 0 b\n2 0/0/0 1 c\n3 0/0/0 0 d\n"},
      {"treeView-beta\nlogo.png icon(image)\nx icon()\na icon(b) icon(c)",
       "0 0/2/0 - logo.png [image]\n1 0/2/0 - x\n2 0/2/0 - a icon(b) [c]\n"},
      {"treeView-beta\n\"My Files/\"\n/\n/\n  x", "0 0/1/0 - My Files/\n1 0/0/0 - /\n2 0/1/0 - /\n3 0/0/0 2 x\n"},
      {"treeView-beta\naccTitle: Project layout\naccTitle Project layout\naccTitle\naccDescr :x:",
       "0 252/0/0 - Project layout\n1 252/0/0 - Project layout\n2 252/0/0 - \n3 253/0/0 - x\n"},
      {"treeView-beta\ntitle Files\n  \t \n  a  \r\n", "0 0/1/0 - title Files\n1 0/0/0 0 a\n"},
      {"treeView-beta", ""},
  });
}

struct Hostile {
  const char *name;
  std::string text;
  int type;
  uint64_t elements;  // 0: any count
};

std::vector<Hostile> hostile() {
  constexpr size_t kMiB = (1 << 20) - 16;  // the front end takes up to 1 MiB
  std::vector<Hostile> out;
  std::string periods = "timeline\n";
  for (int i = 0; i < 500000; ++i) periods += "x\n";
  out.push_back({"500,000 one-byte periods", periods, 14, 500001});
  std::string events = "timeline\n2021";
  while (events.size() + 2 <= kMiB) events += ":e";
  out.push_back({"one period, half a million events", events, 14, 0});
  // The deepest tree whose indentation fits in the front end's megabyte.
  std::string deep = "treeView-beta\n";
  // A node at depth d takes d + 2 bytes, so 1,440 levels take 1,036,080 + 2,880 bytes, just under
  // 1,048,576.
  for (int depth = 0; depth < 1440; ++depth) deep += std::string(size_t(depth), ' ') + "n\n";
  out.push_back({"a tree 1,440 levels deep", deep, 32, 1440});
  // Two elements, the header and the period. The tree view below expects one, since it has no
  // header element.
  out.push_back({"a 1 MiB period", "timeline\n" + std::string(kMiB - 10, 'p'), 14, 2});
  out.push_back({"a 1 MiB node", "treeView-beta\n" + std::string(kMiB - 20, 'n') + " icon(x)", 32, 1});
  // The fixed seed gives the same bytes on every run.
  std::mt19937 rng(65);
  for (const char *header : {"timeline\n", "treeView-beta\n"}) {
    std::string bytes = header;
    // About a quarter of the bytes are drawn from line feed, blank, colon and tab, so the noise
    // still breaks into lines, indentation and events.
    for (int i = 0; i < 200000; ++i) bytes += char(rng() % 4 == 0 ? "\n :\t"[rng() % 4] : char(rng()));
    // Both headers start with `t`, so the second letter tells them apart.
    out.push_back({"random bytes", bytes, header[1] == 'i' ? 14 : 32, 0});
  }
  return out;
}

TEST(TimelineTreeViewRobustness, HostileInputsParseWithoutFailure) {
  // Built out here, so the small stack is used only for parsing and checking.
  const auto inputs = hostile();
  onSmallStack([&] {
    for (const Hostile &input : inputs) {
      const Summary s = summarize(input.text);
      EXPECT_EQ(s.type, input.type) << input.name;
      EXPECT_FALSE(s.hasError) << input.name << ": " << s.where();
      if (input.elements) EXPECT_EQ(s.elements, input.elements) << input.name;
    }
  });
}

// Each line is indented one blank more than the last, so every node is the only child of the one
// before: the last, at index 99, has parent 98, and that one carries flag 1 for having a child.
TEST(TreeViewParser, DeepTreeNests) {
  std::string text = "treeView-beta\n";
  for (int depth = 0; depth < 100; ++depth) text += std::string(size_t(depth), ' ') + "n\n";
  const Parsed p = parse(text);
  ASSERT_EQ(p.elements.size(), 100u);
  EXPECT_EQ(p.elements.back().raw.parent, 98u);
  EXPECT_EQ(p.elements[98].raw.flags, 1);
}

}  // namespace
}  // namespace lumard::mermaid::testing
