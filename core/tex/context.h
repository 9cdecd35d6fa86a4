// The macro context: definitions that outlive one formula, in an arena of
// their own. LumardTexContext is the exported opaque type.
#pragma once

#include <lumard/tex.h>

#include <memory_resource>
#include <string_view>
#include <vector>

#include "tex/token.h"

namespace lumard::tex {

// One macro definition.
struct Macro {
  TokenSpan defaultArg;       // value of parameter 1 when no [..] is given
  bool hasDefault = false;
  TokenSpan prefix;           // tokens that must follow the name
  TokenSpan delimiters[9];    // tokens ending each parameter; empty = undelimited
  TokenSpan body;
  uint8_t params = 0;
};

// A document's definitions may take this many bytes at most, so that a
// document of thousands of \xdef cannot pin unbounded memory.
constexpr size_t kDefinitionBytesLimit = size_t(16) << 20;

// The document's macros by name. A name the parser knows (names.h) is found
// by its index; any other through an open-addressing table. Undefining
// leaves the name's slot with no macro.
class MacroTable {
 public:
  explicit MacroTable(std::pmr::memory_resource *arena) : byId_(arena), slots_(arena) {}

  // True while no macro is defined: most formulas never look further.
  bool empty() const { return defined_ == 0; }
  // `id` is the name's index (kUnknownName for a name not in names.h).
  const Macro *find(uint16_t id, std::string_view name) const {
    if (defined_ == 0) return nullptr;
    if (id != kUnknownName) return byId_.empty() ? nullptr : byId_[id];
    return findOther(name);
  }
  // Defines (or, with null, undefines) a name; `key` must outlive the table.
  void set(uint16_t id, std::string_view key, const Macro *macro);

 private:
  struct Slot {
    std::string_view key;
    const Macro *macro = nullptr;
  };
  const Macro *findOther(std::string_view name) const;
  const Macro *&slotOf(std::string_view key);

  std::pmr::vector<const Macro *> byId_;
  std::pmr::vector<Slot> slots_;
  size_t keys_ = 0;
  size_t defined_ = 0;
};

}  // namespace lumard::tex

struct LumardTexContext {
  std::pmr::monotonic_buffer_resource arena;
  lumard::tex::MacroTable macros{&arena};
  size_t definitionBytes = 0;   // bytes copied into the arena for definitions
  uint64_t tokenBudget = LUMARD_TEX_CONTEXT_TOKEN_BUDGET;
  uint64_t expansionBudget = LUMARD_TEX_CONTEXT_EXPANSION_BUDGET;
  uint64_t tokensRead = 0;      // by every parse with this context
  uint64_t expansionsDone = 0;  // likewise
  uint64_t changes = 0;         // definitions made or undone, by every parse

  const lumard::tex::Macro *find(std::string_view name) const;
};
