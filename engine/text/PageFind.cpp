/*
 * Runs a page search off the main queue and turns its matches into what the view shows. search
 * builds or reuses a page text on a worker, then posts the result to the main queue, where deliver
 * receives it. The other functions keep no state: they step through match indices, group matches
 * by block and place them in the layout. markers and scrollTarget both rest on matchTop, so a
 * marker and the scroll position agree on where a match is.
 */
#include "engine/text/PageFind.h"

#include <algorithm>
#include <exception>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkerPool.h"

namespace lumard::pagefind {

void search(std::shared_ptr<const PageFlow> flow, std::shared_ptr<const PageText> kept, std::u16string query,
            long generation, std::function<void(SearchResult)> deliver) {
  // The test is for the same flow object, not equal content. Matches are block indices and
  // offsets, so they only fit the flow they were found in.
  if (kept && kept->flow != flow) kept = nullptr;
  dispatch::postGlobal([flow = std::move(flow), kept = std::move(kept), query = std::move(query), generation,
                        deliver = std::move(deliver)]() mutable {
    SearchResult result;
    result.generation = generation;
    try {
      result.pageText = kept ? std::move(kept) : std::make_shared<const PageText>(flow);
      PageText::FindResult found = result.pageText->find(query);
      result.matches = std::move(found.matches);
      result.capped = found.capped;
    } catch (const std::exception &) {
      // Out of memory on a huge page: report nothing found rather than end
      // the worker.
      result = SearchResult{generation, nullptr, {}, false};
    }
    // This post also follows a caught failure, with the generation intact, so the receiver can
    // still tell which search ended.
    dispatch::MainQueue::shared().post(
        [deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(std::move(result)); });
  });
}

long wrap(long index, long count) {
  if (count <= 0) return -1;
  // The remainder keeps the sign of the index in C++, hence the second step: for -1 of 5 it is -1,
  // then 4.
  return ((index % count) + count) % count;
}

long next(long current, long count) { return wrap(current + 1, count); }

// With 5 matches, both -1 (no current match) and 0 lead to 4.
long previous(long current, long count) { return wrap((current < 0 ? count : current) - 1, count); }

std::map<long, std::vector<text::TextRange>> byBlock(const std::vector<PageTextMatch> &matches) {
  std::map<long, std::vector<text::TextRange>> grouped;
  for (const PageTextMatch &match : matches) grouped[match.block].push_back(match.range);
  return grouped;
}

PageDecorations decorations(const std::optional<TextSelection> &selection, const std::vector<PageTextMatch> &matches,
                            const std::map<long, std::vector<DiagramLabel>> *diagramLabels) {
  PageDecorations out;
  out.selection = selection;
  out.matches = byBlock(matches);
  if (diagramLabels) {
    // Going through the matched blocks keeps labels of diagrams without a match out of the
    // decorations.
    for (const auto &[block, ranges] : out.matches) {
      auto labels = diagramLabels->find(block);
      if (labels != diagramLabels->end()) out.diagramLabels[block] = labels->second;
    }
  }
  return out;
}

double matchTop(const PageLayout *layout, const PageTextMatch &match) {
  if (!layout || match.block < 0 || size_t(match.block) >= layout->tops.size()) return 0;
  const double top = layout->tops[size_t(match.block)];
  // The block's top stands if no line qualifies. The loop below has no early exit and each later
  // line overwrites y, so it counts on lines being in text order.
  double y = top;
  if (size_t(match.block) < layout->laid.size()) {
    // The last line starting at or before the match holds it.
    for (const LineBox &line : layout->laid[size_t(match.block)].lines)
      if (line.range.location <= match.range.location) y = top + line.origin.y - line.ascent;
  }
  // The floor of 1 keeps an empty page from dividing by zero.
  return y / std::max(layout->totalHeight, 1.0);
}

std::vector<double> markers(const PageLayout *layout, const std::vector<PageTextMatch> &matches) {
  std::vector<double> out;
  out.reserve(matches.size());
  for (const PageTextMatch &match : matches) out.push_back(matchTop(layout, match));
  return out;
}

double scrollTarget(const PageLayout &layout, const PageTextMatch &match, std::optional<double> scrollContentHeight) {
  const double half = scrollContentHeight ? *scrollContentHeight / 2 : 300;
  // The fraction is turned back into points: halfway down a 2000 point page in an 800 point
  // viewport gives 600. The result is not clamped, so a match at the very top gives -400.
  return matchTop(&layout, match) * layout.totalHeight - half;
}

}  // namespace lumard::pagefind
