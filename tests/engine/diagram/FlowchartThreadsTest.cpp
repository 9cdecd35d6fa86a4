// One flowchart laid out on several threads at once gives equal scenes:
// the layout keeps no state between calls (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include "FlowSupport.h"
#include "SceneFingerprint.h"

namespace lumard {
namespace {

TEST(FlowchartLayout, EqualScenesFromSeveralThreads) {
  const DiagramSource source = DiagramSource::parse(
      "flowchart LR\n  subgraph S[Stage $$x^2$$]\n    direction TB\n    a[**Bold**] --> b((Round))\n  end\n"
      "  b -->|go| c{Pick}\n  c -.-> d[(Store)]\n  c ==> a\n  d@{ shape: json, title: T }\n");
  test::expectEqualScenesFromThreads(source, test::readerStyle());
}

}  // namespace
}  // namespace lumard
