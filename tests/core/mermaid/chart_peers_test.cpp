// Pie and XY charts written for other renderers, and the chart examples of
// the examples package: all parse without error, but for the ones marked
// refused.
#include <gtest/gtest.h>

#include <map>

#include "diagram_support.h"
#include "peer_samples.h"

namespace lumard::mermaid::testing {
namespace {

TEST(ChartPeers, EverySampleParsesWithoutError) {
  const std::filesystem::path fixtures = std::filesystem::path(LUMARD_FIXTURES_DIR) / "mermaid";
  const std::map<std::string, int> types{{"pie", 8}, {"quadrant", 9}, {"xychart", 17}, {"radar", 22}};
  std::vector<PeerSample> samples = peerSamples(fixtures / "chart-peers");
  for (PeerSample &s : peerSamples(fixtures / "examples"))
    if (types.count(s.prefix)) samples.push_back(std::move(s));
  for (const PeerSample &s : samples) {
    const Parsed p = parse(s.text);
    EXPECT_EQ(p.type, types.at(s.prefix)) << s.origin;
    // A comment after a slice's value is no comment to this parser: the
    // value must be a number and nothing else.
    EXPECT_EQ(p.hasError, s.origin.find("(refused") != std::string::npos) << s.origin << ": " << p.where();
  }
  EXPECT_GE(samples.size(), 60u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
