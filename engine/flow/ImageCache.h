// Decoded images by URL, bounded by the bytes of their bitmaps: the least
// recently used entries go first once the total passes the limit. One is
// shared by every loader in the process; tests make their own.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/flow/ImageLookup.h"

namespace lumard {

class ImageCache {
 public:
  static constexpr size_t kDefaultCostLimit = 96u * 1024 * 1024;

  explicit ImageCache(size_t totalCostLimit = kDefaultCostLimit) : limit_(totalCostLimit) {}
  ImageCache(const ImageCache &) = delete;
  ImageCache &operator=(const ImageCache &) = delete;

  // The process's cache, made on first use.
  static ImageCache &shared();

  // The entry, now the most recently used; none when absent or dropped.
  std::shared_ptr<const LoadedImage> object(const std::string &key);
  // Replaces any entry of the key, then drops the least recently used
  // entries (this one last) until the total fits the limit.
  void setObject(const std::string &key, std::shared_ptr<const LoadedImage> value);
  void removeAll();

  size_t totalCost() const;
  size_t count() const;
  size_t totalCostLimit() const { return limit_; }

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const LoadedImage>>;
  void dropLocked(std::list<Entry>::iterator at, std::list<Entry> &into);

  const size_t limit_;
  mutable std::mutex lock_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  size_t total_ = 0;
};

}  // namespace lumard
