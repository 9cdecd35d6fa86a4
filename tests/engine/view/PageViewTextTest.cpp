// What the page view does with its page text, headlessly: copy to the
// pasteboard, select all, find in page and the accessibility text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "PageViewSupport.h"
#include "engine/text/PageText.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using namespace std::chrono_literals;
using test::Page;
using test::paragraphs;
using test::sel;

std::optional<std::string> pasted(std::string_view type) { return ui::Pasteboard::general()->string(type); }

TEST(PageViewCopy, WritesPlainTextAndTheMarkdownOfTheWholeParts) {
  Page page("Intro.\n\n- one\n- **two** items\n  - nested\n\nLast *para*.\n");
  // Blocks: intro, one, two items, nested, last para.
  ASSERT_EQ(page.layout().laid.size(), 5u);
  auto board = ui::Pasteboard::general();
  const int64_t before = board->changeCount();
  page.view->copy();  // nothing selected: the pasteboard keeps its contents
  page.view->setSelection(sel(2, 0, 2, 0));
  EXPECT_FALSE(page.view->writeSelection(*board));
  EXPECT_EQ(board->changeCount(), before);
  // From inside the second item to inside the last paragraph.
  page.view->setSelection(sel(2, 4, 4, 4));
  page.window.click(page.at(4, 1), 1, {.shift = true});
  ASSERT_EQ(page.view->selection(), sel(2, 4, 4, 1));
  page.window.pressKey(ui::KeyCode::character, {.control = true});  // no text: nothing
  EXPECT_EQ(board->changeCount(), before);
  page.window.typeCharacters(u"c", {.control = true});
  EXPECT_EQ(board->types(), (std::vector<std::string>{"text/plain", "text/markdown"}));
  const std::u16string marker = *page.layout().flow->blocks()[3].marker;
  EXPECT_EQ(pasted("text/plain"), "items\n\n" + unicode::encodeUtf8(marker) + " nested\n\nL");
  EXPECT_EQ(pasted("text/markdown"), "- one\n- **two** items\n  - nested\n\nLast *para*.");
  // The context menu's Copy does the same.
  board->clearContents();
  page.window.sendEvent(ui::Event::mouse(ui::EventType::rightMouseDown, page.at(0, 1)));
  ASSERT_TRUE(page.window.contextMenu()->performItem(0));
  EXPECT_EQ(pasted("text/markdown"), "- one\n- **two** items\n  - nested\n\nLast *para*.");
}

TEST(PageViewCopy, SelectAllCoversEveryBlockToTheLastOnesEnd) {
  Page page("# Title\n\nText.\n\n```\ncode line\n```\n");
  page.view->setSelection(sel(0, 1, 0, 1));
  page.window.click(page.at(1, 1));
  page.window.typeCharacters(u"a", {.control = true});
  EXPECT_EQ(page.view->selection(), sel(0, 0, 2, 9));
  page.window.typeCharacters(u"c", {.control = true});
  EXPECT_EQ(pasted("text/plain"), "Title\n\nText.\n\ncode line");
  EXPECT_EQ(pasted("text/markdown"), "# Title\n\nText.\n\n```\ncode line\n```");
  // Nothing to select before a layout.
  auto view = std::make_shared<PageView>(PageColors(page::LumardThemeDefinition::lumardLight()));
  view->selectAll();
  EXPECT_FALSE(view->selection());
}

TEST(PageViewAccessibility, ReadsThePageAsText) {
  Page page("# Hello\n\nWorld\n");
  EXPECT_TRUE(page.view->isAccessibilityElement());
  EXPECT_EQ(page.view->accessibilityRole(), ui::AccessibilityRole::textArea);
  EXPECT_EQ(page.view->accessibilityLabel(), "Document");
  EXPECT_EQ(page.view->accessibilityValue(), u"Hello\n\nWorld");
  EXPECT_EQ(page.view->accessibilityNumberOfCharacters(), 12u);
  // Nothing selected: empty, not missing; then the selection's plain text.
  EXPECT_EQ(page.view->accessibilitySelectedText(), u"");
  page.window.click(page.at(1, 2), 2);
  EXPECT_EQ(page.view->accessibilitySelectedText(), u"World");

  // List markers, line breaks, and blocks without text keep their place.
  page.show("1. first\n2. second  \n   line\n\n---\n\nend\n");
  EXPECT_EQ(page.view->accessibilityValue(), u"1. first\n\n2. second\nline\n\n\n\nend");
}

TEST(PageViewAccessibility, EmptyWithoutALayout) {
  auto view = std::make_shared<PageView>(PageColors(page::LumardThemeDefinition::lumardLight()));
  EXPECT_EQ(view->accessibilityValue(), u"");
  EXPECT_EQ(view->accessibilitySelectedText(), u"");
}

// Find ----------------------------------------------------------------------

struct Report {
  long count;
  long current;
  bool capped;
  std::vector<double> markers;
};

struct FindPage : Page {
  explicit FindPage(const std::string &markdown) : Page(markdown) {
    view->onFind = [this](long count, long current, bool capped, const std::vector<double> &markers) {
      reports.push_back({count, current, capped, markers});
    };
  }
  // Runs the main queue until a search result arrived.
  bool waitForResult(size_t reportsBefore) {
    return dispatch::MainQueue::shared().runUntil([&] { return reports.size() > reportsBefore; }, 20s);
  }
  std::vector<Report> reports;
};

TEST(PageViewFind, SearchesInTheBackgroundAndSteps) {
  FindPage page("Alpha beta.\n\n" + paragraphs(80) + "More ALPHA here.\n\n" + paragraphs(40) + "alpha end.\n");
  page.view->find(u"alpha");
  // The search runs off the main thread: nothing is applied yet.
  EXPECT_TRUE(page.reports.empty());
  EXPECT_TRUE(page.view->matches().empty());
  ASSERT_TRUE(page.waitForResult(0));
  const Report &found = page.reports.back();
  EXPECT_EQ(found.count, 3);
  EXPECT_EQ(found.current, -1);
  EXPECT_FALSE(found.capped);
  ASSERT_EQ(found.markers.size(), 3u);
  // Each marker is the top of its match's line as a fraction of the page.
  const PageLayout &l = page.layout();
  const auto lineTop = [&](const PageTextMatch &match) {
    const LineBox &line = l.laid[size_t(match.block)].lines[0];
    return l.tops[size_t(match.block)] + line.origin.y - line.ascent;
  };
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(found.markers[i], lineTop(page.view->matches()[i]) / l.totalHeight, 1e-9);
  const PageDecorations &marked = page.view->decorations();
  EXPECT_EQ(marked.matches.size(), 3u);
  EXPECT_EQ(marked.matches.at(0), (std::vector<text::TextRange>{{0, 5}}));
  EXPECT_FALSE(marked.current);
  EXPECT_EQ(page.view->snapshot()->decorations, marked);

  // Next after a search is the first match; previous wraps to the last.
  page.view->findNext();
  EXPECT_EQ(page.view->currentMatch(), 0);
  page.view->findPrevious();
  EXPECT_EQ(page.view->currentMatch(), 2);
  EXPECT_EQ(page.view->decorations().current, page.view->matches()[2]);
  EXPECT_TRUE(page.reports.back().markers.empty());
  EXPECT_EQ(page.reports.back().current, 2);
  // The current match's line top sits half a viewport below the view's top.
  const PageTextMatch middle = page.view->matches()[1];
  page.view->showMatch(1);
  EXPECT_NEAR(page.scrollY(), lineTop(middle) - 300, 1e-6);
  page.view->findNext();
  page.view->findNext();
  EXPECT_EQ(page.view->currentMatch(), 0);  // wrapped

  // Clearing keeps the selection and drops every mark.
  page.view->setSelection(sel(0, 0, 0, 3));
  page.view->clearFind();
  EXPECT_EQ(page.view->decorations(), (PageDecorations{sel(0, 0, 0, 3)}));
  EXPECT_TRUE(page.view->matches().empty());
  EXPECT_EQ(page.reports.back().count, 0);
  EXPECT_EQ(page.reports.back().current, -1);
  const size_t reports = page.reports.size();
  page.view->findNext();  // no matches: nothing happens, nothing is reported
  EXPECT_EQ(page.reports.size(), reports);
}

TEST(PageViewFind, OnlyTheLatestSearchCounts) {
  FindPage page("one two two three three three\n");
  // An empty query reports at once, without a search.
  page.view->find(u"");
  ASSERT_EQ(page.reports.size(), 1u);
  EXPECT_EQ(page.reports[0].count, 0);
  EXPECT_FALSE(page.reports[0].capped);
  page.view->find(u"two");
  page.view->find(u"three");
  ASSERT_TRUE(page.waitForResult(1));
  dispatch::MainQueue::shared().runFor(100ms);
  ASSERT_EQ(page.reports.size(), 2u);
  EXPECT_EQ(page.reports[1].count, 3);
  // A search cleared before it finishes is dropped.
  page.view->find(u"one");
  page.view->clearFind();
  dispatch::MainQueue::shared().runFor(100ms);
  EXPECT_EQ(page.reports.size(), 3u);
  EXPECT_TRUE(page.view->matches().empty());
}

TEST(PageViewFind, ANewFlowRepeatsTheQuery) {
  FindPage page("cat\n");
  page.view->find(u"cat");
  ASSERT_TRUE(page.waitForResult(0));
  page.show("cat and cat\n\ncat\n");
  ASSERT_TRUE(page.waitForResult(1));
  EXPECT_EQ(page.reports.back().count, 3);
  EXPECT_EQ(page.view->decorations().matches.size(), 2u);
}

TEST(PageViewFind, CapsAtFiveThousandMatches) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "a a a a a a a a a\n\n";  // 5400 matches
  FindPage page(text);
  page.view->find(u"A");
  ASSERT_TRUE(page.waitForResult(0));
  EXPECT_EQ(page.reports.back().count, 5000);
  EXPECT_TRUE(page.reports.back().capped);
  EXPECT_EQ(page.view->matches().back().block, 555);
  // Stepping reports whether the list is full.
  page.view->findNext();
  EXPECT_TRUE(page.reports.back().capped);
}

TEST(PageViewFind, FindsAndCopiesAFlowchartsLabels) {
  const std::string fence = "```mermaid\nflowchart LR\n  A -->|go| B\n```";
  FindPage page("Before.\n\n" + fence + "\n\nAfter.\n");
  page.view->find(u"go");
  ASSERT_TRUE(page.waitForResult(0));
  EXPECT_EQ(page.reports.back().count, 1);
  ASSERT_EQ(page.view->matches().size(), 1u);
  EXPECT_EQ(page.view->matches()[0], (PageTextMatch{1, {0, 2}}));
  // The diagram's labels come along for marking; "go" is the edge's, first.
  const auto &labels = page.view->decorations().diagramLabels;
  ASSERT_EQ(labels.count(1), 1u);
  ASSERT_EQ(labels.at(1).size(), 3u);
  EXPECT_EQ(labels.at(1)[0].range, (text::TextRange{0, 2}));
  EXPECT_GT(labels.at(1)[0].frame.size.width, 0);
  // A copy takes the diagram whole, as its fence.
  page.view->selectAll();
  page.view->copy();
  EXPECT_EQ(pasted("text/markdown"), "Before.\n\n" + fence + "\n\nAfter.");
  EXPECT_EQ(pasted("text/plain"), "Before.\n\n" + fence + "\n\nAfter.");
}

}  // namespace
}  // namespace lumard
