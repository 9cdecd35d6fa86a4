#include "tex/context.h"

#include <new>

extern "C" LumardTexContext *lumard_tex_context_new(void) {
  try {
    return new LumardTexContext();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

extern "C" void lumard_tex_context_free(LumardTexContext *ctx) { delete ctx; }
