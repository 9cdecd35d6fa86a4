// Hostile class and state texts on a worker-sized stack, under a memory
// limit in the plain build: each gives a result, with a clear error or none.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "class_state_hostile_inputs.h"
#include "diagram_support.h"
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

TEST(ClassStateRobustness, HostileClassDiagramsGiveAResultOrAClearError) { expectResults(classHostileInputs(), 3); }

TEST(ClassStateRobustness, HostileStateDiagramsGiveAResultOrAClearError) { expectResults(stateHostileInputs(), 4); }

// What fan-out and long paths would emit ends at the builder's budget.
TEST(ClassStateRobustness, LongNamespacePathsStopAtTheBudget) {
  std::string path = "classDiagram\nnamespace a";
  while (path.size() < 1000000) path += ".a";
  const Summary s = summarize(path + " {\n}\n");
  EXPECT_EQ(s.where(), "2:1 the diagram is too large");
}

}  // namespace
}  // namespace lumard::mermaid::testing
