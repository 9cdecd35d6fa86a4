// Flowchart bodies under each dialect's header (the first byte picks it):
// no crash, no leak, and edges, parents and properties that point at the
// elements the layout expects.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const headers[] = {"flowchart ", "graph ", "swimlane-beta\n", "agentflow-beta\n",
                                        "usecase-beta\n"};
  const char *header = headers[size ? data[0] % 5 : 0];
  std::string text = header;
  if (size) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  check(count >= 1 && e[0].kind == 0);  // the header element comes first
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    const uint8_t kind = e[i].kind;
    if (kind == 1 || kind == 3) check(e[i].parent == LUMARD_NONE || (e[i].parent < count && e[e[i].parent].kind == 3));
    if (kind == 2) check(e[i].a < count && e[i].b < count && (e[e[i].a].kind == 1 || e[e[i].a].kind == 3));
    if (kind == 6 || kind == 8) check(e[i].a < count && (e[e[i].a].kind == 1 || e[e[i].a].kind == 3));
    // Properties belong to a node, a subgraph, or an edge named by its id (`e1@{ … }`).
    if (kind == 7) check(e[i].a < count && (e[e[i].a].kind == 1 || e[e[i].a].kind == 2 || e[e[i].a].kind == 3));
    // Hidden nodes are never referred to once the pass re-pointed them.
    if (kind == 2 || kind == 6 || kind == 8) check(!(e[e[i].a].kind == 1 && (e[e[i].a].flags & 4)));
  }
  uint64_t len = 0;
  uint32_t line = 0, column = 0;
  if (const uint8_t *message = lumard_diagram_error(r, &len, &line, &column)) check(len > 0 && message && line >= 1);
  lumard_diagram_free(r);
  return 0;
}
