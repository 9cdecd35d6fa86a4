// Document structure: the preamble scan, heading depths, section headings
// with their numbers, the title block and the closing note.
#include <cstring>
#include <string>

#include "latex/reader.h"
#include "latex/tables.h"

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
      if (std::optional<Range> arg = argument()) {
        SourceRange &slot = name == "title" ? title : name == "author" ? author : date;
        slot = SourceRange{true, *arg};
      }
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
    title = author = date = SourceRange{};
  } else {
    size_t close = source_.substr(0, scanEnd).find("\\end{document}", bodyStart);
    if (close != Text::npos) bodyEnd = close;
  }

  // Which sectioning commands the body uses, and whether it has a title.
  bool used[7] = {};
  bool hasTitle = false;
  Text body = source_.substr(bodyStart, bodyEnd - bodyStart);
  for (size_t at = body.find('\\'); at != Text::npos; at = body.find('\\', at + 1)) {
    size_t s = at + 1, e = s;
    while (e < body.size() && ((body[e] >= 'a' && body[e] <= 'z') || (body[e] >= 'A' && body[e] <= 'Z'))) ++e;
    Text name = body.substr(s, e - s);
    if (name == "maketitle") hasTitle = true;
    if (int level = sectionLevel(name); level >= 0) used[level] = true;
  }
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
    for (int deeper = level + 1; deeper < 7; ++deeper) sectionCounters[deeper] = 0;
    if (level == 1) equationCounter = figureCounter = tableCounter = 0;
    // Theorems numbered within this level or a deeper one start again
    // (when they next count, so a heading costs the same however many
    // theorem kinds there are).
    ++headingSerial;
    for (int deeper = level; deeper < 7; ++deeper) sectionSerial[deeper] = headingSerial;
    number = sectionNumber(level);
  }
  Text text = render(*arg);
  int first = bookMode ? 1 : 2;
  labelTarget = {number, appendix && level == first ? Text("Appendix") : kKinds[level], text};
  Text anchors = ownerStart();
  if (capturing()) {
    plain(oneLine(arena, text));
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

void Reader::appendAuthor(Buffer &list, Range range) {
  Text text = oneLine(arena, render(range));
  if (text.empty()) return;
  if (!list.empty()) list += "\\\n";
  list += text;
}

void Reader::titleBlock() {
  if (!title.present || capturing()) return;
  par();
  gap();
  writeLine("<div align=\"center\">");
  pendingBlank = true;
  gap();
  Buffer heading(arena);
  heading += "# ";
  heading += oneLine(arena, render(title.range));
  writeLine(heading);
  pendingBlank = true;

  if (author.present) {
    Buffer list(arena);
    Range piece{author.range.start, author.range.start};
    Text text = slice(author.range);
    for (size_t at = text.find("\\and"); at != Text::npos; at = text.find("\\and", at + 1)) {
      size_t after = at + 4;
      if (after < text.size() && isLetter(text[after])) continue;
      piece.stop = author.range.start + at;
      appendAuthor(list, piece);
      piece.start = author.range.start + after;
    }
    piece.stop = author.range.stop;
    appendAuthor(list, piece);
    if (!list.empty()) {
      gap();
      Text lines = list;
      for (size_t from = 0; from <= lines.size();) {
        size_t lf = lines.find('\n', from);
        if (lf == Text::npos) lf = lines.size();
        writeLine(lines.substr(from, lf - from));
        from = lf + 1;
      }
      pendingBlank = true;
    }
  }

  Text when;
  if (date.present) {
    when = render(date.range);
  } else {
    Buffer escaped(arena);
    escapeInto(escaped, today);
    when = keep(arena, escaped);
  }
  if (!when.empty()) {
    gap();
    writeLine(oneLine(arena, when));
    pendingBlank = true;
  }
  gap();
  writeLine("</div>");
  pendingBlank = true;
}

}  // namespace lumard::latex
