// Named commands that the content loop's tables do not settle: one fixed
// table of names, each with the handling of its kind. A name outside the
// table is listed as not rendered and its braced arguments stay in the
// text.
#include <string>
#include <unordered_map>

#include "latex/reader.h"

namespace lumard::latex {

namespace {

enum class Kind : uint8_t {
  par,
  newline,
  linebreak,
  item,
  footnote,
  thanks,
  footnotemark,
  footnotetext,
  url,
  href,
  verb,
  lstinline,
  mintinline,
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
  label,
  reference,
  hyperref,
  caption,
  captionof,
  includegraphics,
  subfloat,
  graphicspath,
  citation,
  bibitem,
  printbibliography,
  bibliography,
  newtheorem,
  theoremstyle,
  missingFile,
};

const std::unordered_map<Text, Kind> &commandTable() {
  static const std::unordered_map<Text, Kind> table = {
      {"par", Kind::par},
      {"newline", Kind::newline},
      {"linebreak", Kind::linebreak},
      {"item", Kind::item},
      {"footnote", Kind::footnote},
      {"thanks", Kind::thanks},
      {"footnotemark", Kind::footnotemark},
      {"footnotetext", Kind::footnotetext},
      {"url", Kind::url},
      {"nolinkurl", Kind::url},
      {"href", Kind::href},
      {"verb", Kind::verb},
      {"lstinline", Kind::lstinline},
      {"mintinline", Kind::mintinline},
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
      {"label", Kind::label},
      {"ref", Kind::reference},
      {"pageref", Kind::reference},
      {"eqref", Kind::reference},
      {"cref", Kind::reference},
      {"Cref", Kind::reference},
      {"autoref", Kind::reference},
      {"nameref", Kind::reference},
      {"hyperref", Kind::hyperref},
      {"caption", Kind::caption},
      {"captionof", Kind::captionof},
      {"includegraphics", Kind::includegraphics},
      {"subfloat", Kind::subfloat},
      {"graphicspath", Kind::graphicspath},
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
      {"printbibliography", Kind::printbibliography},
      {"bibliography", Kind::bibliography},
      {"addbibresource", Kind::bibliography},
      {"newtheorem", Kind::newtheorem},
      {"theoremstyle", Kind::theoremstyle},
      {"LumardMissingFile", Kind::missingFile},
  };
  return table;
}

constexpr Tag kEmphasis{"<em>", "</em>", 0};

Text trimWhite(Text t) {
  while (!t.empty() && isWhite(t.front())) t.remove_prefix(1);
  while (!t.empty() && isWhite(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

size_t commandTableSize() { return commandTable().size(); }

// A verbatim argument: a braced group read with `%` literal and braces
// balanced (a backslash keeps the next byte), as LaTeX's url and listing
// commands read theirs; or, when `delimited`, the text between two copies
// of the character at `pos`.
std::optional<Text> Reader::verbatimArgument(bool braces, bool delimited) {
  if (pos >= end) return std::nullopt;
  if (braces && source_[pos] == '{') {
    size_t depth = 0, i = pos;
    for (; i < end; ++i) {
      char c = source_[i];
      if (c == '\\') {
        ++i;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}' && --depth == 0) {
        break;
      }
    }
    size_t close = std::min(i, end);
    Text inside = source_.substr(pos + 1, close - pos - 1);
    pos = close < end ? close + 1 : end;
    return inside;
  }
  if (!delimited || source_[pos] == '\n') return std::nullopt;
  // The delimiter is a whole character, so a multi-byte one never splits
  // another character.
  size_t n = sequenceLength(source_.substr(0, end), pos);
  Text delimiter = source_.substr(pos, n);
  size_t start = pos + n;
  size_t close = source_.substr(0, end).find(delimiter, start);
  if (close == Text::npos) close = end;
  pos = close < end ? close + n : end;
  return source_.substr(start, close - start);
}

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
    case Kind::item: item(); return;
    case Kind::footnote:
    case Kind::thanks: {
      if (it->second == Kind::footnote) optional();
      if (std::optional<Range> arg = argument()) footnote(*arg);
      return;
    }
    case Kind::footnotemark: {
      optional();
      ++footnoteCounter;
      raw("<sup>" + std::to_string(footnoteCounter) + "</sup>");
      return;
    }
    case Kind::footnotetext: {
      optional();
      std::optional<Range> arg = argument();
      if (!arg) return;
      notes.push_back(Note{footnoteCounter, render(*arg)});
      return;
    }
    case Kind::url: {
      skipArgumentSpace();
      std::optional<Text> address = verbatimArgument(true, false);
      if (!address) {
        if (std::optional<Range> arg = argument()) address = slice(*arg);
      }
      if (!address) return;
      Buffer text(arena);
      escapeInto(text, *address);
      link(text, *address);
      return;
    }
    case Kind::href: {
      skipArgumentSpace();
      std::optional<Text> address = verbatimArgument(true, false);
      if (!address) {
        if (std::optional<Range> arg = argument()) address = slice(*arg);
      }
      if (!address) return;
      std::optional<Range> text = argument();
      if (!text) return;
      Text rendered = render(*text);
      link(rendered, unescapeUrl(arena, *address));
      return;
    }
    case Kind::verb: {
      if (pos < end && source_[pos] == '*') ++pos;
      if (std::optional<Text> text = verbatimArgument(false, true)) code(*text);
      return;
    }
    case Kind::lstinline: {
      optional();
      if (std::optional<Text> text = verbatimArgument(true, true)) code(*text);
      return;
    }
    case Kind::mintinline: {
      optional();
      if (!argument()) return;
      skipArgumentSpace();
      if (std::optional<Text> text = verbatimArgument(true, true)) code(*text);
      return;
    }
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
    case Kind::label:
      if (std::optional<Range> arg = argument()) recordLabel(trimWhite(slice(*arg)));
      return;
    case Kind::reference: reference(name); return;
    case Kind::hyperref: hyperref(); return;
    case Kind::caption: {
      star();
      optional();
      if (std::optional<Range> arg = argument()) caption(*arg, insideFloat && floatIsTable);
      return;
    }
    case Kind::captionof: {
      star();
      std::optional<Range> type = argument();
      if (!type) return;
      optional();
      if (std::optional<Range> arg = argument()) caption(*arg, slice(*type).starts_with("table"));
      return;
    }
    case Kind::includegraphics: {
      star();
      optional();
      if (std::optional<Range> arg = argument()) graphic(trimWhite(slice(*arg)));
      return;
    }
    case Kind::subfloat: subfloat(); return;
    case Kind::graphicspath:
      if (std::optional<Range> arg = argument()) graphicsPath(*arg);
      return;
    case Kind::citation: citation(name); return;
    case Kind::bibitem: bibitem(); return;
    case Kind::printbibliography: printBibliography(); return;
    case Kind::bibliography: bibliographyFiles(name); return;
    case Kind::newtheorem: newtheorem(); return;
    case Kind::theoremstyle:
      if (std::optional<Range> arg = argument()) theoremStyle(*arg);
      return;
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
  }
}

}  // namespace lumard::latex
