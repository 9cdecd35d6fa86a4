// Every example of the Mermaid examples package reaches the page as a
// scene of its own kind: its drawing, or the box naming its kind; none is
// an error box.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

namespace fs = std::filesystem;
using Kind = DiagramSource::Kind;

// The kind of each example family (the file name before its number).
Kind kindOfFamily(const std::string &family) {
  // Built on the first call and kept for later ones. Keys hold a family's inner hyphens, so each
  // railroad notation needs its own entry.
  static const std::map<std::string, Kind> kinds = {
      {"architecture", Kind::architecture}, {"block", Kind::block},       {"c4", Kind::c4},
      {"class", Kind::classDiagram},        {"cynefin", Kind::cynefin},   {"er", Kind::er},
      {"eventmodeling", Kind::eventmodeling}, {"flowchart", Kind::flowchart}, {"gantt", Kind::gantt},
      {"git", Kind::gitgraph},              {"ishikawa", Kind::ishikawa}, {"kanban", Kind::kanban},
      {"mindmap", Kind::mindmap},           {"packet", Kind::packet},     {"pie", Kind::pie},
      {"quadrant-chart", Kind::quadrant},   {"radar", Kind::radar},       {"railroad", Kind::railroad},
      {"railroad-abnf", Kind::railroad},    {"railroad-ebnf", Kind::railroad}, {"railroad-peg", Kind::railroad},
      {"requirement", Kind::requirement},   {"sankey", Kind::sankey},     {"sequence", Kind::sequence},
      {"state", Kind::state},               {"swimlane", Kind::swimlane}, {"timeline", Kind::timeline},
      {"tree-view", Kind::treeview},        {"treemap", Kind::treemap},   {"usecase", Kind::usecase},
      {"user-journey", Kind::journey},      {"venn", Kind::venn},         {"wardley", Kind::wardley},
      {"xychart", Kind::xychart},
  };
  auto found = kinds.find(family);
  // A family missing from the table gives `unknown`, so a new one shows up as a kind mismatch in
  // the test once its source parses to a real kind.
  return found == kinds.end() ? Kind::unknown : found->second;
}

// Binary mode keeps line endings as stored. A file that can't be opened reads as an empty string,
// with no error here.
std::string read(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(MermaidExamples, EachGivesASceneOfItsKind) {
  const PageLayoutStyle style = test::readerStyle();
  size_t count = 0;
  for (const auto &entry : fs::directory_iterator(fs::path(LUMARD_FIXTURES_DIR) / "mermaid" / "examples")) {
    if (entry.path().extension() != ".mmd") continue;
    const std::string name = entry.path().stem().string();
    // Directory order is unspecified, so a failure is identified by the example's name.
    SCOPED_TRACE(name);
    ++count;
    const DiagramSource source = DiagramSource::parse(read(entry.path()));
    const DiagramScene scene = DiagramRenderer::scene(source, style);
    // Infinity would pass the width check below, so finiteness is tested apart.
    EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
    EXPECT_GT(scene.size.width, 0);
    const std::string description = unicode::encodeUtf8(scene.description);
    EXPECT_FALSE(source.error) << description;
    // Cuts at the last hyphen: "quadrant-chart-03" gives "quadrant-chart", where the first would
    // give "quadrant". Without a hyphen the whole name is kept.
    const Kind kind = kindOfFamily(name.substr(0, name.rfind('-')));
    EXPECT_EQ(source.kind, kind);
    // Until the kind's layout lands, the box names the kind.
    const std::string notDrawn = "This " + std::string(DiagramSource::kindName(kind)) + " isn't drawn yet.";
    // `rfind` from position 0 tests for a prefix. Any description starting with "This " must name
    // the expected kind; text may follow.
    if (description.rfind("This ", 0) == 0) EXPECT_EQ(description.rfind(notDrawn, 0), 0u) << description;
  }
  // Exact, so adding or removing an example means changing it; an empty directory would otherwise
  // pass unchecked.
  EXPECT_EQ(count, 81u);
}

}  // namespace
}  // namespace lumard
