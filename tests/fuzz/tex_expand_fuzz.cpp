// Fuzz target: the macro expander alone, with groups opened and closed at
// braces as the parser does. The first line of the input is a formula that
// runs first in the same context, so definitions carry across formulas.
#include <cstdint>
#include <memory_resource>
#include <new>
#include <string_view>

#include "tex/expander.h"

using namespace lumard::tex;

static void expandOne(LumardTexContext &ctx, std::string_view src) {
  std::pmr::monotonic_buffer_resource arena;
  Expander ex(ctx, &arena, src);
  try {
    for (Token t = ex.fetch(); t.kind != kEnd; t = ex.fetch()) {
      if (t.isChar("{")) ex.beginGroup();
      if (t.isChar("}")) ex.endGroup();
    }
  } catch (const ParseFailure &) {
  } catch (const std::bad_alloc &) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view all(reinterpret_cast<const char *>(data), size);
  LumardTexContext ctx;
  size_t nl = all.find('\n');
  if (nl != std::string_view::npos) {
    expandOne(ctx, all.substr(0, nl));
    all.remove_prefix(nl + 1);
  }
  expandOne(ctx, all);
  return 0;
}
