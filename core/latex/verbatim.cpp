#include "latex/verbatim.h"

#include <optional>
#include <string>

#include "latex/reader.h"
#include "latex/tables.h"

namespace lumard::latex {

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

size_t pastVerbatimEnvironment(Text text, Text name, size_t at) {
  std::string marker = "\\end{";
  marker += name;
  marker += '}';
  size_t close = text.find(marker, at);
  return close == Text::npos ? text.size() : close + marker.size();
}

namespace {

// Past what the command word `name`, ending at `at`, reads without
// converting it; `at` itself for other commands.
size_t pastCopiedText(Text text, Text name, size_t at) {
  if (name == "verb" || name == "lstinline" || name == "url" || name == "nolinkurl" || name == "href")
    return pastInlineVerbatim(text, skipLineSpace(text, at, text.size()));
  if (name == "mintinline")  // the language, then the code
    return pastInlineVerbatim(text, skipLineSpace(text, pastInlineVerbatim(text, at), text.size()));
  if (name != "begin") return at;
  size_t open = at;
  while (open < text.size() && isWhite(text[open])) ++open;
  if (open >= text.size() || text[open] != '{') return at;
  size_t close = text.find('}', open);
  if (close == Text::npos) return text.size();
  Text environment = text.substr(open + 1, close - open - 1);
  std::optional<EnvironmentKind> kind = environmentKind(environment);
  if (kind != EnvironmentKind::code && kind != EnvironmentKind::comment) return at;
  return pastVerbatimEnvironment(text, environment, close + 1);
}

}  // namespace

Text withoutComments(std::pmr::memory_resource *arena, Text text) {
  if (text.find('%') == Text::npos) return text;
  Buffer kept(arena);
  size_t copied = 0;
  for (size_t at = text.find_first_of("%\\"); at != Text::npos; at = text.find_first_of("%\\", at)) {
    if (text[at] == '%') {
      kept.append(text.substr(copied, at - copied));
      size_t lf = text.find('\n', at);
      at = lf == Text::npos ? text.size() : lf + 1;
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      copied = at;
      continue;
    }
    size_t nameEnd = at + 1;
    while (nameEnd < text.size() && isLetter(text[nameEnd])) ++nameEnd;
    if (nameEnd == at + 1) {
      at += 2;  // a control symbol, \% and \\ among them
      continue;
    }
    at = pastCopiedText(text, text.substr(at + 1, nameEnd - at - 1), nameEnd);
  }
  if (copied == 0) return text;
  kept.append(text.substr(std::min(copied, text.size())));
  return keep(arena, kept);
}

}  // namespace lumard::latex
