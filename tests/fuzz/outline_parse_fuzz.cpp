// Outline bodies under the mind map, kanban and Ishikawa headers (the first
// byte picks one): no crash, no hang, no leak, and parent links, depths and
// attribute owners that the outline layouts can follow.
#include <lumard/diagram.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const headers[] = {"mindmap\n", "kanban\n", "ishikawa-beta\n"};
  const int mode = size ? data[0] % 3 : 0;
  std::string text = headers[mode];
  if (size) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  uint64_t tops = 0;
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    switch (e[i].kind) {
      case 0:
        check(e[i].shape <= 6 && e[i].flags <= 1 && e[i].id.len > 0);
        if (e[i].parent == LUMARD_NONE) {
          ++tops;
          check(e[i].extra == 0);
        } else {
          check(e[i].parent < i && e[e[i].parent].kind == 0);
          check(e[i].extra == std::min(e[e[i].parent].extra + 1, 254));
        }
        break;
      case 1: check(e[i].a < i && e[e[i].a].kind == 0 && e[i].id.len > 0); break;
      default: break;
    }
  }
  // A mind map or Ishikawa diagram has one root at most.
  check(mode == 1 || tops <= 1);
  lumard_diagram_free(r);
  return 0;
}
