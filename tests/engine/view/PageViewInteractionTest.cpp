// The page view's mouse, keyboard, menu and copy button, driven headlessly
// through a window: a scroll view whose document view is the page view.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PageViewSupport.h"
#include "engine/view/CodeCopyButton.h"
#include "platform/ui/Pasteboard.h"

namespace lumard {
namespace {

using namespace std::chrono_literals;
using test::Page;
using test::paragraphs;
using test::sel;
using ui::Point;

TEST(PageViewHit, PositionsFromPoints) {
  // A paragraph long enough to wrap, a heading below it.
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
  Page page("# Title\n\n" + words + "\n\n## End\n");
  const PageLayout &l = page.layout();
  ASSERT_GE(l.laid[1].lines.size(), 2u);
  // The caret spots of the text map back to themselves.
  for (long offset : {0L, 3L, 12L}) EXPECT_EQ(page.view->position(page.at(1, offset)), (TextPosition{1, offset}));
  // The gap above a block is that block's start.
  EXPECT_EQ(page.view->position({100, l.tops[1] - 1}), (TextPosition{1, 0}));
  // Right of a wrapped line: before its trailing space, on the same line.
  const LineBox &first = l.laid[1].lines[0];
  const Point beyond{l.contentX + l.contentWidth - 1, page.at(1, 0).y};
  EXPECT_EQ(page.view->position(beyond), (TextPosition{1, first.range.end() - 1}));
  // Below the last block: its last line, right of it the text's end.
  EXPECT_EQ(page.view->position({l.contentX + l.contentWidth - 1, l.totalHeight + 50}), (TextPosition{2, 3}));
}

TEST(PageViewHit, AlignedCellsCountTheirShift) {
  Page page("| centred heading | right heading |\n|:-:|--:|\n| c | r |\n");
  const PageLayout &l = page.layout();
  const LaidBlock &table = l.laid[0];
  const auto render = l.render(0);
  int aligned = 0;
  for (size_t k = 0; k < table.lines.size(); ++k) {
    const LineBox &line = table.lines[k];
    if (line.align == 0 || line.alignWidth <= 0 || line.range.length != 1) continue;
    ++aligned;
    // Just left of the one-letter text, which stands centred or right in
    // its cell: the letter's start, not past it.
    const double free = line.alignWidth - render->line(k).width();
    const double textLeft = l.contentX + l.flow->blocks()[0].indent + table.contentInset + line.origin.x +
                            (line.align == 1 ? free / 2 : free);
    const Point p{textLeft - 1, l.tops[0] + line.origin.y - 2};
    EXPECT_EQ(page.view->position(p), (TextPosition{0, line.range.location}));
  }
  EXPECT_EQ(aligned, 2);
}

TEST(PageViewHit, ClicksSelect) {
  Page page("alpha beta gamma\n\nsecond block here\n\n---\n\nlast\n");
  // Double click: the word (ICU word boundaries).
  page.window.click(page.at(0, 7), 2);
  EXPECT_EQ(page.selection(), sel(0, 6, 0, 10));
  // Shift-click moves only the focus.
  page.window.click(page.at(1, 6), 1, {.shift = true});
  EXPECT_EQ(page.selection(), sel(0, 6, 1, 6));
  // Triple click: the whole block.
  page.window.click(page.at(1, 2), 3);
  EXPECT_EQ(page.selection(), sel(1, 0, 1, 17));
  // A double click on a block without text (the rule) keeps the selection,
  // and a drag then extends from that selection's anchor.
  const double ruleY = page.layout().tops[2] + page.layout().laid[2].height / 2;
  page.window.sendEvent(ui::Event::mouse(ui::EventType::mouseDown, page.page({200, ruleY}), 2));
  EXPECT_EQ(page.selection(), sel(1, 0, 1, 17));
  page.window.sendEvent(ui::Event::mouse(ui::EventType::mouseDragged, page.at(3, 2), 2));
  page.window.sendEvent(ui::Event::mouse(ui::EventType::mouseUp, page.at(3, 2), 2));
  EXPECT_EQ(page.selection(), sel(1, 0, 3, 2));
  // A fourth click acts as a single one: an empty selection at the click.
  page.window.click(page.at(0, 2), 4);
  EXPECT_EQ(page.selection(), sel(0, 2, 0, 2));
  // Shift-click without a selection is an empty selection at the click.
  page.view->setSelection(std::nullopt);
  page.window.click(page.at(0, 4), 1, {.shift = true});
  EXPECT_EQ(page.selection(), sel(0, 4, 0, 4));
  // A drag selects from where it began, across blocks.
  page.window.drag(page.at(0, 2), page.at(1, 5), 3);
  EXPECT_EQ(page.selection(), sel(0, 2, 1, 5));
  EXPECT_EQ(page.view->snapshot()->decorations.selection, page.selection());
}

TEST(PageViewHit, DragPastTheViewportScrollsAndExtends) {
  Page page(paragraphs(100));
  page.window.sendEvent(ui::Event::mouse(ui::EventType::mouseDown, page.at(0, 1)));
  page.window.sendEvent(ui::Event::mouse(ui::EventType::mouseDragged, {200, 650}));
  EXPECT_GT(page.scrollY(), 0);
  const auto focus = page.selection()->focus;
  EXPECT_GT(focus.block, 0);
  // The held drag keeps scrolling and extending until released.
  dispatch::MainQueue::shared().runFor(200ms);
  page.window.sendEvent(ui::Event::mouse(ui::EventType::mouseUp, {200, 650}));
  EXPECT_GT(page.selection()->focus, focus);
  EXPECT_EQ(page.selection()->anchor, (TextPosition{0, 1}));
}

TEST(PageViewHit, LinksAndAnchorsActOnAPlainClick) {
  Page page("Go [down](#target) or [away](https://example.com/a) or https://bare.example.org now.\n\n" +
            paragraphs(60) + "## Target\n\n" + paragraphs(30));
  const size_t target = 61;
  ASSERT_EQ(page.layout().flow->blocks()[target].kind.tag, FlowBlock::Kind::Tag::heading);
  ASSERT_EQ(page.view->linkDestination(page.view->convertFromWindow(page.at(0, 4))), "#target");
  // The anchor link puts the heading 8 points below the top of the view.
  page.window.click(page.at(0, 4));
  EXPECT_DOUBLE_EQ(page.scrollY(), page.layout().tops[target] - 8);
  page.scroll->scrollTo({0, 0});
  page.window.click(page.at(0, 12));
  EXPECT_EQ(page.opened, (std::vector<std::string>{"https://example.com/a"}));
  // A drag that ends on a link and a double click open nothing.
  page.window.drag(page.at(0, 1), page.at(0, 12));
  page.window.click(page.at(0, 12), 2);
  EXPECT_EQ(page.opened.size(), 1u);
  // Bare URLs act only while they count as links.
  page.view->setSelection(std::nullopt);
  const Point bare = page.at(0, 30);
  page.window.click(bare);
  EXPECT_EQ(page.opened.back(), "https://bare.example.org");
  page.view->setLinkBareURLs(false);
  page.view->setSelection(std::nullopt);
  page.window.click(bare);
  EXPECT_EQ(page.opened.size(), 2u);
  page.window.moveMouse(bare);
  EXPECT_EQ(page.window.cursor(), ui::Cursor::iBeam);
  page.window.moveMouse(page.at(0, 12));
  EXPECT_EQ(page.window.cursor(), ui::Cursor::pointingHand);
  page.window.moveMouse({2, 5});  // the margin left of the column
  EXPECT_EQ(page.window.cursor(), ui::Cursor::arrow);
  // A fragment that names nothing leaves the view where it is.
  EXPECT_FALSE(page.view->scrollToAnchor(u"nowhere"));
}

TEST(PageViewHit, DisclosuresToggleOnClick) {
  Page page("<details>\n<summary>More</summary>\n\nHidden text.\n\n</details>\n\nAfter.\n");
  ASSERT_TRUE(page.layout().flow->blocks()[0].disclosure);
  page.window.click(page.page({page.layout().contentX + page.layout().contentWidth - 2, page.at(0, 1).y}));
  EXPECT_EQ(page.toggled, (std::vector<uint32_t>{*page.layout().flow->blocks()[0].disclosure}));
  page.window.moveMouse(page.at(0, 1));
  EXPECT_EQ(page.window.cursor(), ui::Cursor::pointingHand);
  page.window.click(page.at(1, 1));
  EXPECT_EQ(page.toggled.size(), 1u);
}

TEST(PageViewKeys, ScrollKeys) {
  Page page(paragraphs(200));
  page.window.click(page.at(0, 0));  // first responder
  page.window.typeCharacters(u" ");
  EXPECT_DOUBLE_EQ(page.scrollY(), 552);
  page.window.typeCharacters(u" ", {.shift = true});
  EXPECT_DOUBLE_EQ(page.scrollY(), 0);
  page.window.pressKey(ui::KeyCode::pageDown);
  page.window.pressKey(ui::KeyCode::down);
  EXPECT_DOUBLE_EQ(page.scrollY(), 552 + 45);
  page.window.pressKey(ui::KeyCode::up);
  page.window.pressKey(ui::KeyCode::pageUp);
  EXPECT_DOUBLE_EQ(page.scrollY(), 0);
  page.window.pressKey(ui::KeyCode::end);
  EXPECT_DOUBLE_EQ(page.scrollY(), page.scroll->maxScrollY());
  EXPECT_FALSE(page.scroll->isAnimatingScroll());
  page.window.pressKey(ui::KeyCode::home);
  EXPECT_DOUBLE_EQ(page.scrollY(), 0);
  // A low viewport still pages by 40 points.
  page.window.setSize({800, 60});
  page.window.typeCharacters(u" ");
  EXPECT_DOUBLE_EQ(page.scrollY(), 40);
  EXPECT_FALSE(page.window.pressKey(ui::KeyCode::left));
}

TEST(PageViewKeys, EscapeClearsTheSelectionOrPassesOn) {
  struct Outer : ui::View {
    bool keyDown(const ui::Event &) override { return ++escapes, true; }
    int escapes = 0;
  };
  Page page("some text\n");
  auto outer = std::make_shared<Outer>();
  page.window.setContentView(outer);
  outer->addSubview(page.scroll);
  page.scroll->setFrame({0, 0, 800, 600});
  page.window.click(page.at(0, 1), 2);
  ASSERT_TRUE(page.selection());
  page.window.pressKey(ui::KeyCode::escape);
  EXPECT_FALSE(page.selection());
  EXPECT_EQ(outer->escapes, 0);
  page.window.pressKey(ui::KeyCode::escape);
  EXPECT_EQ(outer->escapes, 1);
}

TEST(PageViewKeys, ContextMenuFollowsTheSelection) {
  auto view = std::make_shared<PageView>(PageColors(page::LumardThemeDefinition::lumardLight()));
  auto menu = view->menuForEvent({});
  ASSERT_EQ(menu->size(), 2u);
  EXPECT_EQ(menu->item(0).title, "Copy");
  EXPECT_EQ(menu->item(1).title, "Select All");
  EXPECT_FALSE(menu->item(0).isEnabled());
  EXPECT_FALSE(menu->item(1).isEnabled());  // before the first layout
  Page page("some text\n");
  page.window.sendEvent(ui::Event::mouse(ui::EventType::rightMouseDown, page.at(0, 1)));
  menu = page.window.contextMenu();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->item(0).isEnabled());
  EXPECT_TRUE(menu->item(1).isEnabled());
  page.view->setSelection(sel(0, 0, 0, 0));
  EXPECT_FALSE(menu->item(0).isEnabled());
  page.view->setSelection(sel(0, 0, 0, 2));
  EXPECT_TRUE(menu->item(0).isEnabled());
}

// The copy button ---------------------------------------------------------

struct CodePage : Page {
  CodePage() : Page("Text.\n\n```\nfirst()\n```\n\n- item\n\n  ```\n  nested()\n  ```\n\n```\n```\n\nEnd.\n") {}
  std::shared_ptr<CodeCopyButton> button() const { return view->copyButton(); }
  // A point inside block b, left of the button.
  Point inside(size_t b) const {
    return page({layout().contentX + layout().flow->blocks()[b].indent + 5, layout().tops[b] + 10});
  }
  void press() {
    const ui::Rect f = view->convertToWindow(button()->frame());
    window.click({f.midX(), f.midY()});
  }
};

TEST(CodeCopyButton, StandsInTheCornerOfCodeBlocks) {
  CodePage page;
  const PageLayout &l = page.layout();
  EXPECT_TRUE(page.button()->isHidden());
  page.window.moveMouse(page.inside(0));
  EXPECT_TRUE(page.button()->isHidden());  // a paragraph has none
  page.window.moveMouse(page.inside(1));
  ASSERT_FALSE(page.button()->isHidden());
  EXPECT_EQ(page.view->copyBlock(), 1u);
  EXPECT_EQ(page.button()->frame(), ui::Rect(l.contentX + l.contentWidth - 34, l.tops[1] + 6, 28, 26));
  // An indented block's box is narrower; the button follows its edge.
  const double indent = l.flow->blocks()[3].indent;
  ASSERT_GT(indent, 0);
  page.window.moveMouse(page.inside(3));
  EXPECT_EQ(page.view->copyBlock(), 3u);
  EXPECT_EQ(page.button()->frame().origin, (Point{l.contentX + l.contentWidth - 34, l.tops[3] + 6}));
  // From the button onto a paragraph: the button goes away.
  const ui::Rect f = page.view->convertToWindow(page.button()->frame());
  page.window.moveMouse({f.midX(), f.midY()});
  EXPECT_TRUE(page.button()->isHovering());
  EXPECT_EQ(page.window.cursor(), ui::Cursor::pointingHand);
  page.window.moveMouse(page.inside(0));
  EXPECT_TRUE(page.button()->isHidden());
  EXPECT_FALSE(page.view->copyBlock());
  // A new flow hides it too.
  page.window.moveMouse(page.inside(1));
  page.show("```\nother\n```\n");
  EXPECT_TRUE(page.button()->isHidden());
  EXPECT_FALSE(page.view->copyBlock());
}

TEST(CodeCopyButton, CopiesTheCodeAndTicksOnlyWhenSomethingWasCopied) {
  CodePage page;
  auto pasteboard = ui::Pasteboard::general();
  page.window.moveMouse(page.inside(1));
  page.press();
  EXPECT_EQ(pasteboard->string(ui::Pasteboard::plainTextType), "first()");
  EXPECT_EQ(pasteboard->types(), (std::vector<std::string>{"text/plain"}));
  EXPECT_TRUE(page.button()->isCopied());
  EXPECT_EQ(page.button()->accessibilityLabel(), "Copied");
  EXPECT_EQ(page.button()->toolTip(), "Copy code");
  EXPECT_EQ(page.button()->symbolName(), "checkmark");
  EXPECT_FALSE(page.selection());  // the press never reached the page
  // Another block: the tick does not follow.
  page.window.moveMouse(page.inside(3));
  EXPECT_FALSE(page.button()->isCopied());
  EXPECT_EQ(page.button()->accessibilityLabel(), "Copy code");
  // An empty code block copies nothing: no tick, the pasteboard unchanged.
  const int64_t before = pasteboard->changeCount();
  page.window.moveMouse(page.inside(4));
  ASSERT_EQ(page.view->copyBlock(), 4u);
  page.press();
  EXPECT_EQ(pasteboard->changeCount(), before);
  EXPECT_FALSE(page.button()->isCopied());
  EXPECT_EQ(page.button()->accessibilityLabel(), "Copy code");
  // Assistive technology presses it the same way; the tick goes after 1.4
  // seconds.
  page.window.moveMouse(page.inside(1));
  pasteboard->clearContents();
  EXPECT_TRUE(page.button()->accessibilityPerformPress());
  EXPECT_EQ(pasteboard->string(ui::Pasteboard::plainTextType), "first()");
  EXPECT_TRUE(page.button()->isCopied());
  EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return !page.button()->isCopied(); }, 5s));
  EXPECT_EQ(page.button()->symbolName(), "doc.on.doc");
}

TEST(CodeCopyButton, ReleasingOutsideCopiesNothing) {
  CodePage page;
  page.window.moveMouse(page.inside(1));
  const ui::Rect f = page.view->convertToWindow(page.button()->frame());
  page.window.drag({f.midX(), f.midY()}, {f.midX(), f.maxY() + 30});
  EXPECT_FALSE(ui::Pasteboard::general()->string(ui::Pasteboard::plainTextType));
  EXPECT_FALSE(page.button()->isCopied());
  EXPECT_FALSE(page.selection());
}

TEST(CodeCopyButton, ColoursFollowThePage) {
  CodeCopyButton bare;
  EXPECT_EQ(bare.frame().size, (ui::Size{28, 26}));
  bare.updateAppearance();
  EXPECT_EQ(bare.symbolName(), "doc.on.doc");
  CodePage page;
  const PageColors dark(page::LumardThemeDefinition::lumardDark());
  page.view->setColors(dark);
  EXPECT_EQ(page.button()->colors()->paper, dark.paper);
}

}  // namespace
}  // namespace lumard
