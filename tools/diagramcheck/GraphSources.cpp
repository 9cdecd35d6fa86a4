// Generators of the kinds drawn as nodes and edges: the flowchart and its
// dialects, class, state, ER, requirement, C4, block and architecture.
#include <algorithm>
#include <string>
#include <vector>

#include "Sources.h"

namespace lumard::diagramcheck {

namespace {

using Out = SourceWriter;

// Nodes grouped into nested clusters: cluster[i] is node i's cluster (-1
// none), parent[c] is cluster c's parent.
struct Grouping {
  // cluster has one entry for each node and parent one for each cluster, so their sizes double as
  // the node and cluster counts. A parent index is smaller than its child's, which rules out
  // cycles and lets the recursive walks end.
  std::vector<int> cluster, parent;
};

// Builds a random grouping in two passes: first the clusters, with each one's depth tracked so
// that the limit holds, then the nodes. In about four cases of ten there are no clusters, and each
// node gets -1.
Grouping group(Rng &rng, int nodes, int maxClusters, int maxDepth) {
  Grouping g;
  const int clusters = rng.chance(0.6) ? rng.between(1, maxClusters) : 0;
  std::vector<int> depth;
  for (int c = 0; c < clusters; ++c) {
    // A parent is picked only from the clusters already made. The test c > 0 keeps the first
    // cluster from drawing out of an empty range.
    int p = c > 0 && rng.chance(0.5) ? int(rng.below(size_t(c))) : -1;
    // Depths count from 0, so a cluster's depth stays below maxDepth. With maxDepth 3, a child of
    // a cluster at depth 2 would land at depth 3, so it becomes a top-level cluster instead.
    if (p >= 0 && depth[size_t(p)] + 1 >= maxDepth) p = -1;
    g.parent.push_back(p);
    depth.push_back(p < 0 ? 0 : depth[size_t(p)] + 1);
  }
  // The test on clusters comes first so that no draw is made from an empty range. A cluster may
  // end up with no node at all, which callers have to allow for.
  for (int i = 0; i < nodes; ++i) g.cluster.push_back(clusters && rng.chance(0.6) ? int(rng.below(size_t(clusters))) : -1);
  return g;
}

// Emits cluster `c` (or the top level with -1) and what it holds, nested.
template <class Open, class Node>
void emitNested(Out &out, const Grouping &g, int c, int depth, const Open &open, const Node &node) {
  // The nodes held directly by c come before its child clusters. Both loops scan the whole
  // grouping, so the output follows index order whatever the nesting.
  for (size_t i = 0; i < g.cluster.size(); ++i)
    if (g.cluster[i] == c) node(int(i), depth);
  for (size_t k = 0; k < g.parent.size(); ++k)
    if (g.parent[k] == c) {
      open(int(k), depth);
      emitNested(out, g, int(k), depth + 1, open, node);
      // The closing word is fixed here, at the same depth as the opening line. Dialects that close
      // with a brace rewrite it after the walk.
      out.line("end", depth);
    }
}

// Pairs of nodes: a chain through most, then random links and a few back
// and self links, as hand-written graphs have.
std::vector<std::pair<int, int>> links(Rng &rng, int nodes) {
  std::vector<std::pair<int, int>> out;
  // Each node after the first is tied, four times in five, to some earlier node, so these links
  // run from a lower to a higher number and form a tree or several, not one straight line.
  for (int i = 1; i < nodes; ++i)
    if (rng.chance(0.8)) out.push_back({int(rng.below(size_t(i))), i});
  const int extra = rng.between(0, nodes / 2);
  // Both ends are drawn freely, so a link here may repeat an earlier one, run backwards or join a
  // node to itself. Callers whose syntax should not carry self links test a != b. A single node
  // gets no links, as 1 / 2 is 0.
  for (int k = 0; k < extra; ++k) out.push_back({int(rng.below(size_t(nodes))), int(rng.below(size_t(nodes)))});
  return out;
}


const std::vector<std::string> directions = {"TD", "TB", "LR", "BT", "RL"};

// Half the time the plain rectangle is taken outright, and the other half may pick it again. The
// text goes in quotes because a bracket in a bare label could be read as the end of the shape.
std::string flowShape(Rng &rng, const std::string &text) {
  static const std::vector<std::pair<std::string, std::string>> shapes = {
      {"[", "]"}, {"(", ")"}, {"{", "}"}, {"((", "))"}, {"([", "])"}, {"[[", "]]"}, {"[(", ")]"},
      {"{{", "}}"}, {">", "]"}, {"[/", "/]"}, {"[\\", "/]"}, {"(((", ")))"}};
  const auto &s = rng.chance(0.5) ? shapes[0] : rng.pick(shapes);
  return s.first + quoted(text) + s.second;
}

// Returns only the arrow and its optional label, as in -->|"text"|, and the caller puts the ends
// around it. The label is created only when it will be written, and from and to tell linkLabel
// which link it belongs to, so they must match the order of the ends in the line.
std::string flowArrow(Rng &rng, Out &out, int n, int from, int to) {
  static const std::vector<std::string> arrows = {"-->", "-.->", "==>", "---", "--o", "--x", "<-->", "--->"};
  const std::string arrow = rng.chance(0.6) ? arrows[0] : rng.pick(arrows);
  if (!rng.chance(0.3)) return arrow;
  return arrow + "|" + quoted(out.linkLabel(label(rng, n, {true, true, true}), ident(from), ident(to))) + "|";
}

// The links of a flowchart-family graph, labelled now and then, some
// drawn twice over or back the other way as hand-written graphs have.
int flowLinks(Rng &rng, Out &out, int n) {
  // k numbers the labels from 200, apart from the 100 + c used for cluster titles. It moves on for
  // each arrow, labelled or not, while count follows the link lines written.
  int k = 200, count = 0;
  for (auto [a, b] : links(rng, n)) {
    out.line(ident(a) + " " + flowArrow(rng, out, k++, a, b) + " " + ident(b));
    ++count;
    if (rng.chance(0.08)) {
      out.line(ident(a) + " " + flowArrow(rng, out, k++, a, b) + " " + ident(b));
      ++count;
    }
    // This draw is independent of the one for the repeat, so one pair can produce up to three
    // lines. Each of them must raise count, since Mermaid numbers the links line by line.
    if (rng.chance(0.08)) {
      out.line(ident(b) + " " + flowArrow(rng, out, k++, b, a) + " " + ident(a));
      ++count;
    }
  }
  // The total becomes the upper bound for a linkStyle index, so a link written here without being
  // counted would never be styled, and one counted but not written could give an index with no
  // link.
  return count;
}

// Styles as writers add them: a class of nodes, one node's own style and a
// link's stroke.
void flowStyles(Rng &rng, Out &out, int nodes, int linkCount) {
  // Needs at least one node, because it names node 0 and node nodes - 1. With a single node both
  // are the same, and the line names it twice.
  if (rng.chance(0.25)) {
    out.line("classDef hot fill:#f96,stroke:#333,stroke-width:2px,color:#000");
    out.line("class " + ident(0) + "," + ident(nodes - 1) + " hot");
  }
  if (rng.chance(0.2)) out.line("style " + ident(int(rng.below(size_t(nodes)))) + " fill:#bbf,stroke:#f66,stroke-width:2px");
  // Link indexes start at 0, so the draw below linkCount always meets a link already written.
  // Without links the line is left out, as there would be no index to name.
  if (linkCount > 0 && rng.chance(0.2))
    out.line("linkStyle " + std::to_string(rng.below(size_t(linkCount))) + " stroke:#f66,stroke-width:3px");
}

// A theme or configuration as the writer sets it, in front matter or an
// init directive.
std::string themeHeader(Rng &rng) {
  // Three of the eight outcomes give a header and the other five give none. Each header ends in a
  // newline so that the diagram keyword can follow directly.
  switch (rng.below(8)) {
    case 0: return "---\nconfig:\n  theme: dark\n---\n";
    // flowchartSource looks for "title: " in the header and registers this same wording as a name,
    // so the text here and the one there have to change together.
    case 1: return "---\ntitle: " + std::string("Flow of work") + "\nconfig:\n  theme: forest\n---\n";
    case 2: return "%%{init: {\"theme\": \"neutral\", \"flowchart\": {\"curve\": \"linear\"}}}%%\n";
    default: return "";
  }
}

// A flowchart body: nodes in nested subgraphs, then links, the shared
// shape of the flowchart, swimlane and agent flow dialects.
// Whether cluster c holds no node, directly or through its clusters.
bool empty(const Grouping &g, int c) {
  // Direct nodes settle the question at once; otherwise one filled cluster at any depth below is
  // enough. A cluster c0 that holds only c1, where c1 holds a node, is therefore not empty.
  if (std::find(g.cluster.begin(), g.cluster.end(), c) != g.cluster.end()) return false;
  for (size_t k = 0; k < g.parent.size(); ++k)
    if (g.parent[k] == c && !empty(g, int(k))) return false;
  return true;
}

// Writes the nodes inside their clusters first, then the links, then the styles. Links thus refer
// to nodes that already have a shape and a cluster, and the styles know how many links there are.
// clusterWord opens a cluster, and directions_ allows each one a direction of its own.
void flowBody(Rng &rng, Out &out, const std::string &clusterWord, int maxDepth, bool directions_) {
  const int n = elementCount(rng);
  const Grouping g = group(rng, n, 4, maxDepth);
  emitNested(
      out, g, -1, 1,
      [&](int c, int depth) {
        // The second argument to name is filled only when the cluster holds no node at any depth,
        // which is why the whole grouping is checked and not just the direct members.
        const std::string title = out.name(label(rng, 100 + c), empty(g, c) ? "empty subgraph title" : "");
        out.line(clusterWord + " c" + std::to_string(c) + " [" + quoted(title) + "]", depth);
        if (directions_ && rng.chance(0.3)) out.line("direction " + rng.pick(directions), depth + 1);
      },
      [&](int i, int depth) { out.line(ident(i) + flowShape(rng, out.shows(ident(i), out.name(label(rng, i)))), depth); });
  const int linkCount = flowLinks(rng, out, n);
  flowStyles(rng, out, n, linkCount);
  // This link to a whole cluster comes after flowStyles and is not in linkCount, so the earlier
  // indexes keep their meaning. Cluster c0 exists whenever the grouping has any cluster.
  if (!g.parent.empty() && rng.chance(0.3)) out.line(ident(0) + " --> c0");
}

}  // namespace

Generated flowchartSource(Rng &rng) {
  Out out;
  const std::string header = themeHeader(rng);
  // The title in the front matter is written as plain text by themeHeader, which has no writer, so
  // it is registered here.
  if (header.find("title: ") != std::string::npos) out.name("Flow of work");
  // The assignment replaces the whole source, so it has to come before flowBody adds its lines.
  // The header goes ahead of the keyword because front matter must open the text.
  out.g.source = header + (rng.chance(0.2) ? "graph " : "flowchart ") + rng.pick(directions) + "\n";
  flowBody(rng, out, "subgraph", 3, true);
  return out.g;
}

Generated swimlaneSource(Rng &rng) {
  Out out;
  out.g.source = std::string("swimlane-beta") + (rng.chance(0.5) ? " LR" : " TD") + "\n";
  const int lanes = rng.between(1, 5), n = elementCount(rng);
  for (int l = 0; l < lanes; ++l) {
    // Nodes are dealt out in turn, so a lane numbered n or higher receives none. With 4 lanes and
    // 2 nodes, lanes 2 and 3 are the empty ones.
    const std::string title = out.name(label(rng, 100 + l, {false, true, true}), l >= n ? "empty subgraph title" : "");
    out.line("subgraph lane" + std::to_string(l) + "[" + quoted(title) + "]");
    // With 3 lanes and 5 nodes, lane 0 gets nodes 0 and 3, lane 1 gets 1 and 4, and lane 2 gets 2.
    for (int i = l; i < n; i += lanes)
      out.line(ident(i) + "[" + quoted(out.shows(ident(i), out.name(label(rng, i)))) + "]", 2);
    out.line("end");
  }
  flowLinks(rng, out, n);
  return out.g;
}

Generated agentflowSource(Rng &rng) {
  Out out;
  out.g.source = "agentflow-beta\n";
  const int flows = rng.between(1, 3), n = elementCount(rng);
  for (int f = 0; f < flows; ++f) {
    // Drawn before the flow line is written, because a flow with a connector is not empty even
    // when no node falls to it, and the name call needs to know that.
    const bool connector = rng.chance(0.5);
    out.line("flow " + out.name("Flow" + std::to_string(f), connector || f < n ? "" : "empty subgraph title"));
    if (connector) {
      out.line("global", 2);
      out.line("connector " + out.name("Inbox" + std::to_string(f)), 3);
      out.line("end", 2);
      out.line("Inbox" + std::to_string(f) + " --> " + ident(f), 2);
    }
    for (int i = f; i < n; i += flows)
      out.line(ident(i) + flowShape(rng, out.shows(ident(i), out.name(label(rng, i)))), 2);
    out.line("end");
  }
  flowLinks(rng, out, n);
  return out.g;
}

Generated usecaseSource(Rng &rng) {
  Out out;
  out.g.source = "usecase-beta\n";
  const int actors = rng.between(1, 4), n = elementCount(rng);
  for (int a = 0; a < actors; ++a) {
    const std::string id = "a" + std::to_string(a);
    out.line("actor " + id + "(" + quoted(out.shows(id, out.name(label(rng, 100 + a, {false, true, false})))) + ")");
  }
  const int boundaries = rng.between(0, 2);
  for (int i = 0; i < n; ++i) {
    // A boundary opens every ceil(n / boundaries) use cases: with n = 5 and 2 boundaries the step
    // is 6 / 2 = 3, so they open at 0 and 3. The leading test on boundaries also prevents a
    // division by zero.
    const bool opens = boundaries && i % ((n + boundaries - 1) / boundaries) == 0;
    // Boundaries do not nest, so the previous one is closed before the next opens. The last one is
    // closed after the loop.
    if (opens && i) out.line("end");
    if (opens) out.line("systemBoundary " + quoted(out.name(label(rng, 150 + i, {false, false, true}))));
    out.line(ident(i) + "(" + quoted(out.shows(ident(i), out.name(label(rng, i, {false, true, true})))) + ")",
             boundaries ? 2 : 1);
  }
  if (boundaries) out.line("end");
  // Each use case gets exactly one actor, while an actor may be left with none.
  for (int i = 0; i < n; ++i) {
    const std::string actor = "a" + std::to_string(rng.below(size_t(actors)));
    std::string rel = actor + " --> " + ident(i);
    if (rng.chance(0.2)) rel += " : " + quoted(out.linkLabel(label(rng, 200 + i, {false, true, true}), actor, ident(i)));
    out.line(rel);
  }
  for (auto [a, b] : links(rng, n))
    if (a != b && rng.chance(0.3)) out.line(ident(a) + " --> " + ident(b));
  if (rng.chance(0.3)) out.line("note on " + ident(0) + ": " + quoted(out.name(label(rng, 300, {false, false, true}))));
  return out.g;
}

Generated classSource(Rng &rng) {
  Out out;
  out.g.source = "classDiagram\n";
  if (rng.chance(0.3)) out.line(std::string("direction ") + (rng.chance(0.5) ? "LR" : "TB"));
  const int n = elementCount(rng);
  const int spaces = rng.chance(0.3) ? rng.between(1, 3) : 0;
  // Writes one class and returns its id, which the relations and the note use later. The generic
  // mark ~T~ appears only in the declaration and is not part of the returned id.
  auto classLines = [&](int i, int depth) {
    const std::string id = rng.chance(0.1) ? "Interoperabilityconsiderations" + std::to_string(i) : "C" + std::to_string(i);
    out.shows(id, out.name(id));
    out.line("class " + id + (rng.chance(0.2) ? "~T~" : "") + " {", depth);
    if (rng.chance(0.2)) out.line("<<interface>>", depth + 1);
    const int members = rng.between(0, 5);
    for (int m = 0; m < members; ++m)
      out.line(rng.chance(0.5) ? "+" + ident(m) + "(" + (rng.chance(0.5) ? "int x" : "") + ") bool"
                               : "-String " + label(rng, m, {false, false, false}).substr(0, 24), depth + 1);
    out.line("}", depth);
    return id;
  };
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) {
    // Shifts the draw so that -1 means no namespace: with 2 spaces the values are -1, 0 and 1.
    // Each class opens and closes its own block, so the same namespace may appear several times.
    const int space = spaces ? int(rng.below(size_t(spaces + 1))) - 1 : -1;
    if (space >= 0) {
      out.line("namespace Space" + std::to_string(space) + " {");
      ids.push_back(classLines(i, 2));
      out.line("}");
    } else {
      ids.push_back(classLines(i, 1));
    }
  }
  static const std::vector<std::string> relations = {"<|--", "*--", "o--", "-->", "..>", "..|>", "--", ".."};
  int k = 200;
  for (auto [a, b] : links(rng, n)) {
    std::string rel = ids[size_t(a)] + (rng.chance(0.2) ? " \"1\" " : " ") + rng.pick(relations) +
                      (rng.chance(0.2) ? " \"*\" " : " ") + ids[size_t(b)];
    // Here k moves on only when a label is written, unlike in flowLinks.
    if (rng.chance(0.4)) rel += " : " + out.linkLabel(label(rng, k++, {false, true, true}), ids[size_t(a)], ids[size_t(b)]);
    out.line(rel);
  }
  if (rng.chance(0.3)) out.line("note for " + ids[0] + " " + quoted(out.name(label(rng, 300, {false, false, true}))));
  // Two-way relations and lollipop interfaces.
  static const std::vector<std::string> twoWay = {"<|--|>", "*--*", "o--o", "<-->", "<..>", "()--", "--()"};
  for (int r = rng.chance(0.3) ? rng.between(1, 3) : 0; r > 0; --r) {
    const std::string a = ids[rng.below(ids.size())], b = ids[rng.below(ids.size())];
    const std::string &kind = rng.pick(twoWay);
    // The two lollipop forms join a newly named interface to class a and leave b unused. The
    // interface is on the side of the circle, and r keeps the Port and Plug names distinct within
    // the diagram.
    out.line(kind == "()--" ? out.name("Port" + std::to_string(r)) + " ()-- " + a
             : kind == "--()" ? a + " --() " + out.name("Plug" + std::to_string(r))
                              : a + " " + kind + " " + b);
  }
  return out.g;
}

Generated stateSource(Rng &rng) {
  Out out;
  out.g.source = rng.chance(0.8) ? "stateDiagram-v2\n" : "stateDiagram\n";
  if (rng.chance(0.3)) out.line("direction LR");
  const int n = elementCount(rng);
  const Grouping g = group(rng, n, 3, 3);
  // Holds the lowest-numbered state directly inside each composite, or -1. States in nested
  // composites do not count, so a composite with only nested ones gets no start arrow of its own.
  std::vector<int> firstMember(g.parent.size(), -1);
  for (int i = 0; i < n; ++i)
    if (g.cluster[size_t(i)] >= 0 && firstMember[size_t(g.cluster[size_t(i)])] < 0) firstMember[size_t(g.cluster[size_t(i)])] = i;
  emitNested(
      out, g, -1, 1,
      [&](int c, int depth) {
        out.line("state " + quoted(out.name(label(rng, 100 + c, {false, true, true}))) + " as c" + std::to_string(c) + " {", depth);
        if (firstMember[size_t(c)] >= 0) out.line("[*] --> " + ident(firstMember[size_t(c)]), depth + 1);
      },
      [&](int i, int depth) {
        // Choice and fork states have no text, so they return before anything is registered as
        // shown.
        if (rng.chance(0.1)) {
          out.line("state " + ident(i) + (rng.chance(0.5) ? " <<choice>>" : " <<fork>>"), depth);
          return;
        }
        out.line("state " + quoted(out.shows(ident(i), out.name(label(rng, i, {true, true, true})))) + " as " + ident(i), depth);
        if (rng.chance(0.2)) out.line(ident(i) + " : " + out.name(label(rng, 400 + i, {false, true, true})), depth);
      });
  // Braces close with "}", not "end".
  std::string &s = out.g.source;
  // Works on the text from emitNested, so it must run before further lines are added. The space in
  // front of "end" comes from the indentation and is kept. The replacement does not contain the
  // searched text, so the search can resume at the same place and still end.
  for (size_t at = 0; (at = s.find(" end\n", at)) != std::string::npos;) s.replace(at, 5, " }\n");
  out.line("[*] --> " + ident(0));
  int k = 200;
  for (auto [a, b] : links(rng, n)) {
    std::string rel = ident(a) + " --> " + ident(b);
    if (rng.chance(0.4)) rel += " : " + out.linkLabel(label(rng, k++, {false, true, true}), ident(a), ident(b));
    out.line(rel);
  }
  // The other end may be any state, including one inside the same composite.
  for (size_t c = 0; c < g.parent.size(); ++c) {
    if (rng.chance(0.5)) out.line("c" + std::to_string(c) + " --> " + ident(int(rng.below(size_t(n)))));
    if (rng.chance(0.5)) out.line(ident(int(rng.below(size_t(n)))) + " --> c" + std::to_string(c));
  }
  if (rng.chance(0.5)) out.line(ident(n - 1) + " --> [*]");
  if (rng.chance(0.3))
    out.line("note " + std::string(rng.chance(0.5) ? "right" : "left") + " of " + ident(0) + " : " +
             out.name(label(rng, 300, {false, false, true})));
  // A composite of concurrent regions, entered from the first state.
  if (rng.chance(0.3)) {
    out.line("state " + quoted(out.name(label(rng, 600, {false, true, true}))) + " as Regions {");
    for (int r = 0, regions = rng.between(2, 3); r < regions; ++r) {
      // The separator stands between regions, so the first gets none: three regions have two
      // separators.
      if (r) out.line("--", 2);
      const std::string a = "R" + std::to_string(r) + "a", b = "R" + std::to_string(r) + "b";
      // The step of 2 keeps the label numbers apart: region 0 uses 610 and 611, region 1 uses 612
      // and 613, region 2 uses 614 and 615.
      out.line("state " + quoted(out.name(label(rng, 610 + 2 * r, {false, true, true}))) + " as " + a, 2);
      out.line("state " + quoted(out.name(label(rng, 611 + 2 * r, {false, true, true}))) + " as " + b, 2);
      out.line("[*] --> " + a, 2);
      out.line(a + " --> " + b, 2);
    }
    out.line("}");
    out.line(ident(0) + " --> Regions");
  }
  return out.g;
}

Generated erSource(Rng &rng) {
  Out out;
  out.g.source = "erDiagram\n";
  if (rng.chance(0.2)) out.line("direction LR");
  const int n = elementCount(rng);
  for (int i = 0; i < n; ++i) {
    const std::string id = rng.chance(0.1) ? "INTEROPERABILITYCONSIDERATIONS" + std::to_string(i) : "E" + std::to_string(i);
    out.shows(id, out.name(id));
    const int attributes = rng.between(0, 6);
    // An entity without attributes is written as a bare name, with no braces.
    if (!attributes) {
      out.line(id);
      continue;
    }
    out.line(id + " {");
    // The first attribute is always the primary key, and later ones are sometimes foreign keys.
    // Attribute names start again from ident(0) in each entity.
    for (int a = 0; a < attributes; ++a)
      out.line(std::string(rng.chance(0.5) ? "string" : "int") + " " + ident(a) + (a == 0 ? " PK" : rng.chance(0.2) ? " FK" : "") +
                   (rng.chance(0.2) ? " " + quoted(label(rng, a, {false, false, true})) : ""),
               2);
    out.line("}");
  }
  std::vector<std::string> names;
  // Reads the ids back from the writer's elements. This depends on the loop above adding exactly
  // one element per entity, in order; an extra one recorded earlier would shift the names and send
  // the relations to the wrong entities.
  for (int i = 0; i < n; ++i) names.push_back(out.g.elements[size_t(i)].text);
  static const std::vector<std::string> relations = {"||--o{", "||--|{", "}o--o{", "|o--||", "||..o{", "}|..|{"};
  int k = 200;
  for (auto [a, b] : links(rng, n))
    out.line(names[size_t(a)] + " " + rng.pick(relations) + " " + names[size_t(b)] + " : " +
             quoted(out.linkLabel(label(rng, k++, {false, true, true}), names[size_t(a)], names[size_t(b)])));
  return out.g;
}

Generated requirementSource(Rng &rng) {
  Out out;
  out.g.source = "requirementDiagram\n";
  static const std::vector<std::string> types = {"requirement", "functionalRequirement", "performanceRequirement",
                                                 "interfaceRequirement", "physicalRequirement", "designConstraint"};
  const int n = elementCount(rng);
  for (int i = 0; i < n; ++i) {
    const bool element = rng.chance(0.3);
    // The identifier itself serves as the name, so the relations below can refer to it through
    // ident.
    out.line((element ? std::string("element") : rng.pick(types)) + " " + out.name(ident(i)) + " {");
    if (element) {
      out.line("type: " + quoted(label(rng, i, {false, false, true})), 2);
      if (rng.chance(0.5)) out.line("docRef: " + quoted(label(rng, i, {false, true, false})), 2);
    } else {
      out.line("id: " + std::to_string(i), 2);
      out.line("text: " + label(rng, i, {false, true, true}), 2);
      out.line(std::string("risk: ") + (rng.chance(0.5) ? "high" : "low"), 2);
      out.line(std::string("verifymethod: ") + (rng.chance(0.5) ? "test" : "inspection"), 2);
    }
    out.line("}");
  }
  static const std::vector<std::string> kinds = {"contains", "copies", "derives", "satisfies", "verifies", "refines", "traces"};
  for (auto [a, b] : links(rng, n))
    if (a != b) out.line(ident(a) + " - " + rng.pick(kinds) + " -> " + ident(b));
  return out.g;
}

Generated c4Source(Rng &rng) {
  Out out;
  const bool containers = rng.chance(0.4);
  out.g.source = containers ? "C4Container\n" : "C4Context\n";
  if (rng.chance(0.5)) out.line("title " + label(rng, 999, {false, false, true}));
  const int n = elementCount(rng);
  const Grouping g = group(rng, n, 3, 3);
  static const std::vector<std::string> boundaries = {"Enterprise_Boundary", "System_Boundary", "Boundary", "Container_Boundary"};
  static const std::vector<std::string> context = {"Person", "Person_Ext", "System", "System_Ext", "SystemDb", "SystemQueue", "SystemDb_Ext"};
  static const std::vector<std::string> inner = {"Container", "ContainerDb", "ContainerQueue", "Container_Ext", "Component"};
  emitNested(
      out, g, -1, 1,
      [&](int c, int depth) {
        out.line(rng.pick(boundaries) + "(b" + std::to_string(c) + ", " + quoted(out.name(label(rng, 100 + c, {false, true, true}))) + ") {", depth);
      },
      [&](int i, int depth) {
        // A context diagram never uses the inner macros, while a container diagram mixes both
        // sets.
        const std::string &macro = containers && rng.chance(0.6) ? rng.pick(inner) : rng.pick(context);
        std::string args = ident(i) + ", " + quoted(out.shows(ident(i), out.name(label(rng, i, {true, true, true}))));
        // Container macros and Component take a technology before the description, so it must be
        // added first. ContainerDb gets id, label, "Go", description, whereas SystemDb gets id,
        // label, description. The rfind call at position 0 is a prefix test.
        if (macro.rfind("Container", 0) == 0 || macro == "Component") args += ", " + quoted("Go");
        if (rng.chance(0.6)) args += ", " + quoted(label(rng, 500 + i, {true, false, true}));
        out.line(macro + "(" + args + ")", depth);
      });
  std::string &s = out.g.source;
  // As in stateSource, the closing word of emitNested becomes a brace before any relation is
  // added.
  for (size_t at = 0; (at = s.find(" end\n", at)) != std::string::npos;) s.replace(at, 5, " }\n");
  int k = 200;
  for (auto [a, b] : links(rng, n))
    if (a != b)
      out.line(std::string(rng.chance(0.2) ? "BiRel" : "Rel") + "(" + ident(a) + ", " + ident(b) + ", " +
               quoted(out.linkLabel(label(rng, k++, {false, true, true}), ident(a), ident(b))) +
               (rng.chance(0.4) ? ", \"HTTPS\"" : "") + ")");
  // Relations given a direction, and the component, dynamic and deployment
  // views of the same statements.
  static const std::vector<std::string> directed = {"Rel_U", "Rel_Up", "Rel_D", "Rel_Down", "Rel_L",
                                                    "Rel_Left", "Rel_R", "Rel_Right", "Rel_Back"};
  // A single element is ruled out because both ends would always be the same. Equal ends are
  // skipped without a new draw, so fewer relations than drawn may appear.
  for (int r = n > 1 && rng.chance(0.3) ? rng.between(1, 3) : 0; r > 0; --r) {
    const int a = int(rng.below(size_t(n))), b = int(rng.below(size_t(n)));
    if (a == b) continue;
    const std::string &macro = rng.pick(directed);
    out.line(macro + "(" + ident(a) + ", " + ident(b) + ", " +
             quoted(out.linkLabel(label(rng, 600 + r, {false, true, true}), ident(a), ident(b))) + ")");
  }
  if (rng.chance(0.3)) {
    static const std::vector<std::string> views = {"C4Component", "C4Dynamic", "C4Deployment"};
    const std::string &view = rng.pick(views);
    // Swaps only the keyword on the first line and leaves its newline and the body untouched. This
    // relies on nothing standing before the keyword.
    s.replace(0, s.find('\n'), view);
  }
  return out.g;
}

Generated blockSource(Rng &rng) {
  Out out;
  out.g.source = "block-beta\n";
  // The number is drawn even if the columns line is left out, because it also limits the widths of
  // blocks and gaps further down.
  const int columns = rng.between(1, 6);
  if (rng.chance(0.8)) out.line("columns " + std::to_string(columns));
  const int n = elementCount(rng);
  // Counts the blocks now open, at most 2, and gives the indentation as open + 1. A block is
  // opened just before node i is written, so it holds at least that node.
  int open = 0;
  for (int i = 0; i < n; ++i) {
    if (open < 2 && rng.chance(0.1)) {
      out.line("block:g" + std::to_string(i) + (rng.chance(0.5) ? ":2" : ""), open + 1);
      ++open;
      if (rng.chance(0.5)) out.line("columns " + std::to_string(rng.between(1, 3)), open + 1);
    }
    // The label is kept in a variable because it is needed twice: as the name and to see whether
    // it contains a line break, which fills the second argument.
    const std::string text = label(rng, i);
    std::string b = ident(i) + flowShape(rng, out.shows(ident(i), out.name(text, text.find("<br>") != std::string::npos
                                                                                      ? "quoted label with <br>"
                                                                                      : "")));
    if (rng.chance(0.2)) b += ":" + std::to_string(rng.between(1, columns));
    out.line(b, open + 1);
    if (rng.chance(0.1)) out.line("space", open + 1);
    // The old value is used as the depth before it drops. A block opened with open at 0 is written
    // at depth 1, and its end comes with open at 1, so the two line up. The loop after the nodes
    // closes what is left in the same way.
    if (open && rng.chance(0.2)) out.line("end", open--);
  }
  while (open) out.line("end", open--);
  int k = 200;
  for (auto [a, b] : links(rng, n))
    if (a != b)
      out.line(ident(a) +
               (rng.chance(0.3) ? " -- " + quoted(out.linkLabel(label(rng, k++, {false, true, true}), ident(a), ident(b))) + " --> "
                                : " --> ") +
               ident(b));
  // Gaps of several columns and block arrows among the blocks.
  static const std::vector<std::string> ways = {"right", "left", "up", "down", "x", "y"};
  // These come after the links and with the blocks closed, so they belong to the outermost level.
  // The falling counter gives each arrow its own id.
  for (int extra = rng.chance(0.3) ? rng.between(1, 3) : 0; extra > 0; --extra) {
    if (rng.chance(0.5)) {
      out.line("space:" + std::to_string(rng.between(1, std::max(1, columns))));
      continue;
    }
    const std::string id = "arrow" + std::to_string(extra);
    out.line(id + "<[" + quoted(out.name(label(rng, 650 + extra, {false, true, true}))) + "]>(" + rng.pick(ways) + ")");
  }
  return out.g;
}

Generated architectureSource(Rng &rng) {
  Out out;
  out.g.source = "architecture-beta\n";
  static const std::vector<std::string> icons = {"cloud", "database", "disk", "internet", "server"};
  const int groups = rng.between(0, 3), n = elementCount(rng);
  const Labels plain{false, true, true};
  // A group can lie only in one declared before it, so the groups form no cycle. The test c > 0
  // comes first, since the first group has none to choose from.
  for (int c = 0; c < groups; ++c)
    out.line("group g" + std::to_string(c) + "(" + rng.pick(icons) + ")[" + out.name(label(rng, 100 + c, plain)) + "]" +
             (c > 0 && rng.chance(0.4) ? " in g" + std::to_string(rng.below(size_t(c))) : ""));
  for (int i = 0; i < n; ++i) {
    // A junction is a bare meeting point of edges with no icon or title, so no name is registered
    // for it.
    std::string s = (rng.chance(0.1) ? "junction " + ident(i) : "service " + ident(i) + "(" + rng.pick(icons) + ")[" + out.name(label(rng, i, plain)) + "]");
    if (groups && rng.chance(0.6)) s += " in g" + std::to_string(rng.below(size_t(groups)));
    out.line(s);
  }
  static const std::vector<std::string> sides = {"L", "R", "T", "B"};
  for (auto [a, b] : links(rng, n))
    if (a != b)
      out.line(ident(a) + ":" + rng.pick(sides) + (rng.chance(0.3) ? " --> " : " -- ") + rng.pick(sides) + ":" + ident(b));
  // Edges from a group's frame: a service of the group drawn by its own
  // group's edge.
  if (groups && rng.chance(0.3)) {
    const int g = int(rng.below(size_t(groups)));
    // The {group} mark on an edge makes it start at the frame of the service's group, so gs must
    // be placed in one. The other end, go, stays outside all groups, so the edge leads out of the
    // frame.
    out.line("service gs(server)[" + out.name(label(rng, 700, plain)) + "] in g" + std::to_string(g));
    out.line("service go(cloud)[" + out.name(label(rng, 701, plain)) + "]");
    out.line("gs{group}:" + rng.pick(sides) + " --> " + rng.pick(sides) + ":go");
  }
  return out.g;
}

}  // namespace lumard::diagramcheck
