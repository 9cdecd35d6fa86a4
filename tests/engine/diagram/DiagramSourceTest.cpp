// The engine's copy of a parsed diagram, and the document's collection of
// them: one parse per Mermaid fence, readers for config, title and
// accessibility text.
#include <gtest/gtest.h>

#include "engine/document/MarkdownDocument.h"
#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/DocumentDiagrams.h"

namespace lumard {
namespace {

// `id` and `label` are offset and length pairs into the source's `strings`. The links start as
// LUMARD_NONE because the zero left by `{}` would read as a link to element 0.
LumardDiagramElement element(uint8_t kind, LumardStr id, LumardStr label) {
  LumardDiagramElement e{};
  e.kind = kind;
  e.parent = e.a = e.b = LUMARD_NONE;
  e.id = id;
  e.label = label;
  return e;
}

TEST(DiagramSource, ParsesThroughTheCoreAndCopiesEverythingOut) {
  // The front matter's title goes to `title()` and the directive's theme to `config()` under a
  // "config." key, while `source` keeps the whole text, both headers included.
  DiagramSource s = DiagramSource::parse("---\ntitle: Sales\n---\n%%{init: {\"theme\": \"dark\"}}%%\npie\n");
  EXPECT_EQ(s.kind, DiagramSource::Kind::pie);
  EXPECT_EQ(s.subtype, 0);
  EXPECT_TRUE(s.supported);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.title(), "Sales");
  EXPECT_EQ(s.config(), (std::map<std::string, std::string>{{"config.theme", "dark"}}));
  EXPECT_EQ(s.source, u"---\ntitle: Sales\n---\n%%{init: {\"theme\": \"dark\"}}%%\npie\n");

  DiagramSource bad = DiagramSource::parse("\n  not a diagram");
  EXPECT_EQ(bad.kind, DiagramSource::Kind::unknown);
  EXPECT_EQ(bad.error, (DiagramSource::Error{"not a Mermaid diagram type", 2, 1}));
  EXPECT_TRUE(bad.elements.empty());
  EXPECT_TRUE(bad.strings.empty());

  EXPECT_EQ(DiagramSource::parse("C4Dynamic").subtype, 4);
}

TEST(DiagramSource, ReadersFollowElementOrder) {
  DiagramSource s;
  // The ranges below index this pool: the key fills 0 to 22, "0.5" starts at 23, "0.8" at 26, "A"
  // at 29, "B" at 30, "Sales" at 31 and "By region" at 36.
  const std::string pool = "config.pie.textPosition0.50.8ABSalesBy region";
  s.strings.assign(pool.begin(), pool.end());
  s.elements = {
      element(LUMARD_DIAGRAM_CONFIG, {0, 23}, {23, 3}), element(LUMARD_DIAGRAM_CONFIG, {0, 23}, {26, 3}),
      element(LUMARD_DIAGRAM_TITLE, {}, {29, 1}),       element(LUMARD_DIAGRAM_TITLE, {}, {30, 1}),
      element(LUMARD_DIAGRAM_ACC_TITLE, {}, {31, 5}),   element(LUMARD_DIAGRAM_ACC_DESCR, {}, {36, 9}),
  };
  // A repeated key or title takes its last element's value, so 0.8 replaces 0.5 and "B" replaces
  // "A".
  EXPECT_EQ(s.config().at("config.pie.textPosition"), "0.8");
  EXPECT_EQ(s.title(), "B");
  EXPECT_EQ(s.accessibilityDescription(), "Sales. By region");
  EXPECT_EQ(s.text({10, 5}), ".text");
  // The range {10, 5} ends at 15, past the 12 bytes left, and reads as empty instead of being
  // clipped to ".t".
  s.strings.resize(12);
  EXPECT_EQ(s.text({10, 5}), "");
  EXPECT_EQ(s.text({0xFFFFFFF0, 0x20}), "");  // wraps in 32 bits to 0x10
  EXPECT_EQ(s.text({0xFFFFFFFF, 0xFFFFFFFF}), "");

  DiagramSource none;
  EXPECT_FALSE(none.title());
  EXPECT_FALSE(none.accessibilityDescription());
  none.elements = {element(LUMARD_DIAGRAM_TITLE, {}, {})};
  EXPECT_EQ(none.title(), "");  // an empty title is a title
  none.strings = {'a', 0xFF, 'b'};
  // 0xFF is never valid UTF-8, so it reads as U+FFFD, three bytes long. The literal is split
  // because "b" is a hex digit and would join the \xBD escape.
  EXPECT_EQ(none.text({0, 3}), "a\xEF\xBF\xBD" "b");
}

TEST(DiagramSource, KindsHaveNamesAndUnknownRawValuesReadAsNone) {
  EXPECT_EQ(DiagramSource::kindName(DiagramSource::Kind::unknown), "diagram");
  EXPECT_EQ(DiagramSource::kindName(DiagramSource::Kind::gantt), "Gantt chart");
  EXPECT_EQ(DiagramSource::kindName(DiagramSource::Kind::er), "entity relationship diagram");
  EXPECT_EQ(DiagramSource::kindName(DiagramSource::Kind::info), "info");
  EXPECT_EQ(DiagramSource::kindFromRaw(34), DiagramSource::Kind::info);
  EXPECT_FALSE(DiagramSource::kindFromRaw(35));
  EXPECT_FALSE(DiagramSource::kindFromRaw(40));
}

TEST(DocumentDiagrams, ParsesEveryMermaidFenceOnceByNode) {
  // Three of the four fences count: the language matches in any case, in braces and with an empty
  // body, but "mermaidjs" is another word.
  auto doc = MarkdownDocument::make(std::string(
      "```Mermaid {.diagram}\ngraph TD\nA-->B\n```\n\n"
      "```mermaidjs\npie\n```\n\n"
      "```mermaid\n```\n\n"
      "~~~ {mermaid} title=x\nbroken\n~~~\n"));
  auto diagrams = doc->diagrams();
  ASSERT_EQ(diagrams->sources.size(), 3u);
  std::vector<std::u16string> texts;
  const auto nodes = doc->nodes();
  // Lookup is by node index and gives null for a node without a diagram.
  for (uint32_t i = 0; i < nodes.size(); ++i)
    if (const DiagramSource *s = (*diagrams)[i]) texts.push_back(s->source);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"graph TD\nA-->B", u"", u"broken"}));
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    const DiagramSource *s = (*diagrams)[i];
    if (!s) continue;
    if (s->source == u"graph TD\nA-->B") {
      EXPECT_EQ(s->kind, DiagramSource::Kind::flowchart);
    }
    if (s->source == u"broken") {
      ASSERT_TRUE(s->error);
      EXPECT_EQ(s->error->message, "not a Mermaid diagram type");
    }
  }
  EXPECT_EQ((*diagrams)[0], nullptr);
  EXPECT_EQ(doc->diagrams(), diagrams);  // built once
}

}  // namespace
}  // namespace lumard
