/*
 * Checks how a parsed document tree becomes the flat list of blocks, the enclosing boxes and the
 * heading table of a PageFlow. The sample test parses a Markdown fixture; most others grow a small
 * tree with NodeTree, turn it into a document and lay it out with the reader style. Trees are
 * built parent first, since a node call takes its parent's index and returns the index its
 * children need, with 0 as the root. Expected lengths are multiples of the style's font size, so
 * they follow the style rather than fixed numbers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FlowSupport.h"
#include "NodeTree.h"
#include "engine/flow/FlowBuilder.h"
#include "engine/flow/PageFlow.h"
#include "engine/diagram/PageDiagrams.h"
#include "engine/math/PageMath.h"

namespace lumard::test {
namespace {

using Flag = MarkdownDocument::Flag;
using Tag = FlowBlock::Kind::Tag;
// NodeTree takes flags as a raw byte, so the enum values are cast once here; they can then be
// combined, as in kOrdered | kTight.
constexpr uint8_t kOrdered = uint8_t(Flag::ordered);
constexpr uint8_t kTight = uint8_t(Flag::tight);
constexpr uint8_t kTask = uint8_t(Flag::task);
constexpr uint8_t kChecked = uint8_t(Flag::checked);
constexpr uint8_t kHtml = uint8_t(Flag::html);

// Reads in binary mode so that line ends and UTF-8 bytes arrive unchanged. A file that cannot be
// opened gives an empty string, which the sample test then reports as too few blocks.
std::string readFixture(const std::string &name) {
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Returns the first block made from the node, or null if it made none. The pointer leads into the
// flow's own list, so the flow must outlive it.
const FlowBlock *blockOf(const PageFlow &flow, uint32_t node) {
  for (const FlowBlock &b : flow.blocks())
    if (b.node == node) return &b;
  return nullptr;
}

TEST(PageFlow, EmptyDocumentHasNothing) {
  auto doc = MarkdownDocument::make(std::string());
  PageFlow flow(doc, readerStyle());
  EXPECT_TRUE(flow.blocks().empty());
  EXPECT_TRUE(flow.boxes().empty());
  EXPECT_TRUE(flow.events().empty());
  EXPECT_TRUE(flow.headingBlocks().empty());
  // Even the root, node 0, has no block of its own, so the lookup has nothing to return.
  EXPECT_EQ(flow.blockIndex(0), std::nullopt);
}

TEST(PageFlow, SampleDocumentBlocks) {
  const PageLayoutStyle style = readerStyle();
  // f is the text size and e the size of code; the measures of a code block below are multiples of
  // e, not f.
  const double f = style.fontSize, e = f * style.codeScale;
  auto doc = MarkdownDocument::make(readFixture("sample.md"));
  PageFlow flow(doc, style);
  expectNested(flow);

  std::vector<std::string> kinds;
  for (const FlowBlock &b : flow.blocks()) kinds.emplace_back(b.geometryKind);
  // Up to the table; the HTML part after it depends on the HTML pass.
  const std::vector<std::string> expected = {
      "h1", "p",    "h2",   "p",    "quote", "quote", "h2",   "list", "list", "list", "list", "list", "list",
      "list", "list", "h2", "code", "code",  "h2",    "p",    "math", "h2",   "table", "h2", "diagram"};
  // Must stop the test on failure: the next line builds an iterator at begin() + 25, which would
  // run past the end of a shorter list.
  ASSERT_GE(kinds.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + long(expected.size())), expected);

  std::vector<std::string> markers;
  for (const FlowBlock &b : flow.blocks())
    if (b.marker) markers.push_back(markerOf(b));
  // Eight of the nine markers belong to the eight list blocks above; the last, ▸, comes from the
  // closed details element at the end of the sample.
  EXPECT_EQ(markers, (std::vector<std::string>{"1.", "2.", "◦", "☑", "☐", "3.", "•", "•", "▸"}));

  // The closed details element shows its summary only, then the rule, the
  // setext heading and the last paragraph.
  const std::vector<std::string> tail = {"p", "rule", "h2", "p"};
  // The total has to be exactly 25 + 4 = 29 blocks. A block leaking out of the closed details body
  // would raise it.
  ASSERT_EQ(kinds.size(), expected.size() + tail.size());
  EXPECT_EQ(std::vector<std::string>(kinds.begin() + long(expected.size()), kinds.end()), tail);
  const FlowBlock &summary = flow.blocks()[expected.size()];
  ASSERT_TRUE(summary.disclosure);
  EXPECT_EQ(doc->tagName(*summary.disclosure), "details");
  EXPECT_EQ(flow.makeText(expected.size())->text(), u"Raw HTML");
  EXPECT_DOUBLE_EQ(summary.marginBottom, 0);  // implied paragraph

  const FlowBlock &h1 = flow.blocks()[0];
  EXPECT_EQ(h1.kind, FlowBlock::Kind::heading(1, 0));
  EXPECT_DOUBLE_EQ(h1.marginTop, 0);
  // Level 1 has the tighter line factor 1.15, so the line is 2.3 f high; the kerning in the next
  // check scales with the heading size too, giving -0.04 f.
  EXPECT_DOUBLE_EQ(h1.lineHeight, 1.15 * 2 * f);
  EXPECT_EQ(h1.content, FlowBlock::Content::inlines(2 * f, true, -0.02 * 2 * f));
  const FlowBlock &h2 = flow.blocks()[2];
  EXPECT_EQ(h2.kind, FlowBlock::Kind::heading(2, 1));
  EXPECT_TRUE(h2.bottomRule);
  // Heading spacing is measured in the heading's own size of 1.4 f, not in f: the padding is 0.35
  // f and the top margin 1.96 f.
  EXPECT_DOUBLE_EQ(h2.paddingBottom, 0.25 * 1.4 * f);
  EXPECT_DOUBLE_EQ(h2.marginTop, 1.4 * 1.4 * f);
  EXPECT_DOUBLE_EQ(h2.baseFont.size(), 1.4 * f);

  // The nested quote's paragraph: two quote indents, muted, no margin.
  const FlowBlock &nested = flow.blocks()[5];
  // One quote level indents by f + 3, where the 3 does not grow with the font, so two levels give
  // 2 f + 6.
  EXPECT_DOUBLE_EQ(nested.indent, 2 * (f + 3));
  EXPECT_EQ(nested.baseRole, TextRole::muted);
  EXPECT_DOUBLE_EQ(nested.marginBottom, 0);

  // Tight numbered list, loose bullet list.
  EXPECT_DOUBLE_EQ(flow.blocks()[7].marginBottom, 0);
  // One list level adds 1.6 f. Block 7 is in the outer list, block 9 in a list nested inside it,
  // hence 3.2 f two lines down.
  EXPECT_DOUBLE_EQ(flow.blocks()[7].indent, 1.6 * f);
  EXPECT_DOUBLE_EQ(flow.blocks()[9].indent, 3.2 * f);
  EXPECT_DOUBLE_EQ(flow.blocks()[13].marginBottom, 0.85 * f);

  const FlowBlock &code = flow.blocks()[16];
  EXPECT_EQ(code.kind.tag, Tag::code);
  EXPECT_DOUBLE_EQ(code.marginTop, 0.9 * e);
  // The added 1 is a fixed amount on top of the part that scales with the code size; the left
  // padding has it as well.
  EXPECT_DOUBLE_EQ(code.paddingTop, 0.8 * e + 1);
  EXPECT_DOUBLE_EQ(code.paddingLeft, e + 1);
  EXPECT_DOUBLE_EQ(code.lineHeight, 1.5 * e);
  // The hanging indent is measured as the width of two zeros in the code font, so it changes with
  // the font and not with a constant.
  EXPECT_DOUBLE_EQ(code.hangingIndent, PageFonts::advance(u"00", style.mono));
  EXPECT_EQ(code.baseFont, style.mono);
  EXPECT_EQ(code.characterCount, long((*doc)[code.node].len));

  // With the math font a display formula is a math block; a Mermaid fence
  // is a diagram (its box until its kind is laid out).
  EXPECT_EQ(doc->kind(flow.blocks()[20].node), Kind::mathBlock);
  EXPECT_EQ(flow.blocks()[20].geometryKind, "math");
  EXPECT_EQ(flow.blocks()[24].kind.tag, Tag::diagram);
  // The flow creates its diagram front end because the sample holds a Mermaid fence; without such
  // a fence this pointer stays null.
  ASSERT_NE(flow.textBuilder->diagrams, nullptr);

  const FlowBlock &table = flow.blocks()[22];
  EXPECT_DOUBLE_EQ(table.baseFont.size(), 0.92 * f);
  // The line height follows the reduced table size of 0.92 f, so table rows are tighter than body
  // text.
  EXPECT_DOUBLE_EQ(table.lineHeight, 0.92 * f * style.lineHeight);
  EXPECT_EQ(table.content.tag, FlowBlock::Content::Tag::table);

  // Every heading has its block.
  ASSERT_EQ(flow.headingBlocks().size(), doc->headings().size());
  // Checks the table in both directions: entry i leads to a block, and that block's ordinal leads
  // back to i. An entry of -1 would mean a heading without a block, which the sample does not
  // have.
  for (size_t i = 0; i < flow.headingBlocks().size(); ++i) {
    ASSERT_GE(flow.headingBlocks()[i], 0);
    EXPECT_EQ(flow.blocks()[size_t(flow.headingBlocks()[i])].kind.ordinal, int(i));
  }
}

TEST(PageFlow, HeadingGeometryByLevel) {
  const PageLayoutStyle style = readerStyle();
  const double f = style.fontSize;
  NodeTree t;
  for (uint8_t level = 1; level <= 6; ++level) {
    uint32_t h = t.node(0, Kind::heading, "Title", 0, level);
    // aux is the heading's zero-based ordinal in the document and the index into headingBlocks(),
    // while levels start at 1. Levels 1 to 6 therefore fill entries 0 to 5.
    t[h].aux = level - 1;
    t.node(h, Kind::text, "Title");
  }
  PageFlow flow(t.document(), style);
  ASSERT_EQ(flow.blocks().size(), 6u);
  // Sizes stop shrinking at level 4. From there on headings have the size of body text, and the
  // muted role checked below sets them apart.
  const double sizes[] = {2 * f, 1.4 * f, 1.1 * f, f, f, f};
  const double kerns[] = {-0.02, -0.01, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    const FlowBlock &b = flow.blocks()[size_t(i)];
    const double s = sizes[i];
    EXPECT_EQ(b.geometryKind, "h" + std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(b.baseFont.size(), s);
    EXPECT_EQ(b.baseFont, style.bold.withSize(s));
    // The first block of the page gets no top margin. Later ones get 1.4 times their own size, so
    // level 3 has 1.4 × 1.1 f = 1.54 f.
    EXPECT_DOUBLE_EQ(b.marginTop, i == 0 ? 0 : 1.4 * s);
    EXPECT_DOUBLE_EQ(b.marginBottom, 0.5 * s);
    EXPECT_DOUBLE_EQ(b.lineHeight, i == 0 ? 1.15 * s : 1.25 * s);
    EXPECT_EQ(b.content, FlowBlock::Content::inlines(s, true, kerns[i] * s));
    EXPECT_EQ(b.baseRole, i >= 3 ? TextRole::muted : TextRole::text);
    EXPECT_EQ(b.bottomRule, i == 1);
    EXPECT_EQ(flow.headingBlocks()[size_t(i)], i);
  }
}

TEST(PageFlow, ListMarkersAndItemBoxes) {
  const PageLayoutStyle style = readerStyle();
  const double f = style.fontSize;
  NodeTree t;
  // 7. / [ ] / 9., loose; the third item holds a bullet list, which holds
  // a bullet list, which holds another: depths 2, 3, 4.
  uint32_t ordered = t.node(0, Kind::list, "", kOrdered);
  // aux on a list is its start number. An item shows the start plus its position, so these three
  // would be 7, 8 and 9.
  t[ordered].aux = 7;
  para(t, t.node(ordered, Kind::listItem));
  para(t, t.node(ordered, Kind::listItem, "", kTask));
  uint32_t third = t.node(ordered, Kind::listItem);
  para(t, third);
  uint32_t parent = third;
  std::vector<uint32_t> nestedParas;
  // Each round hangs a tight list with one item under the item of the round before, so the
  // paragraph gathered in round n sits n lists deep.
  for (int depth = 2; depth <= 4; ++depth) {
    uint32_t list = t.node(parent, Kind::list, "", kTight);
    t[list].aux = 1;
    uint32_t item = t.node(list, Kind::listItem);
    nestedParas.push_back(para(t, item));
    parent = item;
  }
  PageFlow flow(t.document(), style);
  expectNested(flow);

  std::vector<std::string> markers;
  for (const FlowBlock &b : flow.blocks()) markers.push_back(markerOf(b));
  // The task item shows a box instead of "8." but still uses up the number, so the next one is
  // "9.". Bullets go by depth with the numbered list counted in: ◦ at depth 2, ▪ at depth 3 and
  // deeper.
  EXPECT_EQ(markers, (std::vector<std::string>{"7.", "☐", "9.", "◦", "▪", "▪"}));

  // Item boxes: the first has no top margin, later ones 0.25 f.
  std::vector<double> itemTops;
  for (const FlowBox &box : flow.boxes())
    if (box.kind == FlowBox::Kind::item) itemTops.push_back(box.marginTop);
  // Boxes are listed in the order they open, so the three outer items come first. A nested item is
  // the first of its own list and therefore gets 0.
  EXPECT_EQ(itemTops, (std::vector<double>{0, 0.25 * f, 0.25 * f, 0, 0, 0}));
  EXPECT_EQ(flow.boxes()[0], (FlowBox{FlowBox::Kind::list, 0.6 * f, 0.9 * f, 0, 0, 0}));

  // Loose outer list, tight nested ones.
  EXPECT_DOUBLE_EQ(flow.blocks()[0].marginBottom, 0.85 * f);
  EXPECT_EQ(flow.blocks()[0].geometryKind, "list");
  // Looseness belongs to the list itself: a tight list inside a loose one keeps its paragraphs
  // without a bottom margin.
  EXPECT_DOUBLE_EQ(blockOf(flow, nestedParas[0])->marginBottom, 0);
  // The innermost paragraph is four lists deep: 4 × 1.6 f = 6.4 f.
  EXPECT_DOUBLE_EQ(blockOf(flow, nestedParas[2])->indent, 4 * 1.6 * f);
}

// The marker goes to the first block of an item whatever its kind, here a heading and a code
// block. The second block of the same item gets none, and the checked box in place of "1." does
// not hold back the count.
TEST(PageFlow, CheckedTaskAndMarkerOnFirstBlockOfAnyKind) {
  NodeTree t;
  uint32_t list = t.node(0, Kind::list, "", kOrdered | kTight);
  t[list].aux = 1;
  uint32_t first = t.node(list, Kind::listItem, "", kTask | kChecked);
  uint32_t heading = t.node(first, Kind::heading, "H", 0, 3);
  t.node(heading, Kind::text, "H");
  para(t, first);
  uint32_t second = t.node(list, Kind::listItem);
  uint32_t code = t.node(second, Kind::codeBlock, "x");
  t.node(code, Kind::text, "x");
  PageFlow flow(t.document(), readerStyle());
  ASSERT_EQ(flow.blocks().size(), 3u);
  EXPECT_EQ(markerOf(flow.blocks()[0]), "☑");
  EXPECT_EQ(flow.blocks()[0].node, heading);
  EXPECT_EQ(markerOf(flow.blocks()[1]), "");
  EXPECT_EQ(markerOf(flow.blocks()[2]), "2.");
  EXPECT_EQ(flow.blocks()[2].kind.tag, Tag::code);
}

// The bullet of an item waits for that item's first block. If the item closes without one, the
// bullet must be dropped, or it would turn up on the next item or on the text after the list.
TEST(PageFlow, EmptyItemDropsItsMarker) {
  NodeTree t;
  uint32_t list = t.node(0, Kind::list);
  t[list].aux = 1;
  t.node(list, Kind::listItem);  // empty
  para(t, t.node(list, Kind::listItem));
  t.node(list, Kind::listItem);  // empty, last
  uint32_t after = para(t, 0);
  PageFlow flow(t.document(), readerStyle());
  expectNested(flow);
  // Three items and one paragraph after the list give only two blocks, because two of the items
  // are empty.
  ASSERT_EQ(flow.blocks().size(), 2u);
  EXPECT_EQ(markerOf(flow.blocks()[0]), "•");
  // The last item's bullet does not land on the paragraph after the list.
  EXPECT_EQ(flow.blocks()[1].node, after);
  EXPECT_FALSE(flow.blocks()[1].marker);
  int items = 0;
  for (const FlowBox &box : flow.boxes()) items += box.kind == FlowBox::Kind::item;
  EXPECT_EQ(items, 3);  // empty items still have their boxes
}

// Inside a quote the quote's rules win over those of the list: the block counts as a quote, is
// muted, and has no bottom margin although the list is loose, which outside a quote gives 0.85 f.
// The indents of both still add up.
TEST(PageFlow, ParagraphInItemInsideQuote) {
  const PageLayoutStyle style = readerStyle();
  const double f = style.fontSize;
  NodeTree t;
  uint32_t quote = t.node(0, Kind::quote);
  uint32_t list = t.node(quote, Kind::list);  // loose
  t[list].aux = 1;
  uint32_t p = para(t, t.node(list, Kind::listItem));
  PageFlow flow(t.document(), style);
  const FlowBlock &b = *blockOf(flow, p);
  EXPECT_EQ(b.geometryKind, "quote");
  EXPECT_EQ(b.baseRole, TextRole::muted);
  EXPECT_DOUBLE_EQ(b.marginBottom, 0);
  // f + 3 for the quote plus 1.6 f for the list gives 2.6 f + 3.
  EXPECT_DOUBLE_EQ(b.indent, f + 3 + 1.6 * f);
  EXPECT_EQ(flow.boxes()[0], (FlowBox{FlowBox::Kind::quote, 0.9 * f, 0.9 * f, 0.5 * f, 0.5 * f, 0}));
  EXPECT_DOUBLE_EQ(flow.boxes()[1].left, f + 3);  // the list opens inside the quote
}

// <details><summary>Title</summary>Body</details>, as the HTML pass makes it.
struct Disclosure {
  NodeTree t;
  // Indices into t; they stay usable with the document made from it, which is how the tests name
  // the nodes they expect.
  uint32_t details, summary, title, body;
  Disclosure() {
    details = t.node(0, Kind::element, "", kHtml, tag("details"));
    // The title sits inside the summary, while the body hangs directly under the details element.
    // This difference decides what a closed element still shows.
    summary = t.node(details, Kind::element, "", kHtml, tag("summary"));
    title = para(t, summary, "Title");
    t[title].flags = kHtml;
    t[title].aux = 1;  // implied
    body = para(t, details, "Body");
    t[body].flags = kHtml;
    t[body].aux = 1;
  }
};

TEST(PageFlow, ClosedDisclosureShowsOnlyItsSummary) {
  Disclosure d;
  PageFlow flow(d.t.document(), readerStyle());
  expectNested(flow);
  ASSERT_EQ(flow.blocks().size(), 1u);
  EXPECT_EQ(flow.blocks()[0].node, d.title);
  EXPECT_EQ(markerOf(flow.blocks()[0]), "▸");
  // The block names the details node, not the summary, because the details node is what the set of
  // toggled nodes has to contain.
  EXPECT_EQ(flow.blocks()[0].disclosure, d.details);
  EXPECT_DOUBLE_EQ(flow.blocks()[0].marginBottom, 0);  // implied paragraph
  ASSERT_EQ(flow.boxes().size(), 2u);
  EXPECT_EQ(flow.boxes()[0], (FlowBox{FlowBox::Kind::element, 0, 0.85 * flow.style.fontSize, 0, 0, 0}));
  // The second box is the summary's. The hidden body adds neither a box nor a block.
  EXPECT_EQ(flow.boxes()[1], (FlowBox{FlowBox::Kind::element, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(flow.isOpen(d.details));
}

TEST(PageFlow, ToggledDisclosureShowsItsBody) {
  Disclosure d;
  // The tree is the same as in the closed case; naming the details node in the third argument is
  // what opens it.
  PageFlow flow(d.t.document(), readerStyle(), {d.details});
  expectNested(flow);
  ASSERT_EQ(flow.blocks().size(), 2u);
  EXPECT_EQ(markerOf(flow.blocks()[0]), "▾");
  EXPECT_EQ(flow.blocks()[1].node, d.body);
  EXPECT_FALSE(flow.blocks()[1].marker);
  // Marker and disclosure stay on the summary's line, so the body is not taken for another line
  // that toggles.
  EXPECT_FALSE(flow.blocks()[1].disclosure);
  EXPECT_TRUE(flow.isOpen(d.details));
}

// An empty summary gets a line of its own with the marker, closed or open,
// so the details can always be toggled; nothing lands on the block after.
TEST(PageFlow, EmptySummaryHasALineOfItsOwn) {
  NodeTree t;
  uint32_t details = t.node(0, Kind::element, "", kHtml, tag("details"));
  uint32_t summary = t.node(details, Kind::element, "", kHtml, tag("summary"));
  uint32_t body = para(t, details);
  t[body].flags = kHtml;
  t[body].aux = 1;
  uint32_t after = para(t, 0);
  auto doc = t.document();
  // Both states are laid out from one document. The open state lives in the flow's node set, so
  // the tree does not change.
  for (bool open : {false, true}) {
    PageFlow flow(doc, readerStyle(), open ? PageFlow::NodeSet{details} : PageFlow::NodeSet{});
    expectNested(flow);
    const std::vector<uint32_t> nodes =
        open ? std::vector<uint32_t>{summary, body, after} : std::vector<uint32_t>{summary, after};
    ASSERT_EQ(flow.blocks().size(), nodes.size()) << open;
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(flow.blocks()[i].node, nodes[i]) << open << i;
    EXPECT_EQ(markerOf(flow.blocks()[0]), open ? "▾" : "▸");
    EXPECT_EQ(flow.blocks()[0].disclosure, details);
    // The line has the full height of a text line although the summary has no text.
    EXPECT_DOUBLE_EQ(flow.blocks()[0].lineHeight, flow.style.fontSize * flow.style.lineHeight);
    EXPECT_TRUE(flow.makeText(0).has_value());
    for (size_t i = 1; i < nodes.size(); ++i) {
      EXPECT_FALSE(flow.blocks()[i].marker) << open;
      EXPECT_FALSE(flow.blocks()[i].disclosure) << open;
    }
  }
}

// The smallest case of a leftover bullet: the whole list makes no block, so the paragraph after it
// is the first block of the page and must stay unmarked.
TEST(PageFlow, EmptyItemLeavesNoMarkerBehind) {
  NodeTree t;
  uint32_t list = t.node(0, Kind::list, "");
  t.node(list, Kind::listItem, "");
  uint32_t after = para(t, 0);
  PageFlow flow(t.document(), readerStyle());
  ASSERT_EQ(flow.blocks().size(), 1u);
  EXPECT_EQ(flow.blocks()[0].node, after);
  EXPECT_FALSE(flow.blocks()[0].marker);
}

// The triangle depends on an enclosing details element. A summary on its own acts as a plain
// container, and its paragraph still appears.
TEST(PageFlow, SummaryOutsideDetailsHasNoMarker) {
  NodeTree t;
  uint32_t summary = t.node(0, Kind::element, "", kHtml, tag("summary"));
  para(t, summary);
  PageFlow flow(t.document(), readerStyle());
  ASSERT_EQ(flow.blocks().size(), 1u);
  EXPECT_FALSE(flow.blocks()[0].marker);
}

// The alignment is inherited through the div and by the heading, and it ends with the center
// element, so the last paragraph is back at 0. The values are 0 for left, 1 for centre and 2 for
// right.
TEST(PageFlow, CenterAlignsItsBlocks) {
  NodeTree t;
  uint32_t center = t.node(0, Kind::element, "", kHtml, tag("center"));
  uint32_t div = t.node(center, Kind::element, "", kHtml, tag("div"));
  para(t, div);
  uint32_t h = t.node(center, Kind::heading, "H", 0, 2);
  t.node(h, Kind::text, "H");
  para(t, 0);
  PageFlow flow(t.document(), readerStyle());
  ASSERT_EQ(flow.blocks().size(), 3u);
  EXPECT_EQ(flow.blocks()[0].align, 1);
  EXPECT_EQ(flow.blocks()[1].align, 1);
  EXPECT_EQ(flow.blocks()[2].align, 0);
}

TEST(PageFlow, AlignAttributeValues) {
  struct Case {
    std::optional<std::u16string> value;
    std::optional<uint8_t> align;
  };
  // Letter case is ignored but spaces are not trimmed, so " left" matches nothing. An unknown
  // value gives no result rather than 0, which keeps it apart from an explicit "left". The last
  // value checks that a letter outside ASCII does not count as a match.
  const Case cases[] = {{std::nullopt, std::nullopt}, {u"center", 1}, {u"MIDDLE", 1}, {u"Right", 2},
                        {u"left", 0},                 {u" left", std::nullopt},     {u"justify", std::nullopt},
                        {u"", std::nullopt},          {u"ce\u00F1ter", std::nullopt}};
  for (const Case &c : cases) EXPECT_EQ(FlowBuilder::align(c.value), c.align);
}

TEST(PageFlow, HeadingTableSkipsHeadingsOfClosedDisclosures) {
  // Builds three headings: the first outside, the second inside the details element, the third
  // inside or outside as asked. There is no summary, so the closed element shows nothing at all.
  auto build = [](bool lastInside) {
    NodeTree t;
    auto heading = [&](uint32_t parent, uint32_t ordinal) {
      uint32_t h = t.node(parent, Kind::heading, "H", 0, 2);
      t[h].aux = ordinal;
      t.node(h, Kind::text, "H");
    };
    heading(0, 0);
    uint32_t details = t.node(0, Kind::element, "", kHtml, tag("details"));
    heading(details, 1);
    if (lastInside) {
      heading(details, 2);
    } else {
      heading(0, 2);
    }
    return std::make_pair(t.document(), details);
  };
  {
    auto [doc, details] = build(false);
    PageFlow flow(doc, readerStyle());
    // The hidden heading keeps its place as -1, so ordinal 2 still finds its entry, which is block
    // 1 because the hidden one made no block.
    EXPECT_EQ(flow.headingBlocks(), (std::vector<int>{0, -1, 1}));
    PageFlow open(doc, readerStyle(), {details});
    EXPECT_EQ(open.headingBlocks(), (std::vector<int>{0, 1, 2}));
  }
  {
    auto [doc, details] = build(true);
    PageFlow flow(doc, readerStyle());
    // The table ends at the last heading that has a block. Hidden headings at the end get no -1
    // entries, so an ordinal has to be checked against the size before it is used.
    EXPECT_EQ(flow.headingBlocks(), (std::vector<int>{0}));
  }
}

TEST(PageFlow, DamagedHeadingOrdinalDoesNotGrowTheTable) {
  NodeTree t;
  uint32_t h = t.node(0, Kind::heading, "H", 0, 1);
  // Taken at face value, this ordinal would ask for a table of more than four billion entries. The
  // heading must still get its block, only without an entry in the table.
  t[h].aux = 0xFFFFFFF0;
  t.node(h, Kind::text, "H");
  PageFlow flow(t.document(), readerStyle());
  ASSERT_EQ(flow.blocks().size(), 1u);
  EXPECT_TRUE(flow.headingBlocks().empty());
}

TEST(PageFlow, BlockIndexClimbsToTheNearestBlock) {
  NodeTree t;
  uint32_t quote = t.node(0, Kind::quote);
  uint32_t list = t.node(quote, Kind::list);
  t[list].aux = 1;
  uint32_t item = t.node(list, Kind::listItem);
  uint32_t p = t.node(item, Kind::paragraph, "a *b*");
  t.node(p, Kind::text, "a ");
  uint32_t em = t.node(p, Kind::emphasis, "b");
  uint32_t text = t.node(em, Kind::text, "b");
  uint32_t rule = t.node(0, Kind::rule, "---");
  PageFlow flow(t.document(), readerStyle());
  // The climb goes from the text through the emphasis to the paragraph, which is block 0.
  EXPECT_EQ(flow.blockIndex(text), 0);
  EXPECT_EQ(flow.blockIndex(p), 0);
  EXPECT_EQ(flow.blockIndex(rule), 1);
  // The search goes upwards only. A container that holds a block has none of its own, and no
  // ancestor with one, so it finds nothing.
  for (uint32_t container : {item, list, quote, 0u}) EXPECT_EQ(flow.blockIndex(container), std::nullopt);
  EXPECT_EQ(flow.blockIndex(MarkdownDocument::none), std::nullopt);
}

TEST(PageFlow, MakeTextByContent) {
  NodeTree t;
  t.node(0, Kind::rule, "---");
  para(t, 0, "hello");
  uint32_t code = t.node(0, Kind::codeBlock, "x");
  t.node(code, Kind::text, "x");
  PageFlow flow(t.document(), readerStyle());
  ASSERT_EQ(flow.blocks().size(), 3u);
  // A rule has no text, so there is nothing to make.
  EXPECT_FALSE(flow.makeText(0));
  ASSERT_TRUE(flow.makeText(1));
  EXPECT_EQ(flow.makeText(1)->text(), u"hello");
  EXPECT_EQ(flow.makeText(2)->text(), u"x");
  const FlowBlock &rule = flow.blocks()[0];
  // The rule keeps its top margin although it is the first block, unlike a heading in that place.
  // Its height of 1 does not depend on the font size.
  EXPECT_DOUBLE_EQ(rule.marginTop, 1.4 * flow.style.fontSize);
  EXPECT_DOUBLE_EQ(rule.lineHeight, 1);
  EXPECT_EQ(rule.characterCount, 0);
}

TEST(PageFlow, FencesNeedMermaidForADiagramFrontEnd) {
  struct Case {
    std::string info;
    bool mermaid;
  };
  // Only the first word of the info string counts, in any letter case, with a {.name} form
  // accepted and a comma ending the word. "mermaidx" fails because the whole word must match, "cpp
  // mermaid" because the match is not the first word.
  const Case cases[] = {{"mermaid", true},  {"Mermaid", true},   {"{.mermaid}", true}, {" mermaid,x", true},
                        {"mermaidx", false}, {"cpp mermaid", false}, {"", false},       {"mer maid", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.info);
    EXPECT_EQ(PageDiagrams::isMermaidInfo(c.info), c.mermaid);
    NodeTree t;
    uint32_t code = t.withAux(0, Kind::codeBlock, "graph", c.info);
    t.node(code, Kind::text, "graph");
    PageFlow flow(t.document(), readerStyle());
    EXPECT_EQ(flow.textBuilder->diagrams != nullptr, c.mermaid);
    ASSERT_EQ(flow.blocks().size(), 1u);
    // A Mermaid block is a diagram (its message box until its kind is laid out).
    EXPECT_EQ(flow.blocks()[0].kind.tag, c.mermaid ? Tag::diagram : Tag::code);
  }
}

// A display formula becomes a math block of its box's size, at the page's
// font size.
TEST(PageFlow, DisplayFormulaIsAMathBlockOfItsBox) {
  const PageLayoutStyle style = readerStyle();
  NodeTree t;
  uint32_t math = t.node(0, Kind::mathBlock, "x^2");
  t.node(math, Kind::text, "x^2");
  PageFlow flow(t.document(), style);
  ASSERT_EQ(flow.blocks().size(), 1u);
  const FlowBlock &b = flow.blocks()[0];
  EXPECT_EQ(b.geometryKind, "math");
  ASSERT_NE(flow.textBuilder->math, nullptr);
  // Asks the flow's own math builder for the same formula at the same size, so the block is
  // compared with the very box it should have been made from.
  const std::optional<MathBox> box = flow.textBuilder->math->box(math, style.fontSize);
  ASSERT_TRUE(box);
  EXPECT_GT(box->width, 0);
  EXPECT_DOUBLE_EQ(b.kind.size.width, box->width);
  EXPECT_DOUBLE_EQ(b.kind.size.height, box->ascent + box->descent);
}

TEST(PageFlow, DeepNestingBuildsWithoutRecursion) {
  NodeTree t;
  uint32_t parent = 0;
  const int depth = 100000;
  // Even rounds add a quote, odd rounds a list with an item: 50,000 quotes and 50,000 lists. One
  // stack frame or more for each level could exhaust the stack.
  for (int i = 0; i < depth; ++i) {
    if (i % 2 == 0) {
      parent = t.node(parent, Kind::quote);
    } else {
      uint32_t list = t.node(parent, Kind::list);
      t[list].aux = 1;
      parent = t.node(list, Kind::listItem);
    }
  }
  para(t, parent, "deep");
  PageFlow flow(t.document(), readerStyle());
  expectNested(flow);
  ASSERT_EQ(flow.blocks().size(), 1u);
  EXPECT_EQ(markerOf(flow.blocks()[0]), "▪");
  // para appends the paragraph and then its text, so the text is the next index. The climb from it
  // ends after one step despite the depth.
  EXPECT_EQ(flow.blockIndex(flow.blocks()[0].node + 1), 0);  // its text node
}

TEST(PageFlow, DetachedAndUnknownNodesMakeNothing) {
  NodeTree t;
  t.node(0, Kind::unused, "x");
  // Passes a raw byte instead of a Kind, to check that a value outside the enum is skipped.
  t.node(0, uint8_t(20), "x");  // a kind byte that names nothing
  t.node(0, Kind::htmlBlock, "<div>");
  // An item outside a list is skipped together with its content: even its ordinary paragraph makes
  // no block.
  uint32_t item = t.node(0, Kind::listItem);
  para(t, item);
  PageFlow flow(t.document(), readerStyle());
  EXPECT_TRUE(flow.blocks().empty());
  EXPECT_TRUE(flow.events().empty());
}

}  // namespace
}  // namespace lumard::test
