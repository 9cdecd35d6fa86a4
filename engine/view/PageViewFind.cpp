// Find in page: a background search per query, its matches drawn over the
// text, and stepping through them with wrap-around.
#include "engine/text/PageFind.h"
#include "engine/text/PageText.h"
#include "engine/view/PageView.h"

namespace lumard {

// Starts one search and returns at once. Matches come back through applyMatches, straight away
// when there is nothing to search and otherwise from the callback.
void PageView::find(std::u16string query) {
  lastQuery_ = std::move(query);
  const long generation = ++findGeneration_;
  searchedFlow_ = layout_ ? layout_->flow : nullptr;
  // The generation is already raised here, so a search still running cannot bring its old matches
  // back.
  if (lastQuery_.empty() || !layout_) return applyMatches({}, false);
  // Kept page text is reused only if it was built from this very flow, since matches in another
  // flow's text would point at the wrong blocks.
  auto kept = pageText_ && pageTextFlow_ == layout_->flow ? pageText_ : nullptr;
  auto view = weakSelf();
  pagefind::search(layout_->flow, std::move(kept), lastQuery_, generation, [view](pagefind::SearchResult result) {
    auto self = view.lock();
    if (!self || self->findGeneration_ != result.generation) return;  // a newer search or a clear came
    if (result.pageText) {
      self->pageText_ = result.pageText;
      self->pageTextFlow_ = result.pageText->flow;
    }
    self->applyMatches(std::move(result.matches), result.capped);
  });
}

void PageView::applyMatches(std::vector<PageTextMatch> matches, bool capped) {
  matches_ = std::move(matches);
  currentMatch_ = -1;
  // The diagram labels are read from pageText_, so the search callback stores that before it calls
  // here.
  setDecorations(pagefind::decorations(selection(), matches_, pageText_ ? &pageText_->diagramLabels : nullptr));
  if (onFind) onFind(long(matches_.size()), -1, capped, pagefind::markers(layout_.get(), matches_));
}

void PageView::showMatch(long index) {
  const long count = long(matches_.size());
  if (count == 0) return;
  currentMatch_ = pagefind::wrap(index, count);
  const PageTextMatch &match = matches_[size_t(currentMatch_)];
  // Working on a copy of the decorations keeps the selection and the other matches as they are
  // drawn.
  PageDecorations changed = decorations_;
  changed.current = match;
  setDecorations(std::move(changed));
  if (layout_) {
    const auto content = scrollContentSize();
    scrollTo(pagefind::scrollTarget(*layout_, match, content ? std::optional(content->height) : std::nullopt),
             animateScrolls_);
  }
  if (onFind) onFind(count, currentMatch_, size_t(count) >= PageText::matchCap, {});
}

void PageView::findNext() { showMatch(pagefind::next(currentMatch_, long(matches_.size()))); }

void PageView::findPrevious() { showMatch(pagefind::previous(currentMatch_, long(matches_.size()))); }

void PageView::clearFind() {
  lastQuery_.clear();
  ++findGeneration_;
  matches_.clear();
  currentMatch_ = -1;
  // Only the selection is carried over. The page text stays cached for the next query on the same
  // flow.
  setDecorations(PageDecorations{selection()});
  if (onFind) onFind(0, -1, false, {});
}

}  // namespace lumard
