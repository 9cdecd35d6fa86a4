/*
 * Resolves a fence's info string to a language and runs the matching scanner over the code. The
 * info string is first cut down to one lower-case name, which is looked up among the hand-written
 * routines and then among the grammars. The resulting kind selects the Scanner routine, and the
 * scanner's spans are handed to the caller. An info string that resolves to no language gives no
 * spans.
 */
#include "engine/highlight/SyntaxHighlighter.h"

#include <array>
#include <utility>

#include "engine/highlight/Grammars.h"
#include "platform/unicode/CaseMapping.h"

namespace lumard {
namespace {

using Kind = Language::Kind;

// One routine with the names that select it. The names must be in lower case, because they are
// compared with a lower-cased word.
struct HandWritten {
  Kind kind;
  std::initializer_list<std::u16string_view> names;
};

// Names of the hand-written routines, looked at before the grammar aliases.
const std::array<HandWritten, 8> handWritten{{
    {Kind::shell, {u"sh", u"bash", u"zsh", u"shell", u"console", u"shell-session", u"shellsession", u"fish", u"ksh",
                   u"terminal"}},
    {Kind::markup, {u"html", u"htm", u"xml", u"svg", u"xhtml", u"plist", u"vue", u"svelte"}},
    {Kind::json, {u"json", u"jsonc", u"json5", u"geojson"}},
    {Kind::yaml, {u"yaml", u"yml"}},
    {Kind::toml, {u"toml", u"ini", u"cfg", u"conf"}},
    {Kind::css, {u"css", u"scss", u"sass", u"less"}},
    {Kind::diff, {u"diff", u"patch"}},
    {Kind::tex, {u"tex", u"latex", u"math", u"katex"}},
}};

bool isSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u','; }
bool isTrimmed(char16_t c) { return c == u'{' || c == u'}' || c == u'.'; }

}  // namespace

std::optional<Language> Language::fromInfo(std::u16string_view info) {
  const std::u16string name = SyntaxHighlighter::languageName(info);
  if (name.empty()) return std::nullopt;
  for (const HandWritten &row : handWritten)
    for (std::u16string_view n : row.names)
      if (n == name) return Language{row.kind, nullptr};
  // The kind and the pointer are set together here, which is what lets spans dereference the
  // grammar without a check.
  if (const Grammar *grammar = Grammars::named(name)) return Language{Kind::grammar, grammar};
  return std::nullopt;
}

namespace SyntaxHighlighter {

// The word is cut out first and trimmed afterwards: "{.Python} x" gives "{.Python}" and then
// "python". In "{ .python }" the first word is "{" alone, so the result is empty.
std::u16string languageName(std::u16string_view info) {
  size_t start = 0;
  while (start < info.size() && isSeparator(info[start])) ++start;
  size_t end = start;
  while (end < info.size() && !isSeparator(info[end])) ++end;
  while (start < end && isTrimmed(info[start])) ++start;
  while (end > start && isTrimmed(info[end - 1])) --end;
  return unicode::toLower(info.substr(start, end - start));
}

bool isKnown(std::u16string_view info) { return Language::fromInfo(info).has_value(); }

std::vector<SyntaxSpan> spans(std::u16string_view code, std::u16string_view info) {
  const std::optional<Language> language = Language::fromInfo(info);
  if (!language) return {};
  Scanner scanner(code);
  switch (language->kind) {
    case Kind::grammar: scanner.code(*language->grammar); break;
    case Kind::shell: scanner.shell(); break;
    case Kind::markup: scanner.markup(); break;
    case Kind::json: scanner.json(); break;
    case Kind::yaml: scanner.yaml(); break;
    case Kind::toml: scanner.toml(); break;
    case Kind::css: scanner.css(); break;
    case Kind::diff: scanner.diff(); break;
    case Kind::tex: scanner.tex(); break;
  }
  // A member of a local object is not moved implicitly on return; without std::move the vector
  // would be copied.
  return std::move(scanner.spans);
}

}  // namespace SyntaxHighlighter
}  // namespace lumard
