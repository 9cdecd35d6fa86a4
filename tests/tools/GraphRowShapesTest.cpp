// Shapes of graph diagrams that readers met drawn badly, each generated in
// a few dozen variants: the layout checker finds nothing on any of them. A
// line into a container enters beside its title (C4 boundaries,
// architecture groups, block composites) or the title steps aside
// (flowchart subgraphs); link labels of a crowded block grid stand on
// their own lines; members under a wide state title keep their spacing;
// an architecture edge's label, short or long, between any two sides,
// covers no head, service or name; an architecture line at a service's
// bottom ends on its icon box or just under its name, a flowchart line at
// a picture's name at the name's edge; titled block composites with spans,
// their members linked once or more, draw no two heads on one another;
// block links between far blocks, both ways, run in lanes of their own
// where they share a gap, however many share it, their heads apart and on
// the outlines, also
// across spaces of a few columns and into block arrows; use case actors'
// links, labelled or not, leave the figure and keep their labels, into
// boundaries named in quotes and drawn as packages; a crowd of use cases
// wraps into rows a page shows legibly; lines into one use case from
// several actors and from other use cases keep their heads apart; a block
// arrow's label, however long, stands inside its outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "tools/ShapeVariants.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36, crowds = 12;

const std::vector<std::string> longTitles = {
    "Internet Banking System Core Services Division", "Backend services of the shop", "Core platform services",
    "Order processing in the fulfilment centre of the northern region", "Accounts and payments of retail customers"};
const std::vector<std::string> names = {"Customer", "Web App", "Ledger", "Orders", "Payments", "Mailer", "Search"};

// A person (or system) above a C4 boundary with a long title, holding the
// system a relation reaches, perhaps in a boundary of its own.
Generated c4Title(Rng &rng) {
  static const std::vector<std::string> boundaries = {"Enterprise_Boundary", "System_Boundary", "Container_Boundary",
                                                      "Boundary"};
  static const std::vector<std::string> forms = {"Rel",   "Rel_U",    "Rel_D",     "Rel_L",     "Rel_R",
                                                 "BiRel", "Rel_Back", "Rel_Down", "Rel_Right", "Rel_Up"};
  SourceWriter out;
  out.g.source = rng.chance(0.5) ? "C4Context\n" : "C4Container\n";
  out.line(std::string(rng.chance(0.7) ? "Person" : "System_Ext") + "(u, \"" + out.name(names[0]) + "\")");
  const bool nested = rng.chance(0.4);
  out.line(rng.pick(boundaries) + "(b0, \"" + out.name(rng.pick(longTitles)) + "\") {");
  if (nested) out.line("Boundary(b1, \"" + out.name("Inner " + rng.pick(longTitles)) + "\") {", 2);
  const int members = rng.between(1, 3);
  for (int i = 0; i < members; ++i)
    out.line("System(s" + std::to_string(i) + ", \"" + out.name(names[size_t(i) + 1]) + "\")", nested ? 3 : 2);
  if (nested) out.line("}", 2);
  out.line("}");
  // One relation, or two to different members.
  const int relations = std::min(rng.between(1, 2), members);
  const size_t first = rng.below(size_t(members));
  for (int r = 0; r < relations; ++r) {
    const std::string target = "s" + std::to_string((first + size_t(r)) % size_t(members));
    const bool down = rng.chance(0.7);
    out.line(rng.pick(forms) + "(" + (down ? "u, " + target : target + ", u") + ", \"" +
             out.name(r ? "Reads" : "Uses") + "\"" + (rng.chance(0.3) ? ", \"HTTPS\"" : "") + ")");
  }
  return out.g;
}

// A service above an architecture group with a long title (an icon or
// none, perhaps inside another group); edges from it into a service of
// the group or to the group itself.
Generated architectureTitle(Rng &rng) {
  static const std::vector<std::string> icons = {"(cloud)", "(server)", ""};
  static const std::vector<std::string> sides = {"L", "R", "T", "B"};
  SourceWriter out;
  out.g.source = "architecture-beta\n";
  out.line("service gw(internet)[" + out.name("Gateway") + "]");
  out.line("group core" + rng.pick(icons) + "[" + out.name(rng.pick(longTitles)) + "]");
  const bool nested = rng.chance(0.4);
  if (nested) out.line("group inner" + rng.pick(icons) + "[" + out.name("Inner " + rng.pick(longTitles)) + "] in core");
  const std::string group = nested ? "inner" : "core";
  out.line("service svc(server)[" + out.name("Orders") + "] in " + group);
  if (rng.chance(0.4)) {
    out.line("service db(database)[" + out.name("Database") + "] in " + group);
    out.line("svc:R -- L:db");
  }
  const std::string arrow = rng.chance(0.5) ? " --> " : rng.chance(0.5) ? " -- " : " <--> ";
  const std::string target = "svc" + std::string(rng.chance(0.25) ? "{group}" : "");
  // Not into the grouped service's bottom, where an end stands below its
  // name and reads as ending on the group around it.
  static const std::vector<std::string> into = {"L", "R", "T"};
  const std::string near = rng.chance(0.7) ? "B" : rng.pick(sides), far = rng.chance(0.7) ? "T" : rng.pick(into);
  if (rng.chance(0.7)) out.line("gw:" + near + arrow + far + ":" + target);
  else out.line(target + ":" + far + arrow + near + ":gw");
  return out.g;
}

// A block above a composite with a long title, linked to a member.
Generated blockTitle(Rng &rng) {
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int members = rng.between(1, 3);
  out.line("columns " + std::to_string(members));
  out.line("top[\"" + out.name("Storefront") + "\"]:" + std::to_string(members));
  out.line("block:grp[\"" + out.name(rng.pick(longTitles)) + "\"]:" + std::to_string(members));
  for (int i = 0; i < members; ++i) out.line("m" + std::to_string(i) + "[\"" + out.name(names[size_t(i) + 1]) + "\"]", 2);
  out.line("end");
  const std::string member = "m" + std::to_string(rng.below(size_t(members)));
  out.line(rng.chance(0.7) ? "top --> " + member : member + " --> top");
  return out.g;
}

// A grid of blocks in three or four columns with labelled links between
// neighbours, and now and then to the next but one in a row.
Generated blockLabels(Rng &rng) {
  static const std::vector<std::string> words = {"checkout", "feed",   "verify", "charge", "reserve", "dispatch",
                                                 "publish",  "browse", "lookup", "notify", "summarise"};
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int columns = rng.between(3, 4), n = columns * rng.between(2, 3);
  out.line("columns " + std::to_string(columns));
  for (int i = 0; i < n; ++i) out.line("b" + std::to_string(i) + "[\"" + out.name("Block " + std::to_string(i)) + "\"]");
  const int links = rng.between(n / 2, n - 1);
  std::set<std::pair<int, int>> linked;
  for (int k = 0; k < links; ++k) {
    const int a = int(rng.below(size_t(n)));
    // A neighbour in its row or below, now and then one further along its row.
    int b = rng.chance(0.5) ? a + 1 : a + columns;
    if (rng.chance(0.2)) b = a + 2;
    if (b >= n || (b < a + columns && b / columns != a / columns) || !linked.insert({a, b}).second) continue;
    out.line("b" + std::to_string(a) + " -- \"" + out.name(words[size_t(k) % words.size()] + std::to_string(k)) +
             "\" --> b" + std::to_string(b));
  }
  return out.g;
}

// Two or three architecture services side by side or one above another, a
// short gap apart, joined by a labelled edge between their sides (ends at
// a service's bottom are the next shape's).
Generated architectureLabel(Rng &rng) {
  static const std::vector<std::string> sides = {"L", "R", "T"};
  static const std::vector<std::string> labels = {"gRPC", "HTTP", "reads orders", "publishes order events", "SQL"};
  SourceWriter out;
  out.g.source = "architecture-beta\n";
  out.line("service gw(internet)[" + out.name("Gateway") + "]");
  out.line("service svc(server)[" + out.name("Orders") + "]");
  const std::string a = rng.pick(sides), b = rng.pick(sides);
  const std::string left = rng.chance(0.3) ? "<" : "", right = rng.chance(0.8) ? ">" : "";
  out.line("gw:" + a + " " + left + "-[" + out.name(rng.pick(labels)) + "]-" + right + " " + b + ":svc");
  if (rng.chance(0.4)) {
    out.line("service db(database)[" + out.name("Database") + "]");
    const std::string c = rng.pick(sides), d = rng.pick(sides);
    out.line("svc:" + c + " -[" + out.name(rng.pick(labels)) + "]-> " + d + ":db");
  }
  return out.g;
}

// Services in a group, short names and names of a few words or lines,
// joined from and into their bottoms: a line ends on the icon box where
// it passes clear beside the name, else just under the name, at the
// service either way.
Generated architectureBottoms(Rng &rng) {
  static const std::vector<std::string> names = {"F", "DB", "Orders", "ledger 11", "Payment gateway", "index render client payment cache order ledger store"};
  static const std::vector<std::string> icons = {"server", "database", "disk", "cloud", "internet"};
  static const std::vector<std::string> sides = {"L", "R", "T", "B"};
  SourceWriter out;
  out.g.source = "architecture-beta\n";
  out.line("group g(cloud)[" + out.name("Region " + std::to_string(rng.between(1, 9))) + "]");
  const int n = rng.between(3, 5);
  for (int i = 0; i < n; ++i)
    out.line("service s" + std::to_string(i) + "(" + rng.pick(icons) + ")[" + out.name(rng.pick(names) + " " + std::to_string(i)) +
             "] in g");
  for (int i = 1; i < n; ++i) {
    // Each joins one before it, at least one end on a bottom.
    const int j = rng.between(0, i - 1);
    std::string a = rng.pick(sides), b = rng.pick(sides);
    (rng.chance(0.5) ? a : b) = "B";
    out.line("s" + std::to_string(i) + ":" + a + (rng.chance(0.5) ? " --> " : " -- ") + b + ":s" + std::to_string(j));
  }
  return out.g;
}

// Flowchart icons and images, framed or not, their names under or over
// them, and small shapes named under them, joined in any direction: a
// line that would strike a name on its way to the picture ends at the
// name's edge instead.
Generated flowchartPictures(Rng &rng) {
  static const std::vector<std::string> names = {"F", "DB", "Orders", "ledger 11", "Payment gateway"};
  static const std::vector<std::string> forms = {"", "square", "circle", "rounded"};
  static const std::vector<std::string> small = {"sm-circ", "f-circ", "fork", "hourglass", "bolt"};
  static const std::vector<std::string> ways = {"TD", "BT", "LR", "RL"};
  SourceWriter out;
  out.g.source = "flowchart " + rng.pick(ways) + "\n";
  const int n = rng.between(3, 5);
  for (int i = 0; i < n; ++i) {
    const std::string name = out.name(rng.pick(names) + " " + std::to_string(i));
    if (rng.chance(0.25)) {
      out.line("n" + std::to_string(i) + "@{ shape: " + rng.pick(small) + ", label: \"" + name + "\" }");
      continue;
    }
    const std::string form = rng.pick(forms);
    out.line("n" + std::to_string(i) + "@{ " + (rng.chance(0.7) ? "icon: \"fa:user\"" : "img: \"logo.png\", w: 40, h: 40") +
             (form.empty() ? "" : ", form: \"" + form + "\"") + ", label: \"" + name + "\", pos: \"" +
             (rng.chance(0.7) ? "b" : "t") + "\" }");
  }
  for (int i = 1; i < n; ++i)
    out.line("n" + std::to_string(rng.between(0, i - 1)) + (rng.chance(0.5) ? " --> " : " --- ") + "n" + std::to_string(i));
  if (n > 3) out.line("n0 --> n" + std::to_string(n - 1));
  return out.g;
}

// A block grid whose links run between far blocks, both ways, several
// sharing the gaps between rows and columns: each takes its own lane and
// no two heads meet.
Generated blockRoutes(Rng &rng) {
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int columns = rng.between(3, 4), rows = rng.between(3, 4), n = columns * rows;
  out.line("columns " + std::to_string(columns));
  for (int i = 0; i < n; ++i)
    out.line("b" + std::to_string(i) + "[\"" + out.name(names[size_t(i) % names.size()] + std::to_string(i)) + "\"]");
  const int links = rng.between(3, 6);
  std::set<std::pair<int, int>> linked;
  for (int k = 0; k < links; ++k) {
    // Far apart: another row and another column, or two along a row or down a column.
    const int a = int(rng.below(size_t(n)));
    int b = int(rng.below(size_t(n)));
    const int ra = a / columns, ca = a % columns, rb = b / columns, cb = b % columns;
    if (std::abs(ra - rb) + std::abs(ca - cb) < 2 || !linked.insert({a, b}).second) continue;
    std::string arrow = rng.chance(0.15) ? " <--> " : " --> ";
    if (rng.chance(0.2)) arrow = " -- \"" + out.name(k % 2 ? "syncs" : "reads") + "\" --> ";
    out.line("b" + std::to_string(a) + arrow + "b" + std::to_string(b));
    // Now and then the way back too.
    if (rng.chance(0.3) && linked.insert({b, a}).second)
      out.line("b" + std::to_string(b) + " --> b" + std::to_string(a));
  }
  return out.g;
}

// A tall grid of one or two columns with many links between far blocks:
// more routes share the gaps down its sides than three lanes hold, so the
// gaps widen to give each its own.
Generated blockCrowdedGaps(Rng &rng) {
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int columns = rng.between(1, 2), n = rng.between(8, 12);
  out.line("columns " + std::to_string(columns));
  for (int i = 0; i < n; ++i)
    out.line("b" + std::to_string(i) + "[\"" + out.name(names[size_t(i) % names.size()] + std::to_string(i)) + "\"]");
  const int links = rng.between(8, 14);
  std::set<std::pair<int, int>> linked;
  for (int k = 0; k < links; ++k) {
    // At least two rows apart, so the link goes round.
    const int a = int(rng.below(size_t(n))), b = int(rng.below(size_t(n)));
    if (std::abs(a / columns - b / columns) < 2 || !linked.insert({a, b}).second) continue;
    std::string arrow = rng.chance(0.15) ? " <--> " : " --> ";
    if (rng.chance(0.2)) arrow = " -- \"" + out.name("reads") + "\" --> ";
    out.line("b" + std::to_string(a) + arrow + "b" + std::to_string(b));
  }
  return out.g;
}

// A grid of given columns whose blocks' long labels make it wider than a
// page shows legibly, with links between far blocks: its gaps still widen
// into a lane for each route that shares one.
Generated blockWideCrowdedGaps(Rng &rng) {
  static const std::vector<std::string> long_ = {
      "Reconcile the ledger with the bank statements of the month",
      "Forward the signed invoices to the accounts payable team",
      "Interoperabilityconsiderationswithoutanyspaces"};
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int columns = rng.between(4, 6), n = columns * rng.between(2, 3);
  out.line("columns " + std::to_string(columns));
  for (int i = 0; i < n; ++i)
    out.line("b" + std::to_string(i) + "[\"" + out.name(rng.pick(long_) + " " + std::to_string(i)) + "\"]");
  const int links = rng.between(14, 20);
  std::set<std::pair<int, int>> linked;
  for (int k = 0; k < links; ++k) {
    // At least two columns across, so the link goes round.
    const int a = int(rng.below(size_t(n))), b = int(rng.below(size_t(n)));
    if (std::abs(a % columns - b % columns) < 2 || !linked.insert({a, b}).second) continue;
    out.line("b" + std::to_string(a) + (rng.chance(0.15) ? " <--> " : " --> ") + "b" + std::to_string(b));
  }
  return out.g;
}

// Titled composites with spans in a grid of given columns, beside plain
// blocks, with links between their members.
Generated blockComposites(Rng &rng) {
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int columns = rng.between(2, 4);
  out.line("columns " + std::to_string(columns));
  const int composites = rng.between(1, 3);
  std::vector<std::string> members;
  for (int c = 0; c < composites; ++c) {
    const int s = rng.between(1, columns);
    out.line("block:g" + std::to_string(c) + "[\"" + out.name(c % 2 ? rng.pick(longTitles) : "Services") + "\"]:" +
             std::to_string(s));
    const int inside = rng.between(1, 3);
    if (rng.chance(0.4)) out.line("columns " + std::to_string(inside), 2);
    for (int m = 0; m < inside; ++m) {
      members.push_back("m" + std::to_string(c) + std::to_string(m));
      out.line(members.back() + "[\"" + out.name(rng.pick(names) + " " + std::to_string(c) + std::to_string(m)) + "\"]", 2);
    }
    out.line("end");
    if (rng.chance(0.5)) {
      members.push_back("p" + std::to_string(c));
      out.line(members.back() + "[\"" + out.name("Cache " + std::to_string(c)) + "\"]");
    }
  }
  const int links = rng.between(1, 3);
  for (int k = 0; k < links; ++k) {
    const std::string &a = rng.pick(members), &b = rng.pick(members);
    if (a != b) out.line(a + " --> " + b);
  }
  return out.g;
}

// Nodes above and beside a flowchart subgraph with a long title, linked
// into its members: the title stands aside from the lines entering.
Generated flowchartTitle(Rng &rng) {
  SourceWriter out;
  out.g.source = std::string("flowchart ") + (rng.chance(0.5) ? "TD" : "LR") + "\n";
  const int outside = rng.between(1, 3), members = rng.between(1, 3);
  for (int i = 0; i < outside; ++i) out.line("o" + std::to_string(i) + "[\"" + out.name(names[size_t(i)]) + "\"]");
  out.line("subgraph grp[\"" + out.name(rng.pick(longTitles)) + "\"]");
  for (int i = 0; i < members; ++i)
    out.line("m" + std::to_string(i) + "[\"" + out.name(names[size_t(i) + 3]) + "\"]", 2);
  out.line("end");
  for (int i = 0; i < outside; ++i)
    out.line("o" + std::to_string(i) + " --> m" + std::to_string(rng.below(size_t(members))));
  return out.g;
}

// Spaces of a few columns and block arrows among blocks, linked across
// the spaces.
Generated blockSpaces(Rng &rng) {
  static const std::vector<std::string> directions = {"right", "left", "up", "down", "x", "y"};
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int columns = rng.between(3, 5);
  out.line("columns " + std::to_string(columns));
  std::vector<std::string> blocks;
  const int n = rng.between(4, 8);
  for (int i = 0; i < n; ++i) {
    if (rng.chance(0.4)) out.line("space:" + std::to_string(rng.between(1, columns - 1)));
    const std::string id = "b" + std::to_string(i);
    if (rng.chance(0.3)) {
      out.line(id + "<[\"" + out.name("Step " + std::to_string(i)) + "\"]>(" + rng.pick(directions) + ")");
    } else {
      out.line(id + "[\"" + out.name(names[size_t(i) % names.size()]) + "\"]" +
               (rng.chance(0.2) ? ":" + std::to_string(rng.between(1, 2)) : ""));
    }
    blocks.push_back(id);
  }
  const int links = rng.between(2, 4);
  for (int k = 0; k < links; ++k) {
    const std::string &a = rng.pick(blocks), &b = rng.pick(blocks);
    if (a != b) out.line(a + " --> " + b);
  }
  return out.g;
}

// Block arrows of every direction whose labels are long, of several
// words or lines, or one long word, among blocks and linked to them: the
// label stands inside the arrow's outline, never struck through by it.
Generated blockArrowLabels(Rng &rng) {
  static const std::vector<std::string> directions = {"right", "left", "up", "down", "x", "y", "up, down"};
  static const std::vector<std::string> labels = {
      "Step", "Validate the order and reserve stock", "Send<br>the invoice<br>to the customer",
      "Interoperabilityconsiderationswithoutanyspaces", "Ship the parcels to the northern warehouse today"};
  SourceWriter out;
  out.g.source = "block-beta\n";
  const int columns = rng.between(2, 4);
  out.line("columns " + std::to_string(columns));
  const int n = rng.between(3, 6);
  for (int i = 0; i < n; ++i) {
    const std::string id = "b" + std::to_string(i);
    if (i % 2 == 0 || rng.chance(0.3)) {
      const std::string label = rng.pick(labels);
      out.line(id + "<[\"" + label + "\"]>(" + rng.pick(directions) + ")");
    } else {
      out.line(id + "[\"" + out.name(names[size_t(i) % names.size()]) + "\"]");
    }
  }
  for (int k = rng.between(1, 3); k > 0; --k) {
    const int a = int(rng.below(size_t(n))), b = int(rng.below(size_t(n)));
    if (a != b) out.line("b" + std::to_string(a) + " --> b" + std::to_string(b));
  }
  return out.g;
}

// A state composite whose title is much wider than its two members,
// entered and left from outside.
Generated stateTitle(Rng &rng) {
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  if (rng.chance(0.3)) out.line("direction LR");
  if (rng.chance(0.7)) out.line("[*] --> P");
  std::string title = rng.pick(longTitles);
  if (rng.chance(0.3)) title += "<br>and its partners";
  out.g.elements.push_back({title.substr(0, title.find("<br>")), ""});
  out.line("state \"" + title + "\" as P {");
  out.line(out.name("Entered") + " --> " + out.name("Confirmed"), 2);
  if (rng.chance(0.3)) out.line("note right of Entered : " + out.name("checked"), 2);
  out.line("}");
  if (rng.chance(0.7)) out.line("P --> [*]");
  return out.g;
}

// Use case boundaries named in quotes, some made packages by their name's
// underscore id, actors linked to the use cases with and without labels,
// now and then one use case including another.
Generated usecaseBoundaries(Rng &rng) {
  static const std::vector<std::string> boundaries = {"Admin Panel", "Shop Front", "Billing", "Order Desk"};
  static const std::vector<std::string> actors = {"Admin", "Customer", "Support agent"};
  static const std::vector<std::string> cases = {"Manage users", "View audit log", "Browse products", "Place order",
                                                 "Refund payment", "Print invoice",  "Track order",     "Reset password"};
  static const std::vector<std::string> verbs = {"grants", "looks", "on request", "signs", "checks"};
  SourceWriter out;
  out.g.source = "usecase-beta\n";
  const int people = rng.between(1, 3), groups = rng.between(1, 3);
  for (int a = 0; a < people; ++a) out.line("actor a" + std::to_string(a) + "(\"" + out.name(actors[size_t(a)]) + "\")");
  std::vector<std::string> ids;
  for (int b = 0; b < groups; ++b) {
    out.line("systemBoundary \"" + out.name(boundaries[size_t(b)]) + "\"");
    for (int m = rng.between(1, 3); m > 0; --m) {
      const std::string id = "u" + std::to_string(ids.size());
      out.line(id + "(\"" + out.name(cases[ids.size() % cases.size()]) + "\")", 2);
      ids.push_back(id);
    }
    out.line("end");
  }
  for (int b = 0; b < groups; ++b)
    if (rng.chance(0.5)) {
      std::string id = boundaries[size_t(b)];
      std::replace(id.begin(), id.end(), ' ', '_');
      out.line(id + "@{ type: package }");
    }
  for (const std::string &id : ids) {
    std::string link = "a" + std::to_string(rng.below(size_t(people))) + " --> " + id;
    if (rng.chance(0.5)) link += " : \"" + out.name(rng.pick(verbs)) + "\"";
    out.line(link);
  }
  if (ids.size() > 1 && rng.chance(0.4)) out.line(ids[0] + " --> " + ids[1] + " : include");
  return out.g;
}

// A system of `cases` use cases in one boundary, with `people` actors
// above it, named in a word and a number or (`letters`) in one letter,
// narrower than the figure; the links are the caller's.
SourceWriter useCaseSystem(Rng &rng, int people, int cases, bool letters = false) {
  static const std::vector<std::string> verbs = {"Place", "Track", "Refund", "Print", "Browse", "Reset", "Audit"};
  static const std::vector<std::string> things = {"order", "invoice", "payment", "password", "catalogue", "report"};
  SourceWriter out;
  out.g.source = "usecase-beta\n";
  for (int a = 0; a < people; ++a) {
    const std::string name = letters ? std::string(1, char('P' + a)) : "Actor " + std::to_string(a);
    out.line("actor a" + std::to_string(a) + "(\"" + out.name(name) + "\")");
  }
  out.line("systemBoundary \"" + out.name("Shop") + "\"");
  for (int u = 0; u < cases; ++u)
    out.line("u" + std::to_string(u) + "(\"" + out.name(rng.pick(verbs) + " " + rng.pick(things) + " " + std::to_string(u)) + "\")", 2);
  out.line("end");
  return out;
}

// Twenty to forty use cases, each linked from one of a few actors, some
// with a label: one row of them would be thousands of points wide;
// wrapped into rows the page shows every name legibly.
Generated usecaseCrowd(Rng &rng) {
  const int people = rng.between(1, 3), cases = rng.between(20, 40);
  SourceWriter out = useCaseSystem(rng, people, cases);
  for (int u = 0; u < cases; ++u) {
    std::string link = "a" + std::to_string(rng.below(size_t(people))) + " --> u" + std::to_string(u);
    if (rng.chance(0.1)) link += " : \"" + out.name("uses " + std::to_string(u)) + "\"";
    out.line(link);
  }
  return out.g;
}

// A few use cases each linked from several actors, some including or
// extending one another: lines come into one ellipse from above and from
// the side, and their heads crowd at its shoulder.
Generated usecaseShared(Rng &rng) {
  const int people = rng.between(2, 4), cases = rng.between(4, 8);
  SourceWriter out = useCaseSystem(rng, people, cases);
  for (int u = 0; u < cases; ++u)
    for (int a = 0; a < people; ++a)
      if (a == u % people || rng.chance(0.5)) out.line("a" + std::to_string(a) + " --> u" + std::to_string(u));
  for (int k = rng.between(1, 4); k > 0; --k) {
    const size_t from = rng.below(size_t(cases)), to = (from + 1 + rng.below(size_t(cases - 1))) % size_t(cases);
    out.line("u" + std::to_string(from) + " --> u" + std::to_string(to) + " : " + (rng.chance(0.5) ? "include" : "extend"));
  }
  return out.g;
}

// One or two actors, each with eight to twenty use cases of its own: the
// actor's lines leave its figure round its name (or by its feet, past a
// name narrower than the figure) and fan out to lanes beside the wrapped
// rows, crossing the gap below on tracks of their own.
Generated usecaseFan(Rng &rng, bool letters) {
  const int people = rng.between(1, 2), cases = people * rng.between(8, 20);
  SourceWriter out = useCaseSystem(rng, people, cases, letters);
  for (int u = 0; u < cases; ++u) out.line("a" + std::to_string(u % people) + " --> u" + std::to_string(u));
  return out.g;
}

// Twelve to twenty-four boxes down the page, each under a box of its own: the
// rank below is as crowded as the one above, each box with a predecessor
// of its own, and wraps into rows as well, in flowcharts and state
// diagrams, some in a subgraph or composite.
Generated pairsBelowPairs(Rng &rng, bool state) {
  static const std::vector<std::string> words = {"Validate", "Archive", "Forward", "Collect", "Approve", "Publish"};
  const int pairs = rng.between(12, 24);
  const bool grouped = rng.chance(0.5);
  SourceWriter out;
  out.g.source = state ? "stateDiagram-v2\n" : "flowchart TB\n";
  if (grouped) out.line(state ? "state \"" + out.name("Batch") + "\" as g {" : "subgraph g [\"" + out.name("Batch") + "\"]");
  const auto box = [&](const std::string &id) {
    const std::string label = out.name(rng.pick(words) + " request " + id);
    return state ? "state \"" + label + "\" as " + id : id + "[\"" + label + "\"]";
  };
  for (int i = 0; i < pairs; ++i) {
    const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
    out.line(box(a), grouped ? 2 : 1);
    out.line(box(b), grouped ? 2 : 1);
    out.line(a + " --> " + b, grouped ? 2 : 1);
  }
  if (grouped) out.line(state ? "}" : "end");
  return out.g;
}

TEST(GraphRowShapes, RanksOfBoxesUnderBoxesOfTheirOwnStayLegible) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const auto counts = [](Invariant i) { return i == Invariant::illegible || i == Invariant::edgeThroughNode; };
  expectNoFinding({{"flowchart pairs", DiagramSource::Kind::flowchart, [](Rng &rng) { return pairsBelowPairs(rng, false); }, counts},
                   {"state pairs", DiagramSource::Kind::state, [](Rng &rng) { return pairsBelowPairs(rng, true); }, counts}},
                  crowds, 0x5eed4000ull);
}

TEST(GraphRowShapes, AnActorsLinesFanOutApart) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const auto counts = [](Invariant i) {
    return i == Invariant::edgesTogether || i == Invariant::lineThroughText || i == Invariant::labelAway;
  };
  expectNoFinding({{"an actor's fan of use cases", DiagramSource::Kind::usecase,
                    [](Rng &rng) { return usecaseFan(rng, false); }, counts},
                   {"a one-letter actor's fan of use cases", DiagramSource::Kind::usecase,
                    [](Rng &rng) { return usecaseFan(rng, true); }, counts}},
                  crowds, 0x5eed3000ull);
}

TEST(GraphRowShapes, ACrowdOfUseCasesStaysLegible) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  expectNoFinding({{"use cases wrapped into rows", DiagramSource::Kind::usecase, usecaseCrowd,
                    [](Invariant i) { return i == Invariant::illegible; }}},
                  crowds, 0x5eed1000ull);
}

TEST(GraphRowShapes, HeadsIntoOneUseCaseStandApart) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  expectNoFinding({{"use cases shared by actors", DiagramSource::Kind::usecase, usecaseShared,
                    [](Invariant i) { return i == Invariant::headsMeet; }}},
                  variants, 0x5eed2000ull);
}

TEST(GraphRowShapes, BlockArrowLabelsStayInsideTheirOutline) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  expectNoFinding({{"block arrows with long labels", DiagramSource::Kind::block, blockArrowLabels,
                    [](Invariant i) { return i == Invariant::lineThroughText || i == Invariant::illegible; }}},
                  variants, 0x5eed3000ull);
}

TEST(GraphRowShapes, RoutesOfAWideGridKeepLanesOfTheirOwn) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  expectNoFinding({{"block routes crowding the gaps of a wide grid", DiagramSource::Kind::block, blockWideCrowdedGaps,
                    [](Invariant i) { return i == Invariant::edgesTogether || i == Invariant::headsMeet; }}},
                  variants, 0x5eed4000ull);
}

bool atTheirEnds(Invariant i) {
  return i == Invariant::edgeEndAway || i == Invariant::lineThroughText || i == Invariant::arrowheadCovered;
}

TEST(GraphRowShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"c4 boundary title", K::c4, c4Title},
                   {"architecture group title", K::architecture, architectureTitle},
                   {"block composite title", K::block, blockTitle},
                   {"block link labels", K::block, blockLabels},
                   {"flowchart subgraph title", K::flowchart, flowchartTitle},
                   {"state wide title", K::state, stateTitle},
                   {"architecture labelled edge", K::architecture, architectureLabel},
                   {"architecture ends at services' bottoms", K::architecture, architectureBottoms, atTheirEnds},
                   {"flowchart lines at pictures' names", K::flowchart, flowchartPictures,
                    [](Invariant i) { return i == Invariant::lineThroughText; }},
                   {"block titled composites with spans", K::block, blockComposites},
                   {"block routes sharing gaps", K::block, blockRoutes},
                   {"block routes crowding the gaps of a tall grid", K::block, blockCrowdedGaps},
                   {"block spaces and arrows", K::block, blockSpaces},
                   {"use case boundaries, packages and actors", K::usecase, usecaseBoundaries}},
                  variants, 0x5eed0000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
