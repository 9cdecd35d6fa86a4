// The front matter: the title, the date and the byline (every author, with
// the affiliations and addresses the journal classes set under them), and
// the title block that shows them.
#include <optional>
#include <utility>

#include "latex/reader.h"

namespace lumard::latex {

namespace {

enum class Front : uint8_t {
  detail,   // set in the title block under the authors before it
  dropped,  // an identifier, or a running head that repeats the title
};

constexpr std::pair<Text, Front> kFrontMatter[] = {
    {"affiliation", Front::detail},    {"altaffiliation", Front::detail}, {"institution", Front::detail},
    {"institute", Front::detail},      {"address", Front::detail},        {"affil", Front::detail},
    {"email", Front::detail},          {"homepage", Front::detail},       {"orcid", Front::dropped},
    {"runningtitle", Front::dropped},  {"runningauthor", Front::dropped}, {"titlerunning", Front::dropped},
    {"authorrunning", Front::dropped},
};

std::optional<Front> frontKind(Text name) {
  for (const auto &[known, kind] : kFrontMatter)
    if (known == name) return kind;
  return std::nullopt;
}

constexpr Text kAuthor = "author";

// Adds a line to a paragraph of lines joined by hard breaks.
void addLine(Buffer &lines, Text text) {
  if (!lines.empty()) lines += "\\\n";
  lines += text;
}

}  // namespace

bool frontMatterDetail(Text name) { return frontKind(name) == Front::detail; }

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
  while (optional()) {
  }
  std::optional<Range> arg = argument();
  if (!arg) return true;
  if (!capturing()) {
    frontField(name, *arg);
    return true;
  }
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

void Reader::appendAuthor(Buffer &list, Range range) {
  Text text = oneLine(arena, render(range));
  if (!text.empty()) addLine(list, text);
}

// One paragraph per author and the details under it; authors that share
// their details (revtex's order) share the paragraph.
void Reader::writeByline() {
  Buffer paragraph(arena);
  bool afterDetail = false;
  auto flush = [&] {
    if (paragraph.empty()) return;
    gap();
    writeLines(paragraph);
    pendingBlank = true;
    paragraph.clear();
  };
  for (const Credit &credit : credits) {
    if (credit.command != kAuthor) {
      Text text = detailText(credit);
      if (text.empty()) continue;
      Buffer small(arena);
      small += "<small>";
      small += text;
      small += "</small>";
      addLine(paragraph, small);
      afterDetail = true;
      continue;
    }
    if (afterDetail) flush();
    afterDetail = false;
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
