// Colours fenced code: picks a language from the fence's info string and
// scans the code once into ranges with text roles (keyword to variable).
// Pure functions of their arguments, safe on any thread at once: the only
// shared data are the read-only grammar tables.
//
// The highlight stage: takes code text and an info string; gives coloured
// ranges that the flow sets as roles and the source styling maps back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/highlight/Grammar.h"
#include "engine/highlight/Scanner.h"

namespace lumard {

// A language the highlighter scans: a grammar record, or one of the
// hand-written routines.
struct Language {
  enum class Kind { grammar, shell, markup, json, yaml, toml, css, diff, tex };
  Kind kind = Kind::grammar;
  const Grammar *grammar = nullptr;  // set for Kind::grammar only

  // The language an info string names, or none.
  static std::optional<Language> fromInfo(std::u16string_view info);
  bool operator==(const Language &) const = default;
};

namespace SyntaxHighlighter {

// Non-empty, non-overlapping ranges in ascending order, in UTF-16 code units
// of `code`; none for an unknown or empty language.
std::vector<SyntaxSpan> spans(std::u16string_view code, std::u16string_view info);
// The first word of an info string (split at spaces, tabs and commas),
// trimmed of "{", "}" and "." and lower-cased; possibly empty.
std::u16string languageName(std::u16string_view info);
bool isKnown(std::u16string_view info);

}  // namespace SyntaxHighlighter
}  // namespace lumard
