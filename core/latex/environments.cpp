// `\begin{…}`: environments by kind, with quotes, alignment blocks, the
// abstract, proofs and floats. Kinds whose converters are not built yet are
// read as ordinary content.
#include <new>

#include "latex/reader.h"
#include "latex/tables.h"

namespace lumard::latex {

namespace {

constexpr Text kCenterOpen = "<div align=\"center\">";
constexpr Text kRightOpen = "<div align=\"right\">";
constexpr Text kDivClose = "</div>";

}  // namespace

void Reader::environment() {
  std::optional<Range> arg = argument();
  if (!arg) return;
  Text name = slice(*arg);
  // Declared theorems first: a document may call its theorem "comment".
  if (!atCap() && declaredTheorem(name)) return;
  std::optional<EnvironmentKind> kind = environmentKind(name);
  if (kind == EnvironmentKind::comment) {
    rawBody(name);
    return;
  }
  // Copied text is taken whole, however deep.
  if (kind == EnvironmentKind::code) {
    codeBlock(name);
    return;
  }
  if (kind == EnvironmentKind::math) {
    mathEnvironment(name);
    return;
  }
  if (kind == EnvironmentKind::picture) {
    tikz(name);
    return;
  }
  // Too deep: the body is read in the current loop and its \end dropped.
  if (atCap()) return;
  if (!kind) {
    otherEnvironment(name);
    return;
  }
  switch (*kind) {
    case EnvironmentKind::list: list(name); return;
    case EnvironmentKind::quote: quoteEnvironment(name); return;
    case EnvironmentKind::center:
    case EnvironmentKind::right: alignedEnvironment(name, *kind == EnvironmentKind::center); return;
    case EnvironmentKind::abstract: abstractEnvironment(name); return;
    case EnvironmentKind::opening: openingEnvironment(name); return;
    case EnvironmentKind::proof: proofEnvironment(name); return;
    case EnvironmentKind::transparent: transparentEnvironment(name); return;
    case EnvironmentKind::document: return;
    case EnvironmentKind::figure:
    case EnvironmentKind::table: floatEnvironment(name, *kind == EnvironmentKind::table); return;
    case EnvironmentKind::subfloat: subfloatEnvironment(name); return;
    case EnvironmentKind::bibliography: bibliographyEnvironment(name); return;
    case EnvironmentKind::tabular: tabular(name); return;
    default: return;  // settled above
  }
}

// Each kind in a function of its own: nested environments repeat the frame
// of `environment`, so it stays small.

[[gnu::noinline]] void Reader::quoteEnvironment(Text name) {
  par();
  gap();
  // Containers opened inside and left open (an item of the enclosing list
  // met inside the quote) end with it.
  size_t outer = containers.size();
  containers.push_back(Container{{}, true, false});
  body(name);
  par();
  while (containers.size() > outer) containers.pop_back();
  pendingBlank = true;
}

[[gnu::noinline]] void Reader::alignedEnvironment(Text name, bool center) {
  if (capturing()) {
    body(name);
    return;
  }
  par();
  gap();
  writeLine(center ? kCenterOpen : kRightOpen);
  pendingBlank = true;
  body(name);
  par();
  gap();
  writeLine(kDivClose);
  pendingBlank = true;
}

// The abstract ends the front matter: a title given and not yet made is
// made first, as revtex and acmart do with a \maketitle after the abstract.
[[gnu::noinline]] void Reader::abstractEnvironment(Text name) {
  titleBlock();
  par();
  gap();
  writeLine("<div align=\"center\"><strong>Abstract</strong></div>");
  pendingBlank = true;
  body(name);
  par();
}

// The front matter of the older journal classes, which make its title
// where it ends, without \maketitle.
[[gnu::noinline]] void Reader::openingEnvironment(Text name) {
  body(name);
  titleBlock();
}

[[gnu::noinline]] void Reader::proofEnvironment(Text name) {
  optional();
  par();
  raw("<em>Proof.</em> ");
  body(name);
  space();
  raw("∎");
  par();
}

[[gnu::noinline]] void Reader::transparentEnvironment(Text name) {
  if (name == "minipage") {
    optional();
    argument();
  } else if (name == "multicols") {
    argument();
  }
}

[[gnu::noinline]] void Reader::subfloatEnvironment(Text name) {
  optional();
  argument();
  ++subfloatDepth;
  body(name);
  --subfloatDepth;
}

[[gnu::noinline]] void Reader::bibliographyEnvironment(Text name) {
  argument();
  referencesHeading();
  body(name);
  par();
}

// An environment declared by \newtheorem, converted as that theorem. Map
// nodes stay put, so the declaration is used in place.
[[gnu::noinline]] bool Reader::declaredTheorem(Text name) {
  auto declared = theorems.find(name);
  if (declared == theorems.end()) return false;
  theorem(name, declared->second);
  return true;
}

// A built-in theorem name, or an environment no table names: its text
// stays and its name goes to the closing note. Kept apart so the frame of
// `environment`, which nested environments repeat, stays small.
[[gnu::noinline]] static const Theorem *builtinRecord(Reader &r, Text name) {
  Text bare = name.ends_with('*') ? name.substr(0, name.size() - 1) : name;
  if (builtinTheorem(bare) < 0) return nullptr;
  void *slot = r.arena->allocate(sizeof(Theorem), alignof(Theorem));
  return new (slot) Theorem(builtinTheoremRecord(r.arena, name, bare));
}

[[gnu::noinline]] static void listNotRendered(Reader &r, Text name) {
  Buffer note(r.arena);
  note += name;
  note += " environment";
  r.addNotRendered(note);
}

[[gnu::noinline]] void Reader::otherEnvironment(Text name) {
  if (const Theorem *builtin = builtinRecord(*this, name)) {
    theorem(name, *builtin);
    return;
  }
  listNotRendered(*this, name);
  body(name);
}

void Reader::floatEnvironment(Text name, bool table) {
  if (name.starts_with("wrap")) {
    optional();
    argument();
    optional();
    argument();
  } else {
    optional();
  }
  if (capturing()) {
    body(name);
    return;
  }
  bool savedTable = floatIsTable, savedInside = insideFloat;
  floatIsTable = table;
  insideFloat = true;
  subfigureLetter = 0;
  pendingAnchors = ownerStart();
  par();
  gap();
  writeLine(kCenterOpen);
  pendingBlank = true;
  body(name);
  par();
  if (!pendingAnchors.empty()) {
    raw(pendingAnchors);
    par();
    pendingAnchors = {};
  }
  gap();
  writeLine(kDivClose);
  pendingBlank = true;
  floatIsTable = savedTable;
  insideFloat = savedInside;
}

}  // namespace lumard::latex
