// Class and state bodies (the first byte picks which): no crash, no leak,
// and references that point at the elements the layouts expect.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

// The lowest bit of the first byte picks the header and the remaining bytes become the body, so
// 0x03 gives a state diagram and 0x02 a class one. Empty input parses the bare class header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const bool state = size > 0 && (data[0] & 1);
  std::string text = state ? "stateDiagram-v2\n" : "classDiagram\n";
  if (size > 0) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  // An index past the array, as LUMARD_NONE is, gives -1, so comparing with a kind also proves the
  // reference is present and in range before e is read.
  auto kindOf = [&](uint32_t i) { return i < count ? int(e[i].kind) : -1; };
  // Only a result of the type its header asks for must hold an element.
  check(count > 0 || lumard_diagram_type(r) != (state ? 4 : 3));
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    const uint32_t p = e[i].parent;
    if (!state) {
      switch (e[i].kind) {
        case 1: check(p == LUMARD_NONE || kindOf(p) == 6); break;
        case 2: case 3: check(kindOf(p) == 1); break;
        case 4: check(kindOf(e[i].a) == 1 && kindOf(e[i].b) == 1); break;
        case 5: check(e[i].a == LUMARD_NONE || kindOf(e[i].a) == 1); break;
        // A parent must come earlier in the array, so a chain such as 5, 3, 0 keeps falling and
        // cannot loop.
        case 6: check(p == LUMARD_NONE || (p < i && kindOf(p) == 6)); break;
        // A class or style names a class, or a namespace it colours.
        case 8: case 9: check(kindOf(e[i].a) == 1 || kindOf(e[i].a) == 6); break;
        default: break;
      }
    } else {
      switch (e[i].kind) {
        case 1: check(p == LUMARD_NONE || kindOf(p) == 1 || kindOf(p) == 4); break;
        case 2: check(kindOf(e[i].a) == 1 && kindOf(e[i].b) == 1); break;
        case 3: check(kindOf(e[i].a) == 1 && e[i].extra <= 1); break;
        case 4: check(kindOf(p) == 1); break;
        case 6: case 7: check(kindOf(e[i].a) == 1); break;
        default: break;
      }
    }
  }
  // Comes last because the loop still reads the elements through e.
  lumard_diagram_free(r);
  return 0;
}
