// Hostile C4, architecture and block texts on a worker-sized stack, under
// a memory limit in the plain build: each gives a result, with a clear
// error or none.
#include <gtest/gtest.h>

#include <string>

#include "c4_arch_block_hostile_inputs.h"
#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

void expectResults(const std::vector<HostileInput> &inputs, int type) {
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        // Larger texts would stop in the front end, short of the parser.
        EXPECT_LE(input.text.size(), 1048576u) << input.name;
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

TEST(C4ArchitectureBlockRobustness, HostileC4DiagramsGiveAResultOrAClearError) { expectResults(c4HostileInputs(), 12); }

TEST(C4ArchitectureBlockRobustness, HostileArchitectureDiagramsGiveAResultOrAClearError) {
  expectResults(architectureHostileInputs(), 21);
}

TEST(C4ArchitectureBlockRobustness, HostileBlockDiagramsGiveAResultOrAClearError) {
  expectResults(blockHostileInputs(), 18);
}

TEST(C4ArchitectureBlockRobustness, RandomBytesGiveAResultOrAClearError) {
  std::mt19937 rng(31);
  std::string bytes(1 << 18, '\0');
  for (char &c : bytes) c = char(rng());
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const char *header : {"C4Component\n", "architecture-beta\n", "block-beta\n"}) {
        const Summary s = summarize(header + bytes);
        EXPECT_NE(s.type, 0) << header;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << header;
        }
      }
    });
  });
}

// The long loop is found, and reported on the first of its declarations.
TEST(C4ArchitectureBlockRobustness, LongParentLoopsFailOnTheirFirstDeclaration) {
  EXPECT_EQ(summarize(architectureHostileInputs()[0].text).where(), "2:1 `g0` is inside itself");
}

}  // namespace
}  // namespace lumard::mermaid::testing
