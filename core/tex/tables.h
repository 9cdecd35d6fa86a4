// Static lookup tables of the TeX parser: symbols, built-in macros,
// commands and colour names. Each table is sorted by key length, then bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// An open-addressing index over a static table's keys, made once: every
// control sequence of a formula is looked up in several tables, and a
// probe or two beats a binary search of string compares.
template <class Entry>
class KeyIndex {
 public:
  KeyIndex(std::span<const Entry> table, std::string_view Entry::*field) : table_(table), field_(field) {
    size_t capacity = 16;
    while (capacity < 2 * table.size()) capacity *= 2;
    slots_.assign(capacity, 0);
    for (uint32_t i = 0; i < table.size(); ++i) {
      const std::string_view key = table[i].*field;
      size_t slot = hash(key) & (capacity - 1);
      // The first of equal keys wins, as with the sorted search.
      while (slots_[slot] && table_[slots_[slot] - 1].*field != key) slot = (slot + 1) & (capacity - 1);
      if (!slots_[slot]) slots_[slot] = i + 1;
    }
  }

  const Entry *find(std::string_view key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash(key) & mask; slots_[slot]; slot = (slot + 1) & mask) {
      const Entry &entry = table_[slots_[slot] - 1];
      if (entry.*field_ == key) return &entry;
    }
    return nullptr;
  }

 private:
  static size_t hash(std::string_view key) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) h = (h ^ c) * 0x100000001b3ull;
    return size_t(h ^ (h >> 29));
  }

  std::span<const Entry> table_;
  std::string_view Entry::*field_;
  std::vector<uint32_t> slots_;
};

inline const Symbol *findMathSymbol(std::string_view key) {
  static const KeyIndex<Symbol> index(mathSymbols(), &Symbol::key);
  return index.find(key);
}
inline const Symbol *findTextSymbol(std::string_view key) {
  static const KeyIndex<Symbol> index(textSymbols(), &Symbol::key);
  return index.find(key);
}
inline const Builtin *findBuiltin(std::string_view name) {
  static const KeyIndex<Builtin> index(builtins(), &Builtin::name);
  return index.find(name);
}
inline const Command *findCommand(std::string_view name) {
  static const KeyIndex<Command> index(commands(), &Command::name);
  return index.find(name);
}

}  // namespace lumard::tex
