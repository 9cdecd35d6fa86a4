#include "engine/text/PageSearch.h"

#include <algorithm>

#include "platform/dispatch/ConcurrentPerform.h"
#include "platform/unicode/TextSearch.h"

namespace lumard::pagesearch {
namespace {

void searchChunk(std::span<const std::u16string> blocks, size_t first, size_t last,
                 const std::map<long, std::vector<PageTextFormula>> &formulas,
                 const unicode::CaseInsensitiveSearch &search, size_t cap, std::vector<PageTextMatch> &list) {
  for (size_t b = first; b < last; ++b) {
    const long block = long(b);
    const size_t blockStart = list.size();
    // A chunk stops growing once it holds the cap: the append that finds
    // the list full is its block's last.
    search.forEach(blocks[b], [&](size_t location, size_t length) {
      const bool full = list.size() >= cap;
      list.push_back({block, {long(location), long(length)}});
      return !full;
    });
    auto entry = formulas.find(block);
    if (entry == formulas.end()) continue;
    bool added = false;
    for (const PageTextFormula &formula : entry->second) {
      if (!search.isFound(formula.tex)) continue;
      list.push_back({block, formula.range});
      added = true;
    }
    // Earlier blocks are in order already; only this block's matches mix.
    if (added)
      std::stable_sort(list.begin() + long(blockStart), list.end(),
                       [](const PageTextMatch &a, const PageTextMatch &b) { return a.range.location < b.range.location; });
  }
}

}  // namespace

Result find(std::span<const std::u16string> blocks, const std::map<long, std::vector<PageTextFormula>> &formulas,
            std::u16string_view query, size_t cap) {
  const unicode::CaseInsensitiveSearch search(query);
  if (search.isEmpty() || blocks.empty()) return {};
  const size_t chunks = (blocks.size() + chunkSize - 1) / chunkSize;
  // Each chunk fills only its own list, so no lock is needed.
  std::vector<std::vector<PageTextMatch>> lists(chunks);
  dispatch::concurrentPerform(chunks, [&](size_t c) {
    const size_t first = c * chunkSize;
    searchChunk(blocks, first, std::min(first + chunkSize, blocks.size()), formulas, search, cap, lists[c]);
  });

  Result result;
  for (std::vector<PageTextMatch> &list : lists) {
    if (result.matches.size() + list.size() > cap) {
      result.capped = true;
      list.resize(cap - result.matches.size());
    }
    result.matches.insert(result.matches.end(), list.begin(), list.end());
    if (result.capped) break;
  }
  return result;
}

}  // namespace lumard::pagesearch
