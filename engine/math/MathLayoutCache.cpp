#include "engine/math/MathLayoutCache.h"

#include <functional>

namespace lumard {

size_t MathLayoutCache::Hash::operator()(const Key &key) const noexcept {
  const double size = key.size == 0 ? 0.0 : key.size;  // -0 and +0 alike
  size_t h = std::hash<uint64_t>{}(key.form);
  h = h * 31 + std::hash<std::string>{}(key.source);
  h = h * 31 + std::hash<double>{}(size);
  return h * 31 + size_t(key.faceID) * 2 + size_t(key.display);
}

MathLayoutCache &MathLayoutCache::shared() {
  static MathLayoutCache cache;
  return cache;
}

std::optional<MathBox> MathLayoutCache::get(const Key &key) {
  std::lock_guard lock(mutex_);
  auto found = boxes_.find(key);
  if (found == boxes_.end()) return std::nullopt;
  return found->second;
}

void MathLayoutCache::put(const Key &key, MathBox box) {
  std::lock_guard lock(mutex_);
  if (boxes_.size() > limit) boxes_.clear();
  boxes_.insert_or_assign(key, std::move(box));
}

void MathLayoutCache::clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
}

size_t MathLayoutCache::count() {
  std::lock_guard lock(mutex_);
  return boxes_.size();
}

void MathCaches::clear() { MathLayoutCache::shared().clear(); }

}  // namespace lumard
