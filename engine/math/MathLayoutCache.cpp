/*
 * Keeps typeset boxes in two hash maps behind one lock. `get` and `put` both end in `store`, which
 * alone fills the young map and retires it when full, so a box that is used again outlives the
 * next turnover.
 */
#include "engine/math/MathLayoutCache.h"

#include <functional>

#include "engine/math/MathTypesetter.h"

namespace lumard {

size_t MathLayoutCache::Hash::operator()(const Key &key) const noexcept {
  const double size = key.size == 0 ? 0.0 : key.size;  // -0 and +0 alike
  size_t h = std::hash<uint64_t>{}(key.form);
  h = h * 31 + std::hash<std::string>{}(key.source);
  // Equal keys must hash alike, and `==` treats the two zeros as equal.
  h = h * 31 + std::hash<double>{}(size);
  return h * 31 + size_t(key.faceID) * 2 + size_t(key.display);
}

MathLayoutCache &MathLayoutCache::shared() {
  static MathLayoutCache cache;
  return cache;
}

std::optional<MathBox> MathLayoutCache::get(const Key &key) {
  std::lock_guard lock(mutex_);
  if (auto found = young_.find(key); found != young_.end()) return found->second;
  auto found = old_.find(key);
  if (found == old_.end()) return std::nullopt;
  // Met again: it moves to the young generation.
  MathBox box = std::move(found->second);
  // Erased before `store`, which may replace the whole old map and leave `found` dangling.
  old_.erase(found);
  store(key, box);
  return box;
}

void MathLayoutCache::put(const Key &key, MathBox box) {
  std::lock_guard lock(mutex_);
  // Keeps a key in one generation, so `count` never counts it twice.
  old_.erase(key);
  store(key, std::move(box));
}

void MathLayoutCache::store(const Key &key, MathBox box) {
  // Replacing a key already in the young map does not retire it.
  if (young_.size() >= limit && young_.count(key) == 0) {
    old_ = std::move(young_);
    young_ = {};
  }
  young_.insert_or_assign(key, std::move(box));
}

void MathLayoutCache::clear() {
  std::lock_guard lock(mutex_);
  young_.clear();
  old_.clear();
}

size_t MathLayoutCache::count() {
  std::lock_guard lock(mutex_);
  return young_.size() + old_.size();
}

void MathCaches::clear() {
  MathLayoutCache::shared().clear();
  MathTypesetter::clearLines();
}

}  // namespace lumard
