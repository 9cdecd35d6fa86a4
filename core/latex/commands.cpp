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
  string,
  commandName,
};

const std::unordered_map<Text, Kind> &commandTable() {
  static const std::unordered_map<Text, Kind> table = {
      {"par", Kind::par},
      {"newline", Kind::newline},
      {"linebreak", Kind::linebreak},
      {"item", Kind::item},
      {"footnote", Kind::footnote},
      {"endnote", Kind::footnote},  // a note, numbered and written as footnotes are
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
      // jmlr's references, which name their kind themselves
      {"partref", Kind::reference},
      {"chapterref", Kind::reference},
      {"sectionref", Kind::reference},
      {"appendixref", Kind::reference},
      {"figureref", Kind::reference},
      {"tableref", Kind::reference},
      {"equationref", Kind::reference},
      {"theoremref", Kind::reference},
      {"lemmaref", Kind::reference},
      {"corollaryref", Kind::reference},
      {"propositionref", Kind::reference},
      {"definitionref", Kind::reference},
      {"remarkref", Kind::reference},
      {"exampleref", Kind::reference},
      {"algorithmref", Kind::reference},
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
      {"string", Kind::string},
      // documentation classes naming a command: \cn{name}, \cs{name}, \cmd{\name}
      {"cn", Kind::commandName},
      {"cs", Kind::commandName},
      {"cmd", Kind::commandName},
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

// The handlings with locals of their own live apart from the dispatch, so
// the frame that nested commands repeat stays small.

[[gnu::noinline]] static void unknownCommand(Reader &r, Text name) {
  r.addNotRenderedCommand(name);
  while (r.optional()) {
  }
  for (bool first = true;; first = false) {
    size_t p = r.peekPastSpace(r.pos);
    if (p >= r.end || r.source_[p] != '{') return;
    if (r.atCap()) {
      r.pos = p + 1;  // too deep: read flat
      return;
    }
    // Two arguments are two pieces of text, never one word.
    if (!first) r.space();
    size_t close = r.closeOf(p);
    r.group(p + 1, close);
    r.pos = close < r.end ? close + 1 : r.end;
  }
}

[[gnu::noinline]] static void footnoteMark(Reader &r) {
  r.optional();
  ++r.footnoteCounter;
  r.raw("<sup>" + std::to_string(r.footnoteCounter) + "</sup>");
}

[[gnu::noinline]] static void footnoteCommand(Reader &r, Kind kind) {
  // A \thanks among the title and authors, outside them, goes to the byline
  // with them, not into the text before the title.
  bool frontMatter = r.title.present || !r.credits.empty();
  if (kind == Kind::thanks && frontMatter && !r.titleShown && !r.capturing()) {
    r.creditCommand("thanks");
    return;
  }
  if (kind != Kind::thanks) r.optional();
  std::optional<Range> arg = r.argument();
  if (!arg) return;
  if (kind == Kind::footnotetext) {
    r.keepNote(r.footnoteCounter, r.render(*arg));
  } else {
    r.footnote(*arg);
  }
}

// The address of \url and \href: braced verbatim, else one token.
static std::optional<Text> address(Reader &r) {
  r.skipArgumentSpace();
  if (std::optional<Text> verbatim = r.verbatimArgument(true, false)) return verbatim;
  if (std::optional<Range> arg = r.argument()) return r.slice(*arg);
  return std::nullopt;
}

[[gnu::noinline]] static void linkCommand(Reader &r, Kind kind) {
  std::optional<Text> url = address(r);
  if (!url) return;
  if (kind == Kind::url) {
    Buffer text(r.arena);
    escapeInto(text, *url);
    r.link(text, *url);
    return;
  }
  std::optional<Range> text = r.argument();
  if (!text) return;
  Text rendered = r.render(*text);
  r.link(rendered, unescapeUrl(r.arena, *url));
}

[[gnu::noinline]] static void verbatimCommand(Reader &r, Kind kind) {
  std::optional<Text> text;
  if (kind == Kind::verb) {
    if (r.pos < r.end && r.source_[r.pos] == '*') ++r.pos;
    text = r.verbatimArgument(false, true);
  } else if (kind == Kind::lstinline) {
    r.optional();
    text = r.verbatimArgument(true, true);
  } else {
    r.optional();
    if (!r.argument()) return;  // the language
    r.skipArgumentSpace();
    text = r.verbatimArgument(true, true);
  }
  if (text) r.code(*text);
}

[[gnu::noinline]] static void documentField(Reader &r, Kind kind) {
  r.optional();
  std::optional<Range> arg = r.argument();
  if (!arg) return;
  r.frontField(kind == Kind::title ? "title" : kind == Kind::author ? "author" : "date", *arg);
}

// Boxes, font changes and colours: the options (and a colour) are dropped,
// the text converted in place.
[[gnu::noinline]] static void inPlace(Reader &r, Kind kind) {
  if (kind == Kind::colored) {
    r.optional();
    if (!r.argument()) return;
  } else if (kind == Kind::box) {
    while (r.optional()) {
    }
  }
  if (r.atCap()) return;  // too deep: the argument is read flat
  std::optional<Range> arg = r.argument();
  if (!arg) return;
  if (kind == Kind::enquote) r.raw("“");
  r.group(arg->start, arg->stop);
  if (kind == Kind::enquote) r.raw("”");
}

[[gnu::noinline]] static void floatCommand(Reader &r, Kind kind) {
  r.star();
  if (kind == Kind::captionof) {
    std::optional<Range> type = r.argument();
    if (!type) return;
    r.optional();
    if (std::optional<Range> arg = r.argument()) r.caption(*arg, r.slice(*type).starts_with("table"));
    return;
  }
  r.optional();
  std::optional<Range> arg = r.argument();
  if (!arg) return;
  if (kind == Kind::caption) {
    r.caption(*arg, r.insideFloat && r.floatIsTable);
  } else {
    r.graphic(trimWhite(r.slice(*arg)));
  }
}

[[gnu::noinline]] static void argumentCommand(Reader &r, Kind kind) {
  std::optional<Range> arg = r.argument();
  if (!arg) return;
  switch (kind) {
    case Kind::label: r.recordLabel(trimWhite(r.slice(*arg))); return;
    case Kind::graphicspath: r.graphicsPath(*arg); return;
    case Kind::theoremstyle: r.theoremStyle(*arg); return;
    default: break;
  }
  // The macro pass's placeholder for an include it could not honour; its
  // note is built only where it can be written (not in the first pass).
  r.par();
  if (!r.writes() || r.stopped()) {
    r.raw({});
    r.par();
    return;
  }
  Buffer note(r.arena);
  note += "<small>Included file “";
  escapeInto(note, r.slice(*arg));
  note += "” isn’t available here.</small>";
  r.raw(note);
  r.par();
}

// \string: the next control sequence is written as its name, never run
// (manuals write `\string\section` to name a command); any other next
// character is written as itself.
[[gnu::noinline]] static void stringCommand(Reader &r) {
  if (r.pos >= r.end) return;
  size_t start = r.pos;
  if (r.source_[start] == '\\') {
    ++r.pos;
    // The name read also takes the blanks after a control word, as TeX does.
    Text name = r.controlName();
    r.plain(r.source_.substr(start, name.size() + 1));
    return;
  }
  r.pos += sequenceLength(r.source_.substr(0, r.end), start);
  r.plain(r.source_.substr(start, r.pos - start));
}

// A command named in running text, as manuals name one: its name with the
// backslash, as code.
[[gnu::noinline]] static void commandName(Reader &r) {
  std::optional<Range> arg = r.argument();
  if (!arg) return;
  Text name = trimWhite(r.slice(*arg));
  if (name.empty()) return;
  if (name.front() == '\\') {
    r.code(name);
    return;
  }
  Buffer text(r.arena);
  text += '\\';
  text += name;
  r.code(text);
}

// The kind of a name, or nothing for names outside the table.
[[gnu::noinline]] static std::optional<Kind> kindOf(Text name) {
  if (name.size() < 2 || name.size() > 17) return std::nullopt;
  auto it = commandTable().find(name);
  if (it == commandTable().end()) return std::nullopt;
  return it->second;
}

void Reader::otherCommand(Text name) {
  std::optional<Kind> found = kindOf(name);
  if (!found) {
    if (frontMatterCommand(name)) return;
    unknownCommand(*this, name);
    return;
  }
  Kind kind = *found;
  switch (kind) {
    case Kind::par: par(); return;
    case Kind::newline: hardBreak(); return;
    case Kind::linebreak:
      optional();
      hardBreak();
      return;
    case Kind::item: item(); return;
    case Kind::footnotemark: footnoteMark(*this); return;
    case Kind::footnote:
    case Kind::thanks:
    case Kind::footnotetext: footnoteCommand(*this, kind); return;
    case Kind::url:
    case Kind::href: linkCommand(*this, kind); return;
    case Kind::verb:
    case Kind::lstinline:
    case Kind::mintinline: verbatimCommand(*this, kind); return;
    case Kind::maketitle: titleBlock(); return;
    case Kind::title:
    case Kind::author:
    case Kind::date: documentField(*this, kind); return;
    case Kind::andSeparator: raw(" · "); return;
    case Kind::appendix:
      appendix = true;
      sectionCounters[1] = sectionCounters[2] = 0;
      return;
    case Kind::box:
    case Kind::enquote:
    case Kind::colored: inPlace(*this, kind); return;
    case Kind::today: plain(today); return;
    case Kind::emph: styled(kEmphasis); return;
    case Kind::hfill: space(); return;
    case Kind::reference: reference(name); return;
    case Kind::hyperref: hyperref(); return;
    case Kind::caption:
    case Kind::captionof:
    case Kind::includegraphics: floatCommand(*this, kind); return;
    case Kind::subfloat: subfloat(); return;
    case Kind::citation: citation(name); return;
    case Kind::bibitem: bibitem(); return;
    case Kind::printbibliography: printBibliography(); return;
    case Kind::bibliography: bibliographyFiles(name); return;
    case Kind::newtheorem: newtheorem(); return;
    case Kind::label:
    case Kind::graphicspath:
    case Kind::theoremstyle:
    case Kind::missingFile: argumentCommand(*this, kind); return;
    case Kind::string: stringCommand(*this); return;
    case Kind::commandName: commandName(*this); return;
  }
}

}  // namespace lumard::latex
