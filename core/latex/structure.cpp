// Document structure: the preamble scan, heading depths, section headings
// with their numbers, the title block and the closing note.
#include <cstring>
#include <string>

#include "latex/reader.h"
#include "latex/tables.h"
#include "latex/verbatim.h"

namespace lumard::latex {

namespace {

constexpr Text kRoman[] = {"I",   "II",   "III",   "IV",  "V",  "VI",  "VII",  "VIII",  "IX",  "X",
                           "XI",  "XII",  "XIII",  "XIV", "XV", "XVI", "XVII", "XVIII", "XIX", "XX"};
constexpr Text kKinds[] = {"Part", "Chapter", "Section", "Section", "Section", "Paragraph", "Paragraph"};
constexpr Text kBookClasses[] = {"book", "report", "memoir", "scrbook", "scrreprt"};

}  // namespace

Text oneLine(std::pmr::memory_resource *arena, Text text) {
  if (text.find('\n') == Text::npos) return text;
  Buffer joined(arena);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      joined += ' ';
      ++i;
    } else {
      joined += text[i] == '\n' ? ' ' : text[i];
    }
  }
  return keep(arena, joined);
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// The sectioning commands a body uses and whether it makes a title. Text
// the content loop never reads as commands (comments, verbatim) is
// skipped, so a commented-out \chapter does not turn an article into a book.
// A title given without \maketitle is made where the front matter ends (at
// the abstract or the end of the opening environment), when it does.
void Reader::scanStructure(Text body, bool (&used)[7], bool &hasTitle) const {
  bool titleGiven = title.present, frontMatterEnds = false;
  size_t at = 0;
  while (at < body.size()) {
    at = body.find_first_of("%\\", at);
    if (at == Text::npos) break;
    if (body[at] == '%') {
      at = body.find('\n', at);
      continue;
    }
    size_t s = at + 1, e = s;
    while (e < body.size() && isAsciiLetter(body[e])) ++e;
    if (e == s) {
      at = s + 1;  // a control symbol, \% among them
      continue;
    }
    Text name = body.substr(s, e - s);
    at = e;
    if (name == "maketitle") hasTitle = true;
    if (name == "title") titleGiven = true;
    if (int level = sectionLevel(name); level >= 0) used[level] = true;
    if (name != "begin") {
      at = pastCopiedText(body, name, e);
      continue;
    }
    size_t open = e;
    while (open < body.size() && isWhite(body[open])) ++open;
    if (open >= body.size() || body[open] != '{') continue;
    size_t close = body.find('}', open);
    if (close == Text::npos) break;
    Text environment = body.substr(open + 1, close - open - 1);
    std::optional<EnvironmentKind> kind = environmentKind(environment);
    if (kind == EnvironmentKind::abstract || kind == EnvironmentKind::opening) frontMatterEnds = true;
    bool verbatim = kind == EnvironmentKind::code || kind == EnvironmentKind::comment;
    if (verbatim && !theorems.count(environment)) at = pastVerbatimEnvironment(body, environment, close + 1);
  }
  if (titleGiven && frontMatterEnds) hasTitle = true;
}

void Reader::document() {
  size_t scanEnd = end;
  size_t bodyStart = Text::npos;
  size_t p = pos;
  while (p < scanEnd) {
    char c = source_[p];
    if (c == '%') {
      size_t lf = source_.find('\n', p);
      p = lf == Text::npos || lf >= scanEnd ? scanEnd : lf + 1;
      while (p < scanEnd && (source_[p] == ' ' || source_[p] == '\t')) ++p;
      continue;
    }
    if (c != '\\') {
      ++p;
      continue;
    }
    pos = p + 1;
    Text name = controlName();
    if (name == "title" || name == "author" || name == "date") {
      optional();
      if (std::optional<Range> arg = argument()) frontField(name, *arg);
    } else if (frontMatterDetail(name)) {
      creditCommand(name);
    } else if (name == "newtheorem" || name == "theoremstyle" || name == "graphicspath" ||
               name == "addbibresource") {
      otherCommand(name);
    } else if (name == "documentclass") {
      optional();
      if (std::optional<Range> arg = argument())
        for (Text book : kBookClasses)
          if (slice(*arg) == book) bookMode = true;
    } else if (name == "begin") {
      std::optional<Range> arg = argument();
      if (arg && slice(*arg) == "document") {
        bodyStart = pos;
        break;
      }
    }
    p = std::max(pos, p + 1);
  }

  size_t bodyEnd = scanEnd;
  if (bodyStart == Text::npos) {
    // No document environment: the whole text is the body, and its own
    // \title, \author and \date set them as they come.
    bodyStart = 0;
    title = date = SourceRange{};
    credits.clear();
  } else {
    // The end the content loop would meet: one in a comment or in verbatim
    // text is not it.
    if (auto close = findEnvironmentEnd(source_.substr(0, scanEnd), "document", bodyStart, false))
      bodyEnd = close->at;
  }

  // Which sectioning commands the body uses, and whether it has a title.
  bool used[7] = {};
  bool hasTitle = false;
  scanStructure(source_.substr(bodyStart, bodyEnd - bodyStart), used, hasTitle);
  if (used[1]) bookMode = true;
  uint8_t depth = hasTitle ? 2 : 1;
  for (int level = 0; level < 7; ++level) {
    if (!used[level]) continue;
    headingDepths[level] = std::min<uint8_t>(depth, 6);
    ++depth;
  }

  pos = bodyStart;
  end = bodyEnd;
  content(Stop{});
  par();
  flushNotes();
  unshownCredits();
  if (!notRendered.empty() && !stopped_) {
    Buffer note(arena);
    note += "<small>Not rendered: ";
    for (size_t i = 0; i < notRendered.size(); ++i) {
      if (i) note += ", ";
      codeSpan(note, notRendered[i]);
    }
    note += "</small>";
    gap();
    writeLine(note);
  }
}

void Reader::heading(int level) {
  bool starred = pos < end && source_[pos] == '*';
  if (starred) star();
  optional();
  std::optional<Range> arg = argument();
  if (!arg) return;
  par();
  flushNotes();
  bool numbered = !starred && level <= (bookMode ? 3 : 4);
  Text number;
  if (numbered) {
    ++sectionCounters[level];
    // As in LaTeX, a part restarts none of the levels below it.
    int restarted = level == 0 ? 1 : 7;
    for (int deeper = level + 1; deeper < restarted; ++deeper) sectionCounters[deeper] = 0;
    if (level == 1) equationCounter = figureCounter = tableCounter = 0;
    // Theorems numbered within this level or a deeper one start again
    // (when they next count, so a heading costs the same however many
    // theorem kinds there are).
    ++headingSerial;
    for (int deeper = level; deeper < restarted; ++deeper) sectionSerial[deeper] = headingSerial;
    number = sectionNumber(level);
  }
  int first = bookMode ? 1 : 2;
  Text kind = appendix && level == first ? Text("Appendix") : kKinds[level];
  // The heading owns its labels before its title is read: a \label in the
  // title names this heading.
  labelTarget = {number, kind, {}};
  Text anchors = ownerStart();
  uint32_t headingOwner = owner;
  Text text = render(*arg);
  owner = headingOwner;
  labelTarget = {number, kind, text};
  titleLabels(headingOwner, text);
  if (capturing()) {
    plain(oneLine(arena, text));
    return;
  }
  // The first pass and a pass cut short write no line.
  if (!secondPass() || stopped()) {
    pendingBlank = true;
    return;
  }
  Buffer headingLine(arena);
  headingLine.append(headingDepths[level] ? headingDepths[level] : 6, '#');
  headingLine += ' ';
  if (!number.empty()) {
    headingLine += number;
    headingLine += ' ';
  }
  headingLine += oneLine(arena, text);
  headingLine += anchors;
  gap();
  writeLine(headingLine);
  pendingBlank = true;
}

// Labels met in a heading's title were recorded before the title was
// rendered; they get it now, for \nameref.
void Reader::titleLabels(uint32_t headingOwner, Text title) {
  if (secondPass()) return;
  auto attached = facts.ownerLabels.find(headingOwner);
  if (attached == facts.ownerLabels.end()) return;
  for (Text name : attached->second) {
    auto label = facts.labels.find(name);
    if (label != facts.labels.end() && label->second.owner == headingOwner) label->second.title = title;
  }
}

Text Reader::sectionNumber(int level) {
  if (level == 0) {
    uint32_t n = sectionCounters[0];
    Buffer part(arena);
    part += "Part ";
    part += n >= 1 && n <= 20 ? kRoman[n - 1] : Text("?");
    return keep(arena, part);
  }
  int first = bookMode ? 1 : 2;
  if (level < first) return {};
  Buffer number(arena);
  for (int l = first; l <= level; ++l) {
    if (l > first) number += '.';
    uint32_t n = sectionCounters[l];
    if (l == first && appendix) {
      number += char('A' + (n <= 1 ? 0 : std::min<uint32_t>(n, 26) - 1));
    } else {
      number += std::to_string(n);
    }
  }
  return keep(arena, number);
}

}  // namespace lumard::latex
