// C4 shapes readers met drawn badly, generated in a few dozen variants and
// read by the layout checker: relations between far elements of a grid
// that share the gaps between its rows and columns, each in a lane of its
// own with its ends apart from the others'; relations between neighbours
// among them, their heads off the routes' ends; relations both ways
// between a system and one behind a boundary's title, where the lines
// beside the first would cross the title; rows of elements whose long
// relation labels would widen the columns past what a page shows legibly;
// two elements joined two or three times, each label by its own line;
// crowded grids whose ways round share the gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"
#include "tools/ShapeVariants.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> macros = {"System", "System_Ext", "SystemDb", "SystemQueue", "Person", "Person_Ext"};
const std::vector<std::string> words = {"reads", "sends orders", "pays", "asks for stock", "notifies", "syncs"};

// `n` elements on the default grid, four to a row, named plainly.
SourceWriter grid(Rng &rng, int n) {
  SourceWriter out;
  out.g.source = rng.chance(0.5) ? "C4Context\n" : "C4Container\n";
  for (int i = 0; i < n; ++i)
    out.line(rng.pick(macros) + "(e" + std::to_string(i) + ", " + quoted(out.name("Element " + std::to_string(i))) +
             ")");
  return out;
}

std::string relation(Rng &rng, SourceWriter &out, int from, int to, int n) {
  const std::string verb = rng.chance(0.2) ? "BiRel" : "Rel";
  return verb + "(e" + std::to_string(from) + ", e" + std::to_string(to) + ", " +
         quoted(out.name(rng.pick(words) + " " + std::to_string(200 + n))) + ")";
}

// Three or four rows; relations from the first rows to elements two rows
// down or across the grid, which go round the boxes between through the
// same gaps, and relations between row neighbours ending on the same
// boxes, which run straight.
Generated c4Corridors(Rng &rng) {
  const int n = rng.between(12, 16);
  SourceWriter out = grid(rng, n);
  int k = 0;
  for (int from = 0; from < 4; ++from)
    for (int hop : {8, 9, 10, 11}) {
      const int to = (from + hop) % n;
      if (to != from && rng.chance(0.5)) out.line(rng.chance(0.3) ? relation(rng, out, to, from, k++) : relation(rng, out, from, to, k++));
    }
  for (int i = 4; i + 1 < n; ++i)
    if (rng.chance(0.4)) out.line(relation(rng, out, i, i + 1, k++));
  return out.g;
}

// A system above a boundary whose first member stands under it, joined to
// it two or three times both ways; the boundary's title, of a dozen
// letters or so, ends about where the lines beside the first would pass.
Generated c4PairUnderTitle(Rng &rng) {
  static const std::vector<std::string> titles = {"Größe café 100", "Payments 12",  "Shop core 7",   "Order desk 3",
                                                  "Billing hub 45", "Ledger room",  "Stock keeper", "Mail relay 9",
                                                  "Größe café",     "Invoices 101", "Search 2024",  "Accounts 88"};
  SourceWriter out;
  out.g.source = "C4Context\n";
  out.line(rng.pick(macros) + "(u, " + quoted(out.name("Outside " + std::to_string(rng.between(1, 99)))) + ")");
  out.line("System_Boundary(b0, " + quoted(out.name(rng.pick(titles))) + ") {");
  const int members = rng.between(1, 3);
  for (int i = 0; i < members; ++i)
    out.line(rng.pick(macros) + "(s" + std::to_string(i) + ", " + quoted(out.name("System " + std::to_string(i))) + ")", 2);
  out.line("}");
  const int relations = rng.between(2, 3);
  for (int r = 0; r < relations; ++r)
    out.line(std::string("Rel(") + (r % 2 ? "s0, u" : "u, s0") + ", " +
             quoted(out.name(rng.pick(words) + " " + std::to_string(r))) + ")");
  return out.g;
}

// Two or three rows of four, neighbours in a row related both ways with
// labels of a few words: columns wide enough for every label on one line
// would make the rows wider than a page shows small text legibly.
Generated c4LongLabels(Rng &rng) {
  static const std::vector<std::string> sentences = {
      "sends the nightly settlement batch with every ledger entry of the day",
      "asks for the current stock of every warehouse in the northern region",
      "notifies the customer about each change of the delivery window by mail"};
  const int n = rng.between(8, 12);
  SourceWriter out = grid(rng, n);
  int k = 0;
  for (int i = 0; i + 1 < n; ++i)
    if (i % 4 != 3)
      for (const auto &[from, to] : {std::pair{i, i + 1}, std::pair{i + 1, i}})
        out.line("Rel(e" + std::to_string(from) + ", e" + std::to_string(to) + ", " +
                 quoted(out.name(rng.pick(sentences) + " " + std::to_string(k++))) + ")");
  return out.g;
}

// Two neighbours, in a row or one above the other, joined two or three
// times either way, labels of one to four lines, numbered in a dynamic
// view: the lines run side by side, a label of each beside it, and each
// ends on its element's outline (a person's body, not the air beside its
// head).
Generated c4JoinedAgain(Rng &rng) {
  static const std::vector<std::string> labels = {
      "reads", "sends orders", "asks for the stock of every warehouse in the region", "pays",
      "notifies the customer about each change of the delivery window by mail"};
  SourceWriter out;
  out.g.source = rng.chance(0.3) ? "C4Dynamic\n" : "C4Context\n";
  if (rng.chance(0.3)) out.line("UpdateLayoutConfig($c4ShapeInRow=\"1\")");
  for (int i = 0; i < 2; ++i)
    out.line(rng.pick(macros) + "(e" + std::to_string(i) + ", " +
             quoted(out.shows("e" + std::to_string(i), out.name("Element " + std::to_string(i)))) + ")");
  const int joins = rng.between(2, 3), first = rng.between(0, int(labels.size()) - 1);
  for (int k = 0; k < joins; ++k) {
    const bool back = rng.chance(0.5);
    const std::string from = back ? "e1" : "e0", to = back ? "e0" : "e1";
    out.line("Rel(" + from + ", " + to + ", " + quoted(out.linkLabel(labels[size_t(first + k) % labels.size()] + " " + std::to_string(k), from, to)) +
             (rng.chance(0.3) ? ", \"HTTPS\"" : "") + ")");
  }
  return out.g;
}

// Eight to sixteen elements, three or four to a row, each related to
// three others near and far with labels of one word to a sentence: ways
// round that share a gap run in lanes of their own, not along one
// another's lines.
Generated c4Crowded(Rng &rng) {
  static const std::vector<std::string> labels = {"Uses", "Reads and writes", "Sends nightly batches of orders to", "x"};
  const int n = 2 * rng.between(4, 8), stride = rng.pick(std::vector<int>{2, 3, 5});
  SourceWriter out;
  out.g.source = "C4Context\n";
  out.line("UpdateLayoutConfig($c4ShapeInRow=\"" + std::to_string(rng.between(3, 4)) + "\")");
  for (int i = 0; i < n; ++i)
    out.line("System(s" + std::to_string(i) + ", " + quoted(out.shows("s" + std::to_string(i), out.name("System " + std::to_string(i)))) + ")");
  std::vector<std::pair<int, int>> pairs;  // one relation between two elements, either way
  for (int i = 0; i < n; ++i)
    for (int k = 1; k <= 3; ++k) {
      const int to = (i * stride + 3 * k + 1) % n;
      const std::pair<int, int> pair{std::min(i, to), std::max(i, to)};
      if (to == i || std::find(pairs.begin(), pairs.end(), pair) != pairs.end()) continue;
      pairs.push_back(pair);
      const std::string from = "s" + std::to_string(i), into = "s" + std::to_string(to);
      out.line("Rel(" + from + ", " + into + ", " + quoted(out.linkLabel(labels[size_t(i + k) % 4], from, into)) + ")");
    }
  return out.g;
}

bool lanes(Invariant i) { return i == Invariant::edgesTogether || i == Invariant::headsMeet; }
bool routing(Invariant i) { return lanes(i) || i == Invariant::edgeEndAway; }
bool legibility(Invariant i) { return i == Invariant::illegible; }
bool away(Invariant i) { return i == Invariant::labelAway; }
bool awayOrShort(Invariant i) { return away(i) || i == Invariant::edgeEndAway; }

TEST(C4Shapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"c4 relations through shared gaps", K::c4, c4Corridors, lanes},
                   {"c4 pair under a boundary title", K::c4, c4PairUnderTitle, routing},
                   {"c4 rows of long labels", K::c4, c4LongLabels, legibility},
                   {"c4 elements joined again", K::c4, c4JoinedAgain, awayOrShort},
                   {"c4 crowded grid", K::c4, c4Crowded, lanes}},
                  variants, 0xc4c40000ull);
}

// A person in a boundary related both ways to a system beside it, the
// answer going up: it ends at the person's head, the first line at its
// body, and each label stands by its own line.
TEST(C4Shapes, LinesAtAPersonsHeadAreItsOwn) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  SourceWriter out;
  out.g.source = "C4Context\n";
  out.line("title invoice check index client fetch review update cache order update review update route route merge "
           "payment 999");
  out.line("Person_Ext(n3, " + quoted(out.shows("n3", out.name("report payment<br>render check 3"))) +
           ", \"render token account 503\")");
  out.line("Enterprise_Boundary(b0, " + quoted(out.name("order merge server 100")) + ") {");
  out.line("System(n1, " + quoted(out.shows("n1", out.name("queue ledger client 1"))) + ", \"store queue 501\")", 2);
  out.line("Container_Boundary(b1, " + quoted(out.name("store report cache 101")) + ") {", 2);
  out.line("Person_Ext(n0, " + quoted(out.shows("n0", out.name("merge cache<br>client update 0"))) + ")", 3);
  out.line("SystemQueue(n2, " + quoted(out.shows("n2", out.name("update 2"))) + ", \"account 502\")", 3);
  out.line("}", 2);
  out.line("}");
  const auto rel = [&](const std::string &verb, const std::string &from, const std::string &to, const std::string &text,
                       const std::string &technology) {
    out.line(verb + "(" + from + ", " + to + ", " + quoted(out.linkLabel(text, from, to)) + technology + ")");
  };
  rel("Rel", "n0", "n1", "review 200", "");
  rel("Rel", "n0", "n2",
      "cache report server ship render signal invoice client queue account invoice merge account 201", "");
  rel("Rel", "n0", "n3", "invoice cache index 202", ", \"HTTPS\"");
  rel("Rel_Up", "n1", "n0", "fetch review 603", "");
  rel("Rel_Up", "n2", "n1", "ledger client check 602", "");
  for (const Finding &f : checkGenerated(DiagramSource::Kind::c4, out.g))
    EXPECT_NE(f.invariant, Invariant::labelAway) << f.detail << "\n" << out.g.source;
}

// A source with its elements, boundaries and relation labels noted for
// the checker: each element or boundary line's first quoted text is its
// name, each relation's its label.
Generated noted(const std::string &source) {
  SourceWriter out;
  for (const auto &[line, text] : quotedLines(source)) {
    const size_t open = line.find('('), quote = line.find('"');
    if (open == std::string::npos || quote == std::string::npos) continue;
    std::vector<std::string> ids;
    for (size_t from = open + 1; from < quote;) {
      const size_t comma = line.find(',', from);
      if (comma == std::string::npos || comma > quote) break;
      ids.push_back(line.substr(from + (line[from] == ' '), comma - from - (line[from] == ' ')));
      from = comma + 1;
    }
    if (line.find("Rel") != std::string::npos && ids.size() == 2) out.linkLabel(text, ids[0], ids[1]);
    else if (ids.size() == 1) out.shows(ids[0], out.name(text));
  }
  out.g.source = source;
  return out.g;
}

// Crowded rows as the seed drew them badly: a long label that finds no
// free place by its own line at its full width wraps narrower there, also
// one whose word breaks at any width; one
// that finds none at any width widens the gaps around it for the next
// layout, rather than stand by another relation's line. Which line a
// label stands by is read off its text, not the paper round it.
TEST(C4Shapes, CrowdedLabelsStandByTheirOwnLines) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string sources[] = {
      R"(C4Context
  Person_Ext(n0, "index fetch index 0")
  SystemDb_Ext(n1, "ship store account order account store payment payment 1")
  SystemDb(n2, "📦 ship 2", "order ship 502")
  SystemDb_Ext(n3, "route queue ledger render invoice ship payment account route 3", "J")
  System(n4, "E")
  SystemQueue(n5, "cache store report 5", "signal render 505")
  System(n6, "Interoperabilityconsiderations6withoutanyspaces", "report 506")
  SystemDb_Ext(n7, "ship order<br>report route token 7", "review signal<br>signal 507")
  System_Ext(n8, "check 8")
  SystemDb_Ext(n9, "account 9", "route payment route 509")
  System_Ext(n10, "payment 10", "注文 確認 510")
  SystemQueue(n11, "account token 11")
  Rel(n0, n1, "Größe café 200", "HTTPS")
  Rel(n0, n2, "invoice order review queue order report review route update ship store 201", "HTTPS")
  BiRel(n2, n3, "Größe café 202", "HTTPS")
  Rel(n0, n4, "render ledger cache 203")
  BiRel(n2, n5, "payment 204")
  BiRel(n3, n6, "cache 205")
  BiRel(n6, n7, "store order order 206")
  BiRel(n3, n8, "fetch ledger server 207")
  Rel(n4, n9, "check queue render 208")
  Rel(n8, n10, "B")
  BiRel(n4, n9, "order طلب 210", "HTTPS")
  Rel(n11, n10, "D", "HTTPS")
)",
      R"(C4Context
  Person(n0, "merge render index 0", "cache check ledger cache queue review index payment fetch 500")
  SystemDb_Ext(n7, "order طلب 7", "route fetch 507")
  Boundary(b0, "render 100") {
    Person(n5, "order طلب 5", "L")
    Enterprise_Boundary(b1, "cache client server 101") {
      Person(n1, "store check<br>fetch store queue 1", "Größe café 501")
      System_Ext(n2, "order account<br>index client 2")
      System(n3, "D")
    }
    Boundary(b2, "index queue 102") {
      Person_Ext(n4, "index server<br>client cache 4", "account index 504")
      Person(n6, "token order fetch 6", "update render<br>check index 506")
    }
  }
  BiRel(n0, n2, "Interoperabilityconsiderations200withoutanyspaces")
  BiRel(n0, n3, "client 201", "HTTPS")
  Rel(n2, n4, "Interoperabilityconsiderations202withoutanyspaces", "HTTPS")
  Rel(n0, n5, "invoice 203", "HTTPS")
  Rel(n3, n6, "ledger render server review payment token order account payment order 204")
  BiRel(n3, n7, "update account 205", "HTTPS")
  Rel(n1, n3, "payment fetch 206")
  BiRel(n1, n4, "Z", "HTTPS")
  Rel(n7, n4, "Interoperabilityconsiderations208withoutanyspaces", "HTTPS")
  Rel_D(n3, n7, "client queue 601")
)",
      // A label of one word wider than the wrap, broken anyhow, breaks
      // narrower to stand between the lines beside its neighbours.
      R"(C4Deployment
  Container(n0, "cache order cache order signal store index order cache signal 0", "Go", "order invoice update order order check store ship cache token payment 500")
  SystemDb(n3, "ship order payment update invoice client token review order 3", "signal cache update 503")
  Container_Ext(n5, "Übersicht éditer 5", "Go")
  Container(n7, "payment 7", "Go", "merge render<br>ledger server 507")
  Person_Ext(n10, "signal fetch cache review server ship account client 10", "review הזמנה 510")
  Container_Ext(n13, "index route<br>payment review review 13", "Go")
  Container_Ext(n19, "client update<br>report 19", "Go")
  System_Boundary(b0, "queue payment route 100") {
    System(n1, "Interoperabilityconsiderations1withoutanyspaces", "merge client 501")
    Component(n2, "update 2", "Go", "cache ledger store 502")
    System_Ext(n4, "Übersicht éditer 4", "K")
    SystemQueue(n6, "review account server report review token order ship update store invoice route client 6", "route cache fetch 506")
    SystemQueue(n8, "token 8", "index review render 508")
    Container_Ext(n9, "store fetch review 9", "Go")
    ContainerQueue(n11, "ship render 11", "Go", "注文 確認 511")
    SystemDb(n12, "token report 12")
    ContainerDb(n14, "invoice client<br>merge account invoice 14", "Go", "注文 確認 514")
    System_Ext(n15, "queue review report 15", "注文 確認 515")
    System(n16, "Größe café 16")
    SystemQueue(n17, "token ship<br>store token 17")
    Component(n18, "注文 確認 18", "Go")
    ContainerQueue(n20, "Interoperabilityconsiderations20withoutanyspaces", "Go")
    ContainerDb(n21, "render check ledger cache ship ledger order update index merge update server account client 21", "Go", "update cache cache 521")
  }
  Rel(n0, n1, "report order store client review report order merge server signal fetch token account invoice 200")
  BiRel(n0, n2, "Interoperabilityconsiderations201withoutanyspaces")
  Rel(n2, n3, "cache 202", "HTTPS")
  BiRel(n2, n4, "Interoperabilityconsiderations203withoutanyspaces")
  Rel(n2, n5, "review הזמנה 204")
  Rel(n5, n6, "render check 205")
  Rel(n5, n7, "📦 ship 206", "HTTPS")
  BiRel(n6, n8, "order 207", "HTTPS")
  Rel(n6, n9, "ship invoice 208")
  Rel(n2, n10, "queue 209")
  Rel(n9, n11, "store check render fetch server route server token check account store token update client ship merge 210")
  Rel(n11, n12, "route render update 211")
  Rel(n3, n13, "invoice 212")
  Rel(n5, n14, "注文 確認 213")
  Rel(n5, n15, "G")
  Rel(n16, n18, "invoice ledger 215")
  Rel(n12, n19, "report 216")
  Rel(n7, n20, "fetch queue 217")
  Rel(n18, n21, "review 218")
  Rel(n7, n4, "signal 219")
  Rel_U(n9, n17, "order طلب 603")
  Rel_L(n11, n15, "E")
  Rel_D(n7, n17, "index update fetch 601")
)",
      // Two lines crossing at their middles: the first label stands on
      // the crossing, the second along its own line away from it.
      R"(C4Context
  title client 999
  System(n0, "注文 確認 0", "fetch render 500")
  System_Ext(n3, "report queue<br>review token order 3", "account payment 503")
  Container_Boundary(b0, "W") {
    SystemDb_Ext(n2, "index check render 2")
    Container_Boundary(b2, "token 102") {
    }
  }
  Enterprise_Boundary(b1, "Interoperabilityconsiderations101withoutanyspaces") {
    System(n1, "order review 1", "client review render report index token order review report client update check account ship ship 501")
  }
  Rel(n0, n1, "Übersicht éditer 200", "HTTPS")
  Rel(n0, n2, "review הזמנה 201", "HTTPS")
  Rel(n2, n3, "review הזמנה 202")
)"};
  for (const std::string &source : sources) {
    const Generated g = noted(source);
    for (const Finding &f : checkGenerated(DiagramSource::Kind::c4, g))
      EXPECT_NE(f.invariant, Invariant::labelAway) << f.detail << "\n" << source;
  }
}

// A person in a boundary whose routed line to a neighbour runs along the
// boundary's top, and a pair of straight lines from it to an element far
// above and across, which would cross that route at a shallow angle: they
// go round instead, and no two lines read as one.
TEST(C4Shapes, StraightLinesGoRoundWhereTheyWouldGrazeAnother) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string source = R"(C4Container
  Container_Ext(n4, "Interoperabilityconsiderations4withoutanyspaces", "Go", "payment 504")
  Enterprise_Boundary(b0, "client ledger client 100") {
    Container(n0, "注文 確認 0", "Go", "server 500")
    Container(n1, "fetch 1", "Go", "payment route 501")
    Component(n2, "cache 2", "Go")
    Person_Ext(n3, "cache merge order invoice route invoice route account render client queue ship 3")
  }
  Rel(n0, n1, "check signal route 200")
  Rel(n0, n2, "Interoperabilityconsiderations201withoutanyspaces", "HTTPS")
  BiRel(n1, n3, "merge token route 202", "HTTPS")
  Rel(n3, n4, "V")
  Rel(n2, n4, "token update store order merge fetch review cache route cache ledger account render token signal 204")
  Rel(n3, n4, "order 205")
)";
  for (const Finding &f : checkGenerated(DiagramSource::Kind::c4, noted(source)))
    EXPECT_NE(f.invariant, Invariant::edgesTogether) << f.detail;
}

// A slanting relation into a database's side just above where a routed
// one ends: the tips stand a gap apart, but its head's base leans across
// toward the other head, so it goes round as one ending there would.
TEST(C4Shapes, AStraightLineEndsClearOfAHeadBesideIt) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string source = R"(C4Container
  title payment 999
  ContainerDb(n3, "update queue merge ship route route check cache store report signal queue check 3", "Go")
  ContainerDb(n5, "F", "Go", "Übersicht éditer 505")
  Component(n7, "server ship<br>merge 7", "Go", "route report<br>ledger 507")
  ContainerQueue(n8, "report queue<br>fetch report 8", "Go")
  System_Boundary(b0, "check ledger signal 100") {
    ContainerDb(n0, "payment index 0", "Go")
    System_Ext(n1, "queue 1", "order طلب 501")
    System_Boundary(b1, "cache ledger 101") {
      Container_Ext(n6, "G", "Go", "client merge invoice 506")
    }
  }
  Boundary(b2, "배송 상태 102") {
    SystemDb(n2, "index server store 2", "invoice index 502")
    SystemDb(n4, "payment update<br>signal 4", "注文 確認 504")
  }
  Rel(n0, n1, "index cache 200", "HTTPS")
  Rel(n0, n2, "Größe café 201")
  Rel(n2, n3, "Übersicht éditer 202")
  Rel(n0, n4, "account cache report 203")
  Rel(n2, n5, "review 204")
  Rel(n3, n6, "ledger 205")
  Rel(n1, n7, "render report store 206")
  Rel(n5, n8, "Interoperabilityconsiderations207withoutanyspaces")
  Rel(n6, n3, "Interoperabilityconsiderations208withoutanyspaces")
  Rel(n1, n3, "render ship 209")
  Rel(n4, n8, "order ledger check 210", "HTTPS")
)";
  for (const Finding &f : checkGenerated(DiagramSource::Kind::c4, noted(source)))
    EXPECT_NE(f.invariant, Invariant::headsMeet) << f.detail;
}

}  // namespace
}  // namespace lumard::diagramcheck
