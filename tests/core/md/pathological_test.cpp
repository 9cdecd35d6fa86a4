// Hostile inline input finishes: every input parses, without a hang or a
// deep recursion. The time guard is generous and only catches hangs.
#include "pathological_inputs.h"

#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <chrono>

#include "support/Sanitized.h"

TEST(Pathological, EveryInputFinishes) {
  const size_t size = lumard::test::sanitized() ? 50000 : 250000;
  for (const auto &input : lumard::test::pathologicalInputs(size)) {
    auto begin = std::chrono::steady_clock::now();
    LumardDoc *doc = nullptr;
    ASSERT_EQ(lumard_parse(reinterpret_cast<const uint8_t *>(input.text.data()), input.text.size(), &doc), LUMARD_OK)
        << input.name;
    size_t count = 0;
    const LumardNode *nodes = lumard_doc_nodes(doc, &count);
    EXPECT_GE(count, 1u);
    // Every reachable node's range lies inside the input.
    for (size_t i = 0; i < count; ++i) ASSERT_LE(uint64_t(nodes[i].start) + nodes[i].len, input.text.size()) << input.name;
    lumard_doc_free(doc);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 120.0) << input.name << " (" << input.text.size() << " bytes)";
  }
}
