// Entity-relationship and requirement diagrams laid out on several threads
// at once give equal scenes (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include "FlowSupport.h"
#include "SceneFingerprint.h"

namespace lumard {
namespace {

TEST(ERLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(
      DiagramSource::parse("erDiagram\n  subgraph G [Group]\n    subgraph H [Inner]\n      A {\n        int id PK \"key\"\n"
                           "        string name\n      }\n    end\n  end\n  A ||--o{ B : has\n  B }|.-|| C\n"
                           "  classDef hot fill:#fcc\n  class C hot\n"),
      test::readerStyle());
}

TEST(RequirementLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(
      DiagramSource::parse("requirementDiagram\n  requirement r {\n    id: 1\n    text: $$x^2$$ and more\n"
                           "    risk: high\n  }\n  element e {\n    type: sim\n  }\n  e - satisfies -> r\n"
                           "  r - contains -> s\n"),
      test::readerStyle());
}

}  // namespace
}  // namespace lumard
