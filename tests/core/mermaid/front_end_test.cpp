// The diagram front end: keyword detection, front matter, directives,
// comments, the size limit, and the exported result record.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"
#include "mermaid/root.h"

namespace lumard::mermaid::testing {
namespace {

// Runs short texts through `parse`, and oversized ones through `parse` or `summarize`, and
// compares the diagram type, title, config entries and error position with fixed values. The tests
// follow the order of a source text: the byte order mark, front matter, directives and comments,
// and the keyword that sets the type. Type 0 means that no keyword matched, and it comes with an
// error. The last two tests turn to the result record itself: what its accessors write, how it is
// freed, and the order of its elements.
TEST(DiagramFrontEnd, DetectsTypeAndSubtypeFromTheFirstKeyword) {
  struct Case {
    const char *text;
    int type, subtype;
  } cases[] = {
      {"graphTD", 1, 0},
      {"graph LR", 1, 0},
      {"flowchart-elk LR", 1, 1},
      {"\n\t flowchart TD", 1, 0},
      {"swimlane-beta", 27, 0},
      {"swimlane-betaX", 0, 0},
      {"sequenceDiagram", 2, 0},
      {"SequenceDiagram", 0, 0},
      {"classDiagram-v2", 3, 2},
      {"classDiagram", 3, 0},
      {"stateDiagram-v2", 4, 2},
      {"stateDiagram", 4, 0},
      {"erDiagram", 5, 0},
      {"journey", 6, 0},
      {"gantt", 7, 0},
      {"pie", 8, 0},
      {"quadrantChart", 9, 0},
      {"requirementDiagram", 10, 0},
      {"requirement", 10, 0},
      {"gitGraph", 11, 0},
      {"C4Context", 12, 1},
      {"C4Deployment", 12, 5},
      {"mindmap", 13, 0},
      {"timeline", 14, 0},
      {"zenuml", 15, 0},
      {"sankey-beta", 16, 0},
      {"xychart-beta", 17, 0},
      {"block-beta", 18, 0},
      {"packet-beta", 19, 0},
      {"kanban", 20, 0},
      {"architecture-beta", 21, 0},
      {"radar-beta", 22, 0},
      {"treemap-beta", 23, 0},
      {"venn-beta", 24, 0},
      {"ISHIKAWA", 25, 0},
      {"ishikawa-beta", 25, 0},
      {"usecase-beta", 26, 0},
      {"usecase-beta\nA", 26, 0},
      {"usecase-betaX", 0, 0},
      {"usecase-beta-x", 0, 0},
      {"agentflow-beta", 28, 0},
      {"eventmodeling", 29, 0},
      {"Wardley-Beta", 30, 0},
      {"cynefin-beta", 31, 0},
      {"treeView-beta", 32, 0},
      {"Railroad-EBNF-beta", 33, 1},
      {"railroad-abnf-beta", 33, 2},
      {"railroad-peg-beta", 33, 3},
      {"railroad-beta", 33, 0},
      {"info", 34, 0},
      {"mermaid", 0, 0},
  };
  // An error is expected exactly where the type is 0, so a bare keyword with no body already
  // parses. Word ends and letter case are settled per keyword: `graphTD` is type 1 but
  // `swimlane-betaX` is 0, and `ISHIKAWA` is taken while `SequenceDiagram` is not.
  for (const Case &c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.type, c.type) << c.text;
    EXPECT_EQ(p.subtype, c.subtype) << c.text;
    EXPECT_EQ(p.hasError, c.type == 0) << c.text;
  }
}

TEST(DiagramFrontEnd, UnknownTypesFailAtTheFirstWordsLine) {
  Parsed empty = parse("");
  EXPECT_EQ(empty.type, 0);
  EXPECT_TRUE(empty.elements.empty());
  EXPECT_EQ(empty.where(), "1:1 not a Mermaid diagram type");
  // The word starts at column 4, yet the error gives column 1: the position names the line, not
  // the word.
  EXPECT_EQ(parse("\n\n   nonsense").where(), "3:1 not a Mermaid diagram type");
  EXPECT_EQ(parse("%% only a comment\n").where(), "2:1 not a Mermaid diagram type");
}

TEST(DiagramFrontEnd, ALeadingByteOrderMarkCountsForNothing) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    int type;
    const char *where;
  } cases[] = {
      {mark + "graph LR\nA-->B", 1, "0:0 "},
      {mark + "graph LR; A B", 1, "1:13 unexpected `B`"},
      {mark + "---\ntitle: T\n---\npie", 8, "0:0 "},
      {mark + "nonsense", 0, "1:1 not a Mermaid diagram type"},
      // A second mark, or one after a blank, is text.
      {mark + mark + "graph", 0, "1:1 not a Mermaid diagram type"},
      {" " + mark + "graph", 0, "1:1 not a Mermaid diagram type"},
  };
  // `where()` gives "0:0 " when there is no error. In `graph LR; A B` the `B` is the 13th byte,
  // and the error stays at column 13 behind a mark, so the mark's three bytes must not shift
  // columns.
  for (const Case &c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.type, c.type) << c.text;
    EXPECT_EQ(p.where(), c.where) << c.text;
  }
}

TEST(DiagramFrontEnd, FrontMatterBecomesTitleAndConfigAndIsBlanked) {
  const std::string text = "\n\n---\ntitle: T\n---\nsankey";
  Parsed p = parse(text);
  EXPECT_EQ(p.type, 16);
  ASSERT_EQ(p.elements.size(), 1u);
  EXPECT_EQ(p.elements[0].raw.kind, LUMARD_DIAGRAM_TITLE);
  EXPECT_EQ(p.elements[0].label, "T");
  // Two blank lines and the opening `---` come first, so the title keeps its source line, 4,
  // although the front matter is blanked before the keyword is read.
  EXPECT_EQ(p.elements[0].raw.line, 4u);

  // The parser sees spaces where the front matter was, with its line feeds.
  std::string blanked = "\n\n" + std::string(3, ' ') + "\n" + std::string(8, ' ') + "\n" + std::string(3, ' ') + "\nsankey";
  // The blanks are as long as the text they replace (3, 8 and 3 bytes), so both strings hold 25
  // bytes and an offset found in the blanked text is also valid in the source.
  EXPECT_EQ(detectKeyword(blanked).end, text.size());

  // Covers the lines the reader passes over (the comment, the list item, the line without a colon)
  // and the values it trims: paired quotes, trailing blanks and the carriage return go, while the
  // lone quote in `'x` stays.
  Parsed nested = parse(
      "---\n"
      "title: \"Quoted: yes\"\n"
      "config:\n"
      "  theme: dark\n"
      "  # a comment\n"
      "  - a list item\n"
      "  no colon here\n"
      "  'flowchart' :\n"
      "    curve: 'basis'   \r\n"
      "    htmlLabels: false\n"
      "  look: handDrawn\n"
      "other: 'x\n"
      "---\n"
      "graph TD");
  EXPECT_EQ(nested.type, 1);
  EXPECT_EQ(nested.ofKind(LUMARD_DIAGRAM_TITLE).at(0).label, "Quoted: yes");
  // Nested keys are joined with dots, and dedenting to `look` drops `flowchart` from the path.
  // `other` stands outside `config:`, so it gets no `config.` prefix.
  EXPECT_EQ(nested.config(), (std::vector<std::string>{"config.theme=dark", "config.flowchart.curve=basis",
                                                      "config.flowchart.htmlLabels=false", "config.look=handDrawn",
                                                      "other='x"}));
  EXPECT_EQ(nested.ofKind(LUMARD_DIAGRAM_CONFIG).at(1).raw.line, 9u);
}

TEST(DiagramFrontEnd, UnclosedFrontMatterIsNoFrontMatter) {
  Parsed p = parse("---\ntitle: T\npie");
  EXPECT_EQ(p.type, 0);
  EXPECT_TRUE(p.elements.empty());
  EXPECT_EQ(p.where(), "1:1 not a Mermaid diagram type");
  // Front matter only where the first non-blank byte opens it.
  EXPECT_EQ(parse("sankey\n---\ntitle: T\n---\n").type, 16);
  // Once the keyword has been read, a `---` block is body text and gives neither a title nor
  // config.
  EXPECT_TRUE(parse("sankey\n---\ntitle: T\n---\n").elements.empty());
}

TEST(DiagramFrontEnd, DirectivesBecomeConfigAndCommentsVanish) {
  struct Case {
    const char *text;
    std::vector<std::string> config;
  } cases[] = {
      {"%%{wrap}%%\npie", {"config.wrap=true"}},
      {"%%{initialize: {\"a\": [1, 2], \"b\": 'x'}}%%\npie", {"config.b=x"}},
      {"%%{init: {\"theme\": \"dark\", \"flowchart\": {\"curve\": \"basis\"}}}%%\npie",
       {"config.theme=dark", "config.flowchart.curve=basis"}},
      {"  %%{ 'config' : { \"a\": \"q\\\"uote\", b : 3 , \"c\": {}} }%%\npie", {"config.a=q\\\"uote", "config.b=3"}},
      {"%%{init: {\"a\": [[1], {\"x\": 2}], \"b\": 1}}%%\npie", {"config.b=1"}},
      {"%%{init: {\"a\" 1, \"b\": 2}}%%\npie", {}},  // a missing colon stops the reader
      {"%%{init: {\"a\": 1, \"b\": {\"c\": 2\n}}}%%\npie", {"config.a=1", "config.b.c=2"}},
      {"%%{other: {\"a\": 1}}%%\npie", {}},
      {"%%{init {\"a\": 1}}%%\npie", {}},
      {"%%{init: {\"a\": 1}\npie", {"config.a=1"}},  // unclosed: runs to the end
  };
  // `init`, `initialize` and `config` all put their keys under `config.`, while an unknown name
  // such as `other` yields nothing. Arrays and empty objects are skipped without an entry, and
  // reading goes on after them: `"a": [1, 2]` disappears but `b` is kept. Escapes inside a string
  // stay as written.
  for (const Case &c : cases) EXPECT_EQ(parse(c.text).config(), c.config) << c.text;

  // A repeated key is neither merged nor replaced; both entries come out in source order.
  EXPECT_EQ(parse("%%{init: {\"a\": 1}}%%\n%%{init: {\"a\": 2}}%%\npie").config(),
            (std::vector<std::string>{"config.a=1", "config.a=2"}));
  Parsed multi = parse("\n%%{init:\n{\"a\":\n1}}%% pie");
  EXPECT_EQ(multi.type, 8);
  EXPECT_EQ(multi.ofKind(LUMARD_DIAGRAM_CONFIG).at(0).raw.line, 2u);

  EXPECT_EQ(parse("%% a comment\nsequenceDiagram").type, 2);
  EXPECT_EQ(parse("  %%{wrap}%%  flowchart").type, 1);
}

TEST(DiagramFrontEnd, DeepDirectiveObjectsStopTheReaderKeepingWhatCameBefore) {
  std::string text = "%%{init: {\"a\": 1, \"b\": ";
  // With the top object this makes 41 levels. The reader gives up inside `b`, so `c` is lost as
  // well, yet this is no error and the diagram type is still found.
  for (int i = 0; i < 40; ++i) text += "{\"k\": ";
  text += "1";
  for (int i = 0; i < 40; ++i) text += "}";
  text += ", \"c\": 2}}%%\npie";
  Parsed p = parse(text);
  EXPECT_EQ(p.type, 8);
  EXPECT_FALSE(p.hasError);
  EXPECT_EQ(p.config(), std::vector<std::string>{"config.a=1"});

  // 31 nested objects inside the top one still read.
  std::string ok = "%%{init: ";
  // Here the top object is one of the 32, and the value at the bottom must still arrive as a
  // single entry.
  for (int i = 0; i < 32; ++i) ok += "{\"k\": ";
  ok += "1" + std::string(32, '}') + "}%%\npie";
  ASSERT_EQ(parse(ok).config().size(), 1u);
}

TEST(DiagramFrontEnd, TextsAboveOneMebibyteAreTooLargeWithTheirFirstConfig) {
  std::string text = "%%{init: {\"theme\": \"dark\"}}%%\npie\n";
  while (text.size() < 2 * 1048576) text += "%%{wrap}%%\n";
  Parsed p = parse(text);
  EXPECT_EQ(p.type, 8);
  EXPECT_EQ(p.where(), "1:1 the diagram is too large");
  size_t wraps = 0;
  for (const std::string &c : p.config()) wraps += c == "config.wrap=true";
  EXPECT_EQ(p.config().front(), "config.theme=dark");
  // Only the directives of the first MiB were read.
  EXPECT_GT(wraps, 90000u);
  EXPECT_LT(wraps, 1048576u / 11);
}

TEST(DiagramFrontEnd, OversizedOutputStopsAtTheLineBeingRead) {
  // One long key with many children: each child key copies the path.
  std::string text = "---\n" + std::string(300000, 'k') + ":\n";
  // Each 6-byte child needs a path of over 300,000 bytes, so a little over 220 children would fill
  // the 64 MiB allowed for the strings, long before the 100,000 written here are read.
  for (int i = 0; i < 100000 && text.size() < 1000000; ++i) text += " c: 1\n";
  text += "---\npie\n";
  Summary p = summarize(text);
  ASSERT_TRUE(p.hasError);
  EXPECT_EQ(p.error, "the diagram is too large");
  EXPECT_GT(p.line, 2u);
  EXPECT_EQ(p.column, 1u);
  EXPECT_EQ(p.type, 8);
  EXPECT_LE(p.poolBytes, uint64_t(64) << 20);
  EXPECT_EQ(p.elements, uint64_t(p.line - 3));  // every child line before the failing one

  // The same through directive key paths.
  std::string directive = "%%{init: {\"" + std::string(300000, 'k') + "\": {";
  while (directive.size() < 1000000) directive += "\"c\": 1, ";
  directive += "}}}%%\npie\n";
  Summary d = summarize(directive);
  EXPECT_EQ(d.where(), "1:1 the diagram is too large");
  EXPECT_GT(d.elements, 100u);
}

TEST(DiagramResult, AccessorsAndFreeFollowTheirContracts) {
  lumard_diagram_free(nullptr);
  const char text[] = "sankey";
  LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text), 6);
  ASSERT_NE(r, nullptr);
  // The odd starting values reveal a write: without an error the accessor returns null and must
  // leave all three outputs alone.
  uint64_t len = 77;
  uint32_t line = 88, column = 99;
  EXPECT_EQ(lumard_diagram_error(r, &len, &line, &column), nullptr);
  EXPECT_EQ(len, 77u);
  EXPECT_EQ(line, 88u);
  EXPECT_EQ(column, 99u);
  // Here the opposite holds: an empty pool still gives a non-null pointer, and the length must be
  // overwritten with 0.
  uint64_t poolLen = 5;
  EXPECT_NE(lumard_diagram_strings(r, &poolLen), nullptr);
  EXPECT_EQ(poolLen, 0u);
  uint64_t count = 5;
  lumard_diagram_elements(r, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(lumard_diagram_supported(r), 1);
  lumard_diagram_free(r);

  // A null text of length 0 is the empty text.
  r = lumard_diagram_parse(nullptr, 0);
  // Even a text without a diagram gives a result object, which has to be freed like any other.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(lumard_diagram_type(r), 0);
  lumard_diagram_free(r);
}

TEST(DiagramResult, SameKeysStayInSourceOrder) {
  Parsed p = parse("---\nconfig:\n  pie:\n    textPosition: 0.5\n---\n%%{init: {\"pie\": {\"textPosition\": 0.8}}}%%\npie");
  // Front matter and directives feed one list, and both values stay in it, so code that reads the
  // config has to expect the same key twice.
  EXPECT_EQ(p.config(), (std::vector<std::string>{"config.pie.textPosition=0.5", "config.pie.textPosition=0.8"}));
  for (const Element &e : p.elements) {
    EXPECT_EQ(e.raw.parent, LUMARD_NONE);
    EXPECT_EQ(e.raw.a, LUMARD_NONE);
    EXPECT_EQ(e.raw.b, LUMARD_NONE);
  }
}

}  // namespace
}  // namespace lumard::mermaid::testing
