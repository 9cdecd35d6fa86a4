// `\begin{…}`: environments by kind, with quotes, alignment blocks, the
// abstract, proofs and floats. Kinds whose converters are not built yet are
// read as ordinary content.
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
  std::optional<EnvironmentKind> kind = environmentKind(name);
  if (kind == EnvironmentKind::comment) {
    rawBody(name);
    return;
  }
  if (auto declared = theorems.find(name); declared != theorems.end() && !atCap()) {
    Theorem copy = declared->second;
    theorem(name, copy);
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
    Text bare = name.ends_with('*') ? name.substr(0, name.size() - 1) : name;
    if (builtinTheorem(bare) >= 0) {
      theorem(name, builtinTheoremRecord(arena, name, bare));
      return;
    }
    Buffer note(arena);
    note += name;
    note += " environment";
    addNotRendered(note);
    body(name);
    return;
  }
  switch (*kind) {
    case EnvironmentKind::list: list(name); return;
    case EnvironmentKind::quote: {
      par();
      gap();
      // Containers opened inside and left open (an item of the enclosing
      // list met inside the quote) end with it.
      size_t outer = containers.size();
      containers.push_back(Container{{}, true, false});
      body(name);
      par();
      containers.resize(outer);
      pendingBlank = true;
      return;
    }
    case EnvironmentKind::center:
    case EnvironmentKind::right:
      if (capturing()) {
        body(name);
        return;
      }
      par();
      gap();
      writeLine(*kind == EnvironmentKind::center ? kCenterOpen : kRightOpen);
      pendingBlank = true;
      body(name);
      par();
      gap();
      writeLine(kDivClose);
      pendingBlank = true;
      return;
    case EnvironmentKind::abstract:
      par();
      gap();
      writeLine("<div align=\"center\"><strong>Abstract</strong></div>");
      pendingBlank = true;
      body(name);
      par();
      return;
    case EnvironmentKind::proof:
      optional();
      par();
      raw("<em>Proof.</em> ");
      body(name);
      space();
      raw("∎");
      par();
      return;
    case EnvironmentKind::transparent:
      if (name == "minipage") {
        optional();
        argument();
      } else if (name == "multicols") {
        argument();
      }
      return;
    case EnvironmentKind::document: return;
    case EnvironmentKind::figure:
    case EnvironmentKind::table: floatEnvironment(name, *kind == EnvironmentKind::table); return;
    case EnvironmentKind::subfloat:
      optional();
      argument();
      ++subfloatDepth;
      body(name);
      --subfloatDepth;
      return;
    case EnvironmentKind::bibliography:
      argument();
      referencesHeading();
      body(name);
      par();
      return;
    case EnvironmentKind::tabular: tabular(name); return;
    default: return;  // settled above
  }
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
