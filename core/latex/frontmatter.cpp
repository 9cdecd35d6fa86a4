// The front matter: the title, the date and the byline (every author, with
// the affiliations and addresses the journal classes set under them), and
// the title block that shows them.
#include <optional>
#include <utility>

#include "latex/reader.h"

namespace lumard::latex {

namespace {

enum class Front : uint8_t {
  affiliation,  // set under the authors since the last one, whom it closes
  detail,       // set under the author before it (an address, a note)
  byline,       // a line of the byline of its own (a collaboration)
  authorBlock,  // an author and the address under it, at once (asmejour)
  dropped,      // an identifier, a running head, the page range of an issue
};

constexpr std::pair<Text, Front> kFrontMatter[] = {
    {"affiliation", Front::affiliation}, {"institution", Front::affiliation}, {"institute", Front::affiliation},
    {"address", Front::affiliation},     {"affil", Front::affiliation},       {"altaffiliation", Front::detail},
    {"email", Front::detail},            {"homepage", Front::detail},         {"authornote", Front::detail},
    {"thanks", Front::detail},           {"collaboration", Front::byline},    {"SetAuthorBlock", Front::authorBlock},
    {"orcid", Front::dropped},           {"runningtitle", Front::dropped},    {"runningauthor", Front::dropped},
    {"titlerunning", Front::dropped},    {"authorrunning", Front::dropped},   {"pagerange", Front::dropped},
    {"pubyear", Front::dropped},
};

std::optional<Front> frontKind(Text name) {
  for (const auto &[known, kind] : kFrontMatter)
    if (known == name) return kind;
  return std::nullopt;
}

constexpr Text kAuthor = "author";
constexpr Text kCollaboration = "collaboration";

bool allDigits(Text text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Adds a line to a paragraph of lines joined by hard breaks.
void addLine(Buffer &lines, Text text) {
  if (!lines.empty()) lines += "\\\n";
  lines += text;
}

}  // namespace

bool frontMatterDetail(Text name) {
  std::optional<Front> kind = frontKind(name);
  return kind && *kind != Front::dropped;
}

// Reads a byline command's arguments into the byline.
void Reader::creditCommand(Text name) {
  while (optional()) {
  }
  std::optional<Range> arg = argument();
  if (!arg) return;
  Front kind = *frontKind(name);
  if (kind == Front::authorBlock) {
    frontField(kAuthor, *arg);
    if (std::optional<Range> address = argument()) frontField("address", *address);
    return;
  }
  // aastex counts the authors of a collaboration before naming it.
  if (kind == Front::byline && allDigits(slice(*arg))) {
    size_t next = peekPastSpace(pos);
    if (next < end && source_[next] == '{') arg = argument();
  }
  if (arg) frontField(name, *arg);
}

void Reader::frontField(Text name, Range range) {
  if (name == "title") {
    title = SourceRange{true, range};
    titleShown = false;
    return;
  }
  if (name == "date") {
    date = SourceRange{true, range};
    return;
  }
  // Every \author adds to the byline, as \and does; the first one after a
  // title block starts the byline of the next.
  if (creditsShown) {
    credits.clear();
    creditsShown = false;
  }
  credits.push_back(Credit{name, range});
}

bool Reader::frontMatterCommand(Text name) {
  std::optional<Front> kind = frontKind(name);
  if (!kind) return false;
  if (*kind == Front::dropped) {
    addNotRenderedCommand(name);
    while (optional()) {
    }
    argument();
    return true;
  }
  // After its title block a detail is read as any unknown command is, and
  // so is one too deep to convert again.
  if (titleShown && !capturing()) return false;
  if (capturing() && atCap()) return false;
  if (!capturing()) {
    creditCommand(name);
    return true;
  }
  while (optional()) {
  }
  std::optional<Range> arg = argument();
  if (!arg) return true;
  // Within an author or another detail (acmart's \institution inside
  // \affiliation) the text stays where it stands.
  space();
  group(arg->start, arg->stop);
  space();
  return true;
}

// An address is shown as written, as \url shows one; other details are
// converted.
Text Reader::detailText(const Credit &credit) {
  if (credit.command != "email" && credit.command != "homepage") return oneLine(arena, render(credit.range));
  Buffer text(arena);
  escapeInto(text, unescapeUrl(arena, slice(credit.range)));
  return keep(arena, text);
}

// An author's name, and the lines written under it in the same argument
// (`\author{A \\ Dept \\ Univ}`) as its details.
void Reader::appendAuthor(Buffer &list, Range range) {
  bool first = true;
  for (Text row : splitRows(arena, slice(range))) {
    size_t start = size_t(row.data() - source_.data());
    Text text = oneLine(arena, render(Range{start, start + row.size()}));
    if (text.empty()) continue;
    if (first) {
      addLine(list, text);
      first = false;
      continue;
    }
    Buffer small(arena);
    small += "<small>";
    small += text;
    small += "</small>";
    addLine(list, small);
  }
}

// One paragraph per affiliation and the authors it closes (revtex's order:
// every author since the last affiliation, with their own addresses and
// notes); a collaboration stands after the authors it names.
void Reader::writeByline() {
  Buffer paragraph(arena);
  bool closed = false;  // an affiliation closed the paragraph's authors
  auto flush = [&] {
    if (paragraph.empty()) return;
    gap();
    writeLines(paragraph);
    pendingBlank = true;
    paragraph.clear();
  };
  for (const Credit &credit : credits) {
    if (credit.command == kCollaboration) {
      flush();
      closed = true;
      addLine(paragraph, oneLine(arena, render(credit.range)));
      continue;
    }
    if (credit.command != kAuthor) {
      Text text = detailText(credit);
      if (text.empty()) continue;
      Buffer small(arena);
      small += "<small>";
      small += text;
      small += "</small>";
      addLine(paragraph, small);
      if (frontKind(credit.command) == Front::affiliation) closed = true;
      continue;
    }
    if (closed) flush();
    closed = false;
    // The names of one \author are split at every \and not followed by a letter.
    Range piece{credit.range.start, credit.range.start};
    Text text = slice(credit.range);
    for (size_t at = text.find("\\and"); at != Text::npos; at = text.find("\\and", at + 1)) {
      size_t after = at + 4;
      if (after < text.size() && isLetter(text[after])) continue;
      piece.stop = credit.range.start + at;
      appendAuthor(paragraph, piece);
      piece.start = credit.range.start + after;
    }
    piece.stop = credit.range.stop;
    appendAuthor(paragraph, piece);
  }
  flush();
}

void Reader::titleBlock() {
  if (!title.present || titleShown || capturing()) return;
  titleShown = creditsShown = true;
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

  writeByline();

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

void Reader::unshownCredits() {
  if (creditsShown) return;
  for (const Credit &credit : credits)
    if (credit.command != kAuthor) addNotRenderedCommand(credit.command);
}

}  // namespace lumard::latex
