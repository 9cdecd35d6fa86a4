// Plan bodies under each of the five plan headers (the first byte picks
// it): no crash, no leak, every text inside the pool, the elements of the
// mode's kinds, parents that point back, and a failure only with a message
// on a line.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const headers[] = {"gantt\n", "journey\n", "gitGraph ", "cynefin-beta\n", "info "};
  // The highest element kind of each mode's own (titles and accessible
  // texts aside).
  static const uint8_t lastKind[] = {2, 2, 5, 2, 0};
  const size_t mode = size ? data[0] % 5 : 0;
  std::string text = headers[mode];
  if (size) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    check(e[i].kind <= lastKind[mode] || e[i].kind >= 250);
    check(e[i].parent == LUMARD_NONE || e[i].parent < i);
  }
  uint64_t len = 0;
  uint32_t line = 0, column = 0;
  if (const uint8_t *message = lumard_diagram_error(r, &len, &line, &column)) check(len > 0 && message && line >= 1);
  lumard_diagram_free(r);
  return 0;
}
