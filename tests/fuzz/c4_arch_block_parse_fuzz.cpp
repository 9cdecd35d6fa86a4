// C4, architecture and block bodies (the first byte picks which): no crash,
// no leak, references that point at the elements the layouts expect, and
// no parent loop in an architecture diagram that parsed.
#include <lumard/diagram.h>

#include <cstdlib>
#include <string>

#include "diagram_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const kHeaders[] = {"C4Container\n", "architecture-beta\n", "block-beta\n"};
  static const int kTypes[] = {12, 21, 18};
  const int which = size > 0 ? data[0] % 3 : 0;
  std::string text = kHeaders[which];
  if (size > 0) text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  check(r != nullptr);
  check(lumard_diagram_type(r) == kTypes[which]);
  uint64_t count = 0, poolLen = 0, len = 0;
  uint32_t line = 0, column = 0;
  const LumardDiagramElement *e = lumard_diagram_elements(r, &count);
  lumard_diagram_strings(r, &poolLen);
  const bool failed = lumard_diagram_error(r, &len, &line, &column) != nullptr;
  auto kindOf = [&](uint32_t i) { return i < count ? int(e[i].kind) : -1; };
  auto none = [](uint32_t i) { return i == LUMARD_NONE; };
  for (uint64_t i = 0; i < count; ++i) {
    check(inside(e[i].id, poolLen) && inside(e[i].label, poolLen) && inside(e[i].style, poolLen));
    const uint32_t p = e[i].parent, a = e[i].a, b = e[i].b;
    const int k = e[i].kind;
    if (which == 0) {
      auto item = [&](uint32_t x) { return kindOf(x) == 1 || kindOf(x) == 2; };
      // An open boundary re-declared as an element stays its children's parent.
      if (k == 1 || k == 2) check(none(p) || item(p));
      if (k == 3 || k == 5) check(item(a) && item(b));
      if (k == 4) check(item(a));
    } else if (which == 1) {
      auto item = [&](uint32_t x) { return kindOf(x) >= 0 && kindOf(x) <= 2; };
      if (k <= 2) check(none(p) || item(p));
      if (k == 3) check(failed || (item(a) && item(b)));
      if (k <= 2 && !failed) {
        // A chain longer than the element count would be a loop.
        uint64_t steps = 0;
        for (uint32_t up = p; !none(up); up = e[up].parent) check(++steps <= count);
      }
    } else {
      auto block = [&](uint32_t x) { return kindOf(x) == 1; };
      auto live = [&](uint32_t x) { return block(x) && !(e[x].flags & 16); };
      if (k == 1) check(none(p) || (block(p) && (e[p].flags & 2)));
      if (k == 2) check(live(a) && live(b));
      if (k == 4 || k == 5) check(live(a));
    }
  }
  lumard_diagram_free(r);
  return 0;
}
