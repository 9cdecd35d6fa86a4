// The seventeen grammar records and the alias dictionary that finds one by a
// fence's language name. Each record is built once, on first use (safe when
// first reached from several threads), and only read afterwards.
#pragma once

#include <string_view>

#include "engine/highlight/Grammar.h"

namespace lumard::Grammars {

// The set of the words of a string separated by single spaces.
WordSet words(std::string_view spaceSeparated);

// Line comments "//" and the block comment "/*" to "*/".
const Grammar &cFamilyComments();

const Grammar &javascript();
const Grammar &typescript();
const Grammar &python();
const Grammar &swift();
const Grammar &go();
const Grammar &rust();
const Grammar &c();
const Grammar &cpp();
const Grammar &java();
const Grammar &kotlin();
const Grammar &csharp();
const Grammar &ruby();
const Grammar &php();
const Grammar &lua();
const Grammar &zig();
const Grammar &sql();
const Grammar &mermaid();

// The record for a lower-case language name ("js", "c++", "mmd"), or null.
const Grammar *named(std::u16string_view name);
// The number of names the dictionary holds.
size_t aliasCount();

}  // namespace lumard::Grammars
