/*
 * Keeps images in a list ordered by last use, with a map from key to list position for quick
 * lookup. Reads move an entry to the front, and inserts evict from the back. One mutex guards
 * list, map and running total, which must change together.
 */
#include "engine/flow/ImageCache.h"

namespace lumard {

ImageCache &ImageCache::shared() {
  static ImageCache cache;
  return cache;
}

std::shared_ptr<const LoadedImage> ImageCache::object(const std::string &key) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // Splicing relinks the node without copying, so the iterator stored in the map stays valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

void ImageCache::setObject(const std::string &key, std::shared_ptr<const LoadedImage> value) {
  if (!value) return;
  // Bitmaps are released outside the lock.
  std::list<Entry> dropped;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = index_.find(key);
  // The old entry's cost must leave the total before the new one is added.
  if (found != index_.end()) dropLocked(found->second, dropped);
  total_ += value->cost();
  order_.emplace_front(key, std::move(value));
  index_[key] = order_.begin();
  while (total_ > limit_ && !order_.empty()) dropLocked(std::prev(order_.end()), dropped);
}

void ImageCache::dropLocked(std::list<Entry>::iterator at, std::list<Entry> &into) {
  total_ -= at->second->cost();
  index_.erase(at->first);
  into.splice(into.end(), order_, at);
}

void ImageCache::removeAll() {
  std::list<Entry> dropped;
  std::lock_guard<std::mutex> guard(lock_);
  dropped.swap(order_);
  index_.clear();
  total_ = 0;
}

size_t ImageCache::totalCost() const {
  std::lock_guard<std::mutex> guard(lock_);
  return total_;
}

size_t ImageCache::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return order_.size();
}

}  // namespace lumard
