// Event-model bodies: no crash, no leak, every text inside the pool, flows
// that leave an earlier entity, data that starts at its brace, and a failure
// only with a message at column 1.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = "eventmodeling\n";
  text.append(reinterpret_cast<const char *>(data), size);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  const uint8_t *pool = lumard_diagram_strings(r, &poolLen);
  auto startsWithBrace = [&](LumardStr s) { return s.len == 0 || pool[s.off] == '{'; };
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    check(e[i].kind <= 2 || e[i].kind >= 250);
    check(e[i].parent == LUMARD_NONE && e[i].b == LUMARD_NONE);
    if (e[i].kind == 0) check(e[i].shape <= 4 && e[i].flags <= 1 && e[i].id.len > 0 && e[i].label.len > 0);
    // Inline data and a referenced block both begin at their brace.
    if (e[i].kind == 0) check(startsWithBrace(e[i].style));
    if (e[i].kind == 1) check(e[i].a < i && e[e[i].a].kind == 0 && e[i].id.len > 0);
    if (e[i].kind == 2) check(e[i].id.len > 0 && e[i].label.len > 0 && pool[e[i].label.off] == '{');
  }
  uint64_t len = 0;
  uint32_t line = 0, column = 0;
  if (const uint8_t *message = lumard_diagram_error(r, &len, &line, &column))
    check(len > 0 && line >= 1 && (column == 1 || std::string(reinterpret_cast<const char *>(message), len) == "the diagram is too large"));
  lumard_diagram_free(r);
  return 0;
}
