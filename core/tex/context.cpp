/*
 * Keeps macro definitions by name in two places: a vector indexed by the ids of known names, and a
 * hash table for other names. Both are written through `set`, whose running count lets `find` give
 * up early while nothing is defined. The exported functions create and free a context, set its
 * budgets and read its counters.
 */
#include "tex/context.h"

#include <algorithm>
#include <new>

#include "tex/names.h"

namespace lumard::tex {

const Macro *MacroTable::findOther(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  // A null key pointer marks a free slot and ends the probe. `slotOf` leaves at least half the
  // slots free, so a missing name cannot loop forever.
  for (size_t i = hashName(name) & mask; slots_[i].key.data(); i = (i + 1) & mask)
    if (slots_[i].key == name) return slots_[i].macro;
  return nullptr;
}

const Macro *&MacroTable::slotOf(std::string_view key) {
  // Doubles before the table is more than half full: with 16 slots the ninth key gives 18 > 16, so
  // it grows to 32. Sizes stay powers of two, which the mask needs.
  if (2 * (keys_ + 1) > slots_.size()) {
    std::pmr::vector<Slot> old(std::max<size_t>(16, 2 * slots_.size()), slots_.get_allocator());
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot &s : old) {
      if (!s.key.data()) continue;
      size_t i = hashName(s.key) & mask;
      while (slots_[i].key.data()) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hashName(key) & mask;
  for (; slots_[i].key.data(); i = (i + 1) & mask)
    if (slots_[i].key == key) return slots_[i].macro;
  ++keys_;
  slots_[i].key = key;
  return slots_[i].macro;
}

void MacroTable::set(uint16_t id, std::string_view key, const Macro *macro) {
  const Macro **slot;
  if (id != kUnknownName) {
    if (byId_.empty()) byId_.assign(NameTable::get().size(), nullptr);
    slot = &byId_[id];
  } else {
    slot = &slotOf(key);
  }
  // Redefining adds 1 - 1 = 0, and undefining a name that had no macro also leaves the count
  // alone.
  defined_ += (macro != nullptr) - (*slot != nullptr);
  *slot = macro;
}

}  // namespace lumard::tex

const lumard::tex::Macro *LumardTexContext::find(std::string_view name) const {
  return macros.find(lumard::tex::NameTable::get().idOf(name), name);
}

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
