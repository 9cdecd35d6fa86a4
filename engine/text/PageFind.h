// Find in page, apart from the view: the background search that hands its
// result back to the main queue tagged with its generation, and the pure
// steps the view takes with a result (grouping for the decorations, the
// markers, stepping with wrap-around, the scroll target of a match).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/PageDecorations.h"
#include "engine/layout/PageLayout.h"
#include "engine/text/PageText.h"
#include "engine/text/TextSelection.h"

namespace lumard::pagefind {

struct SearchResult {
  long generation = 0;
  // The page text searched: the kept one, or one built for the flow (none
  // only when building it failed; the result is then empty).
  std::shared_ptr<const PageText> pageText;
  std::vector<PageTextMatch> matches;  // at most PageText::matchCap
  bool capped = false;
};

// Searches `flow` for `query` on a global worker, reusing `kept` when it was
// built from this very flow and building a page text otherwise, then calls
// `deliver` on the main queue. Every search runs to its end; `deliver`
// drops a result whose generation is no longer the current one (and holds
// the view weakly, so a view that went away is not touched). For an empty
// query the view applies the empty result itself, without a search.
void search(std::shared_ptr<const PageFlow> flow, std::shared_ptr<const PageText> kept, std::u16string query,
            long generation, std::function<void(SearchResult)> deliver);

// An index wrapped into [0, count): -1 is the last, count is 0; -1 when
// there are no matches.
long wrap(long index, long count);
// The match after the current one (-1: none yet, giving 0).
long next(long current, long count);
// The match before the current one (-1: none yet, giving the last).
long previous(long current, long count);

// The ranges of the matches grouped by block, in match order.
std::map<long, std::vector<text::TextRange>> byBlock(const std::vector<PageTextMatch> &matches);

// The decorations showing a search result: the selection kept, the matches
// by block, no current match, and the labels of the diagram blocks that
// hold matches (`diagramLabels`: the kept page text's, when there is one).
PageDecorations decorations(const std::optional<TextSelection> &selection, const std::vector<PageTextMatch> &matches,
                            const std::map<long, std::vector<DiagramLabel>> *diagramLabels);

// Top of the match's line as a fraction of the page height (0 at the top);
// 0 without a layout or for a block the layout does not hold.
double matchTop(const PageLayout *layout, const PageTextMatch &match);
// matchTop of each match, in order: the markers beside the scroller.
std::vector<double> markers(const PageLayout *layout, const std::vector<PageTextMatch> &matches);

// The y to scroll to so the match's line top sits half a viewport below the
// top of the viewport: `scrollContentHeight` is the enclosing scroll view's
// content height, none without a scroll view (then half a viewport is 300).
double scrollTarget(const PageLayout &layout, const PageTextMatch &match, std::optional<double> scrollContentHeight);

}  // namespace lumard::pagefind
