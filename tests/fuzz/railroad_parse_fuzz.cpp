// Grammar bodies under the four railroad headers (the first byte picks the
// dialect): no crash, no leak, every text inside the pool, rules without a
// parent, every other railroad element after its parent, which is its rule
// or a container (leaves have no children), and a failure only with a
// message on a line at column 1.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const headers[] = {"railroad-beta\n", "railroad-ebnf-beta\n", "railroad-abnf-beta\n",
                                        "railroad-peg-beta\n"};
  std::string text = headers[size ? data[0] % 4 : 0];
  if (size) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  bool ruleSeen = false;
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    const uint8_t kind = e[i].kind;
    if (kind >= 250) {
      check(!ruleSeen && e[i].parent == LUMARD_NONE);  // meta elements come first
      continue;
    }
    check(kind <= 8);
    if (kind == 0) {
      check(e[i].parent == LUMARD_NONE);
      ruleSeen = true;
      continue;
    }
    const uint32_t parent = e[i].parent;
    check(ruleSeen && parent < i && e[parent].kind != 1 && e[parent].kind != 2 && e[parent].kind <= 8);
    check(e[i].line == e[parent].line);
  }
  uint64_t len = 0;
  uint32_t line = 0, column = 0;
  if (const uint8_t *message = lumard_diagram_error(r, &len, &line, &column))
    check(len > 0 && message && line >= 1 && column == 1);
  lumard_diagram_free(r);
  return 0;
}
