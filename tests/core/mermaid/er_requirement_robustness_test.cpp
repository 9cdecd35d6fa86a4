// Hostile entity-relationship and requirement texts on a worker-sized
// stack, under a memory limit in the plain build: each gives a result, with
// a clear error or none.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"
#include "er_requirement_hostile_inputs.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

void expectResults(const std::vector<HostileInput> &inputs, int type) {
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_EQ(s.type, type) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
          EXPECT_GE(s.line, 1u) << input.name;
          EXPECT_GE(s.column, 1u) << input.name;
        }
      }
    });
  });
}

TEST(ErRequirementRobustness, HostileErDiagramsGiveAResultOrAClearError) { expectResults(erHostileInputs(), 5); }

TEST(ErRequirementRobustness, HostileRequirementDiagramsGiveAResultOrAClearError) {
  expectResults(requirementHostileInputs(), 10);
}

// Each piece of a requirement `class` list copies the class name: past the
// builder's budget the line ends with the too-large error.
TEST(ErRequirementRobustness, ClassListsStopAtTheBudget) {
  std::string text = "requirementDiagram\nclass a";
  while (text.size() < 500000) text += ",a";
  const Summary s = summarize(text + " " + std::string(500000, 'c') + "\n");
  EXPECT_EQ(s.where(), "2:1 the diagram is too large");
}

// 50,000 nested subgraphs closed again, then one `end` too many: the stack of
// open subgraphs is a list, never recursion.
TEST(ErRequirementRobustness, DeepSubgraphsCloseInOrder) {
  std::string text = "erDiagram\n";
  for (int i = 0; i < 50000; ++i) text += "subgraph s\n";
  for (int i = 0; i < 50000; ++i) text += "end\n";
  const Summary s = summarize(text + "end\n");
  EXPECT_EQ(s.where(), "100002:1 `end` without a subgraph");
  EXPECT_EQ(s.elements, 50001u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
