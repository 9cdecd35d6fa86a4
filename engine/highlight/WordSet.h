// A set of words looked up through a view of UTF-16 code units, so a scanned
// word is never copied to be looked up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace lumard {

class WordSet {
 public:
  WordSet() = default;
  // The words of one string separated by single spaces; empty pieces are
  // dropped. The words are ASCII.
  explicit WordSet(std::string_view words) { insert(words); }

  void insert(std::string_view words);
  void insert(const WordSet &other);
  bool contains(std::u16string_view word) const {
    if (word.size() > longest_ || word.empty()) return false;
    return words_.find(word) != words_.end();
  }
  size_t size() const { return words_.size(); }
  size_t longest() const { return longest_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view word) const noexcept {
      // FNV-1a over the code units: words are short, so this beats a
      // general-purpose hash.
      size_t h = 14695981039346656037ull;
      for (char16_t c : word) h = (h ^ c) * 1099511628211ull;
      return h;
    }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return a == b; }
  };
  std::unordered_set<std::u16string, Hash, Equal> words_;
  size_t longest_ = 0;
};

}  // namespace lumard
