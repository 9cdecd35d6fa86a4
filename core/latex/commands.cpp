// Named commands that the content loop's tables do not settle. A name
// outside this table is listed as not rendered and its braced arguments
// stay in the text.
#include <unordered_map>

#include "latex/reader.h"

namespace lumard::latex {

namespace {

enum class Kind : uint8_t {
  par,
  newline,
  linebreak,
  maketitle,
  title,
  author,
  date,
  andSeparator,
  appendix,
  box,
  today,
  enquote,
  emph,
  hfill,
  colored,
  newtheorem,
  theoremstyle,
  graphicspath,
  label,
  missingFile,
  citation,
  bibitem,
  printbibliography,
  bibliography,
};

const std::unordered_map<Text, Kind> &commandTable() {
  static const std::unordered_map<Text, Kind> table = {
      {"par", Kind::par},
      {"newline", Kind::newline},
      {"linebreak", Kind::linebreak},
      {"maketitle", Kind::maketitle},
      {"title", Kind::title},
      {"author", Kind::author},
      {"date", Kind::date},
      {"and", Kind::andSeparator},
      {"appendix", Kind::appendix},
      {"hbox", Kind::box},
      {"mbox", Kind::box},
      {"fbox", Kind::box},
      {"makebox", Kind::box},
      {"framebox", Kind::box},
      {"text", Kind::box},
      {"textrm", Kind::box},
      {"textsf", Kind::box},
      {"textup", Kind::box},
      {"textmd", Kind::box},
      {"textsc", Kind::box},
      {"textnormal", Kind::box},
      {"protect", Kind::box},
      {"today", Kind::today},
      {"enquote", Kind::enquote},
      {"emph", Kind::emph},
      {"hfill", Kind::hfill},
      {"textcolor", Kind::colored},
      {"colorbox", Kind::colored},
      {"newtheorem", Kind::newtheorem},
      {"theoremstyle", Kind::theoremstyle},
      {"graphicspath", Kind::graphicspath},
      {"addbibresource", Kind::bibliography},
      {"bibliography", Kind::bibliography},
      {"printbibliography", Kind::printbibliography},
      {"cite", Kind::citation},
      {"citep", Kind::citation},
      {"autocite", Kind::citation},
      {"footcite", Kind::citation},
      {"parencite", Kind::citation},
      {"citet", Kind::citation},
      {"textcite", Kind::citation},
      {"citeauthor", Kind::citation},
      {"citeyear", Kind::citation},
      {"nocite", Kind::citation},
      {"bibitem", Kind::bibitem},
      {"label", Kind::label},
      {"LumardMissingFile", Kind::missingFile},
  };
  return table;
}

constexpr Tag kEmphasis{"<em>", "</em>", 0};

}  // namespace

void Reader::otherCommand(Text name) {
  auto it = name.size() >= 3 && name.size() <= 17 ? commandTable().find(name) : commandTable().end();
  if (it == commandTable().end()) {
    Buffer listed(arena);
    listed += '\\';
    listed += name;
    addNotRendered(listed);
    while (optional()) {
    }
    for (;;) {
      size_t p = peekPastSpace(pos);
      if (p >= end || source_[p] != '{') return;
      if (atCap()) {
        pos = p + 1;  // too deep: read flat
        return;
      }
      size_t close = closeOf(p);
      group(p + 1, close);
      pos = close < end ? close + 1 : end;
    }
  }
  switch (it->second) {
    case Kind::par: par(); return;
    case Kind::newline: hardBreak(); return;
    case Kind::linebreak:
      optional();
      hardBreak();
      return;
    case Kind::maketitle: titleBlock(); return;
    case Kind::title:
    case Kind::author:
    case Kind::date: {
      optional();
      std::optional<Range> arg = argument();
      if (!arg) return;
      SourceRange &slot = it->second == Kind::title ? title : it->second == Kind::author ? author : date;
      slot = SourceRange{true, *arg};
      return;
    }
    case Kind::andSeparator: raw(" · "); return;
    case Kind::appendix:
      appendix = true;
      sectionCounters[1] = sectionCounters[2] = 0;
      return;
    case Kind::box: {
      while (optional()) {
      }
      if (atCap()) return;  // too deep: the argument is read flat
      if (std::optional<Range> arg = argument()) group(arg->start, arg->stop);
      return;
    }
    case Kind::today: plain(today); return;
    case Kind::enquote: {
      if (atCap()) return;
      std::optional<Range> arg = argument();
      if (!arg) return;
      raw("“");
      group(arg->start, arg->stop);
      raw("”");
      return;
    }
    case Kind::emph: styled(kEmphasis); return;
    case Kind::hfill: space(); return;
    case Kind::colored: {
      optional();
      if (!argument() || atCap()) return;
      if (std::optional<Range> arg = argument()) group(arg->start, arg->stop);
      return;
    }
    // Read here so their arguments do not show; what they define comes
    // with theorems, graphics and bibliographies.
    case Kind::newtheorem:
      star();
      argument();
      optional();
      argument();
      optional();
      return;
    case Kind::theoremstyle:
    case Kind::graphicspath: argument(); return;
    case Kind::citation: citation(name); return;
    case Kind::bibitem: bibitem(); return;
    case Kind::printbibliography:
      while (optional()) {
      }
      printBibliography();
      return;
    case Kind::bibliography: bibliographyFiles(name); return;
    case Kind::missingFile: {
      // The macro pass's placeholder for an include it could not honour.
      std::optional<Range> arg = argument();
      if (!arg) return;
      par();
      Buffer note(arena);
      note += "<small>Included file “";
      escapeInto(note, slice(*arg));
      note += "” isn’t available here.</small>";
      raw(note);
      par();
      return;
    }
    case Kind::label: {
      // The first pass attaches the name to the current owner; the second
      // writes it as that owner's anchor.
      std::optional<Range> arg = argument();
      if (arg && !secondPass()) facts.attachLabel(owner, keep(arena, slice(*arg)));
      return;
    }
  }
}

}  // namespace lumard::latex
