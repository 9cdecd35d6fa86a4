/*
 * Builds the one table of names and answers look-ups from it. The constructor merges the symbol,
 * command, switch, primitive, role and built-in lists into one entry per name, lexes the built-in
 * bodies, fills the byte shortcuts and last resolves the names in those bodies, which needs the
 * finished table. entry() inserts while the table is built; idOf() only reads, and the find
 * functions reach it through NameTable::get().
 */
#include "tex/names.h"

#include <algorithm>
#include <cstring>

#include "tex/lexer.h"

namespace lumard::tex {

namespace {

constexpr std::string_view kPrimitiveNames[] = {
    "\\noexpand", "\\expandafter", "\\@firstoftwo", "\\@secondoftwo", "\\@ifnextchar",
    "\\TextOrMath", "\\html@mathml", "\\show", "\\message", "\\errmessage", "\\char", "\\dots",
    "\\cdots", "\\dotso", "\\dotsc", "\\begingroup", "\\endgroup", "\\long", "\\global", "\\def",
    "\\gdef", "\\edef", "\\xdef", "\\let", "\\newcommand", "\\renewcommand", "\\providecommand",
    "\\bra@ket", "\\bra@set"};
// Only the count is checked. The position of a name is its Primitive value, so a new name must go
// in the same place in both lists.
static_assert(std::size(kPrimitiveNames) == kPrimitiveCount);

struct RoleName {
  std::string_view name;
  Role role;
};

// Six names share overFamily; makeOverFraction() tells them apart by the token's text.
constexpr RoleName kRoles[] = {
    {"\\end", Role::end},          {"\\right", Role::right},        {"\\middle", Role::middle},
    {"\\\\", Role::lineBreak},     {"\\cr", Role::cr},              {"\\newline", Role::newline},
    {"\\over", Role::overFamily},  {"\\atop", Role::overFamily},    {"\\choose", Role::overFamily},
    {"\\brace", Role::overFamily}, {"\\brack", Role::overFamily},   {"\\above", Role::overFamily},
    {"\\limits", Role::limits},    {"\\nolimits", Role::nolimits},  {"\\)", Role::closeMath},
};

}  // namespace

// Eight bytes a step; names are short, so this is a multiply or two.
uint64_t hashName(std::string_view s) {
  // Mixing in the length keeps names apart that differ only in trailing zero bytes, since the last
  // step pads with zeros.
  uint64_t h = (s.size() + 1) * 0x9E3779B97F4A7C15ull;
  const char *p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  if (n) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
  }
  return h ^ (h >> 29);
}

namespace {

// Highest n for which a built-in body holds "#n".
uint8_t bodyParams(std::string_view body) {
  uint8_t n = 0;
  // Stopping one byte early leaves room for the read after `#`. A body with `#1` and `#3` gives 3.
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i] != '#') continue;
    char c = body[++i];   // "##" is one literal "#": its second half starts nothing
    if (c >= '1' && c <= '9') n = std::max<uint8_t>(n, uint8_t(c - '0'));
  }
  return n;
}

}  // namespace

NameTable::NameTable() {
  const size_t expected = mathSymbols().size() + textSymbols().size() + commands().size() + builtins().size() +
                          switches().size() + std::size(kPrimitiveNames) + std::size(kRoles);
  // A power of two, so that a mask can replace the modulo, and at most a quarter full, so that
  // each probe meets an empty slot. For 100 names: 64, 128, 256, 512.
  size_t capacity = 64;
  while (capacity < 4 * expected) capacity *= 2;
  slots_.assign(capacity, 0);
  entries_.reserve(expected);

  // Within one table the first of equal keys wins, as a sorted search finds it.
  for (const Symbol &s : mathSymbols())
    if (NameInfo &e = entry(s.key); !e.math) e.math = &s;
  for (const Symbol &s : textSymbols())
    if (NameInfo &e = entry(s.key); !e.text) e.text = &s;
  for (const Command &c : commands())
    if (NameInfo &e = entry(c.name); !e.command) e.command = &c;
  for (const Switch &s : switches())
    if (NameInfo &e = entry(s.name); !e.sw) e.sw = &s;
  for (size_t i = 0; i < std::size(kPrimitiveNames); ++i)
    if (NameInfo &e = entry(kPrimitiveNames[i]); e.primitive < 0) e.primitive = int8_t(i);
  for (const RoleName &r : kRoles) entry(r.name).role = r.role;

  // Built-in bodies are lexed once, here; their tokens carry resolved names.
  builtinBodies_.reserve(builtins().size());
  // Entries keep pointers to these macros, so the vector must not reallocate while the loop fills
  // it.
  builtinMacros_.reserve(builtins().size());
  for (const Builtin &b : builtins()) {
    NameInfo &e = entry(b.name);
    if (e.builtin) continue;
    e.builtinIndex = int16_t(&b - builtins().data());
    std::vector<Token> &body = builtinBodies_.emplace_back();
    Lexer lexer(b.body, 0);
    for (Token t = lexer.next(); t.kind != kEnd; t = lexer.next()) body.push_back(t);
    Macro &m = builtinMacros_.emplace_back();
    // Taken once the body is complete, since push_back may move its tokens.
    m.body = {body.data(), uint32_t(body.size())};
    m.params = bodyParams(b.body);
    e.builtin = &m;
  }
  for (unsigned c = 0; c < 256; ++c) {
    const char byte = char(c);
    bytes_[c] = idOf({&byte, 1});
    if (const NameInfo *e = at(bytes_[c])) byteMath_[c] = e->math;
  }
  // Must come before the loop below: idOfToken() reads both bytes_ and leads_.
  for (const NameInfo &e : entries_)
    if (e.name.size() > 1) leads_[static_cast<unsigned char>(e.name[0])] = true;
  for (std::vector<Token> &body : builtinBodies_)
    for (Token &t : body) t.name = idOfToken(t);
}

NameInfo &NameTable::entry(std::string_view name) {
  const size_t mask = slots_.size() - 1;
  size_t slot = hashName(name) & mask;
  for (; slots_[slot]; slot = (slot + 1) & mask)
    if (entries_[slots_[slot] - 1].name == name) return entries_[slots_[slot] - 1];
  NameInfo &e = entries_.emplace_back();
  e.name = name;
  // The size after the insertion is the new index plus one, which leaves 0 to mean empty.
  slots_[slot] = uint16_t(entries_.size());
  return e;
}

// Names are never removed, so the first empty slot on the probe path proves a miss.
uint16_t NameTable::idOf(std::string_view name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hashName(name) & mask; slots_[slot]; slot = (slot + 1) & mask) {
    const uint16_t id = uint16_t(slots_[slot] - 1);
    if (entries_[id].name == name) return id;
  }
  return kUnknownName;
}

namespace {

template <class T>
const T *meaning(std::string_view name, const T *NameInfo::*field) {
  const NameInfo *e = NameTable::get().find(name);
  return e ? e->*field : nullptr;
}

}  // namespace

const Symbol *findMathSymbol(std::string_view key) { return meaning(key, &NameInfo::math); }
const Symbol *findTextSymbol(std::string_view key) { return meaning(key, &NameInfo::text); }
const Command *findCommand(std::string_view name) { return meaning(name, &NameInfo::command); }
const Switch *findSwitch(std::string_view name) { return meaning(name, &NameInfo::sw); }
const Builtin *findBuiltin(std::string_view name) {
  const NameInfo *e = NameTable::get().find(name);
  return e && e->builtin ? &builtins()[size_t(e->builtinIndex)] : nullptr;
}

}  // namespace lumard::tex
