// Block diagram shapes readers met drawn badly, generated in a few dozen
// variants and read by the layout checker: a grid of one column whose
// labelled links skip blocks, so their ways run round the grid's outside,
// where no place inside the grid is on their lines; each label stands on
// its own line there, not on a neighbour's. A composite of one column in a
// wider grid, whose links from its first blocks skip others: the one line
// beside its blocks inside the grid holds one way, and a labelled link's
// way goes round outside rather than along it. A row that wraps once its
// gaps widen for labels parts its rows for the labels of links that now
// join blocks one above the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SceneReading.h"
#include "diagramcheck/SourceKit.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"
#include "engine/style/PageLayoutStyle.h"
#include "tools/ShapeVariants.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> words = {"client", "store", "token ship", "review", "index", "payment 2"};
// Shapes as wide as their cell, so no way runs down inside the column.
const std::vector<std::string> shapes = {"[\"%\"]", "(\"%\")", "[[\"%\"]]", "{{\"%\"}}"};

std::string block(Rng &rng, SourceWriter &out, int i, const std::vector<std::string> &from = shapes) {
  std::string shape = rng.pick(from);
  const std::string id = "n" + std::to_string(i);
  const std::string text = out.shows(id, out.name(rng.pick(words) + " " + std::to_string(i)));
  shape.replace(shape.find('%'), 1, text);
  return id + shape;
}

// A link from block `from` to block `to`, labelled by chance `labelled`.
std::string link(Rng &rng, SourceWriter &out, int from, int to, int k, double labelled) {
  const std::string a = "n" + std::to_string(from), b = "n" + std::to_string(to);
  if (!rng.chance(labelled)) return a + " --> " + b;
  return a + " -- " + quoted(out.linkLabel(rng.pick(words) + " " + std::to_string(200 + k), a, b)) + " --> " + b;
}

// One column of blocks, some spaces between; links from a block to one two
// or more rows down, a few of them labelled, which go round the column.
Generated blockColumnRing(Rng &rng) {
  SourceWriter out;
  out.g.source = "block-beta\n";
  out.line("columns 1");
  const int n = rng.between(6, 10);
  for (int i = 0; i < n; ++i) {
    out.line(block(rng, out, i));
    if (rng.chance(0.2)) out.line("space");
  }
  for (int i = 0; i + 1 < n; ++i) out.line("n" + std::to_string(i) + " --> n" + std::to_string(i + 1));
  const int far = rng.between(2, 4);
  for (int k = 0; k < far; ++k) {
    const int from = rng.between(0, n - 3), to = rng.between(from + 2, n - 1);
    out.line(link(rng, out, from, to, k, 0.6));
  }
  return out.g;
}

// Shapes narrower than their cell too, which links enter from the side.
const std::vector<std::string> anyWidth = {"[\"%\"]", "{\"%\"}", "((\"%\"))", "[(\"%\")]", "[/\"%\"/]"};

// A composite of one column, first in a grid of several; links from its
// first two blocks to blocks further down, some labelled.
Generated blockNarrowComposite(Rng &rng) {
  SourceWriter out;
  out.g.source = "block-beta\n";
  out.line("columns " + std::to_string(rng.between(3, 6)));
  out.line("block:g0");
  out.line("columns 1", 2);
  const int n = rng.between(6, 9);
  for (int i = 0; i < n; ++i) {
    out.line(block(rng, out, i, anyWidth), 2);
    if (rng.chance(0.2)) out.line("space", 2);
  }
  out.line("end");
  const int links = rng.between(5, 8);
  for (int k = 0; k < links; ++k) {
    const int from = rng.between(0, 2), to = rng.between(from + 2, n - 1);
    out.line(link(rng, out, from, to, k, 0.5));
  }
  return out.g;
}

// A composite choosing its own columns, inside a grid of one column, whose
// blocks of long names fill a row until the gaps widen for labelled links
// between neighbours; then the row wraps, and a link between blocks that
// stood side by side joins blocks one above the other.
Generated blockWrappingRow(Rng &rng) {
  static const std::vector<std::string> longNames = {"ledger token review signal", "render server cache order",
                                                     "payment queue update", "fetch index client store"};
  SourceWriter out;
  out.g.source = "block-beta\n";
  out.line("columns 1");
  out.line("block:g0");
  const int n = rng.between(4, 5);
  for (int i = 0; i < n; ++i) {
    const std::string id = "n" + std::to_string(i);
    out.line(id + "[\"" + out.shows(id, out.name(rng.pick(longNames) + " " + std::to_string(i))) + "\"]", 2);
  }
  out.line("end");
  for (int i = 0; i + 1 < n; ++i) out.line(link(rng, out, i, i + 1, i, 0.7));
  return out.g;
}

bool lanes(Invariant i) { return i == Invariant::edgesTogether; }
bool labels(Invariant i) { return i == Invariant::labelAway; }

TEST(BlockShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"block labels on links round a column", K::block, blockColumnRing, labels},
                   {"block links from a narrow composite", K::block, blockNarrowComposite, lanes},
                   {"block labels in a row that wraps", K::block, blockWrappingRow, labels}},
                  variants,
                  0xb10c0000ull);
}

// A block source with its blocks and link labels noted for the checker: a
// block line's quoted text is its name, a link line's (a -- "text" --> b)
// its label.
Generated noted(const std::string &source) {
  SourceWriter out;
  for (const auto &[line, text] : quotedLines(source)) {
    const size_t first = line.find_first_not_of(' '), quote = line.find('"');
    if (first == std::string::npos || quote == std::string::npos) continue;
    if (const size_t arrow = line.find("-->"); arrow != std::string::npos) {
      out.linkLabel(text, line.substr(first, line.find(' ', first) - first), line.substr(arrow + 4));
    } else {
      const size_t open = line.find_first_of("[({>", first);
      out.shows(line.substr(first, open - first), out.name(text));
    }
  }
  out.g.source = source;
  return out.g;
}

// A link label as the seed drew it, its long word wrapped in three lines
// at the link labels' width over another link's line: where no place by
// its own line alone holds it at that width, it is wrapped wider.
TEST(BlockShapes, ALabelWithNoPlaceByItsOwnLineAloneTriesWiderWraps) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string source = R"(block-beta
  columns 4
  n0["Interoperabilityconsiderations0withoutanyspaces"]
  space
  n1["signal merge account index queue ledger account server token signal 1"]
  n2["token invoice payment 2"]
  n3(["invoice 3"])
  n4["signal account store 4"]
  space
  n5(["update update 5"])
  n6["order invoice client 6"]
  n7["H"]:4
  n8["check signal<br>check invoice signal 8"]:2
  n0 -- "invoice account route client render ship ledger merge store report check signal route client token signal 200" --> n1
  n0 -- "Interoperabilityconsiderations201withoutanyspaces" --> n2
  n2 --> n3
  n0 --> n4
  n2 --> n7
  n1 -- "U" --> n4
  n3 --> n6
  n6 -- "V" --> n4
)";
  for (const Finding &f : checkGenerated(DiagramSource::Kind::block, noted(source)))
    EXPECT_NE(f.invariant, Invariant::labelAway) << f.detail;
}

// Two blocks side by side joined by an arrow across the gap between them,
// its line shorter than its head: the line stops by the block it leaves,
// the head's tip touches the one it enters, and it reads as the link
// between them, its label standing by it.
TEST(BlockShapes, AnArrowAcrossTheGapBetweenTwoBlocksJoinsThem) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (const char *link : {"a --> b", "a -- \"S\" --> b", "b --> a"}) {
    SCOPED_TRACE(link);
    const std::string source = std::string("block-beta\n  columns 2\n  a[\"left block\"]\n  b[\"right block\"]\n  ") +
                               link + "\n";
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(source), PageLayoutStyle::readerDefault());
    const SceneReading reading = read(scene);
    int joining = 0;
    for (const SceneItem &item : reading.items) {
      if (item.role != Role::edge) continue;
      const SceneItem *from = reading.item(item.endNodes[0]), *to = reading.item(item.endNodes[1]);
      joining += from && to && from != to && from->role == Role::node && to->role == Role::node;
    }
    EXPECT_EQ(joining, 1);
    for (const Finding &f : checkGenerated(DiagramSource::Kind::block, noted(source)))
      EXPECT_NE(f.invariant, Invariant::labelAway) << f.detail;
  }
}

}  // namespace
}  // namespace lumard::diagramcheck
