/*
 * Keeps measured word widths behind one mutex, which find also takes because it counts look-ups
 * and hits in the shared stats.
 */
#include "engine/layout/WordWidthCache.h"

#include <functional>

namespace lumard {

size_t WordKeyHash::operator()(const WordKey &key) const noexcept {
  size_t h = std::hash<std::string>{}(key.word);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<int>{}(key.faces));
  mix(TextBuilder::FontKeyHash{}(key.font));
  mix(std::hash<double>{}(key.kern == 0 ? 0.0 : key.kern));  // -0 and +0 are equal keys
  return h;
}

WordWidthCache &WordWidthCache::shared() {
  static WordWidthCache cache(sharedLimit);
  return cache;
}

std::optional<double> WordWidthCache::find(const WordKey &key) const {
  std::lock_guard guard(lock_);
  ++stats_.lookups;
  auto it = widths_.find(key);
  if (it == widths_.end()) return std::nullopt;
  ++stats_.hits;
  // The width is copied out under the lock, so a later clear cannot touch it.
  return it->second;
}

void WordWidthCache::store(const WordKey &key, double width) {
  std::lock_guard guard(lock_);
  // Tested before inserting, so the map can reach limit_ + 1 entries: with a limit of 2, a fourth
  // distinct key empties it and is stored alone.
  if (widths_.size() > limit_) widths_.clear();
  widths_.insert_or_assign(key, width);
}

WordWidthCache::Stats WordWidthCache::stats() const {
  std::lock_guard guard(lock_);
  return stats_;
}

size_t WordWidthCache::size() const {
  std::lock_guard guard(lock_);
  return widths_.size();
}

}  // namespace lumard
