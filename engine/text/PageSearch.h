// Case-insensitive search of a page's block strings and of the TeX of their
// formulas, in chunks of 256 blocks over the worker pool, with a cap on the
// matches returned.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/PageDecorations.h"
#include "engine/text/PageTextFormula.h"

namespace lumard::pagesearch {

inline constexpr size_t chunkSize = 256;

struct Result {
  std::vector<PageTextMatch> matches;  // in (block, location) order
  bool capped = false;                 // more than `cap` matches were found
  bool operator==(const Result &) const = default;
};

// Matches of `query` in each block string, never overlapping, and one match
// over a formula's characters for each formula whose TeX holds the query.
// An empty query finds nothing. At most `cap` matches are returned.
Result find(std::span<const std::u16string> blocks, const std::map<long, std::vector<PageTextFormula>> &formulas,
            std::u16string_view query, size_t cap);

}  // namespace lumard::pagesearch
