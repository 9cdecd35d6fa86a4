/*
 * Scans raw LaTeX for environment ends and comments while passing over text that must not be read
 * as commands. Both public scans, findEnvironmentEnd and withoutComments, run on walkCommands,
 * which stops at each percent sign or command word and lets a callback decide what to do. After a
 * command word it asks pastCopiedText where reading resumes, so a percent sign or an \end inside
 * inline verbatim, an address or a code environment is not acted on. Positions are byte offsets,
 * and an unclosed construct runs to the end of the text.
 */
#include "latex/verbatim.h"

#include <optional>
#include <string>

#include "latex/reader.h"
#include "latex/tables.h"

namespace lumard::latex {

// Passes an optional star and bracketed options, then takes the next character as the delimiter;
// an opening brace is closed by the first closing one. For |x%| at offset 0 the second bar is at 3
// and the result is 4.
size_t pastInlineVerbatim(Text text, size_t at) {
  if (at < text.size() && text[at] == '*') ++at;
  if (at < text.size() && text[at] == '[') {
    size_t close = text.find(']', at);
    at = close == Text::npos ? text.size() : close + 1;
  }
  if (at >= text.size()) return at;
  char delimiter = text[at] == '{' ? '}' : text[at];
  size_t close = text.find(delimiter, at + 1);
  return close == Text::npos ? text.size() : close + 1;
}

// The marker is matched byte for byte, with no space allowed before the brace, and a percent sign
// ahead of it does not hide it.
size_t pastVerbatimEnvironment(Text text, Text name, size_t at) {
  std::string marker = "\\end{";
  marker += name;
  marker += '}';
  size_t close = text.find(marker, at);
  return close == Text::npos ? text.size() : close + marker.size();
}

size_t pastCopiedText(Text text, Text name, size_t at) {
  if (name == "string") {  // the control sequence it names
    at = skipLineSpace(text, at, text.size());
    if (at >= text.size() || text[at] != '\\') return at;
    size_t e = at + 1;
    while (e < text.size() && isLetter(text[e])) ++e;
    // A control symbol is two bytes, so \string\% does not start a comment; the minimum covers a
    // backslash that ends the text.
    return e > at + 1 ? e : std::min(text.size(), at + 2);
  }
  // For \href only the address is passed over; its link text is read as usual.
  if (name == "verb" || name == "lstinline" || name == "url" || name == "nolinkurl" || name == "href")
    return pastInlineVerbatim(text, skipLineSpace(text, at, text.size()));
  if (name == "mintinline")  // the language, then the code
    return pastInlineVerbatim(text, skipLineSpace(text, pastInlineVerbatim(text, at), text.size()));
  // Other commands resume right after their name, so commands in their arguments are still
  // visited.
  if (name != "begin") return at;
  size_t open = at;
  while (open < text.size() && isWhite(text[open])) ++open;
  if (open >= text.size() || text[open] != '{') return at;
  size_t close = text.find('}', open);
  if (close == Text::npos) return text.size();
  Text environment = text.substr(open + 1, close - open - 1);
  std::optional<EnvironmentKind> kind = environmentKind(environment);
  // An unknown environment has no kind and so equals neither; its content is walked like other
  // text.
  if (kind != EnvironmentKind::code && kind != EnvironmentKind::comment) return at;
  return pastVerbatimEnvironment(text, environment, close + 1);
}

namespace {

// Past `{name}` at `at`, after white space; npos when it is not there.
size_t pastNamedGroup(Text text, size_t at, Text name) {
  while (at < text.size() && isWhite(text[at])) ++at;
  Text rest = text.substr(at);
  // The closing brace must follow the name directly, so looking for tabular does not accept
  // {tabular*}.
  bool there = rest.size() >= name.size() + 2 && rest.front() == '{' && rest.substr(1, name.size()) == name &&
               rest[name.size() + 1] == '}';
  return there ? at + name.size() + 2 : Text::npos;
}

// Walks the text as the reader reads it: `comment` at each `%` says where
// reading goes on; `word` at each command word (its backslash, name and
// end) says whether to go on. Control symbols and the text commands copy
// are passed over.
template <class Comment, class Word>
void walkCommands(Text text, size_t from, Comment comment, Word word) {
  // A callback may return npos, and a step may pass the end of the text; the search then finds
  // nothing and the loop stops.
  for (size_t at = text.find_first_of("%\\", from); at != Text::npos; at = text.find_first_of("%\\", at)) {
    if (text[at] == '%') {
      at = comment(at);
      continue;
    }
    size_t nameEnd = at + 1;
    while (nameEnd < text.size() && isLetter(text[nameEnd])) ++nameEnd;
    if (nameEnd == at + 1) {
      at += 2;  // a control symbol, \% and \\ among them
      continue;
    }
    Text command = text.substr(at + 1, nameEnd - at - 1);
    // Called before the copied text is skipped, so the callback sees the \begin of a code
    // environment too.
    if (!word(at, command, nameEnd)) return;
    at = pastCopiedText(text, command, nameEnd);
  }
}

}  // namespace

std::optional<EnvironmentEnd> findEnvironmentEnd(Text text, Text name, size_t from, bool nested) {
  size_t depth = 0;
  std::optional<EnvironmentEnd> found;
  walkCommands(
      text, from, [&](size_t at) { return text.find('\n', at); },
      [&](size_t at, Text command, size_t nameEnd) {
        if (command == "end") {
          size_t after = pastNamedGroup(text, nameEnd, name);
          // With nested, an inner \begin raises depth to 1 and its \end brings it back to 0, so
          // the following \end is the match. As depth 0 returns here, the decrement below cannot
          // wrap.
          if (after != Text::npos && depth == 0) {
            found = EnvironmentEnd{at, after};
            return false;
          }
          if (after != Text::npos) --depth;
        } else if (nested && command == "begin" && pastNamedGroup(text, nameEnd, name) != Text::npos) {
          ++depth;
        }
        return true;
      });
  return found;
}

Text withoutComments(std::pmr::memory_resource *arena, Text text) {
  if (text.find('%') == Text::npos) return text;
  Buffer kept(arena);
  size_t copied = 0;
  walkCommands(
      text, 0,
      [&](size_t at) {
        // Keeps what lies between comments. In "a% x", a line feed and "  b", the a is copied,
        // reading resumes at the b, and the result is "ab". A line feed after the comment's own
        // one stays, so a blank line still ends the line.
        kept.append(text.substr(copied, at - copied));
        size_t lf = text.find('\n', at);
        at = lf == Text::npos ? text.size() : lf + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        copied = at;
        return at;
      },
      [](size_t, Text, size_t) { return true; });
  // Any dropped comment moves copied past 0, so 0 means that each percent sign was escaped or in
  // copied text, and the original view can be returned without a copy.
  if (copied == 0) return text;
  kept.append(text.substr(std::min(copied, text.size())));
  return keep(arena, kept);
}

}  // namespace lumard::latex
