// The sequence parser: the message table, participants and their registry,
// blocks, notes, numbering (also under a decimal-comma locale) and failures.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

Parsed seq(const std::string &body) { return parse("sequenceDiagram\n" + body); }

// Chooses the wording by kind. The indices in a and b go through name, which gives `-` for
// LUMARD_NONE, while a parent is cast to a signed number, so a missing one reads -1. Section
// parents are printed uncast, since a section sits in a block.
std::string show(const Parsed &p, const Element &e) {
  auto name = [&](uint32_t i) { return i == LUMARD_NONE ? std::string("-") : p.elements.at(i).id; };
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x/%02x", e.raw.shape, e.raw.flags);
  switch (e.raw.kind) {
    case 0: return "participant " + e.id + " [" + e.label + "] " + hex + " in " + std::to_string(int32_t(e.raw.parent));
    case 1: return "message " + name(e.raw.a) + "->" + name(e.raw.b) + " " + hex + " [" + e.label + "]";
    case 2: return "note " + std::to_string(e.raw.extra) + " " + name(e.raw.a) + "," + name(e.raw.b) + " [" + e.label + "]";
    case 3: return "activation " + name(e.raw.a) + " " + std::to_string(e.raw.flags);
    case 4: return "start " + std::to_string(e.raw.shape) + " [" + e.label + "] {" + e.style + "} in " + std::to_string(int32_t(e.raw.parent));
    case 5: return "section [" + e.label + "] of " + std::to_string(e.raw.parent);
    case 6: return "end of " + std::to_string(e.raw.a);
    case 7: return "box [" + e.label + "] {" + e.style + "}";
    case 8: return "destroy " + name(e.raw.a);
    case 251: return "title " + e.label;
    case 252: return "accTitle " + e.label;
    case 253: return "accDescr " + e.label;
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

// The error line comes after the elements, so a list expected without one also demands that the
// parse succeeded.
std::vector<std::string> all(const Parsed &p) {
  std::vector<std::string> out;
  for (const Element &e : p.elements) out.push_back(show(p, e));
  if (p.hasError) out.push_back("error " + p.where());
  return out;
}

// The low hex digit of the shape is the head at the receiver, the high digit the one at the
// sender: `A/|-B` gives 40. Flags add up: 01 for a double dash, 02 and 04 for the two `()`, 08 for
// `+` and 10 for `-` before the receiver, 40 for `wrap:` and 80 for `nowrap:`. So `B-->>-A` has 01
// + 10 = 11.
TEST(Sequence, MessageTable) {
  struct Case {
    const char *statement;
    const char *message;
  } cases[] = {
      {"A->B: x", "message A->B 00/00 [x]"},
      {"A->>B: x", "message A->B 01/00 [x]"},
      {"A-->>B: x", "message A->B 01/01 [x]"},
      {"A-xB: x", "message A->B 02/00 [x]"},
      {"A--)B: x", "message A->B 03/01 [x]"},
      {"A<<->>B: x", "message A->B 11/00 [x]"},
      {"A-|\\B: x", "message A->B 04/00 [x]"},
      {"A/|-B: x", "message A->B 40/00 [x]"},
      {"A//-\\\\B: x", "message A->B 66/00 [x]"},
      {"A()->>()B: x", "message A->B 01/06 [x]"},
      {"A->>+B: x", "message A->B 01/08 [x]"},
      {"B-->>-A: ok", "message B->A 01/11 [ok]"},
      {"A->>B: wrap: long text", "message A->B 01/40 [long text]"},
      {"A->>B", "message A->B 01/00 []"},
      {"A<<->B: x", "message A<<->B 00/00 [x]"},
      {"A->>B: a: b", "message A->B 01/00 [a: b]"},
      {"A-B->>C: x", "message A-B->C 01/00 [x]"},
      {"A->>B: nowrap:x", "message A->B 01/80 [x]"},
  };
  // Characters that form no arrow stay in the name: `A<<->B` has the sender `A<<`, and `A-B->>C`
  // the sender `A-B`.
  for (const Case &c : cases) {
    Parsed p = seq(c.statement);
    EXPECT_FALSE(p.hasError) << c.statement << ": " << p.where();
    std::string found;
    // The participants a message makes come before it in the list, so the message is looked up by
    // kind and not by index.
    for (const Element &e : p.elements)
      if (e.raw.kind == 1) found = show(p, e);
    EXPECT_EQ(found, c.message) << c.statement;
  }
  // An arrow after the colon is message text and doesn't make the line a message.
  EXPECT_EQ(seq("A: hi->>B").where(), "2:1 not a sequence diagram statement: `A: hi->>B`");
  // Column 5 is the place just after the four bytes of `A->>`, where the receiver should start.
  EXPECT_EQ(seq("A->>: hi").where(), "2:5 a message needs a receiver");
  // The quoted statement is cut to 40 bytes, here from 50.
  EXPECT_EQ(seq(std::string(50, 'q')).error, "not a sequence diagram statement: `" + std::string(40, 'q') + "`");
  // The cut never splits a character: after the one-byte `q`, a cut at 40 bytes would fall inside
  // a two-byte `é`, so it moves back.
  EXPECT_EQ(seq("qéééééééééééééééééééééééééééééé").error, "not a sequence diagram statement: `qééééééééééééééééééé`");
}

TEST(Sequence, ParticipantsAreMadeOnFirstMentionAndRelabelledInPlace) {
  // Elements keep the order of first mention, so the declaration of B changes the label at index 1
  // and adds nothing. It also clears flag 01, which marks a participant known only from being
  // mentioned.
  EXPECT_EQ(all(seq("A->>B: x\nparticipant B as C\nparticipant A")),
            (std::vector<std::string>{"participant A [A] 00/00 in -1", "participant B [C] 00/00 in -1",
                                      "message A->B 01/00 [x]"}));
  EXPECT_EQ(all(seq("participant A as B")), std::vector<std::string>{"participant A [B] 00/00 in -1"});
  // The alias is all that follows the first " as ".
  EXPECT_EQ(all(seq("actor A as  the as  user ")), std::vector<std::string>{"participant A [the as  user] 01/00 in -1"});
  EXPECT_EQ(all(seq("participant API as Service as a Platform")),
            std::vector<std::string>{"participant API [Service as a Platform] 00/00 in -1"});
  EXPECT_EQ(all(seq("participant A@{ type: actor } as Log in as admin")),
            std::vector<std::string>{"participant A [Log in as admin] 01/00 in -1"});
  EXPECT_EQ(all(seq("participant A@{ \"type\": \"database\", \"alias\": \"B\" }")),
            std::vector<std::string>{"participant A [B] 05/00 in -1"});
  // The type is matched in any case, and gives the same shape 05 as the quoted form above.
  EXPECT_EQ(all(seq("participant A@{ type: Database } as Z")), std::vector<std::string>{"participant A [Z] 05/00 in -1"});
  EXPECT_EQ(seq("participant A@{ \"type\": \"db\" }").where(), "2:1 unknown participant type `db`");
  EXPECT_EQ(seq("participant A@{ type: queue").where(), "2:1 `@{` is never closed");
  EXPECT_EQ(seq("participant").where(), "2:1 a participant needs a name");
  // `create` sets flag 02 on U. V is only ever mentioned, so it keeps 01.
  EXPECT_EQ(all(seq("create actor U\nU->>V: hi\ndestroy V")),
            (std::vector<std::string>{"participant U [U] 01/02 in -1", "participant V [V] 00/01 in -1",
                                      "message U->V 01/00 [hi]", "destroy V"}));
  EXPECT_EQ(seq("create thing U").where(), "2:1 `create` needs `participant` or `actor`");
  EXPECT_EQ(seq("destroy").where(), "2:1 `destroy` needs a participant");
  // Keywords match in any case, and the error quotes the word as it was written.
  EXPECT_EQ(seq("Deactivate").where(), "2:1 `Deactivate` needs a participant");
  EXPECT_EQ(all(seq("activate A\ndeactivate A")),
            (std::vector<std::string>{"participant A [A] 00/01 in -1", "activation A 1", "activation A 0"}));
  // The `;` that ends a character reference doesn't end the statement, so the label keeps the text
  // after it.
  EXPECT_EQ(all(seq("participant A as #hearts; x")), std::vector<std::string>{"participant A [\u2665 x] 00/00 in -1"});
}

TEST(Sequence, BoxesAndFragments) {
  // The first word becomes the color only if it reads as one. `box A B` has none, so both words
  // are the label, and `box transparent` has a color and an empty label.
  struct Case {
    const char *box;
    const char *shown;
  } boxes[] = {{"box Aqua Group A", "box [Group A] {Aqua}"},
               {"box rgb(33,66,99) A", "box [A] {rgb(33,66,99)}"},
               {"box A B", "box [A B] {}"},
               {"box #fff x", "box [x] {#fff}"},
               {"box transparent", "box [] {transparent}"},
               {"box LightGoldenrodYellow t", "box [t] {LightGoldenrodYellow}"}};
  // The `end` of a box leaves no element, whereas the `end` of a block does.
  for (const Case &c : boxes) EXPECT_EQ(all(seq(std::string(c.box) + "\nend")), std::vector<std::string>{c.shown}) << c.box;
  // Only a declaration puts a participant in the box. Q is first mentioned between `box` and
  // `end`, yet its parent stays -1.
  EXPECT_EQ(all(seq("box Aqua B\nparticipant P\nQ->>P: x\nend")),
            (std::vector<std::string>{"box [B] {Aqua}", "participant P [P] 00/00 in 0", "participant Q [Q] 00/01 in -1",
                                      "message Q->P 01/00 [x]"}));
  EXPECT_EQ(seq("loop x\nbox A\nend\nend").where(), "3:1 a box can't sit inside a block or another box");
  // The numbers are element indices: `loop z` is element 2 and closes as `end of 2`. Its parent is
  // the `alt` at 0 and not the `else` section at 1, because a section opens no level of its own.
  EXPECT_EQ(all(seq("alt x\nelse y\nloop z\nend\nend\nrect rgb(0, 255, 0)\nend")),
            (std::vector<std::string>{"start 1 [x] {} in -1", "section [y] of 0", "start 0 [z] {} in 0", "end of 2",
                                      "end of 0", "start 7 [] {rgb(0, 255, 0)} in -1", "end of 5"}));
  EXPECT_EQ(seq("end").where(), "2:1 `end` without a block or box");
  EXPECT_EQ(seq("Else x").where(), "2:1 `else` outside a block");
  EXPECT_EQ(seq("A->>B: x\nalt x\nA->>B: y").where(), "4:9 a block is never closed with `end`");
  // The five are A, B, the first message, the start of `alt` and the second message.
  EXPECT_EQ(seq("A->>B: x\nalt x\nA->>B: y").elements.size(), 5u);  // the elements before stay
  EXPECT_EQ(seq("box x\n").where(), "3:1 a box is never closed with `end`");
}

TEST(Sequence, NotesAndStatements) {
  EXPECT_EQ(all(seq("note over A,B: hi")),
            (std::vector<std::string>{"participant A [A] 00/01 in -1", "participant B [B] 00/01 in -1",
                                      "note 2 A,B [hi]"}));
  // The second participant is LUMARD_NONE, shown as `-`, and the `wrap:` prefix is taken off the
  // text.
  EXPECT_EQ(all(seq("Note right of A: wrap: x")),
            (std::vector<std::string>{"participant A [A] 00/01 in -1", "note 1 A,- [x]"}));
  EXPECT_EQ(seq("note left A: hi").where(), "2:1 `note left` needs `of`");
  EXPECT_EQ(seq("note under A: hi").where(), "2:1 a note is `left of`, `right of`, or `over`");
  EXPECT_EQ(seq("note over , : hi").where(), "2:1 a note needs a participant");
  EXPECT_EQ(seq("note over A").where(), "2:1 a note needs `:` and its text");
  // The `;` of `#amp;` belongs to the reference, and only the next one separates statements. That
  // leaves two participants and two messages.
  EXPECT_EQ(all(seq("A->>B: x #amp; y; B->>A: z")).size(), 4u);
  EXPECT_EQ(all(seq("A->>B: x#35;y")).back(), "message A->B 01/00 [x#y]");
  // These statements are accepted and leave nothing, not even the participant they name.
  EXPECT_EQ(all(seq("links A: {\"x\": \"y\"}\nlink A: x @ y\nproperties A: {}\ndetails A: y")).size(), 0u);
  EXPECT_EQ(all(seq("title: My title:\naccTitle : T\naccDescr: D\naccDescr {\n  one\n  two\n}")),
            (std::vector<std::string>{"title My title", "accTitle T", "accDescr D", "accDescr one\n  two"}));
  // Column 10 is the opening brace.
  EXPECT_EQ(seq("accDescr {\n").where(), "2:10 `accDescr {` is never closed");
}

TEST(Sequence, NumberingUsesNoLocale) {
  // With a null locale, setlocale only asks for the current name. Its buffer may change with the
  // next call, so the name is copied before the loop switches locales.
  const char *saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string before = saved ? saved : "C";
  for (const char *locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (!std::setlocale(LC_NUMERIC, locale)) continue;  // not installed here
    Parsed p = seq("autonumber 10 5\nA->>B: a\nA->>B: b\nA->>B: c\nautonumber off\nA->>B: d\nautonumber 1 0.5\n"
                   "A->>B: e\nA->>B: f\nA->>B: g\nautonumber\nA->>B: h");
    std::vector<float> values;
    for (const Element &e : p.ofKind(1)) values.push_back(e.raw.value);
    // `off` leaves the value 0, `autonumber 1 0.5` starts again at 1, and the bare `autonumber`
    // goes on counting, so the last message gets 2 + 0.5.
    EXPECT_EQ(values, (std::vector<float>{10, 15, 20, 0, 1, 1.5f, 2, 2.5f})) << locale;
    // Flag 0x20 marks a numbered message. It's needed because 0 can also be a real number, as in
    // the count from -1 below.
    EXPECT_EQ(p.ofKind(1).at(3).raw.flags & 0x20, 0);
    EXPECT_EQ(p.ofKind(1).at(4).raw.flags & 0x20, 0x20);
  }
  // The locale belongs to the whole process, so it must be put back for later tests. An ASSERT in
  // the loop above could return before this line.
  std::setlocale(LC_NUMERIC, before.c_str());
  // The exact number beside the float: large starts and fractional steps
  // never merge neighbours or drift.
  const std::pair<const char *, std::vector<std::string>> exact[] = {
      {"autonumber 16777216", {"16777216", "16777217", "16777218"}},
      {"autonumber 0.1 0.1", {"0.1", "0.2", "0.3"}},
      {"autonumber 16777217.5 1", {"16777217.5", "16777218.5", "16777219.5"}},
      {"autonumber -1 1", {"-1", "0", "1"}},
  };
  // A float holds whole numbers exactly only up to 2^24 = 16777216, so 16777217 would round back
  // to its neighbour. The id carries the number as text instead.
  for (const auto &[line, ids] : exact) {
    const Parsed p = seq(std::string(line) + "\nA->>B: a\nA->>B: b\nA->>B: c");
    std::vector<std::string> got;
    for (const Element &e : p.ofKind(1)) got.push_back(e.id);
    EXPECT_EQ(got, ids) << line;
  }
  EXPECT_EQ(seq("A->>B: a").ofKind(1).at(0).id, "");  // unnumbered
  EXPECT_EQ(seq("autonumber x").where(), "2:1 `autonumber` takes a start and a step");
  EXPECT_EQ(seq("autonumber 1 inf").where(), "2:1 `autonumber` takes a start and a step");
  EXPECT_EQ(seq("autonumber 1,5").where(), "2:1 `autonumber` takes a start and a step");
}

}  // namespace
}  // namespace lumard::mermaid::testing
