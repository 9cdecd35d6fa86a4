/*
 * Fills a set from a string of words or from another set. Both ways keep longest_ up to date,
 * which lets contains turn down longer words without hashing them.
 */
#include "engine/highlight/WordSet.h"

#include <algorithm>

namespace lumard {

void WordSet::insert(std::string_view words) {
  size_t at = 0;
  while (at <= words.size()) {
    size_t space = std::min(words.find(' ', at), words.size());
    if (space > at) {
      std::u16string word(words.begin() + at, words.begin() + space);
      longest_ = std::max(longest_, word.size());
      words_.insert(std::move(word));
    }
    at = space + 1;
  }
}

void WordSet::insert(const WordSet &other) {
  for (const std::u16string &word : other.words_) words_.insert(word);
  longest_ = std::max(longest_, other.longest_);
}

}  // namespace lumard
