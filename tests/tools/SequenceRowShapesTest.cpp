// Shapes of sequence and ZenUML diagrams that readers met drawn badly,
// each generated in a few dozen variants: the layout checker finds nothing
// on any of them. Theme colours leave lines and texts readable on a light
// and a dark page; boxes and highlights in every CSS colour form; ZenUML
// colours, starters, loops, comments, titles and returns; participants
// created inside fragments, after long chains, or first talking to
// themselves; autonumbers of many digits; a last message activating its
// own sender.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "tools/ShapeVariants.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

// Labels of every length, on one line or broken with <br>.
std::string text(Rng &rng, int n) { return label(rng, n); }

// Participants p0 ... p(count-1), each with a name of its own: a few
// words, one long word or words of other scripts. (Names of whole
// sentences make a diagram wider than a page shows legibly, a fault of
// its own the generated diagrams of every shape show.)
void participants(SourceWriter &out, Rng &rng, int count) {
  for (int p = 0; p < count; ++p)
    out.line(std::string(rng.chance(0.25) ? "actor " : "participant ") + ident(p) + " as " +
             out.name(label(rng, p, {false, true, false, true})));
}

const std::vector<std::string> arrows = {"->>", "-->>", "->", "-->", "-x", "--x", "-)", "--)"};

// A message between two of `count` participants, sometimes to itself.
void message(SourceWriter &out, Rng &rng, int count, int n, int depth = 1) {
  const int a = int(rng.below(size_t(count))), b = rng.chance(0.15) ? a : int(rng.below(size_t(count)));
  out.line(ident(a) + rng.pick(arrows) + ident(b) + ": " + out.name(text(rng, 200 + n)), depth);
}

// Row 11: theme colours meant for the headers, given by front matter or an
// init directive, over messages, notes and loops.
Generated themed(Rng &rng) {
  static const std::vector<std::vector<std::pair<std::string, std::string>>> themes = {
      {{"primaryColor", "#1f2937"}, {"primaryTextColor", "#ffffff"}},
      {{"actorBkg", "#1f2937"}},
      {{"primaryColor", "#0b3d91"}, {"primaryTextColor", "#ffffff"}, {"lineColor", "#ffffff"}},
      {{"primaryTextColor", "#ffffff"}, {"noteBkgColor", "#fff5ad"}},
      {{"primaryColor", "#1f2937"}, {"primaryTextColor", "#ffffff"}, {"actorBkg", "#111111"},
       {"signalColor", "#ffffff"}, {"signalTextColor", "#ffffff"}},
  };
  const auto &theme = rng.pick(themes);
  SourceWriter out;
  if (rng.chance(0.5)) {
    std::string vars;
    for (const auto &[key, value] : theme) vars += (vars.empty() ? "" : ", ") + quoted(key) + ": " + quoted(value);
    out.g.source = "%%{init: {\"themeVariables\": {" + vars + "}}}%%\nsequenceDiagram\n";
  } else {
    out.g.source = "---\nconfig:\n  themeVariables:\n";
    for (const auto &[key, value] : theme) out.g.source += "    " + key + ": \"" + value + "\"\n";
    out.g.source += "---\nsequenceDiagram\n";
  }
  if (rng.chance(0.4)) out.line("autonumber");
  const int people = rng.between(2, 5);
  participants(out, rng, people);
  for (int m = 0, n = rng.between(2, 8); m < n; ++m) {
    if (rng.chance(0.25)) {
      out.line("loop " + out.name(label(rng, 300 + m, {false, true, true, true})));
      message(out, rng, people, m, 2);
      out.line("end");
    } else {
      message(out, rng, people, m);
    }
    if (rng.chance(0.3)) {
      const int a = int(rng.below(size_t(people)));
      const std::string where = rng.chance(0.5) ? "over " + ident(a) + (a + 1 < people ? "," + ident(a + 1) : "")
                                                : std::string(rng.chance(0.5) ? "right of " : "left of ") + ident(a);
      out.line("Note " + where + ": " + out.name(text(rng, 400 + m)));
    }
  }
  return out.g;
}

// A colour in one of the CSS forms.
std::string cssColour(Rng &rng) {
  const int h = rng.between(0, 359), s = rng.between(40, 90), l = rng.between(70, 92);
  switch (rng.below(5)) {
    case 0: return "hsl(" + std::to_string(h) + ", " + std::to_string(s) + "%, " + std::to_string(l) + "%)";
    case 1: return "hsla(" + std::to_string(h) + ", " + std::to_string(s) + "%, " + std::to_string(l) + "%, 0.5)";
    case 2:
      return "rgb(" + std::to_string(rng.between(150, 255)) + " " + std::to_string(rng.between(150, 255)) + " " +
             std::to_string(rng.between(150, 255)) + ")";
    case 3: return "rgba(" + std::to_string(rng.between(150, 255)) + ", 220, 180, 0.4)";
    default: return "hsl(" + std::to_string(h) + " " + std::to_string(s) + "% " + std::to_string(l) + "%)";
  }
}

// Row 12: boxes around participants and highlighted rows in every colour
// form, one highlight sometimes inside another or around a fragment.
Generated coloured(Rng &rng) {
  SourceWriter out;
  out.g.source = "sequenceDiagram\n";
  const int people = rng.between(2, 6);
  int p = 0;
  while (p < people) {
    const int members = std::min(people - p, rng.between(1, 3));
    const bool boxed = rng.chance(0.6);
    if (boxed) out.line("box " + cssColour(rng) + " " + out.name(label(rng, 100 + p, {false, false, true, true})));
    for (int k = 0; k < members; ++k, ++p)
      out.line("participant " + ident(p) + " as " + out.name(label(rng, p, {false, true, false, true})), boxed ? 2 : 1);
    if (boxed) out.line("end");
  }
  for (int m = 0, n = rng.between(2, 8); m < n; ++m) {
    if (rng.chance(0.4)) {
      out.line("rect " + cssColour(rng));
      if (rng.chance(0.3)) {
        out.line("rect " + cssColour(rng), 2);
        message(out, rng, people, m, 3);
        out.line("end", 2);
      } else if (rng.chance(0.3)) {
        out.line("alt " + out.name(label(rng, 300 + m, {false, true, true, true})), 2);
        message(out, rng, people, m, 3);
        out.line("end", 2);
      } else {
        message(out, rng, people, m, 2);
      }
      out.line("end");
    } else {
      message(out, rng, people, m);
    }
  }
  return out.g;
}

// The same, numbered: each number reads on its mark, on the page and on
// the highlights, light and dark.
Generated colouredNumbered(Rng &rng) {
  Generated g = coloured(rng);
  g.source.insert(std::string("sequenceDiagram\n").size(), "  autonumber\n");
  return g;
}

const std::vector<std::string> zenKinds = {"@Actor", "@Database", "@Boundary", "@Control", "@Entity", "@Queue", ""};
const std::vector<std::string> zenColours = {"#FFEBE6", "#0747A6", "#1f2937", "#E3FCEF", "#FFAB00", "#403294"};

std::string zenName(int p) {
  static const std::vector<std::string> names = {"Client", "Server", "Store", "Mailer", "Ledger", "Gateway",
                                                 "Auth",   "Cache"};
  return names[size_t(p) % names.size()] + (p >= int(names.size()) ? std::to_string(p) : "");
}

// Row 13: ZenUML participants with colours and kinds, a starter named by
// @Starter, calls and messages among them.
Generated zenColoured(Rng &rng) {
  SourceWriter out;
  out.g.source = "zenuml\n";
  const int people = rng.between(2, 5);
  for (int p = 0; p < people; ++p) {
    std::string kind = rng.pick(zenKinds);
    out.line((kind.empty() ? "" : kind + " ") + out.name(zenName(p)) + (rng.chance(0.7) ? " " + rng.pick(zenColours) : ""));
  }
  out.line("@Starter(" + zenName(int(rng.below(size_t(people)))) + ")");
  for (int c = 0, n = rng.between(1, 6); c < n; ++c) {
    const std::string b = zenName(int(rng.below(size_t(people))));
    if (rng.chance(0.5)) {
      out.line(b + "." + out.name("call" + std::to_string(c)) + "()");
    } else {
      const std::string a = zenName(int(rng.below(size_t(people))));
      out.line(a + "->" + b + ": " + out.name(label(rng, 200 + c, {false, true, true, true})));
    }
  }
  return out.g;
}

// Row 14: a ZenUML title over loops whose bodies hold comments and calls,
// or only a comment.
Generated zenLoops(Rng &rng) {
  SourceWriter out;
  out.g.source = "zenuml\n";
  out.line("title " + out.name(label(rng, 999, {false, false, true, true})));
  const int people = rng.between(1, 4);
  for (int l = 0, n = rng.between(1, 3); l < n; ++l) {
    out.line((rng.chance(0.7) ? "while(" : "loop(") + out.name("retries" + std::to_string(l) + " < 3") + ") {");
    // Every loop holds something: a comment, calls, or both.
    const int calls = rng.between(0, 3);
    if (calls == 0 || rng.chance(0.8)) out.line("// " + out.name(label(rng, 400 + l, {false, false, true, true})), 2);
    for (int c = 0; c < calls; ++c)
      out.line(zenName(int(rng.below(size_t(people)))) + "." + out.name("attempt" + std::to_string(l) + "x" +
                                                                        std::to_string(c)) + "()", 2);
    out.line("}");
  }
  return out.g;
}

// Row 15: declared participants, then a call into one of them that
// returns, perhaps with more calls inside.
Generated zenReturns(Rng &rng) {
  SourceWriter out;
  out.g.source = "zenuml\n";
  const int people = rng.between(2, 4);
  for (int p = 0; p < people; ++p) out.line(out.name(zenName(p)));
  const std::string server = zenName(int(rng.between(1, people - 1)));
  out.line(server + "." + out.name(rng.chance(0.5) ? "handle" : "process" + std::to_string(people)) + "() {");
  for (int c = 0, n = rng.between(0, 3); c < n; ++c)
    out.line(zenName(int(rng.below(size_t(people)))) + "." + out.name("step" + std::to_string(c)) + "()", 2);
  out.line("return " + out.name(rng.chance(0.5) ? "ok" : label(rng, 500, {false, false, false, true})), 2);
  out.line("}");
  return out.g;
}

// Row 16: a participant created inside a loop, an alternative or an
// option, and the message that creates it.
Generated createdInFragment(Rng &rng) {
  static const std::vector<std::string> fragments = {"loop", "alt", "opt", "critical", "par", "break"};
  SourceWriter out;
  out.g.source = "sequenceDiagram\n";
  const int people = rng.between(1, 3);
  participants(out, rng, people);
  if (rng.chance(0.5)) message(out, rng, people, 0);
  const std::string fragment = rng.pick(fragments);
  out.line(fragment + (rng.chance(0.8) ? " " + out.name(label(rng, 300, {false, true, true, true})) : ""));
  const std::string created = ident(people);
  out.line(std::string("create ") + (rng.chance(0.3) ? "actor " : "participant ") + created + " as " +
               out.name(label(rng, 50, {false, true, true, true})),
           2);
  const std::string from = ident(int(rng.below(size_t(people))));
  out.line(from + rng.pick(arrows) + created + ": " + out.name(text(rng, 201)), 2);
  if (rng.chance(0.5)) out.line(created + "-->>" + from + ": " + out.name(text(rng, 202)), 2);
  if (fragment == "alt" && rng.chance(0.5)) {
    out.line("else " + out.name(label(rng, 301, {false, true, true, true})));
    out.line(from + "->>" + created + ": " + out.name(text(rng, 203)), 2);
  }
  out.line("end");
  if (rng.chance(0.5)) out.line(created + "->>" + from + ": " + out.name(text(rng, 204)));
  return out.g;
}

// Row 17: a long chain of messages, then a participant created late.
Generated lateCreate(Rng &rng) {
  SourceWriter out;
  out.g.source = "sequenceDiagram\n";
  const int people = rng.between(2, 3);
  participants(out, rng, people);
  const int chain = rng.between(20, 120);
  for (int m = 0; m < chain; ++m)
    out.line(ident(m % people) + "->>" + ident((m + 1) % people) + ": " + (m < 3 ? out.name("m" + std::to_string(m)) : "m"));
  out.line("create participant z as " + out.name(label(rng, 60, {false, true, true, true})));
  out.line(ident(0) + "->>z: " + out.name(text(rng, 300)));
  if (rng.chance(0.5)) out.line("z-->>" + ident(0) + ": " + out.name(text(rng, 301)));
  return out.g;
}

// Row 18: a created participant whose first message is to itself.
Generated createdSelf(Rng &rng) {
  static const std::vector<std::string> creations = {"participant", "actor", "participant", "database"};
  SourceWriter out;
  out.g.source = "sequenceDiagram\n";
  if (rng.chance(0.3)) out.line("autonumber");
  const int people = rng.between(1, 3);
  participants(out, rng, people);
  if (rng.chance(0.6)) message(out, rng, people, 0);
  const std::string kind = rng.pick(creations);
  const std::string name = label(rng, 70, {false, true, true, true});
  if (kind == "database") out.line("create participant c as " + out.name(name) + "@{ type: database }");
  else out.line("create " + kind + " c as " + out.name(name));
  out.line("c->>c: " + out.name(text(rng, 301)));
  if (rng.chance(0.6)) out.line("c->>" + ident(0) + ": " + out.name(text(rng, 302)));
  return out.g;
}

// Row 19: autonumbers starting at a number of many digits, perhaps with a
// step, over messages, self-messages and notes.
Generated longNumbers(Rng &rng) {
  static const std::vector<std::string> starts = {"12345678", "999999999999", "100000", "4294967296", "73"};
  SourceWriter out;
  out.g.source = "sequenceDiagram\n";
  out.line("autonumber " + rng.pick(starts) + (rng.chance(0.3) ? " " + std::to_string(rng.between(1, 1000)) : ""));
  const int people = rng.between(2, 4);
  participants(out, rng, people);
  for (int m = 0, n = rng.between(2, 8); m < n; ++m) {
    message(out, rng, people, m);
    if (rng.chance(0.2)) out.line("Note right of " + ident(int(rng.below(size_t(people)))) + ": " + out.name(text(rng, 400 + m)));
  }
  return out.g;
}

// Row 20: a participant activated by a last message to itself, its bar
// standing on the lifeline just above the foot box: a bar the line runs
// on past is no mark at the line's end.
Generated lastActivation(Rng &rng) {
  SourceWriter out;
  out.g.source = "sequenceDiagram\n";
  if (rng.chance(0.5)) out.line("autonumber");
  const int people = rng.between(1, 4);
  participants(out, rng, people);
  for (int m = 0, n = rng.between(0, 3); m < n; ++m) message(out, rng, people, m);
  const std::string self = ident(int(rng.below(size_t(people))));
  out.line(self + rng.pick(arrows) + "+" + self + ": " + out.name(text(rng, 300)));
  return out.g;
}

// A numbered message whose label sets its participants apart, into a stack
// of five to eight activation bars at its far end: the bars shorten the
// arrow, and the label keeps off the number's mark at its start.
Generated labelIntoStackedBars(Rng &rng) {
  SourceWriter out;
  out.g.source = "sequenceDiagram\n  autonumber\n";
  participants(out, rng, 2);
  const bool back = rng.chance(0.5);
  const std::string from = ident(back ? 1 : 0), to = ident(back ? 0 : 1);
  for (int b = 0, bars = rng.between(5, 8); b < bars; ++b) out.line(from + "->>+" + to + ": " + out.name("call " + std::to_string(b)));
  out.line(from + rng.pick(arrows) + to + ": " +
           out.name("a label long enough to set the two participants apart by itself " + std::to_string(rng.between(0, 99))));
  return out.g;
}

TEST(SequenceRowShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"theme colours", K::sequence, themed},
                   {"box and rect colours", K::sequence, coloured},
                   {"numbered box and rect colours", K::sequence, colouredNumbered},
                   {"zenuml colours and starter", K::zenuml, zenColoured},
                   {"zenuml loops and comments", K::zenuml, zenLoops},
                   {"zenuml declared order and return", K::zenuml, zenReturns},
                   {"created inside a fragment", K::sequence, createdInFragment},
                   {"created after a long chain", K::sequence, lateCreate},
                   {"created, first to itself", K::sequence, createdSelf},
                   {"long autonumbers", K::sequence, longNumbers},
                   {"activated by a last message to itself", K::sequence, lastActivation},
                   {"numbered label into stacked bars", K::sequence, labelIntoStackedBars}},
                  variants, 0x5e90000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
