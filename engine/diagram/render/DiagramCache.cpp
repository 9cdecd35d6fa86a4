/*
 * Keeps finished scenes in one process-wide map, with the mutex held for each lookup, insertion
 * and count.
 */
#include "engine/diagram/render/DiagramCache.h"

namespace lumard {

DiagramCache &DiagramCache::shared() {
  static DiagramCache cache;
  return cache;
}

std::shared_ptr<const DiagramScene> DiagramCache::get(const Key &key) const {
  std::lock_guard guard(lock_);
  auto found = scenes_.find(key);
  // The caller shares ownership, so a scene in use survives the map being cleared.
  return found == scenes_.end() ? nullptr : found->second;
}

void DiagramCache::put(const Key &key, std::shared_ptr<const DiagramScene> scene) {
  std::lock_guard guard(lock_);
  if (scenes_.size() > capacity) scenes_.clear();
  scenes_[StoredKey{std::u16string(key.source), key.sourceHash, key.faceID, key.size}] = std::move(scene);
}

size_t DiagramCache::count() const {
  std::lock_guard guard(lock_);
  return scenes_.size();
}

}  // namespace lumard
