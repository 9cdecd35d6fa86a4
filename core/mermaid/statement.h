// Small readers of statement lines shared by the diagram parsers that work
// line by line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>

#include "lumard/diagram.h"

namespace lumard::mermaid {

// Blanks inside a statement: spaces and tabs.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Blanks and colons removed from both ends ("title: text", "accTitle text").
inline std::string_view trimBlanksAndColons(std::string_view s) {
  while (!s.empty() && (isBlank(s.front()) || s.front() == ':')) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == ':')) s.remove_suffix(1);
  return s;
}

// Bytes of `set` removed from both ends.
inline std::string_view trimSet(std::string_view s, std::string_view set) {
  const size_t first = s.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

// The length of a comma-separated list of names at the start of `s`: up to
// the first byte `ends` accepts, but blanks right after a comma stay in the
// list, so "A, B foo" lists A and B.
template <class Ends>
size_t listLength(std::string_view s, Ends ends) {
  bool afterComma = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (ends(c) && !(afterComma && isBlank(c))) return i;
    if (c == ',') afterComma = true;
    else if (!isBlank(c)) afterComma = false;
  }
  return s.size();
}

// One pair of surrounding double quotes removed.
inline std::string_view unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// The piece of source a failure message quotes: at most `limit` bytes from
// the start of `from`, ending before the first line break and never inside
// a UTF-8 character, so the message stays one line of whole characters.
inline constexpr size_t kStatementExcerpt = 40;
inline std::string_view excerpt(std::string_view from, size_t limit = kStatementExcerpt) {
  size_t end = 0;
  while (end < from.size() && end < limit && from[end] != '\n' && from[end] != '\r') ++end;
  if (end < from.size())
    for (int back = 0; back < 3 && end > 0 && (uint8_t(from[end]) & 0xC0) == 0x80; ++back) --end;
  return from.substr(0, end);
}

// At most `limit` bytes from the start of `from`, never ending inside a
// UTF-8 character; line breaks kept (a statement that spans lines).
inline std::string_view leadingBytes(std::string_view from, size_t limit = kStatementExcerpt) {
  size_t end = std::min(limit, from.size());
  if (end < from.size())
    for (int back = 0; back < 3 && end > 0 && (uint8_t(from[end]) & 0xC0) == 0x80; ++back) --end;
  return from.substr(0, end);
}

// A title or accessible text statement of the chart, plan and figure
// families: "title" and the text after it (blanks and colons trimmed, one
// pair of quotes removed), or "accTitle"/"accDescr" and the text after the
// first colon (trimmed). Kind 0: an accessible text line without a colon,
// which adds nothing. With `wholeWord`, the word must end the line or be
// followed by a blank, a colon (or, for the accessible texts, the "{" of
// a block), so data such as "titles,Books,3" stays data; without it no
// separator is needed.
struct MetaLine {
  uint8_t kind;
  std::string_view text;
};
inline std::optional<MetaLine> metaLine(std::string_view st, bool wholeWord = false) {
  const auto endsWord = [&](size_t at, std::string_view also) {
    return !wholeWord || at >= st.size() || isBlank(st[at]) || also.find(st[at]) != std::string_view::npos;
  };
  if (st.starts_with("title") && endsWord(5, ":"))
    return MetaLine{LUMARD_DIAGRAM_TITLE, unquote(trimSet(st.substr(5), " \t:"))};
  if (st.size() < 8 || !(st.starts_with("accTitle") || st.starts_with("accDescr")) || !endsWord(8, ":{"))
    return std::nullopt;
  const size_t colon = st.find(':');
  if (colon == std::string_view::npos) return MetaLine{0, {}};
  return MetaLine{uint8_t(st[3] == 'T' ? LUMARD_DIAGRAM_ACC_TITLE : LUMARD_DIAGRAM_ACC_DESCR),
                  trimBlanks(st.substr(colon + 1))};
}

// Whether `st` begins with the keyword `word` standing alone: the statement
// ends right after it or goes on with a blank or a colon, so a task named
// "sectioning" is no section.
inline bool startsWithKeyword(std::string_view st, std::string_view word) {
  if (!st.starts_with(word)) return false;
  return st.size() == word.size() || isBlank(st[word.size()]) || st[word.size()] == ':';
}

// An `accDescr {` block starting at `at` (blanks before the word allowed):
// the offsets of its "{" and of the "}" that closes it, npos when none
// does. Nothing when the text at `at` is not such a block.
struct BraceBlock {
  size_t open, close;
};
inline std::optional<BraceBlock> accDescrBlock(std::string_view s, size_t at) {
  while (at < s.size() && isBlank(s[at])) ++at;
  if (at >= s.size() || s[at] != 'a' || s.compare(at, 8, "accDescr") != 0) return std::nullopt;
  at += 8;
  while (at < s.size() && isBlank(s[at])) ++at;
  if (at >= s.size() || s[at] != '{') return std::nullopt;
  return BraceBlock{at, s.find('}', at + 1)};
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether two texts are equal, ASCII letters compared without regard to case.
inline bool equalsCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Direction codes as the flowchart reads them (TB or TD 0, BT 1, LR 2, RL 3,
// in any case); -1 for anything else.
inline int directionCode(std::string_view rest) {
  if (rest.size() != 2) return -1;
  const char a = lower(rest[0]), b = lower(rest[1]);
  if (a == 't' && (b == 'b' || b == 'd')) return 0;
  if (a == 'b' && b == 't') return 1;
  if (a == 'l' && b == 'r') return 2;
  if (a == 'r' && b == 'l') return 3;
  return -1;
}

// An "accTitle: text" or "accDescr: text" statement: the element kind it
// makes and its text, trimmed.
struct AccessibilityLine {
  uint8_t kind;
  std::string_view text;
};
inline std::optional<AccessibilityLine> accessibilityLine(std::string_view st) {
  for (auto [name, kind] : {std::pair{std::string_view("accTitle"), uint8_t(LUMARD_DIAGRAM_ACC_TITLE)},
                            std::pair{std::string_view("accDescr"), uint8_t(LUMARD_DIAGRAM_ACC_DESCR)}}) {
    if (!st.starts_with(name)) continue;
    const std::string_view after = trimBlanks(st.substr(name.size()));
    if (after.empty() || after.front() != ':') continue;
    return AccessibilityLine{kind, trimBlanks(after.substr(1))};
  }
  return std::nullopt;
}

}  // namespace lumard::mermaid
