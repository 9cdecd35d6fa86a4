// Static lookup tables of the TeX parser: symbols, built-in macros,
// commands and colour names. Each table is sorted by key length, then bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumard::tex {

// Symbol classes: 0 ordinary slanted, 1 ordinary upright, 2 bin, 3 rel,
// 4 open, 5 close, 6 punct, 7 inner, 8 large operator, 9 accent, 10 space.
enum SymbolClass : uint8_t {
  kSlanted = 0, kUpright = 1, kBin = 2, kRel = 3, kOpen = 4, kClose = 5,
  kPunct = 6, kInner = 7, kLargeOp = 8, kAccentChar = 9, kSpaceClass = 10
};

struct Symbol {
  std::string_view key;
  std::string_view text;
  uint8_t cls;
};

struct Builtin {
  std::string_view name;
  std::string_view body;
};

struct Command {
  std::string_view name;
  uint8_t code;
};

struct NamedColor {
  std::string_view name;
  uint32_t rgba;
};

std::span<const Symbol> mathSymbols();
std::span<const Symbol> textSymbols();
std::span<const Builtin> builtins();
std::span<const Command> commands();
std::span<const NamedColor> namedColors();

// Orders keys by length first, so a lookup only compares equal-length keys.
inline bool keyLess(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

template <class Entry, class Key>
const Entry *findEntry(std::span<const Entry> table, std::string_view key, Key Entry::*field) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [field](const Entry &e, std::string_view k) { return keyLess(e.*field, k); });
  return it != table.end() && (*it).*field == key ? &*it : nullptr;
}

// Look-ups through the table of every known name (names.h).
const Symbol *findMathSymbol(std::string_view key);
const Symbol *findTextSymbol(std::string_view key);
const Builtin *findBuiltin(std::string_view name);
const Command *findCommand(std::string_view name);

}  // namespace lumard::tex
