// ZenUML bodies: no crash, no hang, no leak, and messages, notes,
// activations and fragments that point at the elements the layout expects.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = "zenuml\n";
  text.append(reinterpret_cast<const char *>(data), size);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  auto kindOf = [&](uint32_t i) { return i < count ? int(e[i].kind) : -1; };
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    check(e[i].style.len == 0 || e[i].kind == 0);  // only a participant carries a colour
    switch (e[i].kind) {
      // A participant declared in a `group { … }` stands in the group's box.
      case 0: check((e[i].parent == LUMARD_NONE || (e[i].parent < i && kindOf(e[i].parent) == 7)) && e[i].shape <= 7); break;
      case 1: check(e[i].a < i && e[i].b < i && kindOf(e[i].a) == 0 && kindOf(e[i].b) == 0); break;
      case 2: check(e[i].a < i && kindOf(e[i].a) == 0 && e[i].extra == 2); break;
      case 3: check(e[i].a < i && kindOf(e[i].a) == 0 && e[i].flags == 0); break;
      case 4: check(e[i].parent == LUMARD_NONE && e[i].shape <= 8); break;
      case 5: check(e[i].parent < i && kindOf(e[i].parent) == 4); break;
      case 6: check(e[i].a < i && kindOf(e[i].a) == 4); break;
      case 7: check(e[i].parent == LUMARD_NONE); break;  // a group's box
      case 8: check(false); break;  // ZenUML writes no destructions
      default: break;
    }
  }
  lumard_diagram_free(r);
  return 0;
}
