// The macro context: definitions that outlive one formula, in an arena of
// their own. LumardTexContext is the exported opaque type.
#pragma once

#include <lumard/tex.h>

#include <memory_resource>
#include <string_view>
#include <unordered_map>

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

}  // namespace lumard::tex

struct LumardTexContext {
  std::pmr::monotonic_buffer_resource arena;
  std::pmr::unordered_map<std::string_view, const lumard::tex::Macro *> macros{&arena};
  size_t definitionBytes = 0;   // bytes copied into the arena for definitions
  uint64_t tokenBudget = LUMARD_TEX_CONTEXT_TOKEN_BUDGET;
  uint64_t expansionBudget = LUMARD_TEX_CONTEXT_EXPANSION_BUDGET;
  uint64_t tokensRead = 0;      // by every parse with this context
  uint64_t expansionsDone = 0;  // likewise
  uint64_t changes = 0;         // definitions made or undone, by every parse

  const lumard::tex::Macro *find(std::string_view name) const {
    auto it = macros.find(name);
    return it == macros.end() ? nullptr : it->second;
  }
};
