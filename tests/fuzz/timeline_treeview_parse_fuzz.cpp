// Timeline and tree-view bodies (the first byte picks the header): no crash,
// no leak, no failure but the size limit, and parents that point back at an
// element of the kind the layouts expect.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool tree = data[0] & 1;
  std::string text = tree ? "treeView-beta\n" : "timeline";
  text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0, messageLen = 0;
  uint32_t line = 0, column = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  const uint8_t *message = lumard_diagram_error(r, &messageLen, &line, &column);
  check(!message || std::string(reinterpret_cast<const char *>(message), messageLen) == "the diagram is too large");
  auto kindOf = [&](uint32_t i) { return i < count ? int(e[i].kind) : -1; };
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    if (e[i].kind != 0 && e[i].kind != 2 && e[i].kind != 3) continue;
    const uint32_t parent = e[i].parent;
    if (tree) check(parent == LUMARD_NONE || (parent < i && kindOf(parent) == 0 && (e[parent].flags & 1)));
    else if (e[i].kind == 2) check(parent == LUMARD_NONE || kindOf(parent) == 1);
    else if (e[i].kind == 3) check(parent < i && kindOf(parent) == 2);
  }
  lumard_diagram_free(r);
  return 0;
}
