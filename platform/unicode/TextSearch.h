// Case-insensitive literal search over UTF-16 text: both sides are compared
// under full Unicode case folding (so "STRASSE" finds "Straße"), without
// normalisation, and a match always starts and ends between whole
// characters of the searched text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lumard::unicode {

class CaseInsensitiveSearch {
 public:
  explicit CaseInsensitiveSearch(std::u16string_view query);

  bool isEmpty() const { return folded_.empty(); }

  // Calls `hit(location, length)` (UTF-16 units of `text`, length at least
  // 1) for each match from the start, in order, resuming right after each
  // one so matches never overlap, until `hit` answers false. An empty query
  // finds nothing. Safe to call from several threads at once.
  void forEach(std::u16string_view text, const std::function<bool(size_t, size_t)> &hit) const;

  bool isFound(std::u16string_view text) const;

 private:
  std::u16string folded_;
};

}  // namespace lumard::unicode
