// The class parser: statements and their elements, relations and their
// heads, members, generics (nested ones too), namespaces and class bodies,
// and failures with their positions.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

Parsed cls(const std::string &body) { return parse("classDiagram\n" + body); }

// The element must come from the same parse: parent, a and b are indices into p.elements, and the
// dump shows the ids found there.
std::string show(const Parsed &p, const Element &e) {
  // LUMARD_NONE prints as `-`, which keeps a missing link apart from a class whose id is empty.
  // at() throws on an index out of range, so a bad link fails the test instead of reading past the
  // elements.
  auto name = [&](uint32_t i) { return i == LUMARD_NONE ? std::string("-") : p.elements.at(i).id; };
  char hex[16];
  // Shape takes two hex digits, the head at the left end and then the one at the right. `A <|..|>
  // B` prints 11/1, where the flag 1 marks the dotted line.
  std::snprintf(hex, sizeof hex, "%02x/%x", e.raw.shape, e.raw.flags);
  const std::string at = " @" + std::to_string(e.raw.line);
  switch (e.raw.kind) {
    case 0: return "header " + std::to_string(e.raw.extra) + at;
    // Flag 1 marks a class known only from references. It becomes 0 once a statement declares the
    // class, even if that comes later.
    case 1: return "class " + e.id + " [" + e.label + "] " + std::to_string(e.raw.flags) + " in " + name(e.raw.parent) + at;
    case 2: {
      // Extra holds the visibility character itself, or 0 when the member has none. In the flags,
      // 1 stands for a method, 2 for `$` and 4 for `*`, so `+m()$` prints `+ 3`.
      const std::string vis = e.raw.extra ? std::string(1, char(e.raw.extra)) : "0";
      return "member of " + name(e.raw.parent) + " " + vis + " " + std::to_string(e.raw.flags) + " [" + e.label + "]" + at;
    }
    case 3: return "annotation of " + name(e.raw.parent) + " [" + e.label + "]" + at;
    // A relation keeps its cardinalities in id and style: `A "1" *-- "many" B : has` ends in `{1}
    // [has] {many}`.
    case 4: return "relation " + name(e.raw.a) + " " + name(e.raw.b) + " " + hex + " {" + e.id + "} [" + e.label + "] {" + e.style + "}" + at;
    case 5: return "note " + name(e.raw.a) + " [" + e.label + "]" + at;
    case 6: return "namespace " + e.id + " [" + e.label + "] in " + name(e.raw.parent) + at;
    case 7: return "classDef " + e.id + " {" + e.style + "}" + at;
    case 8: return "cssClass " + name(e.raw.a) + " " + e.id + at;
    case 9: return "style " + name(e.raw.a) + " {" + e.style + "}" + at;
    case 251: return "title " + e.label;
    case 252: return "accTitle " + e.label;
    case 253: return "accDescr " + e.label;
    // A kind without a case still prints a line, so an unexpected element breaks the comparison
    // rather than going unnoticed.
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

// Everything after the header, then the error if any.
std::string all(const Parsed &p) {
  std::string out;
  // Starts at 1 because element 0 is the header, so what the header holds, such as the direction,
  // needs a check of its own.
  for (size_t i = 1; i < p.elements.size(); ++i) out += show(p, p.elements[i]) + "\n";
  if (p.hasError) out += "error " + p.where() + "\n";
  return out;
}

struct Case {
  const char *body;
  const char *expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const Parsed p = cls(c.body);
    EXPECT_EQ(p.type, 3);
    // The next line reads element 0, so an empty result must stop here. ASSERT returns from
    // runTable, which also skips the remaining cases of the table.
    ASSERT_FALSE(p.elements.empty()) << c.body;
    EXPECT_EQ(p.elements[0].raw.kind, 0) << c.body;
    EXPECT_EQ(all(p), c.expected) << c.body;
  }
}

// The head digits are 1 for `<|`, 2 for `*`, 3 for `o`, 4 for an arrow and 5 for `()`, with 0 for
// a bare end. An `o` written against the name belongs to the name: `Ao-- B` relates the class Ao
// and has no head.
TEST(ClassDiagram, Relations) {
  runTable({
      {"A <|-- B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 10/0 {} [] {} @2\n"},
      {"A ..> B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 04/1 {} [] {} @2\n"},
      {"A \"1\" *-- \"many\" B : has",
       "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 20/0 {1} [has] {many} @2\n"},
      {"A o-- B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 30/0 {} [] {} @2\n"},
      {"Ao-- B", "class Ao [Ao] 1 in - @2\nclass B [B] 1 in - @2\nrelation Ao B 00/0 {} [] {} @2\n"},
      {"A --o B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 03/0 {} [] {} @2\n"},
      {"A ()-- B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 50/0 {} [] {} @2\n"},
      {"A --() B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 05/0 {} [] {} @2\n"},
      {"A <|..|> B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 11/1 {} [] {} @2\n"},
      {"A <-->B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 44/0 {} [] {} @2\n"},
      {"A -- B : a #59; b<br>c",
       "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 00/0 {} [a ; b\nc] {} @2\n"},
      // Cardinalities are label text too.
      {"A \"1<br>one\" --> \"many #59; <br/>more\" B",
       "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 04/0 {1\none} [] {many ; \nmore} @2\n"},
      {"A -- B : x::y", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 00/0 {} [x::y] {} @2\n"},
      {"A:::css --> B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 04/0 {} [] {} @2\n"},
      {"`A b` --> B", "class A b [A b] 1 in - @2\nclass B [B] 1 in - @2\nrelation A b B 04/0 {} [] {} @2\n"},
      {"List~T~ --> B", "class List [List<T>] 1 in - @2\nclass B [B] 1 in - @2\nrelation List B 04/0 {} [] {} @2\n"},
      // A quoted label may hold a line feed; the statement runs on.
      {"A --> B : \"two\nlines\"\nC",
       "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 04/0 {} [\"two\nlines\"] {} @2\nclass C [C] 0 in - @4\n"},
      {"A &lt;|-- B", "class A [A] 1 in - @2\nclass B [B] 1 in - @2\nrelation A B 10/0 {} [] {} @2\n"},
  });
  EXPECT_EQ(cls("A\n --> B").where(), "3:2 a relation needs a class at each end");
  // A quoted text before the arrow is a cardinality, which does not stand in for the class.
  EXPECT_EQ(cls("\"1\" --> B").where(), "2:1 a relation needs a class at each end");
  // A statement that starts with a single colon holds no relation.
  EXPECT_EQ(all(cls(":A --> B")), "class  [] 1 in - @2\nmember of  0 0 [A --> B] @2\n");
}

// A mark after the parentheses is taken out of the label, so `#f(x)* bool` leaves `f(x) bool`. A
// lone `+` has no member after it and stays as text. Between the braces of a class each line is a
// member or an annotation, so `B --> C` there makes no relation and adds no classes.
TEST(ClassDiagram, MembersAndAnnotations) {
  runTable({
      {"A : +m()$", "class A [A] 1 in - @2\nmember of A + 3 [m()] @2\n"},
      {"A : -x int", "class A [A] 1 in - @2\nmember of A - 0 [x int] @2\n"},
      {"A : #f(x)* bool", "class A [A] 1 in - @2\nmember of A # 5 [f(x) bool] @2\n"},
      {"A : g()$ int", "class A [A] 1 in - @2\nmember of A 0 3 [g() int] @2\n"},
      {"A : ~List~int~ items", "class A [A] 1 in - @2\nmember of A ~ 0 [List<int> items] @2\n"},
      {"A : +", "class A [A] 1 in - @2\nmember of A 0 0 [+] @2\n"},
      {"A : <<interface>>", "class A [A] 1 in - @2\nannotation of A [interface] @2\n"},
      {"<<service>> A", "class A [A] 1 in - @2\nannotation of A [service] @2\n"},
      {"class A {\n  +x\n  <<interface>>\n  B --> C\n  y() }\nD",
       "class A [A] 0 in - @2\nmember of A + 0 [x] @3\nannotation of A [interface] @4\n"
       "member of A 0 0 [B --> C] @5\nmember of A 0 1 [y()] @6\nclass D [D] 0 in - @7\n"},
      {"class A {\n}", "class A [A] 0 in - @2\n"},
      {"class A{}\nclass B { }:::x\nclass C~T~ {}", "class A [A] 0 in - @2\nclass B { } [B { }] 0 in - @3\ncssClass B { } x @3\nclass C [C<T>] 0 in - @4\n"},
      {"A:::css", "class A [A] 0 in - @2\n"},
      // A body on the class's own line is one member line.
      {"class Shape { <<abstract>> }", "class Shape [Shape] 0 in - @2\nannotation of Shape [abstract] @2\n"},
      {"class A[\"The A\"] { +x int }", "class A [The A] 0 in - @2\nmember of A + 0 [x int] @2\n"},
  });
  EXPECT_EQ(cls("<<x A").where(), "2:1 `<<` is never closed");
}

// In the plain rule tildes open and close by turns, so `List~int~List~int~` gives two lists side
// by side. `List~List~int~~` must nest instead, and a tilde left without a partner still becomes
// `<`.
TEST(ClassDiagram, GenericsNestWithoutLosingThePlainRule) {
  runTable({
      {"class List~T~\nList", "class List [List<T>] 0 in - @2\n"},
      {"class List~List~int~~", "class List [List<List<int>>] 0 in - @2\n"},
      {"class Map~K,List~V~~", "class Map [Map<K,List<V>>] 0 in - @2\n"},
      {"class Map~K, List~V~~", "class Map [Map<K, List<V>>] 0 in - @2\n"},
      {"A : List~int~ f(List~int~ x)", "class A [A] 1 in - @2\nmember of A 0 1 [List<int> f(List<int> x)] @2\n"},
      {"A : List~int~List~int~", "class A [A] 1 in - @2\nmember of A 0 0 [List<int>List<int>] @2\n"},
      {"A : x~", "class A [A] 1 in - @2\nmember of A 0 0 [x<] @2\n"},
      // A later reference with notation relabels the class.
      {"A~T~\nA~U~", "class A [A<U>] 0 in - @2\n"},
  });
}

TEST(ClassDiagram, ClassStatementsNamespacesAndParents) {
  runTable({
      {"class A[\"The #quot;A#quot;\"]:::hot", "class A [The \"A\"] 0 in - @2\ncssClass A hot @2\n"},
      {"namespace A.B {\nclass C\n}\nnamespace A.B {\n}",
       "namespace A [A] in - @2\nnamespace A.B [B] in A @2\nclass C [C] 0 in A.B @3\n"},
      {"namespace N[\"Net\"] {\n}", "namespace N [Net] in - @2\n"},
      {"namespace A {\nnamespace B {\n}\n}\nnamespace A.B {\n}",
       "namespace A [A] in - @2\nnamespace B [B] in A @3\nnamespace A.B [B] in A @6\n"},
      // Referenced first, declared inside a namespace: not implicit, parented.
      {"X --> Y\nnamespace N {\nclass X\n}",
       "class X [X] 0 in N @2\nclass Y [Y] 1 in - @2\nrelation X Y 04/0 {} [] {} @2\nnamespace N [N] in - @3\n"},
      // Declared at the top, only referenced inside: no parent; a parent stays.
      {"class X\nnamespace N {\nX --> Y\n}\nnamespace M {\nclass Y\nclass Y\n}\nnamespace O {\nclass Y\n}",
       "class X [X] 0 in - @2\nnamespace N [N] in - @3\nclass Y [Y] 0 in M @4\nrelation X Y 04/0 {} [] {} @4\n"
       "namespace M [M] in - @6\nnamespace O [O] in - @10\n"},
  });
}

// A cssClass list gives one element for each name, while a classDef list stays one element with
// the id `a,b`. Link, click and callback lines are accepted but leave no element, not even the
// class A they name.
TEST(ClassDiagram, KeywordStatements) {
  runTable({
      {"direction RL\ntitle : T :\naccTitle : at\naccDescr: ad\naccDescr {\n  line one\n  two\n}\nA",
       "title T\naccTitle at\naccDescr ad\naccDescr line one\n  two\nclass A [A] 0 in - @10\n"},
      {"cssClass \"A, B\" hot", "class A [A] 1 in - @2\ncssClass A hot @2\nclass B [B] 1 in - @2\ncssClass B hot @2\n"},
      {"classDef a,b fill:#f00, stroke:#000", "classDef a,b {fill:#f00, stroke:#000} @2\n"},
      {"style A fill:#f9f ", "class A [A] 1 in - @2\nstyle A {fill:#f9f} @2\n"},
      // A namespace's id names the namespace, adding no class; a class of
      // that name keeps its claim.
      {"namespace Billing {\nclass Invoice\n}\nstyle Billing fill:#ffe0e0\ncssClass \"Billing\" hot\n"
       "namespace P {\n}\nclass P\nstyle P fill:red",
       "namespace Billing [Billing] in - @2\nclass Invoice [Invoice] 0 in Billing @3\nstyle Billing {fill:#ffe0e0} @5\n"
       "cssClass Billing hot @6\nnamespace P [P] in - @7\nclass P [P] 0 in - @9\nstyle P {fill:red} @10\n"},
      {"note \"a<br>b\"\nnote for A \"x\"", "note - [a\nb] @2\nclass A [A] 1 in - @3\nnote A [x] @3\n"},
      {"link A \"u\"\nclick A call f()\ncallback A \"f\"", ""},
  });
  // The direction is stored in the header's extra, which all() leaves out, so it is read directly.
  // Lower case is accepted too.
  EXPECT_EQ(cls("direction lr").elements[0].raw.extra, 2);
  EXPECT_EQ(cls("direction RL").elements[0].raw.extra, 3);
}

TEST(ClassDiagram, FailuresAndWhereTheyAre) {
  struct Failure {
    const char *body;
    const char *where;
  } cases[] = {
      {"A B", "2:1 not a class diagram statement: `A B`"},
      {"  \"x", "2:3 not a class diagram statement: `\"x`"},
      {"}", "2:1 `}` without a `{`"},
      {"namespace A", "2:1 `namespace` needs a `{` block"},
      {"class [\"x\"]", "2:1 `class` needs a name"},
      {"direction UP", "2:1 `direction` needs TB, BT, LR, or RL"},
      {"cssClass A x", "2:1 `cssClass` needs quoted class names"},
      {"cssClass \"A x", "2:1 `cssClass` needs quoted class names"},
      {"class A {\n  x", "3:4 a `{` is never closed"},
      {"A\n  B C D", "3:3 not a class diagram statement: `B C D`"},
  };
  for (const Failure &f : cases) EXPECT_EQ(cls(f.body).where(), f.where) << f.body;
  // The quoted excerpt stops at 40 bytes, so neither the other ten letters nor the ` x` appear in
  // the message.
  EXPECT_EQ(cls(std::string(50, 'q') + " x").error,
            "not a class diagram statement: `" + std::string(40, 'q') + "`");
  // The excerpt ends on a whole character.
  EXPECT_EQ(cls("qéééééééééééééééééééééééééééééé x").error, "not a class diagram statement: `qééééééééééééééééééé`");
  // Elements before the failure stay.
  const Parsed p = cls("A\nB C");
  // Only A is left: the statement that failed added no class for B or C.
  EXPECT_EQ(p.ofKind(1).size(), 1u);
  // Here the body itself is a header, so the text has two header lines in a row, and the second is
  // no error.
  EXPECT_EQ(cls("classDiagram-v2").hasError, false);
  EXPECT_EQ(parse("classDiagram-v2\nA <|-- B").subtype, 2);
}

TEST(ClassDiagram, HeaderLineAndStatementsAcrossComments) {
  const Parsed p = parse("%% c\n\nclassDiagram\n%% x\nA");
  ASSERT_GE(p.elements.size(), 2u);
  EXPECT_EQ(p.elements[0].raw.line, 3u);
  EXPECT_EQ(p.elements[1].raw.line, 5u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
