// Generators of the kinds drawn in rows and columns: sequence and ZenUML,
// the plans (journey, Gantt, Git), timeline, Kanban, event model, Wardley
// map, Cynefin and tree view.
#include <string>
#include <vector>

#include "Sources.h"

namespace lumard::diagramcheck {

namespace {

using Out = SourceWriter;


// Each set of label flags used below leaves the first one false; they differ just in the other
// two, which titles, ids and actor lists spell out where they are used.
const Labels noBreaks{false, true, true};

}  // namespace

// Writes participants first, then messages with fragments nested round them, then whatever is
// still open is closed before the late participant is added. The numbers given to label come in
// bands, participants from 0, boxes from 100, messages from 200, fragments from 300, notes from
// 400, branches from 500, so a new kind of label needs a band of its own. The draws run in a fixed
// order: adding or moving one changes what a seed gives from there on.
Generated sequenceSource(Rng &rng) {
  Out out;
  out.g.source = "sequenceDiagram\n";
  if (rng.chance(0.3)) out.line("autonumber");
  // The upper limit is one more than the element count, at most 12, so the range from 2 holds only
  // if elementCount gives at least 1. Messages get a count of their own, drawn after it.
  const int people = rng.between(2, std::min(12, elementCount(rng) + 1)), messages = elementCount(rng);
  bool boxed = false;
  for (int p = 0; p < people; ++p) {
    // A box never opens at the last participant, and the one drawn in this same pass goes straight
    // into it, so no box is written empty. With 4 people it can open at p = 0, 1 or 2. Boxes do
    // not nest: boxed has to be false again first.
    if (!boxed && p + 1 < people && rng.chance(0.1)) {
      out.line("box Aqua " + out.name(label(rng, 100 + p, {false, false, true})));
      boxed = true;
    }
    out.line(std::string(rng.chance(0.2) ? "actor " : "participant ") + ident(p) + " as " + out.name(label(rng, p, noBreaks)), boxed ? 2 : 1);
    if (boxed && rng.chance(0.5)) {
      out.line("end");
      boxed = false;
    }
  }
  // The half chance inside the loop may never have hit, so a box can still be open after the last
  // participant.
  if (boxed) out.line("end");
  static const std::vector<std::string> arrows = {"->>", "-->>", "->", "-->", "-x", "--x", "-)", "--)"};
  static const std::vector<std::string> fragments = {"loop", "alt", "opt", "par", "critical", "break", "rect rgb(200, 220, 255)"};
  // Depth stays one more than open.size(): every push goes with depth++ and every pop with
  // --depth. Changing one without the other puts the closing lines at the wrong indentation.
  int depth = 1;
  std::vector<std::string> open;
  std::vector<int> active(size_t(people), 0);
  for (int m = 0; m < messages; ++m) {
    if (open.size() < 3 && rng.chance(0.15)) {
      const std::string &f = rng.pick(fragments);
      // The rect entry already carries its colour and takes no label, so it is told apart by its
      // prefix. The postfix depth++ writes the opener at the old level and leaves its body one
      // deeper.
      out.line(f + (f.rfind("rect", 0) == 0 ? "" : " " + out.name(label(rng, 300 + m, noBreaks))), depth++);
      open.push_back(f);
    }
    // Both ends are drawn from all the participants, so a and b can be the same and give a message
    // to oneself.
    const int a = int(rng.below(size_t(people))), b = int(rng.below(size_t(people)));
    std::string mark;
    if (rng.chance(0.15)) {
      mark = "+";
      ++active[size_t(b)];
    } else if (active[size_t(b)] && rng.chance(0.3)) {
      mark = "-";
      --active[size_t(b)];
    }
    out.line(ident(a) + rng.pick(arrows) + mark + ident(b) + ": " + out.name(label(rng, 200 + m, noBreaks)), depth);
    if (rng.chance(0.1)) {
      // A note over two participants names both, but when a and b are equal the second is dropped
      // and it stands over one.
      const std::string where = rng.chance(0.5) ? "over " + ident(a) + (a != b ? "," + ident(b) : "")
                                                : std::string(rng.chance(0.5) ? "right of " : "left of ") + ident(a);
      out.line("Note " + where + ": " + out.name(label(rng, 400 + m, noBreaks)), depth);
    }
    if (!open.empty() && rng.chance(0.3)) {
      // This refers to the stack's top element, so it must not be read after the pop_back below.
      const std::string &f = open.back();
      if ((f == "alt" || f == "par" || f == "critical") && rng.chance(0.5)) {
        // A separator lines up with its fragment's opener, one level above the messages, and the
        // fragment stays open: depth is read here, not changed.
        out.line(std::string(f == "alt" ? "else " : "and ") + out.name(label(rng, 500 + m, noBreaks)), depth - 1);
      } else {
        // The prefix --depth brings the end back to its opener's level: opened at 1, with messages
        // at 2, it closes at 1.
        out.line("end", --depth);
        open.pop_back();
      }
    }
  }
  while (!open.empty()) {
    out.line("end", --depth);
    open.pop_back();
  }
  // A participant created by a message late on, and one destroyed.
  if (rng.chance(0.3)) {
    const std::string from = ident(int(rng.below(size_t(people))));
    // Mermaid wants a created participant's first message after its creation, so these two lines
    // belong together. They come after every fragment is closed and stand at the top level.
    out.line("create participant Late as " + out.name(label(rng, 700, noBreaks)));
    out.line(from + "->>Late: " + out.name(label(rng, 701, noBreaks)));
    if (rng.chance(0.5)) {
      // As with creation, the destroy line must be followed by a message that involves the
      // participant, here its reply.
      out.line("destroy Late");
      out.line("Late-->>" + from + ": " + out.name(label(rng, 702, noBreaks)));
    }
  }
  // Theme colours meant for the headers: white text for dark boxes, a dark
  // box alone, a dark text colour.
  if (rng.chance(0.2)) {
    static const std::vector<std::string> themes = {
        R"("primaryColor": "#1f2937", "primaryTextColor": "#ffffff")", R"("actorBkg": "#1f2937")",
        R"("textColor": "#333333")", R"("primaryTextColor": "#ffffff", "noteBkgColor": "#fff5ad")"};
    // The directive has to stand before the diagram's keyword, so it is put in front of the
    // finished text instead of being written as a line.
    out.g.source = "%%{init: {\"themeVariables\": {" + rng.pick(themes) + "}}}%%\n" + out.g.source;
  }
  return out.g;
}

Generated zenumlSource(Rng &rng) {
  Out out;
  out.g.source = "zenuml\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  static const std::vector<std::string> kinds = {"@Actor", "@Database", "@Boundary", "@Control", "@Entity"};
  const int people = rng.between(2, 8), calls = elementCount(rng);
  // About half the participants are declared; the others first appear when a call names them.
  for (int p = 0; p < people; ++p)
    if (rng.chance(0.5)) out.line(rng.pick(kinds) + " " + out.name("P" + std::to_string(p)));
  int depth = 1, open = 0;
  for (int c = 0; c < calls; ++c) {
    const std::string a = "P" + std::to_string(rng.below(size_t(people))), b = "P" + std::to_string(rng.below(size_t(people)));
    const std::string method = "call" + std::to_string(c);
    // Opening a block uses up one of the calls, and at most three are open at once. As in the
    // sequence diagrams, depth stays one more than the number open. A block opened on the last
    // pass is closed with nothing in it.
    if (open < 3 && rng.chance(0.25)) {
      const int k = int(rng.below(3));
      out.line(k == 0 ? a + "->" + b + "." + out.name(method) + "(item) {"
               : k == 1 ? "if(" + out.name("ready" + std::to_string(c)) + ") {"
                        : "while(" + out.name("pending" + std::to_string(c)) + ") {",
               depth++);
      ++open;
      continue;
    }
    // A return is written only inside a block; with open at 0 the line is always a call.
    out.line(open && rng.chance(0.2) ? "return " + out.name("done" + std::to_string(c)) : a + "->" + b + "." + out.name(method) + "()", depth);
    if (open && rng.chance(0.3)) {
      out.line("}", --depth);
      --open;
    }
  }
  while (open--) out.line("}", --depth);
  // Calls written without a caller leave the starter, made after the
  // declared participants, or one named by @Starter.
  if (rng.chance(0.4)) {
    if (rng.chance(0.5)) out.line("@Starter(P" + std::to_string(rng.below(size_t(people))) + ")");
    // The count is drawn once and runs down, so three calls come out as start3, start2, start1.
    for (int c = rng.between(1, 3); c > 0; --c)
      out.line("P" + std::to_string(rng.below(size_t(people))) + "." + out.name("start" + std::to_string(c)) + "()");
  }
  return out.g;
}

Generated journeySource(Rng &rng) {
  Out out;
  out.g.source = "journey\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  const int n = elementCount(rng);
  for (int i = 0; i < n; ++i) {
    // The first task always gets a section above it, so no task stands outside one.
    if (i == 0 || rng.chance(0.2)) out.line("section " + out.name(label(rng, 100 + i, noBreaks)));
    std::string actors = "Me";
    // The limit is drawn again at each test, so long lists are rarer than one draw would make
    // them. At most three names follow "Me", which keeps the list from ever being empty.
    for (int a = 0; a < rng.between(0, 3); ++a) actors += ", " + label(rng, 200 + a, {false, false, false});
    out.line(out.name(label(rng, i, noBreaks)) + ": " + std::to_string(rng.between(1, 5)) + ": " + actors, 2);
  }
  return out.g;
}

Generated ganttSource(Rng &rng) {
  Out out;
  out.g.source = "gantt\n";
  out.line("dateFormat YYYY-MM-DD" + std::string(rng.chance(0.2) ? " HH:mm" : ""));
  // Looks for the hours in the text written so far, which holds only the keyword and the date
  // format. Below the title, a label that happened to contain HH would count as well.
  const bool hours = out.g.source.find("HH") != std::string::npos;
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  static const std::vector<std::string> ticks = {"1hour", "1day", "1week", "1month", "3month"};
  if (rng.chance(0.3)) out.line("tickInterval " + rng.pick(ticks));
  if (rng.chance(0.3)) out.line(std::string("excludes ") + (rng.chance(0.5) ? "weekends" : "2024-03-05"));
  if (rng.chance(0.2)) out.line(std::string("weekday ") + (rng.chance(0.5) ? "monday" : "friday"));
  if (rng.chance(0.2)) out.line("axisFormat %Y-%m-%d");
  if (rng.chance(0.2)) out.line("todayMarker off");
  static const std::vector<std::string> units = {"h", "d", "w", "M", "y"};
  static const std::vector<std::string> tags = {"", "done, ", "active, ", "crit, ", "milestone, "};
  const int n = elementCount(rng);
  // One scale is drawn for the whole plan, so its tasks have lengths of a like order.
  const int span = rng.between(0, 4);  // hours ... years
  for (int i = 0; i < n; ++i) {
    if (i == 0 || rng.chance(0.2)) out.line("section " + out.name(label(rng, 100 + i, noBreaks)));
    const std::string &tag = rng.pick(tags);
    // Each task takes the plan's unit or the next larger one: a span of 1 gives days or weeks, and
    // a span of 4 is held at years by the min. Milestones have no length.
    const std::string length = std::to_string(tag == "milestone, " ? 0 : rng.between(1, 12)) + units[size_t(std::min(4, span + int(rng.below(2))))];
    // A task can follow only one with a lower number, so there are no cycles, and the first always
    // gets a date, having none to follow. The fixed digits keep dates real without a calendar:
    // months run 01 to 09 and days 10 to 19, so 3 and 7 give 2024-03-17.
    std::string start = i && rng.chance(0.5) ? "after t" + std::to_string(rng.below(size_t(i)))
                                             : "2024-0" + std::to_string(rng.between(1, 9)) + "-1" + std::to_string(rng.between(0, 9)) + (hours ? " 0" + std::to_string(rng.between(0, 9)) + ":00" : "");
    // The tag brings its own comma and may be empty, giving for example ":crit, t4, after t2, 3d"
    // or ":t4, after t2, 3d".
    out.line(out.name(label(rng, i, noBreaks)) + " :" + tag + "t" + std::to_string(i) + ", " + start + ", " + length, 2);
  }
  // Markers across the plan, some close together.
  for (int k = rng.chance(0.3) ? rng.between(1, 3) : 0; k > 0; --k) {
    const std::string month = std::to_string(rng.between(1, 9)), day = std::to_string(rng.between(0, 9));
    out.line(out.name(label(rng, 600 + k, noBreaks)) + " : vert, 2024-0" + month + "-1" + day + ", 0d", 2);
  }
  return out.g;
}

// Keeps its own record of the branches and the current one, since what may be written next depends
// on both.
Generated gitSource(Rng &rng) {
  Out out;
  const std::string directions[] = {"", " LR:", " TB:", " BT:"};
  out.g.source = "gitGraph" + directions[rng.below(4)] + "\n";
  const int n = elementCount(rng);
  std::vector<std::string> branches = {"main"};
  std::string current = "main";
  for (int i = 0; i < n; ++i) {
    // Of ten values, 0 and 1 branch, 2 and 3 check out, 4 merges and the rest commit. A value
    // whose condition fails falls to a later case: with eight branches a 0 becomes a checkout, and
    // with only main a 3 becomes a commit.
    const size_t choice = rng.below(10);
    if (choice < 2 && branches.size() < 8) {
      const std::string b = rng.chance(0.2) ? "interoperabilityconsiderations" + std::to_string(i) : "feature" + std::to_string(i);
      out.line("branch " + out.name(b));
      branches.push_back(b);
      // Mermaid's branch statement also switches to the new branch, so no checkout follows it.
      current = b;
    } else if (choice < 4 && branches.size() > 1) {
      const std::string &b = rng.pick(branches);
      // Picking the current branch writes nothing, so there can be fewer statements than n.
      if (b != current) {
        out.line("checkout " + b);
        current = b;
      }
    } else if (choice < 5 && branches.size() > 1) {
      const std::string &b = rng.pick(branches);
      // Mermaid refuses to merge a branch into itself, so such a pick is passed over.
      if (b != current) out.line("merge " + b + " id: " + quoted(out.name("m" + std::to_string(i))));
    } else {
      std::string c = "commit id: " + quoted(out.name(label(rng, i, {false, true, false})));
      if (rng.chance(0.2)) c += std::string(" type: ") + (rng.chance(0.5) ? "HIGHLIGHT" : "REVERSE");
      if (rng.chance(0.2)) c += " tag: " + quoted(out.name("v" + std::to_string(i)));
      out.line(c);
    }
  }
  return out.g;
}

Generated timelineSource(Rng &rng) {
  Out out;
  out.g.source = std::string("timeline") + (rng.chance(0.3) ? " TD" : "") + "\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  const int n = elementCount(rng);
  for (int i = 0; i < n; ++i) {
    if (rng.chance(0.15)) out.line("section " + out.name(label(rng, 100 + i, noBreaks)));
    std::string period = out.name(label(rng, i, noBreaks));
    // Each period has at least one event and at most three, as the limit is drawn again at each
    // test. Ten label numbers per period keep the events apart: period 3 uses 230 to 232, period 4
    // starts at 240.
    for (int e = 0; e < rng.between(1, 3); ++e) period += " : " + out.name(label(rng, 200 + 10 * i + e, noBreaks));
    out.line(period, 2);
  }
  // Colons that split nothing (an address, a ratio, a time) and a section
  // name far wider than its one period.
  if (rng.chance(0.3)) out.line(out.name("2030") + " : " + out.name("Docs at https://example.com/notes") + " : " + out.name("Ratio 3:1 at 10:30"), 2);
  if (rng.chance(0.2)) {
    out.line("section " + out.name("Requirements gathering and stakeholder alignment across every region"));
    out.line(out.name("Kickoff"), 2);
  }
  return out.g;
}

Generated kanbanSource(Rng &rng) {
  Out out;
  out.g.source = "kanban\n";
  const int columns = rng.between(1, 6), n = elementCount(rng);
  for (int c = 0; c < columns; ++c) {
    out.line("col" + std::to_string(c) + "[" + out.name(label(rng, 100 + c, noBreaks)) + "]");
    // Deals the cards out in turn, so each lands in exactly one column: with 3 columns and 7
    // cards, the first gets 0, 3 and 6. With fewer cards than columns, the last columns stay
    // empty.
    for (int i = c; i < n; i += columns) {
      std::string card = ident(i) + "[" + out.name(label(rng, i, noBreaks)) + "]";
      if (rng.chance(0.3)) card += "@{ assigned: 'knsv', priority: '" + std::string(rng.chance(0.5) ? "High" : "Low") + "' }";
      out.line(card, 2);
    }
  }
  return out.g;
}

Generated eventmodelSource(Rng &rng) {
  Out out;
  out.g.source = "eventmodeling\n";
  static const std::vector<std::string> kinds = {"ui", "cmd", "evt", "rmo", "pcr"};
  const int n = elementCount(rng);
  for (int i = 1; i <= n; ++i) {
    // Frames count from 1 and have at least two digits: 7 becomes 07, 12 stays 12.
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    std::string frame = "tf " + number + " " + rng.pick(kinds) + " " + out.name("Frame" + std::to_string(i) + (rng.chance(0.1) ? "Interoperabilityconsiderations" : ""));
    if (i > 1 && rng.chance(0.3)) frame += " ->> " + std::string(i - 1 < 10 ? "0" : "") + std::to_string(rng.between(1, i - 1));
    // A flow to a later frame, past the boxes between.
    else if (i + 2 <= n && rng.chance(0.15)) frame += " ->> " + std::string(i + 2 < 10 ? "0" : "") + std::to_string(rng.between(i + 2, n));
    out.line(frame, 0);
  }
  return out.g;
}

Generated wardleySource(Rng &rng) {
  Out out;
  out.g.source = "wardley-beta\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}), 0);
  const int n = elementCount(rng);
  // Gives two coordinates from 0.02 to 0.98. std::to_string writes six decimals, so the first four
  // characters are the value to two places: 0.070000 becomes 0.07.
  auto at = [&] { return "[" + std::to_string(rng.between(2, 98) / 100.0).substr(0, 4) + ", " + std::to_string(rng.between(2, 98) / 100.0).substr(0, 4) + "]"; };
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    // Kept as out.name returned it, so that the links, the evolve line and the pipeline below name
    // a component exactly as it was declared.
    names.push_back(out.name(label(rng, i, {false, true, false})));
    // The place is drawn before the kind, as the seed's sources always were.
    const std::string place = at();
    const bool anchor = i == 0 && rng.chance(0.5);
    out.line(std::string(anchor ? "anchor " : "component ") + names.back() + " " + place, 0);
    // An anchor is its name alone, with no dot to stand by.
    if (!anchor) out.notePointPlace();
  }
  // Each component after the first may be linked from one declared before it, so the links form no
  // cycles.
  for (int i = 1; i < n; ++i)
    if (rng.chance(0.7)) out.line(names[rng.below(size_t(i))] + " -> " + names[size_t(i)], 0);
  // Takes the last component, so it relies on n being at least 1.
  if (rng.chance(0.3)) out.line("evolve " + names[size_t(n - 1)] + " 0.9", 0);
  if (rng.chance(0.3)) out.line("note " + quoted(out.name(label(rng, 300, {false, false, true}))) + " " + at(), 0);
  // A pipeline of members close together, and names moved by given offsets.
  if (n > 1 && rng.chance(0.3)) {
    const std::string &owner = names[rng.below(names.size())];
    out.line("pipeline " + owner + " {", 0);
    // Members carry a single number, their evolution. It starts between 0.05 and 0.60 and grows by
    // 0.03 to 0.15 for each next member, so they run left to right: 0.20 and then a step of 0.05
    // gives 0.25.
    double evolution = rng.between(5, 60) / 100.0;
    for (int m = 0; m < rng.between(2, 4); ++m, evolution += rng.between(3, 15) / 100.0)
      out.line("component " + out.name(label(rng, 400 + m, {false, true, false})) + " [" + std::to_string(evolution).substr(0, 4) + "]", 2);
    out.line("}", 0);
  }
  for (int k = 0; k < (rng.chance(0.3) ? rng.between(1, 4) : 0); ++k)
    out.line("component " + out.name(label(rng, 500 + k, {false, true, false})) + " " + at() + " label [" +
                 std::to_string(rng.between(-60, 60)) + ", " + std::to_string(rng.between(-30, 30)) + "]", 0);
  return out.g;
}

Generated cynefinSource(Rng &rng) {
  Out out;
  out.g.source = "cynefin-beta\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  static const std::vector<std::string> domains = {"complex", "complicated", "clear", "chaotic", "confusion"};
  const int n = elementCount(rng);
  // Items are sorted into their domains before anything is written, so each domain's heading
  // appears once with all its items under it.
  std::vector<std::vector<std::string>> items(domains.size());
  for (int i = 0; i < n; ++i) items[rng.below(domains.size())].push_back(label(rng, i, noBreaks));
  for (size_t d = 0; d < domains.size(); ++d) {
    // A domain that drew no items gets no heading, though a transition below may still name it.
    if (items[d].empty()) continue;
    out.line(domains[d]);
    for (const std::string &item : items[d]) out.line(quoted(out.name(item)), 2);
  }
  for (int k = 0; k < rng.between(0, 3); ++k)
    out.line(rng.pick(domains) + " --> " + rng.pick(domains) + " : " + quoted(out.name(label(rng, 200 + k, noBreaks))));
  return out.g;
}

Generated treeviewSource(Rng &rng) {
  Out out;
  out.g.source = "treeView-beta\n";
  const int n = elementCount(rng);
  int depth = 1;
  for (int i = 0; i < n; ++i) {
    const bool folder = rng.chance(0.3);
    const std::string name = rng.chance(0.1) ? "interoperabilityconsiderations" + std::to_string(i) + ".txt"
                                              : "file" + std::to_string(i) + (folder ? "/" : ".md");
    out.line(out.name(name), depth);
    // Indentation alone says which entry holds which, so the next depth is worked out from this
    // one and from whether this entry is a folder, after its own line is written.
    depth = nextDepth(rng, depth, folder, 1, 8);
  }
  return out.g;
}

}  // namespace lumard::diagramcheck
