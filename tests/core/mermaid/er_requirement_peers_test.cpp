// Entity-relationship and requirement diagrams written for other renderers
// (the examples package's among them), and one line per statement form
// their grammars accept: all parse without error.
#include <gtest/gtest.h>

#include <utility>

#include "diagram_support.h"
#include "peer_samples.h"

namespace lumard::mermaid::testing {
namespace {

TEST(ErRequirementPeers, EverySampleParsesWithoutError) {
  const std::filesystem::path mermaid = std::filesystem::path(LUMARD_FIXTURES_DIR) / "mermaid";
  auto samples = peerSamples(mermaid / "er-requirement-peers");
  for (PeerSample &s : peerSamples(mermaid / "examples"))
    if (s.prefix == "er" || s.prefix == "requirement") samples.push_back(std::move(s));
  for (const PeerSample &s : samples) {
    const Parsed p = parse(s.text);
    EXPECT_EQ(p.type, s.prefix == "er" ? 5 : 10) << s.origin;
    EXPECT_FALSE(p.hasError) << s.origin << ": " << p.where();
    EXPECT_GT(p.elements.size(), 1u) << s.origin;
  }
  EXPECT_GE(samples.size(), 38u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
