// Wardley map bodies: no crash, no hang, no leak, every text inside the
// pool, and references the layout can follow: a parent is an earlier
// pipeline, a pipeline's component an earlier component or anchor, and a
// link's or evolve arrow's ends components or anchors (on success).
#include <lumard/diagram.h>

#include <cmath>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = "wardley-beta\n";
  text.append(reinterpret_cast<const char *>(data), size);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0, len = 0;
  uint32_t line = 0, column = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  const uint8_t *message = lumard_diagram_error(r, &len, &line, &column);
  const auto placed = [&](uint32_t i) { return i < count && e[i].kind <= 1; };
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    check(e[i].kind <= 9 || e[i].kind >= 250);
    check(e[i].parent == LUMARD_NONE || (e[i].parent < i && e[e[i].parent].kind == 4));
    if (e[i].kind == 4) check(e[i].a < i && placed(e[i].a));
    if (e[i].kind == 3) check(std::isfinite(e[i].value));
    if (!message && (e[i].kind == 2 || e[i].kind == 3)) check(placed(e[i].a) && (e[i].b == LUMARD_NONE || placed(e[i].b)));
  }
  if (message) check(len > 0 && line >= 1 && column == 1);
  lumard_diagram_free(r);
  return 0;
}
