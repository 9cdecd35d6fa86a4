// The engine's one stable sort. Orderings of the layered layout compare
// barycentres that may be NaN, which makes the predicate no strict weak order;
// std::sort and std::stable_sort are undefined for such a predicate, so the
// order follows this exact procedure: insertion-sorted runs of 8, then
// bottom-up pairwise merges that take the right head only when it is less.
#pragma once

#include <algorithm>
#include <vector>

namespace lumard::LayeredLayout {

template <typename T, typename Less>
std::vector<T> stableSorted(std::vector<T> items, Less less) {
  const size_t n = items.size();
  if (n < 2) return items;
  constexpr size_t run = 8;
  for (size_t start = 0; start < n; start += run) {
    size_t end = std::min(n, start + run);
    for (size_t i = start + 1; i < end; ++i) {
      T item = std::move(items[i]);
      size_t j = i;
      while (j > start && less(item, items[j - 1])) {
        items[j] = std::move(items[j - 1]);
        --j;
      }
      items[j] = std::move(item);
    }
  }
  if (n <= run) return items;
  std::vector<T> other(n);
  for (size_t width = run; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      size_t mid = std::min(n, left + width), right = std::min(n, left + 2 * width);
      size_t i = left, j = mid, out = left;
      while (i < mid && j < right) {
        if (less(items[j], items[i]))
          other[out++] = std::move(items[j++]);
        else
          other[out++] = std::move(items[i++]);
      }
      while (i < mid) other[out++] = std::move(items[i++]);
      while (j < right) other[out++] = std::move(items[j++]);
    }
    std::swap(items, other);
  }
  return items;
}

}  // namespace lumard::LayeredLayout
