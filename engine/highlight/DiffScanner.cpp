// Unified diffs, line by line; the newline itself is never coloured.
#include "engine/highlight/Scanner.h"

namespace lumard {

void Scanner::diff() {
  while (pos < text.size()) {
    const size_t start = pos;
    skipToLineEnd();
    const std::u16string_view line = text.substr(start, pos - start);
    // "+++" and "---" also start with "+" and "-", so they are tested first; otherwise file
    // headers would be coloured as added or removed lines.
    if (line.starts_with(u"+++") || line.starts_with(u"---") || line.starts_with(u"diff ") ||
        line.starts_with(u"index "))
      mark(start, TextRole::type);
    else if (line.starts_with(u"@"))
      mark(start, TextRole::keyword);
    else if (line.starts_with(u"-"))
      mark(start, TextRole::variable);
    else if (line.starts_with(u"+"))
      mark(start, TextRole::string);
    // Moves past an empty line too, which would otherwise stall the loop.
    if (pos < text.size()) ++pos;
  }
}

}  // namespace lumard
