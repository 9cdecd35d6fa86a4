// What the table-driven scanner needs to know of a language: comment and
// string delimiters, word lists by role and a few switches. Seventeen
// languages are described this way (Grammars.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/highlight/WordSet.h"

namespace lumard {

struct Grammar {
  // Prefixes of comments that run to the end of the line, tried in order.
  std::vector<std::u16string> lineComments;
  // (open, close) pairs, tried in order and before the line comments.
  std::vector<std::pair<std::u16string, std::u16string>> blockComments;
  // String delimiters, tried in order (longer ones listed first win); a
  // string ends at the same delimiter.
  std::vector<std::u16string> strings;
  // The delimiters of `strings` whose strings may run over line ends.
  std::vector<std::u16string> multilineStrings;
  WordSet keywords;   // keyword
  WordSet types;      // type
  WordSet constants;  // number
  WordSet builtins;   // function
  // Words are lower-cased before look-up (the sets hold lower-case words).
  bool caseInsensitive = false;
  // A word in no set starting with "A" to "Z" is a type.
  bool capitalizedTypes = false;
  // "@" directly followed by a name is a function.
  bool atNames = false;
  // Code units that, directly followed by a name, make a variable with it.
  std::u16string sigilVariables;
  // "#" first on a line starts a directive to the line end: keyword.
  bool preprocessor = false;
  // ":" followed by a name, not after a name character or ":", is a number.
  bool symbols = false;
  // "$" is a name character ("$this", "my$class").
  bool dollarNames = false;
  // "'" opens a character literal when one character or escape and a
  // closing "'" follow ('x', '\'', '\u{1F600}'): string. Otherwise, as in a
  // lifetime ('a, 'static), it is passed over.
  bool charLiterals = false;

  bool isMultiline(std::u16string_view delimiter) const {
    for (const std::u16string &d : multilineStrings)
      if (d == delimiter) return true;
    return false;
  }
};

}  // namespace lumard
