// Hostile Wardley maps parsed on a worker-sized stack, under a memory limit
// in the plain build: each gives elements or a clear error.
#include <gtest/gtest.h>

#include "diagram_support.h"
#include "wardley_hostile_inputs.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

TEST(WardleyRobustness, HostileMapsGiveElementsOrAClearError) {
  const std::vector<HostileInput> inputs = wardleyHostileInputs(1);
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (size_t i = 0; i < inputs.size(); ++i) {
        const HostileInput &input = inputs[i];
        EXPECT_LE(input.text.size(), size_t(1) << 20) << input.name;
        const Summary s = summarize(input.text);
        EXPECT_EQ(s.type, 30) << input.name;
        // The repeated pipelines and the links are a valid map.
        if (i < 2) {
          EXPECT_FALSE(s.hasError) << input.name << ": " << s.error;
        }
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
          EXPECT_GE(s.line, 2u) << input.name;
        }
      }
    });
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
