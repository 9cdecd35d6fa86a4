// Entity-relationship and requirement bodies (the first byte picks which):
// no crash, no leak, and references that point at the elements the layouts
// expect.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const bool requirement = size > 0 && (data[0] & 1);
  std::string text = requirement ? "requirementDiagram\n" : "erDiagram\n";
  if (size > 0) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  const uint8_t *pool = lumard_diagram_strings(r, &poolLen);
  auto kindOf = [&](uint32_t i) { return i < count ? int(e[i].kind) : -1; };
  check(count > 0 && e[0].kind == 0 && e[0].extra <= 3);
  for (uint64_t i = 1; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    const uint32_t p = e[i].parent;
    if (!requirement) {
      switch (e[i].kind) {
        case 1: case 4: check(p == LUMARD_NONE || (p < i && kindOf(p) == 4)); break;
        case 2: check(p < i && kindOf(p) == 1); break;
        case 3: check(kindOf(e[i].a) == 1 && kindOf(e[i].b) == 1 && (e[i].shape >> 4) <= 5 && (e[i].shape & 15) <= 5); break;
        // A class or style names an entity, or a group it colours.
        case 6: case 7: check(kindOf(e[i].a) == 1 || kindOf(e[i].a) == 4); break;
        default: break;
      }
    } else {
      switch (e[i].kind) {
        case 1: case 2: {
          check(e[i].shape <= 5 && p == LUMARD_NONE);
          // Field records: every record holds exactly one name separator.
          const LumardStr s = e[i].style;
          size_t units = 0, records = s.len ? 1 : 0;
          for (uint32_t k = 0; k < s.len; ++k) {
            units += pool[s.off + k] == 0x1f;
            records += pool[s.off + k] == 0x1e;
          }
          check(units == records);
          break;
        }
        case 3: check((kindOf(e[i].a) == 1 || kindOf(e[i].a) == 2) && (kindOf(e[i].b) == 1 || kindOf(e[i].b) == 2)); break;
        case 5: case 6: check(kindOf(e[i].a) == 1 || kindOf(e[i].a) == 2); break;
        default: break;
      }
    }
  }
  lumard_diagram_free(r);
  return 0;
}
