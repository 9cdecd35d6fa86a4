/*
 * Classifies LaTeX environment and command names by looking them up in constant tables. Most
 * tables are turned into a hash map on the first lookup that needs it, through mapOf and find,
 * while theorem names and sectioning commands are scanned in order because their position is the
 * answer. Matching is exact and case-sensitive, and a miss comes back as an empty optional, a null
 * pointer or -1. Keys and texts are views of string literals, so results stay valid for the whole
 * run and the lookups need no arena.
 */
#include "latex/tables.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace lumard::latex {

namespace {

using K = EnvironmentKind;

// A starred form is found only if it has its own entry: "table*" is listed, "sidewaysfigure*" is
// not. The kind also steers scanStructure: code and comment bodies are skipped there, and abstract
// or opening marks the end of the front matter. A new name must also fit the length bounds in
// environmentKind.
constexpr std::pair<std::string_view, K> kEnvironments[] = {
    {"itemize", K::list},          {"enumerate", K::list},        {"compactenum", K::list},
    {"compactitem", K::list},      {"description", K::list},      {"quote", K::quote},
    {"verse", K::quote},           {"quotation", K::quote},       {"center", K::center},
    {"flushright", K::right},      {"alltt", K::code},            {"minted", K::code},
    {"verbatim", K::code},         {"Verbatim", K::code},         {"verbatim*", K::code},
    {"BVerbatim", K::code},        {"lstlisting", K::code},       {"comment", K::comment},
    {"abstract", K::abstract},     {"math", K::math},             {"align", K::math},
    {"align*", K::math},           {"gather", K::math},           {"gather*", K::math},
    {"flalign", K::math},          {"flalign*", K::math},         {"alignat", K::math},
    {"alignat*", K::math},         {"eqnarray", K::math},         {"eqnarray*", K::math},
    {"equation", K::math},         {"equation*", K::math},        {"multline", K::math},
    {"multline*", K::math},        {"displaymath", K::math},      {"forest", K::picture},
    {"tikzcd", K::picture},        {"picture", K::picture},       {"circuitikz", K::picture},
    {"pgfpicture", K::picture},    {"tikzpicture", K::picture},   {"proof", K::proof},
    {"small", K::transparent},     {"minipage", K::transparent},  {"multicols", K::transparent},
    {"flushleft", K::transparent}, {"titlepage", K::transparent}, {"raggedright", K::transparent},
    {"subequations", K::transparent}, {"footnotesize", K::transparent}, {"document", K::document},
    {"figure", K::figure},         {"figure*", K::figure},        {"wrapfigure", K::figure},
    {"sidewaysfigure", K::figure}, {"table", K::table},           {"table*", K::table},
    {"wraptable", K::table},       {"sidewaystable", K::table},   {"subfigure", K::subfloat},
    {"subtable", K::subfloat},     {"tabular", K::tabular},       {"tabular*", K::tabular},
    {"tabularx", K::tabular},      {"tabulary", K::tabular},      {"longtable", K::tabular},
    {"thebibliography", K::bibliography}, {"opening", K::opening},
};

// Order matters, since builtinTheorem returns the position; add new names at the end to keep the
// existing numbers.
constexpr std::string_view kTheorems[] = {
    "theorem", "lemma",   "corollary",   "proposition", "definition", "example",    "remark",
    "conjecture", "claim", "note",       "exercise",    "problem",    "solution",   "fact",
    "observation", "assumption", "hypothesis", "notation", "question", "axiom",
};

// The values are finished Markdown, with characters that Markdown would interpret already escaped:
// "textless" gives a backslash and "<". Escaping such a value again would make the backslash
// visible.
constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
    {"S", "§"}, {"textsection", "§"}, {"P", "¶"}, {"textparagraph", "¶"}, {"i", "ı"}, {"j", "ȷ"},
    {"L", "Ł"}, {"l", "ł"}, {"O", "Ø"}, {"o", "ø"}, {"AE", "Æ"}, {"ae", "æ"}, {"OE", "Œ"}, {"oe", "œ"},
    {"AA", "Å"}, {"aa", "å"}, {"SS", "SS"}, {"ss", "ß"}, {"og", "« "}, {"fg", " »"},
    {"guillemotleft", "«"}, {"guillemetleft", "«"}, {"guillemotright", "»"}, {"guillemetright", "»"},
    {"TeX", "TeX"}, {"LaTeX", "LaTeX"}, {"XeTeX", "XeTeX"}, {"LuaTeX", "LuaTeX"}, {"BibTeX", "BibTeX"},
    {"LaTeXe", "LaTeX2ε"}, {"AmS", "AmS"}, {"AmSTeX", "AmS-TeX"}, {"AmSLaTeX", "AmS-LaTeX"},
    {"XeLaTeX", "XeLaTeX"}, {"LuaLaTeX", "LuaLaTeX"}, {"pdfTeX", "pdfTeX"}, {"pdfLaTeX", "pdfLaTeX"},
    {"eTeX", "ε-TeX"}, {"MF", "Metafont"}, {"MP", "MetaPost"}, {"ConTeXt", "ConTeXt"}, {"dag", "†"}, {"textdagger", "†"}, {"ddag", "‡"}, {"textdaggerdbl", "‡"},
    {"euro", "€"}, {"texteuro", "€"}, {"pounds", "£"}, {"textsterling", "£"}, {"dots", "…"},
    {"ldots", "…"}, {"textellipsis", "…"}, {"slash", "/"}, {"quad", "\u2003"}, {"qquad", "\u2003\u2003"},
    {"enspace", "\u2002"}, {"thinspace", "\u2009"}, {"nobreakspace", "\u00A0"}, {"xspace", ""},
    {"textpm", "±"}, {"textmu", "µ"}, {"textdiv", "÷"}, {"texttimes", "×"}, {"textyen", "¥"},
    {"textcent", "¢"}, {"checkmark", "✓"}, {"copyright", "©"}, {"textcopyright", "©"},
    {"textregistered", "®"}, {"texttrademark", "™"}, {"textdegree", "°"}, {"textbullet", "•"},
    {"textperiodcentered", "·"}, {"textemdash", "—"}, {"textendash", "–"}, {"textonehalf", "½"},
    {"textonequarter", "¼"}, {"textthreequarters", "¾"}, {"textordfeminine", "ª"},
    {"textordmasculine", "º"}, {"textexclamdown", "¡"}, {"textquestiondown", "¿"},
    {"textquoteleft", "‘"}, {"textquoteright", "’"}, {"textquotedblleft", "“"},
    {"textquotedblright", "”"}, {"textvisiblespace", "␣"}, {"textpercent", "%"}, {"textbar", "\\|"},
    {"textless", "\\<"}, {"textgreater", "\\>"}, {"textdollar", "\\$"}, {"textampersand", "\\&"},
    {"textunderscore", "\\_"}, {"textbraceleft", "\\{"}, {"textbraceright", "\\}"},
    {"textasciitilde", "\\~"}, {"textasciicircum", "\\^"}, {"textasteriskcentered", "\\*"},
    {"textbackslash", "\\\\"},
};

// The position is the sectioning level that indexes Reader's seven-element arrays and kKinds, so
// "part" is 0 and "subparagraph" is 6. An eighth name would run past those arrays, and a
// reordering would mismatch headings and their counters.
constexpr std::string_view kSections[] = {"part",          "chapter",   "section",     "subsection",
                                          "subsubsection", "paragraph", "subparagraph"};

// These tags are shared constants with static storage, which is why the tables below can hold
// their addresses. The depth stays 0 here; a real group depth has to be set on a copy.
constexpr Tag kStrong{"<strong>", "</strong>", 0};
constexpr Tag kEm{"<em>", "</em>", 0};
constexpr Tag kCode{"<code>", "</code>", 0};
constexpr Tag kDel{"<del>", "</del>", 0};
constexpr Tag kMark{"<mark>", "</mark>", 0};
constexpr Tag kU{"<u>", "</u>", 0};
constexpr Tag kSub{"<sub>", "</sub>", 0};
constexpr Tag kSup{"<sup>", "</sup>", 0};

// Commands that style a braced argument, as in \textbf{x}; several names may share one tag.
constexpr std::pair<std::string_view, const Tag *> kStyled[] = {
    {"textbf", &kStrong}, {"alert", &kStrong}, {"textit", &kEm}, {"textsl", &kEm},
    {"texttt", &kCode},   {"st", &kDel},       {"sout", &kDel},  {"hl", &kMark},
    {"uline", &kU},       {"underline", &kU},  {"textsubscript", &kSub}, {"textsuperscript", &kSup},
};

// Declarations that take no argument and, as in LaTeX, act until the enclosing group ends. They
// are kept apart from kStyled because the caller has to treat the following text differently.
constexpr std::pair<std::string_view, const Tag *> kFonts[] = {
    {"bf", &kStrong}, {"bfseries", &kStrong}, {"it", &kEm}, {"itshape", &kEm}, {"em", &kEm},
    {"sl", &kEm},     {"slshape", &kEm},      {"tt", &kCode}, {"ttfamily", &kCode},
};

// The digit in the name of each of these four arrays is the number of arguments that go with the
// command. A command filed under too small a number would leave its remaining arguments behind as
// text.
constexpr std::string_view kIgnored0[] = {
    "or", "fi", "sc", "sf", "rm", "else", "null", "tiny", "Huge", "huge", "vfill", "relax", "fussy",
    "hrule", "strut", "LARGE", "Large", "large", "small", "indent", "sloppy", "medskip", "scshape",
    "upshape", "balance", "dotfill", "newpage", "parskip", "bigskip", "newblock", "mdseries", "noindent",
    "sffamily", "rmfamily", "textwidth", "onecolumn", "twocolumn", "parindent", "linewidth", "clearpage",
    "centering", "smallskip", "pagebreak", "hrulefill", "scriptsize", "normalsize", "normalfont",
    "selectfont", "raggedleft", "backmatter", "mainmatter", "leavevmode", "normalcolor", "nolinebreak",
    "makeatother", "raggedright", "frontmatter", "columnwidth", "nopagebreak", "makeatletter",
    "ignorespaces", "footnotesize", "raggedbottom", "baselineskip", "FloatBarrier", "listoftables",
    "frenchspacing", "listoffigures", "acknowledgments", "tableofcontents", "cleardoublepage",
    "nonfrenchspacing", "allowdisplaybreaks", "IEEEoverridecommandlockouts",
};
constexpr std::string_view kIgnored1[] = {
    "newif", "index", "color", "hspace", "vspace", "phantom", "noalign", "geometry", "keywords",
    "hphantom", "glossary", "urlstyle", "vphantom", "pagestyle", "markright", "citestyle", "linespread",
    "newcounter", "hypersetup", "usepackage", "biboptions", "hyphenation", "stepcounter", "captionsetup",
    "thispagestyle", "pagenumbering", "documentclass", "RequirePackage", "enlargethispage",
    "bibliographystyle",
};
constexpr std::string_view kIgnored2[] = {"markboth",     "setlength",    "setcounter", "addtolength",
                                          "addtocounter", "numberwithin", "rule"};
constexpr std::string_view kIgnored3[] = {"definecolor", "addcontentsline"};

// One map per table, built once (read-only afterwards, so threads share it).
template <typename V>
using Map = std::unordered_map<std::string_view, V>;

// Value type V is named by the caller, while Pairs is deduced as the array type.
template <typename V, typename Pairs>
Map<V> mapOf(const Pairs &pairs) {
  Map<V> m;
  // emplace keeps the first entry when a key is repeated, so a later duplicate in a table has no
  // effect.
  for (const auto &[k, v] : pairs) m.emplace(k, v);
  return m;
}

// Merges the four arrays into one map from name to argument count, so "setlength" maps to 2. They
// are added in rising order, so a name listed twice would keep the smaller count.
const Map<uint8_t> &ignoredMap() {
  static const Map<uint8_t> m = [] {
    Map<uint8_t> out;
    for (auto n : kIgnored0) out.emplace(n, 0);
    for (auto n : kIgnored1) out.emplace(n, 1);
    for (auto n : kIgnored2) out.emplace(n, 2);
    for (auto n : kIgnored3) out.emplace(n, 3);
    return out;
  }();
  return m;
}

// Returns a copy of the value, and uses at() semantics nowhere: a missing name is an ordinary
// result and the shared map is never grown by a lookup.
template <typename V>
std::optional<V> find(const Map<V> &m, std::string_view name) {
  auto it = m.find(name);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<EnvironmentKind> environmentKind(std::string_view name) {
  // The shortest listed name is "math" with 4 characters and the longest "thebibliography" with
  // 15, so other lengths are turned away without hashing. Widen the bounds when adding a name
  // outside them, or it will never be found.
  if (name.size() < 4 || name.size() > 15) return std::nullopt;
  static const Map<K> m = mapOf<K>(kEnvironments);
  return find(m, name);
}

// Gives 0 for "theorem", 1 for "lemma" and 19 for "axiom". Since 0 is a match, callers must
// compare with -1 or test for >= 0.
int builtinTheorem(std::string_view name) {
  for (size_t i = 0; i < std::size(kTheorems); ++i)
    if (kTheorems[i] == name) return int(i);
  return -1;
}

std::optional<std::string_view> textSymbol(std::string_view name) {
  static const Map<std::string_view> m = mapOf<std::string_view>(kSymbols);
  return find(m, name);
}

// "section" gives 2 and "subsubsection" 4. scanStructure tests for >= 0 before using the result as
// an index, which any caller must do because -1 stands for every other command.
int sectionLevel(std::string_view name) {
  for (size_t i = 0; i < std::size(kSections); ++i)
    if (kSections[i] == name) return int(i);
  return -1;
}

// The optional is flattened to a plain pointer, null for an unknown name. The tag belongs to this
// table and must not be freed.
const Tag *styledCommand(std::string_view name) {
  static const Map<const Tag *> m = mapOf<const Tag *>(kStyled);
  return find(m, name).value_or(nullptr);
}

const Tag *fontDeclaration(std::string_view name) {
  static const Map<const Tag *> m = mapOf<const Tag *>(kFonts);
  return find(m, name).value_or(nullptr);
}

// A present 0 means the command is ignored and takes no arguments, while an empty optional means
// it is not in the lists. Test for presence, not for a nonzero count.
std::optional<uint8_t> ignoredCommand(std::string_view name) { return find(ignoredMap(), name); }

// The values are positional and must follow the field order of TableSizes. The first five count
// array entries, so a duplicate would count twice; the last counts distinct names in the merged
// map, which this call builds if needed.
TableSizes tableSizes() {
  return {std::size(kEnvironments), std::size(kTheorems), std::size(kSymbols),
          std::size(kStyled),       std::size(kFonts),    ignoredMap().size()};
}

}  // namespace lumard::latex
