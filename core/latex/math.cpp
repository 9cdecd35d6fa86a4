// Math is passed through as TeX: this module only decides where a formula
// goes (inline or a math fence), removes labels and number switches,
// numbers equations and records the labels of numbered formulas.
#include <string>

#include "latex/reader.h"
#include "latex/verbatim.h"

namespace lumard::latex {

namespace {

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

Text trimWhite(Text t) {
  while (!t.empty() && isWhiteSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isWhiteSpace(t.back())) t.remove_suffix(1);
  return t;
}

// The position of the next whole-word `\name` at or after `from`, or npos.
size_t findWord(Text text, Text name, size_t from) {
  for (size_t at = text.find('\\', from); at != Text::npos; at = text.find('\\', at + 1)) {
    if (text.substr(at + 1, name.size()) != name) continue;
    size_t after = at + 1 + name.size();
    // A letter right after the name means a longer command, so a search for `tag` passes over
    // `\tagged`; a name that ends the text still counts as a match.
    if (after >= text.size() || !isLetter(text[after])) return at;
  }
  return Text::npos;
}

bool hasWord(Text text, Text name) { return findWord(text, name, 0) != Text::npos; }

size_t longestBacktickRun(Text text) {
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

// Without a match the given view comes back uncopied. With `argument`, blanks after the name and a
// braced group go too, so `a\label{x}b` becomes `ab`; if no brace follows, the name and the blanks
// are dropped and nothing else.
Text stripCommand(std::pmr::memory_resource *arena, Text text, Text name, bool argument) {
  size_t at = findWord(text, name, 0);
  if (at == Text::npos) return text;
  Buffer copy(arena);
  size_t from = 0;
  for (; at != Text::npos; at = findWord(text, name, from)) {
    copy.append(text.substr(from, at - from));
    from = at + 1 + name.size();
    if (!argument) continue;
    size_t p = from;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p < text.size() && text[p] == '{') {
      size_t close = matchingBrace(text, p, text.size());
      // A group that is not closed takes the rest of the text with it.
      from = close < text.size() ? close + 1 : text.size();
    } else {
      from = p;
    }
  }
  copy.append(text.substr(std::min(from, text.size())));
  return keep(arena, copy);
}

std::pmr::vector<Text> splitRows(std::pmr::memory_resource *arena, Text text) {
  std::pmr::vector<Text> rows(arena);
  size_t braces = 0, environments = 0, start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces) --braces;
    } else if (c != '\\') {
      continue;
    } else if (text.substr(i, 7) == "\\begin{") {
      ++environments;
      ++braces;  // the name's brace
      // Six here and one from the loop pass the seven bytes of `\begin{`. Its brace is therefore
      // counted by hand above, to balance the `}` that ends the name.
      i += 6;
    } else if (text.substr(i, 5) == "\\end{") {
      if (environments) --environments;
      ++braces;
      i += 4;
    } else if (i + 1 < text.size() && text[i + 1] == '\\' && braces == 0 && environments == 0) {
      rows.push_back(text.substr(start, i - start));
      i += 2;
      // An optional spacing such as `\\[2pt]` belongs to the break and is dropped, even after
      // white space. If no bracket follows, the white space stays at the head of the next row.
      size_t p = i;
      while (p < text.size() && isWhiteSpace(text[p])) ++p;
      if (p < text.size() && text[p] == '[') {
        size_t close = text.find(']', p);
        i = close == Text::npos ? text.size() : close + 1;
      }
      start = i;
      braces = environments = 0;
      // Cancels the loop's own step, so the first byte of the new row is examined too; it may
      // start another `\\`.
      --i;
    } else {
      ++i;  // a backslash keeps the next byte
    }
  }
  rows.push_back(text.substr(std::min(start, text.size())));
  return rows;
}

void Reader::inlineMath(Text tex) {
  tex = stripCommand(arena, tex, "label", true);
  Buffer text(arena);
  for (char c : tex) text += c == '\n' ? ' ' : c;
  Text t = text;
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
  if (t.empty()) return;
  // A backtick inside the formula could end the "$`" form early, so such a formula gets plain
  // dollar signs.
  bool backtick = t.find('`') != Text::npos;
  Buffer out(arena);
  out += backtick ? "$" : "$`";
  out += t;
  out += backtick ? "$" : "`$";
  raw(out);
}

// While capturing, there is no room for a fence: the formula goes inline, and the environment and
// the tag are left out.
void Reader::displayMath(Text tex, std::optional<Text> environment, std::optional<Text> tag) {
  Text formula = trimWhite(stripCommand(arena, tex, "label", true));
  if (capturing()) {
    inlineMath(formula);
    return;
  }
  // The open paragraph has to be written before the fence. It leaves a blank line pending, which
  // `gap` then writes.
  par();
  gap();
  // A fence longer than any backtick run in the formula, so no line of
  // the formula closes it early.
  std::string fence(std::max<size_t>(longestBacktickRun(formula) + 1, 3), '`');
  writeLine(fence + "math");
  Buffer line(arena);
  if (environment) {
    line = "\\begin{";
    line += *environment;
    line += '}';
    writeLine(line);
  }
  // Each line goes through `writeLine` on its own, so that it gets the prefixes of the quotes and
  // lists around it.
  for (size_t from = 0; from < formula.size();) {
    size_t lf = formula.find('\n', from);
    if (lf == Text::npos) lf = formula.size();
    Text row = formula.substr(from, lf - from);
    while (!row.empty() && isBlank(row.back())) row.remove_suffix(1);
    writeLine(row);
    from = lf + 1;
  }
  if (tag) {
    line = "\\tag{";
    line += *tag;
    line += '}';
    writeLine(line);
  }
  if (environment) {
    line = "\\end{";
    line += *environment;
    line += '}';
    writeLine(line);
  }
  writeLine(fence);
  pendingBlank = true;
}

void Reader::mathLabels(Text tex, std::optional<Text> number) {
  uint32_t savedOwner = owner;
  LabelTarget savedTarget = labelTarget;
  // Owner and target are swapped only while the labels are recorded, and put back below. A formula
  // without a number passes on the number already in force around it.
  owner = 0;
  labelTarget = LabelTarget{number ? *number : labelTarget.number, "Equation", {}};
  size_t close = 0;  // the next `}`, found once for every label before it
  for (size_t at = tex.find("\\label{"); at != Text::npos; at = tex.find("\\label{", at + 1)) {
    size_t start = at + 7;
    if (close < start) close = tex.find('}', start);
    if (close == Text::npos) break;
    Text name = tex.substr(start, close - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    recordLabel(name);
  }
  owner = savedOwner;
  labelTarget = savedTarget;
}

namespace {

// The next equation number's text.
Text equationNumber(Reader &r) {
  ++r.equationCounter;
  std::string n = std::to_string(r.equationCounter);
  // The chapter as its heading shows it (a letter in the appendix).
  if (r.bookMode && r.sectionCounters[1] != 0) n = std::string(r.sectionNumber(1)) + "." + n;
  // `n` ends with this function, so its bytes move to the arena. With a chapter shown as B and the
  // counter at 3, the text is `B.3`.
  return keep(r.arena, n);
}

}  // namespace

// Expects `pos` just past the `\begin{...}`. The body runs to the first literal `\end{name}`, star
// included, or to `end` if there is none, and `pos` moves past it before anything is written.
void Reader::mathEnvironment(Text name) {
  bool starred = name.ends_with('*');
  Text base = starred ? name.substr(0, name.size() - 1) : name;
  std::pmr::string marker("\\end{", arena);
  marker += name;
  marker += '}';
  size_t at = source_.substr(0, end).find(marker, pos);
  Text tex = source_.substr(pos, (at == Text::npos ? end : at) - pos);
  pos = at == Text::npos ? end : at + marker.size();

  if (base == "math") {
    inlineMath(tex);
    return;
  }
  if (base == "equation" || base == "displaymath") {
    bool numbered = base == "equation" && !starred && !hasWord(tex, "nonumber") && !hasWord(tex, "notag") &&
                    !hasWord(tex, "tag");
    tex = stripCommand(arena, stripCommand(arena, tex, "nonumber", false), "notag", false);
    std::optional<Text> number;
    if (numbered) number = equationNumber(*this);
    // Labels are recorded here, with the number just taken, because `displayMath` strips them from
    // the formula.
    mathLabels(tex, number);
    displayMath(tex, std::nullopt, number);
    return;
  }

  // Rows. A commented-out row is no row, and takes no number.
  tex = withoutComments(arena, tex);
  bool multline = base == "multline", eqnarray = base == "eqnarray", alignat = base == "alignat";
  // The starred forms do not number their rows, so the only numbers shown are the `\tag` texts
  // added below.
  Text environment = base == "gather" || multline ? "gather*" : alignat ? "alignat*" : "align*";
  Buffer joined(arena);
  // The column count of `alignat`, as in `{2}`, is set ahead of the rows; otherwise it would be
  // read as part of the first one.
  if (alignat) {
    Text rest = tex;
    while (!rest.empty() && isWhiteSpace(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '{') {
      size_t close = matchingBrace(rest, 0, rest.size());
      size_t stop = close < rest.size() ? close + 1 : rest.size();
      joined += rest.substr(0, stop);
      tex = rest.substr(stop);
    }
  }
  std::pmr::vector<Text> rows = splitRows(arena, tex);
  std::optional<Text> formulaNumber;
  // If every row is empty this stays at `rows.size()`, which no index reaches, so a multline
  // without content takes no number.
  size_t lastFull = rows.size();
  for (size_t i = 0; i < rows.size(); ++i)
    if (!trimWhite(rows[i]).empty()) lastFull = i;
  for (size_t i = 0; i < rows.size(); ++i) {
    Text row = trimWhite(rows[i]);
    // The empty row left by a closing `\\` is dropped and uses up no equation number.
    if (row.empty() && i + 1 == rows.size()) break;
    // An eqnarray has three columns where align pairs two, so the second `&` goes: `a &=& b`
    // becomes `a &= b`.
    if (eqnarray) {
      size_t first = row.find('&');
      size_t second = first == Text::npos ? Text::npos : row.find('&', first + 1);
      if (second != Text::npos) {
        Buffer without(arena);
        without += row.substr(0, second);
        without += row.substr(second + 1);
        row = keep(arena, without);
      }
    }
    bool numbered = !starred && !hasWord(row, "nonumber") && !hasWord(row, "notag") && !hasWord(row, "tag") &&
                    (!multline || i == lastFull);
    row = stripCommand(arena, stripCommand(arena, row, "nonumber", false), "notag", false);
    // The break is written before each row but the first, so none trails the last one.
    if (i > 0) joined += " \\\\\n";
    joined += row;
    std::optional<Text> number;
    if (numbered) {
      number = equationNumber(*this);
      joined += " \\tag{";
      joined += *number;
      joined += '}';
    }
    if (multline) {
      if (number) formulaNumber = number;
    } else {
      mathLabels(row, number);
    }
  }
  // A multline is one formula: a label on any of its rows names its number.
  if (multline) mathLabels(tex, formulaNumber);
  // `joined` still holds the `\label` commands, which `displayMath` removes. No tag is passed,
  // since the rows carry their own.
  displayMath(keep(arena, joined), environment, std::nullopt);
}

}  // namespace lumard::latex
