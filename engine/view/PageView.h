// The one view that shows a page. It owns the current flow and layout, lays
// the flow out (the first screen at once on the main thread, the whole flow
// on a serial queue of its own), publishes what is drawn as one immutable
// snapshot under a lock so that drawing may run on any thread, and keeps the
// first visible block in place across width changes.
//
// Everything but draw runs on the main thread.
//
// The view stage: takes a flow; gives the window's page, laid out, drawn
// and answering the mouse, the keyboard and the menus.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/style/PageColors.h"
#include "engine/text/PageDecorations.h"
#include "engine/draw/PageDrawing.h"
#include "engine/flow/PageFlow.h"
#include "engine/layout/PageLayout.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"

namespace lumard {

class CodeCopyButton;
class PageText;

class PageView : public ui::View {
 public:
  // What one draw reads, replaced whole, never changed in place.
  using Snapshot = PageDrawInputs;
  // A kept reading position: a block and the distance from its top down to
  // the top of the visible rectangle.
  struct Anchor {
    size_t block;
    double offset;
  };

  explicit PageView(PageColors colors);
  ~PageView() override;

  // Shows a flow; with keepPosition the block at the top of the view stays
  // in place. Width: the scroll view's, else the bounds'.
  void show(std::shared_ptr<const PageFlow> flow, bool keepPosition, std::optional<double> width = std::nullopt);
  void relayout(bool keepPosition, std::optional<double> width = std::nullopt);
  // The host calls this after each of its own layout passes.
  void widthDidChange();
  void viewDidEndLiveResize();
  void scrollTo(double y, bool animated);

  const std::shared_ptr<const PageFlow> &flow() const { return flow_; }
  const std::shared_ptr<const PageLayout> &layout() const { return layout_; }
  // Whether the last full layout failed (out of memory or threads); the
  // first screen then stays the page.
  bool layoutFailed() const { return layoutFailed_; }
  // What a relayout lays out: the first screen at once and the whole page
  // later (a window); only the first screen (a first-screen snapshot or a
  // thumbnail, which show nothing below it); or only the whole page, so a
  // long page's two layouts are never held at once (a full snapshot).
  // `depth`: how far down the whole page is laid exactly, the rest
  // estimated (a full snapshot's image is cut there).
  enum class Extent { firstScreenThenWhole, firstScreen, whole };
  void setExtent(Extent extent, double depth = std::numeric_limits<double>::infinity()) {
    extent_ = extent;
    depth_ = depth;
  }
  // Whether the layout on show is the last the latest relayout makes.
  bool layoutSettled() const { return layoutSettled_; }
  const PageColors &colors() const { return colors_; }
  void setColors(PageColors colors);
  bool linkBareURLs() const { return linkBareURLs_; }
  void setLinkBareURLs(bool linkBare);
  const PageDecorations &decorations() const { return decorations_; }
  void setDecorations(PageDecorations decorations);
  // The current drawing snapshot (any thread).
  std::optional<Snapshot> snapshot() const;

  std::function<void(std::shared_ptr<const PageLayout>)> onLayout;
  std::function<void()> onDrawn;
  std::function<void(const std::string &url)> onOpenLink;
  std::function<void(uint32_t node)> onToggleDetails;
  std::function<void(const std::string &)> trace;

  // Any thread: paper, then the snapshot's page within `dirty`. Call
  // signalDrawn on the main thread afterwards.
  void draw(graphics::Context &context, const ui::Rect &dirty) override;
  // Pays the notices owed after a draw that had a snapshot (main thread).
  void signalDrawn();

  bool acceptsFirstResponder() const override { return true; }

  // Hit testing and selection (page coordinates, y down).
  const std::optional<TextSelection> &selection() const { return decorations_.selection; }
  void setSelection(std::optional<TextSelection> selection);
  // The text position under a point; none without laid blocks.
  std::optional<TextPosition> position(ui::Point p) const;
  // The details node a click on the block under the point toggles.
  std::optional<uint32_t> disclosure(ui::Point p) const;
  // The link under the point as written in the text, and the same when it
  // is a usable URL.
  std::optional<std::string> linkDestination(ui::Point p) const;
  std::optional<std::string> link(ui::Point p) const;
  // Scrolls a heading or anchor named by a fragment (without "#") to the
  // top of the view; false when it names nothing.
  bool scrollToAnchor(std::u16string_view fragment);

  bool mouseDown(const ui::Event &event) override;
  bool mouseDragged(const ui::Event &event) override;
  bool mouseUp(const ui::Event &event) override;
  void mouseMoved(const ui::Event &event) override;
  void mouseExited(const ui::Event &event) override;

  // Copy, menu and keyboard.
  void copy();
  // The selection as plain text and as Markdown; false (and the pasteboard
  // untouched) when nothing is selected.
  bool writeSelection(ui::Pasteboard &pasteboard);
  void selectAll();
  // Whether a menu item with this action ("copy", "selectAll") can act.
  bool validateMenuItem(const std::string &action) const;
  std::shared_ptr<ui::Menu> menuForEvent(const ui::Event &event) override;
  bool keyDown(const ui::Event &event) override;
  void scrollPageDown();
  void scrollPageUp();
  void scrollLineDown();
  void scrollLineUp();
  void scrollToBeginningOfDocument();
  void scrollToEndOfDocument();
  // Escape: clears a selection; false (for the views above) without one.
  bool cancelOperation();
  bool animateScrolls() const { return animateScrolls_; }
  void setAnimateScrolls(bool animate) { animateScrolls_ = animate; }

  // Find in page: a search runs in the background and its result arrives
  // on the main queue; onFind hears (matches, current match or -1, capped,
  // one page fraction per match or none when only the current one moved).
  void find(std::u16string query);
  void findNext();
  void findPrevious();
  // Makes a match current (the index wraps) and scrolls to it.
  void showMatch(long index);
  void clearFind();
  const std::vector<PageTextMatch> &matches() const { return matches_; }
  long currentMatch() const { return currentMatch_; }
  std::function<void(long count, long current, bool capped, const std::vector<double> &markers)> onFind;

  // Accessibility: a text area labelled "Document" whose value is the page
  // read as text (formulas and diagrams spoken by their source and
  // description).
  std::u16string accessibleText() const;
  bool isAccessibilityElement() const override { return true; }
  ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::textArea; }
  std::string accessibilityLabel() const override { return "Document"; }
  std::u16string accessibilityValue() const override;
  size_t accessibilityNumberOfCharacters() const override;
  std::u16string accessibilitySelectedText() const override;

  // The copy button over code, formula and diagram blocks.
  std::optional<size_t> codeBlock(ui::Point p) const;
  const std::shared_ptr<CodeCopyButton> &copyButton() const { return copyButton_; }
  std::optional<size_t> copyBlock() const { return copyBlock_; }

 protected:
  std::optional<Anchor> anchorPosition() const;
  void apply(std::shared_ptr<const PageLayout> layout, std::optional<Anchor> anchor);
  void rebuildSnapshot();
  // The scroll view's content width or height, when there is one.
  std::optional<ui::Size> scrollContentSize() const;
  // The scroll view's content width when it has one, else the bounds'.
  double viewWidth() const;

  std::shared_ptr<const PageFlow> flow_;
  std::shared_ptr<const PageLayout> layout_;
  PageColors colors_;
  bool linkBareURLs_ = true;
  PageDecorations decorations_;
  // Built on first need for the current flow (from const queries too).
  mutable std::shared_ptr<const PageText> pageText_;
  mutable std::shared_ptr<const PageFlow> pageTextFlow_;  // the flow pageText_ was built for
  std::u16string lastQuery_;
  std::shared_ptr<const PageFlow> searchedFlow_;  // the flow the last find ran over
  long findGeneration_ = 0;
  std::vector<PageTextMatch> matches_;
  long currentMatch_ = -1;
  bool animateScrolls_ = true;
  std::optional<TextPosition> dragOrigin_;
  bool didDrag_ = false;
  std::shared_ptr<CodeCopyButton> copyButton_;
  std::optional<size_t> copyBlock_;

 private:
  graphics::Color paper() const;

  mutable std::mutex lock_;
  std::optional<Snapshot> snapshot_;
  graphics::Color paper_;  // drawn before the first layout
  long generation_ = 0;
  bool pendingDrawNotice_ = false;
  std::shared_ptr<const PageLayout> pendingLayoutNotice_;
  bool layoutFailed_ = false;
  Extent extent_ = Extent::firstScreenThenWhole;
  double depth_ = std::numeric_limits<double>::infinity();
  bool layoutSettled_ = false;
  // The generation as the layout queue and its workers read it.
  struct PublishedGeneration {
    std::mutex lock;
    long value = 0;
  };
  const std::shared_ptr<PublishedGeneration> published_ = std::make_shared<PublishedGeneration>();
  dispatch::SerialQueue layoutQueue_{"org.lumard.preview.layout"};
  std::weak_ptr<PageView> weakSelf();
  void publishGeneration();

  // The laid line under a point: block, line and where the line is drawn
  // (left end of its baseline, alignment shift included).
  struct LineHit {
    size_t block;
    size_t line;
    ui::Point origin;
  };
  std::optional<LineHit> lineHit(ui::Point p) const;
  // The block under a y, clamped to the last; none without laid blocks.
  std::optional<size_t> blockAt(double y) const;
  // The page text of the current layout's flow, built once per flow.
  std::shared_ptr<const PageText> text() const;
  void applyMatches(std::vector<PageTextMatch> matches, bool capped);
  void hideCopyButton();
  void updateCopyButton(ui::Point p);
  bool copyCodeBlock();
  void scrollBy(double dy);
};

}  // namespace lumard
