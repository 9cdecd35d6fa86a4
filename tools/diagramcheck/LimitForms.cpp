// The statement forms --limits pushes to the size limits: one row a
// statement each kind's parser reads, with names the head declares where a
// statement refers to others.
#include "Limits.h"

namespace lumard::diagramcheck {

namespace {

// Heads that declare 40 things for statements that link them.
constexpr std::string_view kStates40 =
    "stateDiagram-v2\n"
    "s0\ns1\ns2\ns3\ns4\ns5\ns6\ns7\ns8\ns9\ns10\ns11\ns12\ns13\ns14\ns15\ns16\ns17\ns18\ns19\n"
    "s20\ns21\ns22\ns23\ns24\ns25\ns26\ns27\ns28\ns29\ns30\ns31\ns32\ns33\ns34\ns35\ns36\ns37\ns38\ns39\n";

}  // namespace

// The table is built on the first call and shared by later ones. runLimits walks it in order,
// keeps the rows whose kind equals the one asked for, and joins kind and form, spaces turned to
// dashes, into the name it looks up in the list of open forms: "class" and "labelled relation"
// become "class/labelled-relation". The same two fields name the files written for sources over a
// limit, so two rows of one kind need different form names, or their results could not be told
// apart and one file would overwrite the other.
const std::vector<LimitForm> &limitForms() {
  // Fields go by position: kind, form, head, repeat, tail, open, close. A row that nests but needs
  // no tail writes {} in the fifth place, or its opening would be taken for the tail. Lists that
  // grow inside one statement split it over three fields: "line [1", then ", {i}" repeated, then
  // "]" gives "line [1, 0, 1, 2]". Outlines nest by indentation alone, so they give an opening
  // with "{s}" and leave the closing out. Only the letters i, j, k, l, t and s are slots; the
  // braces in "curve c{1}" reach the source as written.
  static const std::vector<LimitForm> forms = {
      // flowchart and its dialects
      {"flowchart", "node", "flowchart TD\n", "n{i}[\"{t}\"]\n"},
      {"flowchart", "link", "flowchart TD\n", "n{k} --> n{l}\n"},
      {"flowchart", "labelled link", "flowchart TD\n", "n{k} -->|\"{t}\"| n{l}\n"},
      {"flowchart", "chain", "flowchart TD\n", "n{i} --> n{j}\n"},
      {"flowchart", "subgraph", "flowchart TD\n", "subgraph g{i} [\"{t}\"]\nn{i}\nend\n", {}, "subgraph g{i}\n",
       "end\n"},
      {"flowchart", "style", "flowchart TD\nn0\n", "style n0 fill:#f9f,stroke:#333\n"},
      {"flowchart", "class", "flowchart TD\nn0\n", "classDef c{i} fill:#f9f\nclass n0 c{i}\n"},
      {"swimlane", "lane", "swimlane-beta LR\n", "subgraph lane{i}[\"{t}\"]\nn{i}[a]\nend\n"},
      {"swimlane", "link", "swimlane-beta LR\nsubgraph lane[L]\nn0[a]\nend\n", "n{k} --> n{l}\n"},
      {"agentflow", "flow", "agentflow-beta\n", "flow F{i}\nn{i}[\"{t}\"]\nend\n"},
      {"usecase", "actor", "usecase-beta\n", "actor a{i}(\"{t}\")\n"},
      {"usecase", "use case", "usecase-beta\nactor a\n", "u{i}(\"{t}\")\na --> u{i}\n"},
      {"usecase", "boundary", "usecase-beta\n", "systemBoundary \"{t}\"\nu{i}(x)\nend\n", {}, "systemBoundary \"b\"\n",
       "end\n"},
      // sequence
      {"sequence", "participant", "sequenceDiagram\n", "participant p{i} as {t}\n"},
      {"sequence", "message", "sequenceDiagram\n", "A->>B: {t}\n"},
      {"sequence", "messages among 40", "sequenceDiagram\n", "p{k}->>p{l}: m\n"},
      {"sequence", "note", "sequenceDiagram\nA->>B: m\n", "Note over A: {t}\n"},
      {"sequence", "activation", "sequenceDiagram\n", "A->>+B: {t}\n"},
      {"sequence", "loop", "sequenceDiagram\n", "loop {t}\nA->>B: m\nend\n", {}, "loop l\n", "end\n"},
      {"sequence", "alt", "sequenceDiagram\n", "alt {t}\nA->>B: m\nelse n\nB->>A: m\nend\n", {}, "alt a\n", "end\n"},
      {"sequence", "rect", "sequenceDiagram\n", "rect rgb(200, 200, 255)\nA->>B: {t}\nend\n", {},
       "rect rgb(200, 200, 255)\n", "end\n"},
      {"sequence", "box", "sequenceDiagram\n", "box {t}\nparticipant p{i}\nend\n"},
      {"zenuml", "call", "zenuml\n", "A.m{i}()\n", {}, "A.m() {\n", "}\n"},
      {"zenuml", "message", "zenuml\n", "A->B: {t}\n"},
      // class
      {"class", "class", "classDiagram\n", "class C{i}[\"{t}\"]\n"},
      {"class", "member", "classDiagram\n", "C0 : +{t}\n"},
      {"class", "relation", "classDiagram\n", "C{k} --> C{l}\n"},
      {"class", "labelled relation", "classDiagram\n", "C{k} --> C{l} : {t}\n"},
      {"class", "parallel relation", "classDiagram\n", "A --> B : {t}\n"},
      {"class", "namespace", "classDiagram\n", "namespace N{i} {\nclass A{i}\nclass B{i}\n}\nA{i} --> B{i}\n"},
      {"class", "note", "classDiagram\nclass C0\n", "note for C0 \"{t}\"\n"},
      // state
      {"state", "state", "stateDiagram-v2\n", "state \"{t}\" as s{i}\n"},
      {"state", "transition", kStates40, "s{k} --> s{l}\n"},
      {"state", "labelled transition", kStates40, "s{k} --> s{l} : {t}\n"},
      {"state", "parallel transition", "stateDiagram-v2\n", "A --> B : {t}\n"},
      {"state", "composite", "stateDiagram-v2\n", "state S{i} {\na{i} --> b{i} : {t}\n}\n", {}, "state S{i} {\n",
       "}\n"},
      {"state", "composite transition",
       "stateDiagram-v2\nstate C {\nm0 --> m1\nm1 --> m2\nm2 --> m3\nm3 --> m4\nm4 --> m5\n}\n", "C --> m{k}\n"},
      {"state", "note", "stateDiagram-v2\ns0\n", "note right of s0 : {t}\n"},
      {"state", "fork", "stateDiagram-v2\n", "state f{i} <<fork>>\nf{i} --> s{i}\n"},
      // ER
      {"er", "entity", "erDiagram\n", "E{i} {\nint a \"{t}\"\n}\n"},
      {"er", "attribute", "erDiagram\n", "E0 {\nint a{i} \"{t}\"\n}\n"},
      {"er", "relation", "erDiagram\n", "E{k} ||--o{ E{l} : \"{t}\"\n"},
      {"er", "subgraph", "erDiagram\n", "subgraph g{i}\nA{i} ||--o{ B{i} : r\nend\n", {}, "subgraph g{i}\n", "end\n"},
      // requirement
      {"requirement", "requirement", "requirementDiagram\n", "requirement r{i} {\nid: {i}\ntext: {t}\n}\n"},
      {"requirement", "element", "requirementDiagram\n", "element e{i} {\ntype: {t}\n}\n"},
      {"requirement", "relation",
       "requirementDiagram\nrequirement r0 {\nid: 0\n}\nrequirement r1 {\nid: 1\n}\nrequirement r2 {\nid: 2\n}\n",
       "r{k} - satisfies -> r{l}\n"},
      // C4
      {"c4", "person", "C4Context\n", "Person(p{i}, \"{t}\")\n"},
      {"c4", "relation", "C4Context\n", "Rel(s{k}, s{l}, \"{t}\")\n"},
      {"c4", "boundary", "C4Context\n", "Boundary(b{i}, \"{t}\") {\nSystem(s{i}, \"S\")\n}\n", {},
       "Boundary(b{i}, \"B\") {\n", "}\n"},
      // block
      {"block", "block", "block-beta\ncolumns 15\n", "b{i}[\"{t}\"]\n"},
      {"block", "link", "block-beta\ncolumns 15\n", "b{k} --> b{l}\n"},
      {"block", "labelled link", "block-beta\ncolumns 15\n", "b{k} -- \"{t}\" --> b{l}\n"},
      {"block", "composite", "block-beta\n", "block:g{i}\nb{i}[\"{t}\"]\nend\n", {}, "block:g{i}\n", "end\n"},
      // architecture
      {"architecture", "service", "architecture-beta\n", "service s{i}(server)[{t}]\n"},
      {"architecture", "edge", "architecture-beta\n", "service s{i}(server)[S]\ns{i}:R -- L:s{k}\n"},
      {"architecture", "labelled edge", "architecture-beta\n", "service s{i}(server)[S]\ns{i}:R -[{t}]- L:s{k}\n"},
      {"architecture", "group", "architecture-beta\ngroup g0(cloud)[G]\n", "group g{j}(cloud)[{t}] in g{i}\n"},
      {"architecture", "junction", "architecture-beta\n", "junction j{i}\n"},
      // plans
      {"journey", "task", "journey\nsection S\n", "{t}{i}: 3: Me\n"},
      {"journey", "section", "journey\n", "section {t}\nt: 3: Me\n"},
      {"journey", "actor", "journey\nsection S\n", "t: 3: a{i}\n"},
      {"gantt", "task", "gantt\ndateFormat YYYY-MM-DD\nsection S\n", "{t} :2024-01-01, 3d\n"},
      {"gantt", "section", "gantt\ndateFormat YYYY-MM-DD\n", "section {t}\nt :2024-01-01, 3d\n"},
      {"gantt", "after", "gantt\ndateFormat YYYY-MM-DD\nsection S\nt :a0, 2024-01-01, 1d\n",
       "t :a{j}, after a{i}, 1d\n"},
      {"gantt", "milestone", "gantt\ndateFormat YYYY-MM-DD\nsection S\n", "{t} : milestone, 2024-01-01, 0d\n"},
      {"git", "commit", "gitGraph\n", "commit id: \"{t}{i}\"\n"},
      {"git", "branch", "gitGraph\n", "branch b{i}\ncommit\n"},
      {"git", "tag", "gitGraph\n", "commit tag: \"{t}{i}\"\n"},
      {"git", "merge", "gitGraph\ncommit\n", "branch b{i}\ncommit\ncheckout main\nmerge b{i}\n"},
      {"timeline", "period", "timeline\n", "{t}{i} : e\n"},
      {"timeline", "event", "timeline\n2020\n", ": {t}\n"},
      {"timeline", "section", "timeline\n", "section {t}\np{i} : e\n"},
      {"kanban", "column", "kanban\n", "c{i}[{t}]\n"},
      {"kanban", "card", "kanban\ncol\n", "  t{i}[{t}]\n"},
      {"cynefin", "item", "cynefin-beta\ncomplex\n", "  \"{t}{i}\"\n"},
      {"cynefin", "transition", "cynefin-beta\ncomplex\n  \"a\"\n", "complex --> clear : \"{t}\"\n"},
      {"eventmodel", "frame", "eventmodeling\n", "tf {i} ui {t}\n"},
      // charts
      {"pie", "slice", "pie\n", "\"{t}{i}\" : 1\n"},
      {"quadrant", "point", "quadrantChart\n", "{t}{i}: [0.5, 0.5]\n"},
      {"xychart", "bar series", "xychart-beta\nx-axis [a, b, c]\n", "bar [1, 2, 3]\n"},
      {"xychart", "line points", "xychart-beta\nline [1", ", {i}", "]\n"},
      {"xychart", "categories", "xychart-beta\nx-axis [c0", ", c{i}", "]\nbar [1]\n"},
      {"xychart", "title", "xychart-beta\n", "title \"{t}\"\nbar [1]\n"},
      {"radar", "curve", "radar-beta\naxis a, b, c\n", "curve c{i}{1, 2, 3}\n"},
      {"radar", "axes", "radar-beta\naxis a0", ", a{i}", "\ncurve c{1}\n"},
      {"radar", "axis name", "radar-beta\n", "axis a[\"{t}\"], b, c\ncurve c{1, 2, 3}\n"},
      {"sankey", "flow", "sankey-beta\n", "a{k},b{l},1\n"},
      {"sankey", "named flow", "sankey-beta\n", "{t}{i},b,1\n"},
      {"treemap", "leaf", "treemap-beta\n\"root\"\n", "  \"{t}{i}\": 1\n", {}, "{s}\"n{i}\"\n"},
      {"venn", "set", "venn-beta\n", "set s{i}\n"},
      {"venn", "union", "venn-beta\nset A\nset B\nset C\n", "union A,B[\"{t}\"]\n"},
      {"venn", "text", "venn-beta\nset A\n", "text {t}\n"},
      {"packet", "field", "packet-beta\n", "{i}: \"{t}\"\n"},
      // trees
      {"mindmap", "idea", "mindmap\nr\n", " {t}{i}\n", {}, "{s}n{i}\n"},
      {"ishikawa", "cause", "ishikawa-beta\nEffect\n", "  {t}{i}\n", {}, "{s}c{i}\n"},
      {"treeview", "row", "treeView-beta\n", "{t}{i}\n", {}, "{s}f{i}/\n"},
      // maps
      {"wardley", "component", "wardley-beta\n", "component c{i} [0.5, 0.5]\n"},
      {"wardley", "link", "wardley-beta\ncomponent a [0.5, 0.5]\ncomponent b [0.3, 0.3]\n", "a -> b\n"},
      {"wardley", "note", "wardley-beta\n", "note \"{t}{i}\" [0.5, 0.5]\n"},
      {"wardley", "evolve", "wardley-beta\ncomponent A [0.5, 0.5]\n", "evolve A 0.9\n"},
      {"wardley", "stages", "wardley-beta\nevolution s0", "->s{i}", "\n"},
      {"wardley", "annotation", "wardley-beta\n", "annotation {j},[.5,.5] \"{t}\"\n"},
      {"wardley", "accelerator", "wardley-beta\n", "accelerator a{i} [0.5, 0.5]\n"},
      {"railroad", "rule", "railroad-beta\n", "r{i} ::= '{t}';\n"},
      {"railroad", "sequence items", "railroad-beta\nr ::= 'a'", " 'a'", "\n"},
      {"railroad", "alternatives", "railroad-beta\nr ::= 'a'", " | 'a'", "\n"},
      {"railroad", "group", "railroad-beta\nr ::= ", "( 'a' ) ", "\n", "( ", ") "},
  };
  // The reference stays good until the program ends: the vector is a static local, and its string
  // views point at literals or at kStates40, which live as long. A row made from a temporary
  // std::string would leave its view dangling. Rows that use "{j}" build chains, each statement
  // naming the one before: with a head that declares g0, statement 0 writes g1 in g0 and statement
  // 1 writes g2 in g1, so the head has to supply the first name.
  return forms;
}

}  // namespace lumard::diagramcheck
