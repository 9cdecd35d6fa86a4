// Hostile diagram texts on a worker-sized stack, under a memory limit in
// the plain build: each gives a result, with a clear error or none.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "diagram_support.h"
#include "worker_limits.h"
#include "hostile_inputs.h"

namespace lumard::mermaid::testing {
namespace {

// Runs summarize over three sets of hostile texts and one deeply nested directive, checking the
// form of the outcome and not its content. Each set is built before the memory limit and the small
// stack wrap the loop, so neither applies to building it. An error must come with a message, and
// in this first test with a line and column counted from 1.
TEST(DiagramRobustness, HostileFrontEndInputsGiveAResultOrAClearError) {
  const auto inputs = frontEndHostileInputs();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_GE(s.type, 0) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
          EXPECT_GE(s.line, 1u) << input.name;
          EXPECT_GE(s.column, 1u) << input.name;
        }
      }
    });
  });
}

TEST(DiagramRobustness, HostileFlowchartsGiveAResultOrAClearError) {
  const auto inputs = flowchartHostileInputs();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_GE(s.type, 1) << input.name;
        // The cap of 2^20 elements holds whether or not the parse ended in an error.
        EXPECT_LE(s.elements, 1048576u) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
        }
      }
    });
  });
}

TEST(DiagramRobustness, HostileSequencesGiveAResultOrAClearError) {
  const auto inputs = sequenceHostileInputs();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const HostileInput &input : inputs) {
        Summary s = summarize(input.text);
        EXPECT_EQ(s.type, 2) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
        }
      }
    });
  });
}

TEST(DiagramRobustness, DeepDirectivesKeepTheirOuterEntries) {
  std::string text = "%%{init: {\"theme\": \"dark\", \"x\": ";
  // Each turn opens one more object and none is closed, so the directive breaks off 200,000 levels
  // down. Only the theme, written before the nesting, must come through.
  for (int i = 0; i < 200000; ++i) text += "{\"a\":";
  onSmallStack([&] {
    Parsed p = parse(text + "\npie");
    EXPECT_EQ(p.config(), std::vector<std::string>{"config.theme=dark"});
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
