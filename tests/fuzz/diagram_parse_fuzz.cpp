// lumard_diagram_parse on arbitrary bytes: no crash, no leak, and a result
// whose records every reader can trust.
#include <lumard/diagram.h>

#include <cstdlib>

#include "diagram_checks.h"

namespace {

// An index field is none or names an element of the array.
bool validIndex(uint32_t i, uint64_t count) { return i == LUMARD_NONE || i < count; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LumardDiagramResult *r = lumard_diagram_parse(data, size);
  check(r != nullptr);
  check(lumard_diagram_type(r) <= LUMARD_DIAGRAM_INFO);
  check(lumard_diagram_supported(r) == 1);
  uint64_t count = 0, poolLen = 0;
  const LumardDiagramElement *elements = lumard_diagram_elements(r, &count);
  const uint8_t *pool = lumard_diagram_strings(r, &poolLen);
  check(pool != nullptr);
  uint32_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  for (uint64_t i = 0; i < count; ++i) {
    const LumardDiagramElement &e = elements[i];
    check(inside(e.id, poolLen) && inside(e.label, poolLen) && inside(e.style, poolLen));
    check(validIndex(e.parent, count));
    check(e.line >= 1 && e.line <= lines);
  }
  uint64_t len = 0;
  uint32_t line = 0, column = 0;
  if (const uint8_t *message = lumard_diagram_error(r, &len, &line, &column)) {
    check(len > 0 && message[len - 1] != '.');  // a sentence without a final full stop
    check(line >= 1 && line <= lines && column >= 1);
  }
  lumard_diagram_free(r);
  return 0;
}
