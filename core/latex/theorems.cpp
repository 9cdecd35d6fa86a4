// Theorem-like environments.
#include "latex/reader.h"

namespace lumard::latex {

Theorem builtinTheoremRecord(std::pmr::memory_resource *arena, Text name, Text bare) {
  Buffer printed(bare, arena);
  if (!printed.empty() && printed[0] >= 'a' && printed[0] <= 'z') printed[0] = char(printed[0] - 'a' + 'A');
  bool upright = bare == "definition" || bare == "example" || bare == "remark" || bare == "note";
  return Theorem{keep(arena, printed), name, 0, false, false, uint8_t(upright ? 1 : 0)};
}

void Reader::newtheorem() {
  star();
  argument();
  optional();
  argument();
  optional();
}

void Reader::theoremStyle(Range) {}

void Reader::theorem(Text name, const Theorem &) { body(name); }

}  // namespace lumard::latex
