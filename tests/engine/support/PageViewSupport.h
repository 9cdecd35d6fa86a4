// A page view in a headless window for the interaction tests: a scroll
// view whose document view is the page view, with helpers that find the
// window point over a text position.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FlowSupport.h"
#include "engine/style/PageColors.h"
#include "engine/view/PageView.h"
#include "page/LumardThemeDefinition.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace lumard::test {

using ui::Point;

// Puts Markdown through flow and layout in a window, then lets a test aim at text and read back
// what the view did. The constructor wires window, scroll view and page view before the first
// show, which waits for a complete layout; the point helpers read that layout. The callbacks
// capture this, so a Page must stay where it was built.
struct Page {
  explicit Page(const std::string &markdown, ui::Size size = {800, 600}) : window(size) {
    window.setContentView(scroll);
    scroll->setDocumentView(view);
    view->setAnimateScrolls(false);
    view->onOpenLink = [this](const std::string &url) { opened.push_back(url); };
    view->onToggleDetails = [this](uint32_t node) { toggled.push_back(node); };
    show(markdown);
    ui::Pasteboard::setGeneral(nullptr);
  }
  void show(const std::string &markdown) {
    view->show(std::make_shared<const PageFlow>(MarkdownDocument::make(markdown), test::readerStyle()), false);
    // Layout finishes through the main queue, so it is pumped here; after 20 seconds the
    // expectation fails but the test runs on.
    EXPECT_TRUE(dispatch::MainQueue::shared().runUntil(
        [&] { return view->layout() && view->layout()->isComplete; }, std::chrono::seconds(20)));
  }
  const PageLayout &layout() const { return *view->layout(); }
  // The window point over the caret before `offset` of a block's text,
  // half way up its line.
  Point at(long block, long offset) const {
    const PageLayout &l = layout();
    const auto render = l.render(size_t(block));
    const LaidBlock &laid = l.laid[size_t(block)];
    // Picks the last line starting at or before the offset: with lines starting at 0 and 10,
    // offset 9 gives the first and 10 the second. The block needs at least one line.
    size_t k = 0;
    while (k + 1 < laid.lines.size() && laid.lines[k + 1].range.location <= offset) ++k;
    const LineBox &line = laid.lines[k];
    const double x = l.contentX + l.flow->blocks()[size_t(block)].indent + laid.contentInset + line.origin.x +
                     render->line(k).offsetForStringIndex(offset);
    // The origin is the baseline and y grows downwards: baseline 20 with ascent 15 gives 12.5
    // below the block's top.
    return view->convertToWindow(Point{x, l.tops[size_t(block)] + line.origin.y - line.ascent * 0.5});
  }
  Point page(Point p) const { return view->convertToWindow(p); }
  std::optional<TextSelection> selection() const { return view->selection(); }
  double scrollY() const { return scroll->scrollOffset().y; }

  ui::Window window;
  std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>();
  std::shared_ptr<PageView> view = std::make_shared<PageView>(PageColors(page::LumardThemeDefinition::lumardLight()));
  // Links in the order opened; a later show does not clear them.
  std::vector<std::string> opened;
  std::vector<uint32_t> toggled;
};

inline TextSelection sel(long b0, long o0, long b1, long o1) { return {{b0, o0}, {b1, o1}}; }

// The blank line after each paragraph makes it a block of its own, so block i holds "Paragraph i".
inline std::string paragraphs(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "Paragraph " + std::to_string(i) + " with some words in it.\n\n";
  return text;
}

}  // namespace lumard::test
