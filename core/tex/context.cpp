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

extern "C" void lumard_tex_context_set_token_budget(LumardTexContext *ctx, uint64_t tokens) {
  if (ctx) ctx->tokenBudget = tokens;
}

extern "C" uint64_t lumard_tex_context_tokens_read(const LumardTexContext *ctx) { return ctx ? ctx->tokensRead : 0; }
