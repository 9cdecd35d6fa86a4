// Figure bodies under each of the four figure headers (the first byte picks
// it): no crash, no leak, every text inside the pool, the elements of the
// mode's kinds, references only to earlier elements of the right kind,
// packet fields never ending before they start, and a failure only with a
// message on a line.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const headers[] = {"sankey-beta\n", "treemap-beta\n", "packet-beta\n", "venn-beta\n"};
  // The highest element kind of each mode's own (titles and accessible
  // texts aside).
  static const uint8_t lastKind[] = {1, 1, 0, 3};
  const size_t mode = size ? data[0] % 4 : 0;
  std::string text = headers[mode];
  if (size) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  const auto earlier = [&](uint64_t i, uint32_t ref, uint8_t kind) {
    return ref == LUMARD_NONE || (ref < i && e[ref].kind == kind);
  };
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    check(e[i].kind <= lastKind[mode] || e[i].kind >= 250);
    if (mode == 0 && e[i].kind == 1) check(e[i].a < i && e[i].b < i && e[i].a != LUMARD_NONE && earlier(i, e[i].a, 0) && earlier(i, e[i].b, 0));
    if (mode == 1 && e[i].kind == 0) check(earlier(i, e[i].parent, 0));
    if (mode == 2 && e[i].kind == 0) check(e[i].b <= e[i].a && float(e[i].b) == e[i].value);
    if (mode == 3 && e[i].kind == 2) check(e[i].parent == LUMARD_NONE || (e[i].parent < i && e[e[i].parent].kind <= 1));
  }
  uint64_t len = 0;
  uint32_t line = 0, column = 0;
  if (const uint8_t *message = lumard_diagram_error(r, &len, &line, &column)) check(len > 0 && message && line >= 1);
  lumard_diagram_free(r);
  return 0;
}
