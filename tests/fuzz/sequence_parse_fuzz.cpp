// Sequence bodies: no crash, no leak, and messages, notes and fragments that
// point at the elements the layout expects.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

// The fixed header line is put first, so the fuzzer's bytes are read as the body of a sequence
// diagram and none are spent on finding a diagram type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = "sequenceDiagram\n";
  text.append(reinterpret_cast<const char *>(data), size);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  // An index at or past count gives -1, which equals no kind, so a single comparison in the switch
  // checks both the range and the kind of a reference.
  auto kindOf = [&](uint32_t i) { return i < count ? int(e[i].kind) : -1; };
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    switch (e[i].kind) {
      case 0: check(e[i].parent == LUMARD_NONE || kindOf(e[i].parent) == 7); break;
      // Both ends must also stand earlier in the array than this element; kind 2 below has no such
      // order check, and its b may be absent.
      case 1: check(e[i].a < i && e[i].b < i && kindOf(e[i].a) == 0 && kindOf(e[i].b) == 0); break;
      case 2: check(kindOf(e[i].a) == 0 && (e[i].b == LUMARD_NONE || kindOf(e[i].b) == 0)); break;
      case 3: case 8: check(kindOf(e[i].a) == 0); break;
      case 4: check(e[i].parent == LUMARD_NONE || kindOf(e[i].parent) == 4); break;
      case 5: check(kindOf(e[i].parent) == 4); break;
      case 6: check(kindOf(e[i].a) == 4); break;
      default: break;
    }
  }
  lumard_diagram_free(r);
  return 0;
}
