// Class and state diagrams laid out on several threads at once give equal
// scenes (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include "FlowSupport.h"
#include "SceneFingerprint.h"

namespace lumard {
namespace {

TEST(ClassLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(
      DiagramSource::parse("classDiagram\n  namespace N {\n    class A {\n      <<interface>>\n      +run()$\n"
                           "      -int x\n    }\n  }\n  A <|-- B : is\n  A \"1\" *-- \"*\" C\n  note for C \"kept\"\n"),
      test::readerStyle());
}

TEST(StateLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(
      DiagramSource::parse("stateDiagram-v2\n  [*] --> A\n  state C {\n    direction LR\n    x --> y\n    --\n"
                           "    state F <<fork>>\n  }\n  A --> C : go\n  C --> K\n  state K <<choice>>\n"
                           "  K --> [*]\n  note left of A : first\n"),
      test::readerStyle());
}

}  // namespace
}  // namespace lumard
