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

extern "C" void lumard_tex_context_set_budget(LumardTexContext *ctx, uint64_t tokens, uint64_t expansions) {
  if (!ctx) return;
  ctx->tokenBudget = tokens;
  ctx->expansionBudget = expansions;
}

extern "C" void lumard_tex_context_spent(const LumardTexContext *ctx, uint64_t *tokens, uint64_t *expansions) {
  if (tokens) *tokens = ctx ? ctx->tokensRead : 0;
  if (expansions) *expansions = ctx ? ctx->expansionsDone : 0;
}

extern "C" uint64_t lumard_tex_context_changes(const LumardTexContext *ctx) { return ctx ? ctx->changes : 0; }
