/*
 * Turns a flow into layouts and a layout into a drawn page. show and width changes lead to
 * relayout, which raises generation_, may lay out the first screen at once and posts the full
 * layout to layoutQueue_; a full result that is still current returns to the main thread. apply
 * then swaps layout_, rebuilds the snapshot, resizes the frame and restores the anchor. draw works
 * from a copy of the snapshot and posts signalDrawn, which pays the notices held back until a
 * draw. lock_ guards snapshot_ and paper_, the state draw shares with the main thread.
 */
#include "engine/view/PageView.h"

#include <chrono>
#include <cmath>

#include "engine/view/CodeCopyButton.h"
#include "engine/draw/PageDrawing.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/ScrollView.h"

namespace lumard {

namespace {

constexpr double defaultVisibleHeight = 800;
constexpr double widthJitter = 0.5;

}  // namespace

PageView::PageView(PageColors colors) : colors_(std::move(colors)), paper_(colors_.paper) {
  setPointerTracking(ui::trackEnteredAndExited | ui::trackMoved);
  copyButton_ = std::make_shared<CodeCopyButton>();
  copyButton_->setColors(colors_);
  copyButton_->updateAppearance();
  copyButton_->setHidden(true);
  // The button is our subview; the destructor unhooks these before it can
  // outlive us.
  copyButton_->onCopy = [this] { return copyCodeBlock(); };
  copyButton_->onExit = [this] {
    // Leaving the button may still leave the pointer over its block, so the pointer's place is
    // looked up afresh.
    if (auto p = pointerLocation()) updateCopyButton(*p);
  };
  addSubview(copyButton_);
}

PageView::~PageView() {
  copyButton_->onCopy = nullptr;
  copyButton_->onExit = nullptr;
}

std::weak_ptr<PageView> PageView::weakSelf() {
  return std::static_pointer_cast<PageView>(shared_from_this());
}

void PageView::publishGeneration() {
  // The layout job holds its own reference to published_, so it can read the value even when the
  // view is gone.
  std::lock_guard lock(published_->lock);
  published_->value = generation_;
}

double PageView::viewWidth() const {
  const auto content = scrollContentSize();
  return content && content->width > 0 ? content->width : bounds().size.width;
}

std::optional<ui::Size> PageView::scrollContentSize() const {
  if (const ui::ScrollView *scroll = enclosingScrollView()) return scroll->contentSize();
  return std::nullopt;
}

void PageView::setColors(PageColors colors) {
  colors_ = std::move(colors);
  copyButton_->setColors(colors_);
  copyButton_->updateAppearance();
  {
    // draw may read paper_ on another thread through paper() while no snapshot exists.
    std::lock_guard lock(lock_);
    paper_ = colors_.paper;
  }
  if (layout_) rebuildSnapshot();
  pendingDrawNotice_ = true;
  setNeedsDisplay();
}

void PageView::setLinkBareURLs(bool linkBare) {
  if (linkBare == linkBareURLs_) return;
  linkBareURLs_ = linkBare;
  if (layout_) rebuildSnapshot();
  setNeedsDisplay();
}

void PageView::setDecorations(PageDecorations decorations) {
  decorations_ = std::move(decorations);
  if (layout_) rebuildSnapshot();
  setNeedsDisplay();
}

std::optional<PageView::Snapshot> PageView::snapshot() const {
  std::lock_guard lock(lock_);
  return snapshot_;
}

graphics::Color PageView::paper() const {
  std::lock_guard lock(lock_);
  return snapshot_ ? snapshot_->colors.paper : paper_;
}

void PageView::rebuildSnapshot() {
  // Copied before the lock is taken, as these members belong to the main thread; a drawing thread
  // then waits only for the swap.
  Snapshot made{layout_, colors_, linkBareURLs_, decorations_};
  std::lock_guard lock(lock_);
  snapshot_ = std::move(made);
}

void PageView::show(std::shared_ptr<const PageFlow> flow, bool keepPosition, std::optional<double> width) {
  const bool sameDocument = flow_ && flow && flow_->document == flow->document;
  flow_ = std::move(flow);
  hideCopyButton();
  // A selection is kept as block indices and offsets, which mean nothing in another document's
  // text.
  if (!sameDocument) setDecorations(PageDecorations{});
  relayout(keepPosition, width);
  if (!lastQuery_.empty()) find(lastQuery_);
}

void PageView::relayout(bool keepPosition, std::optional<double> width) {
  if (!flow_) return;
  const double w = width.value_or(viewWidth());
  // Also turns away NaN. Returning before generation_ is raised keeps a full layout already under
  // way valid.
  if (!(w > 0)) return;
  ++generation_;
  publishGeneration();
  layoutFailed_ = false;
  layoutSettled_ = false;
  std::optional<Anchor> anchor = keepPosition ? anchorPosition() : std::nullopt;
  const auto content = scrollContentSize();
  const double visibleHeight = content ? content->height : defaultVisibleHeight;
  pendingDrawNotice_ = true;
  // A reader who has scrolled down has an anchor, so the old layout stays on show until the full
  // one can put that block back. At the top, or with no layout yet, the first screen is laid out
  // right away.
  if (extent_ != Extent::whole && (!anchor || !layout_ || extent_ == Extent::firstScreen)) {
    if (trace) trace("firstScreen start");
    auto first = PageLayout::firstScreen(flow_, w, visibleHeight);
    const bool complete = first->isComplete;
    apply(std::move(first), std::nullopt);
    if (complete || extent_ == Extent::firstScreen) {
      layoutSettled_ = true;
      return;
    }
    anchor.reset();
  }
  // The full layout runs on the view's own queue; it stops early once a
  // newer relayout has begun, and its result is dropped if one has. What it
  // reports goes through the view: its callbacks may capture an owner that
  // is gone once the view is.
  auto flow = flow_;
  auto view = weakSelf();
  auto published = published_;
  const long generation = generation_;
  const double depth = depth_;
  layoutQueue_.post([flow, w, view, published, generation, anchor, depth] {
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<const PageLayout> full;
    try {
      full = PageLayout::full(
          flow, w,
          [&] {
            // This runs off the main thread, so it compares against the published value and leaves
            // generation_ alone.
            if (view.expired()) return true;
            std::lock_guard lock(published->lock);
            return published->value != generation;
          },
          depth);
    } catch (const std::exception &error) {
      // Out of memory or threads: the first screen stays on show, and the
      // view says the page could not be laid out whole.
      const std::string reason = error.what();
      dispatch::MainQueue::shared().post([view, generation, reason] {
        auto self = view.lock();
        if (!self) return;
        if (self->generation_ == generation) self->layoutFailed_ = true;
        if (self->trace) self->trace("full layout failed: " + reason);
      });
    }
    if (full) {
      dispatch::MainQueue::shared().post([view, full, generation, anchor] {
        auto self = view.lock();
        // Checked again here because a newer relayout may have begun after the job finished but
        // before this task ran.
        if (self && self->generation_ == generation) {
          self->apply(full, anchor);
          self->layoutSettled_ = true;
        }
      });
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    dispatch::MainQueue::shared().post([view, ms] {
      auto self = view.lock();
      if (self && self->trace) self->trace("full layout took " + std::to_string(ms.count()) + " ms");
    });
  });
}

void PageView::widthDidChange() {
  if (!layout_) return;
  const double w = viewWidth();
  if (w > 0 && std::abs(w - layout_->viewWidth) > widthJitter) relayout(true);
}

void PageView::viewDidEndLiveResize() { relayout(true); }

void PageView::scrollTo(double y, bool animated) {
  ui::ScrollView *scroll = enclosingScrollView();
  if (!scroll) return;
  // With a frame 2000 high and 800 visible the limit is 1200, so a y of 1500 lands at 1200; a page
  // that fits gives 0.
  const double limit = std::max(frame().size.height - scroll->contentSize().height, 0.0);
  scroll->scrollTo({0, std::clamp(y, 0.0, limit)}, animated);
}

std::optional<PageView::Anchor> PageView::anchorPosition() const {
  if (!layout_ || layout_->tops.empty()) return std::nullopt;
  const double y = visibleRect().minY();
  if (!(y > 1)) return std::nullopt;  // at the top: lay the first screen out again
  // With tops[3] at 900 and y at 940 the anchor is {3, 40}; if the new layout puts block 3 at
  // 1100, apply scrolls to 1140.
  const size_t block = std::min(layout_->firstBlock(y), layout_->tops.size() - 1);
  return Anchor{block, y - layout_->tops[block]};
}

void PageView::apply(std::shared_ptr<const PageLayout> layout, std::optional<Anchor> anchor) {
  if (trace) trace(std::string("apply ") + (layout->isComplete ? "complete" : "first") + " start");
  publishGeneration();
  layout_ = std::move(layout);
  // A relayout of the same flow keeps the page text, which depends on the flow and not on the
  // width.
  if (pageText_ && pageTextFlow_ != layout_->flow) {
    pageText_.reset();
    pageTextFlow_.reset();
  }
  rebuildSnapshot();
  const auto content = scrollContentSize();
  const ui::Size size{layout_->viewWidth, std::max(layout_->totalHeight, content ? content->height : 0.0)};
  // Has to come before the scroll below, since scrollTo clamps against the frame's height.
  if (!(frame().size == size)) setFrameSize(size);
  if (anchor && anchor->block < layout_->laid.size()) scrollTo(layout_->tops[anchor->block] + anchor->offset, false);
  setNeedsDisplay();
  // These layouts are announced from signalDrawn, after a draw; a later apply that also waits
  // replaces the one still owed.
  if (!layout_->isComplete || pendingDrawNotice_) {
    pendingLayoutNotice_ = layout_;
  } else if (onLayout) {
    onLayout(layout_);
  }
  // A search made while the previous flow was still on show ran over it.
  if (!lastQuery_.empty() && searchedFlow_ != layout_->flow) find(lastQuery_);
  if (trace) trace("apply end");
}

void PageView::signalDrawn() {
  if (pendingDrawNotice_) {
    // Cleared before the call, so that a setColors made inside onDrawn can ask for another notice.
    pendingDrawNotice_ = false;
    if (onDrawn) onDrawn();
  }
  if (pendingLayoutNotice_) {
    auto notice = std::move(pendingLayoutNotice_);
    pendingLayoutNotice_.reset();
    // A layout replaced since the notice was put off is no longer announced.
    if (notice == layout_ && onLayout) onLayout(notice);
  }
}

void PageView::draw(graphics::Context &context, const ui::Rect &dirty) {
  // The copy keeps its layout alive while drawing, even if the main thread swaps in a new snapshot
  // meanwhile.
  const std::optional<Snapshot> drawn = snapshot();
  if (!drawn) {
    context.setFillColor(paper());
    context.fillRect(dirty);
    return;
  }
  PageDrawing::drawPage(*drawn, context, dirty);
  // Callbacks and pending notices belong to the main thread, so the draw only posts there.
  auto view = weakSelf();
  dispatch::MainQueue::shared().post([view] {
    if (auto self = view.lock()) self->signalDrawn();
  });
}

}  // namespace lumard
