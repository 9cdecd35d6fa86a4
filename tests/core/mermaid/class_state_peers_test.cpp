// Class and state diagrams written for other renderers, and one line per
// statement form their grammars accept: all parse without error.
#include <gtest/gtest.h>

#include "diagram_support.h"
#include "peer_samples.h"

namespace lumard::mermaid::testing {
namespace {

TEST(ClassStatePeers, EverySampleParsesWithoutError) {
  const auto samples = peerSamples(std::filesystem::path(LUMARD_FIXTURES_DIR) / "mermaid" / "class-state-peers");
  for (const PeerSample &s : samples) {
    const Parsed p = parse(s.text);
    EXPECT_EQ(p.type, s.prefix == "class" ? 3 : 4) << s.origin;
    EXPECT_FALSE(p.hasError) << s.origin << ": " << p.where();
    EXPECT_GT(p.elements.size(), 1u) << s.origin;
  }
  EXPECT_GE(samples.size(), 90u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
