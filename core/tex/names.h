// Every name the TeX parser knows, in one open-addressing table: symbols,
// built-in macros, commands, switches and primitives. The lexer resolves
// each control sequence (and each character that could be a key) once, so
// the expander and the parser test a token's meaning by index, not by
// hashing and comparing its text again at every look.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tex/context.h"
#include "tex/switches.h"
#include "tex/tables.h"
#include "tex/token.h"

namespace lumard::tex {

// Structural names the parser tests for often.
// The expander's primitives, in the order of their names in names.cpp.
enum Primitive : uint8_t {
  kNoexpand, kExpandafter, kFirstOfTwo, kSecondOfTwo, kIfNextChar, kTextOrMath, kHtmlMathml,
  kShow, kMessage, kErrmessage, kCharPrim, kDots, kCdots, kDotso, kDotsc, kBegingroup,
  kEndgroup, kLong, kGlobal, kDef, kGdef, kEdef, kXdef, kLet, kNewcommand, kRenewcommand,
  kProvidecommand, kBraKet, kBraSet, kPrimitiveCount
};

enum class Role : uint8_t {
  none, end, right, middle, lineBreak, cr, newline, overFamily, limits, nolimits, closeMath,
};
// \\, \cr and \newline end a row.
inline bool isRowBreak(Role r) { return r == Role::lineBreak || r == Role::cr || r == Role::newline; }

struct NameInfo {
  std::string_view name;
  const Symbol *math = nullptr;
  const Symbol *text = nullptr;
  const Command *command = nullptr;
  const Switch *sw = nullptr;
  const Macro *builtin = nullptr;   // the built-in macro, its body lexed once
  int16_t builtinIndex = -1;        // its entry in builtins()
  int8_t primitive = -1;            // the expander's primitive, or -1
  Role role = Role::none;
};

uint64_t hashName(std::string_view name);

class NameTable {
 public:
  static const NameTable &get() {
    static const NameTable table;
    return table;
  }

  // The index of a name (kUnknownName when it is none of the table's).
  uint16_t idOf(std::string_view name) const;
  const NameInfo *at(uint16_t id) const { return id == kUnknownName ? nullptr : &entries_[id]; }
  const NameInfo *find(std::string_view name) const { return at(idOf(name)); }
  size_t size() const { return entries_.size(); }

  // The math symbol of a one-byte name (find({&byte, 1})->math), from a
  // small table that stays in cache.
  const Symbol *mathOfByte(unsigned char byte) const { return byteMath_[byte]; }

  // The index of a token's text: idOf(t.view()), with single bytes and
  // characters no key starts with answered without hashing.
  uint16_t idOfToken(const Token &t) const {
    if (t.len == 1) return bytes_[static_cast<unsigned char>(t.text[0])];
    if (t.len > 1 && !leads_[static_cast<unsigned char>(t.text[0])]) return kUnknownName;
    return idOf(t.view());
  }

 private:
  NameTable();
  NameInfo &entry(std::string_view name);

  std::vector<NameInfo> entries_;
  std::vector<uint16_t> slots_;   // index + 1; 0 is an empty slot
  std::vector<Macro> builtinMacros_;
  std::vector<std::vector<Token>> builtinBodies_;
  uint16_t bytes_[256];
  const Symbol *byteMath_[256] = {};
  bool leads_[256] = {};   // first bytes of keys longer than one byte
};

// The token's name index, looked up if the token was not made by the lexer.
inline uint16_t nameId(Token &t) {
  if (t.name == kUnresolvedName) t.name = NameTable::get().idOfToken(t);
  return t.name;
}
inline const NameInfo *nameInfo(Token &t) { return NameTable::get().at(nameId(t)); }
// The look-ups below with the table in hand: hot loops hold it rather than
// pass the guard of NameTable::get() at every token.
inline const NameInfo *nameInfo(const NameTable &names, const Token &t) {
  return names.at(t.name == kUnresolvedName ? names.idOfToken(t) : t.name);
}
inline const NameInfo *nameInfo(const Token &t) { return nameInfo(NameTable::get(), t); }
inline Role roleOf(const NameTable &names, const Token &t) {
  if (t.kind != kControl) return Role::none;
  const NameInfo *info = nameInfo(names, t);
  return info ? info->role : Role::none;
}
inline Role roleOf(const Token &t) { return roleOf(NameTable::get(), t); }

}  // namespace lumard::tex
