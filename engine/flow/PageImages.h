// The image loader of one document. It turns image references (file paths
// inside the document's folder, http and https URLs) into URLs, loads and
// decodes them in the background into bitmaps of at most 1,800 pixels on
// the long side, keeps them in the process's image cache, remembers which
// URLs are loading or failed, and tells its owner once per burst that
// images changed so that the page can be built again.
//
// Every member may be called from any thread; the change notice comes on
// the main queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/flow/ImageCache.h"
#include "engine/flow/ImageLookup.h"
#include "platform/graphics/Geometry.h"

namespace lumard {

namespace net {
class Session;
}

class PageImages final : public ImageLookup, public std::enable_shared_from_this<PageImages> {
 public:
  using Loaded = LoadedImage;

  // Bounds on what one document may make the loader do.
  struct Limits {
    size_t maxFileBytes = 20u * 1024 * 1024;
    size_t maxDownloadBytes = 20u * 1024 * 1024;
    // A whole download, redirects included.
    std::chrono::milliseconds downloadTimeout{60'000};
    // Downloads running at once; the others wait their turn.
    int maxConcurrentDownloads = 6;
    // Downloads over the loader's life; later remote images fail.
    int maxDownloads = 128;
    // Finished loads are announced together after this delay.
    std::chrono::milliseconds changeDelay{80};
  };

  struct Options {
    Limits limits;
    // The process's session and cache when none is given.
    std::shared_ptr<net::Session> session;
    std::shared_ptr<ImageCache> cache;
  };

  // `baseURL` is the document's folder: file references resolve against it
  // and must lie inside it; without one only http and https images resolve.
  // With `cacheOnly`, asking for an image never starts a load.
  static std::shared_ptr<PageImages> make(std::optional<std::filesystem::path> baseURL, bool cacheOnly = false);
  static std::shared_ptr<PageImages> make(std::optional<std::filesystem::path> baseURL, bool cacheOnly,
                                          Options options);

  PageImages(const PageImages &) = delete;
  PageImages &operator=(const PageImages &) = delete;

  // The URL an image reference stands for: an http or https URL unchanged,
  // or the file URL of a path inside the folder, symbolic links resolved.
  std::optional<std::string> resolve(std::u16string_view source) const override;
  bool failed(const std::string &url) const override;
  // Also known while the bitmap is out of the cache, so sizing a page never
  // reloads it.
  std::optional<graphics::Size> naturalSize(const std::string &url) const override;
  // The decoded image when it is in the cache; otherwise none, and a load
  // starts unless the URL is loading or failed (or the loader is cache-only).
  std::shared_ptr<const Loaded> loaded(const std::string &url) const override;

  // Called on the main queue after images finished loading (loaded or
  // failed), once per burst. Hold the listener weakly in it: the loader
  // may outlive a page view.
  void setOnChange(std::function<void()> onChange);

  const std::optional<std::filesystem::path> &baseURL() const { return baseURL_; }
  bool cacheOnly() const { return cacheOnly_; }

  // A decoded image from a file's bytes: SVG (by its first 512 bytes) or a
  // raster format; none when nothing decodes.
  static std::optional<Loaded> decode(const uint8_t *bytes, size_t length);
  static bool isSVG(const uint8_t *bytes, size_t length);

 private:
  enum class Phase { loading, loaded, failed };
  struct State {
    Phase phase = Phase::loading;
    // The natural size, once known; kept when the bitmap leaves the cache.
    std::optional<graphics::Size> size;
  };
  struct Downloads {
    int running = 0;
    int admitted = 0;
    std::deque<std::string> waiting;
  };

  PageImages(std::optional<std::filesystem::path> baseURL, bool cacheOnly, Options options);

  void start(const std::string &url) const;
  void startFile(const std::string &url) const;
  void startDownload(const std::string &url) const;
  void download(const std::string &url) const;
  void downloadEnded() const;
  void finish(const std::string &url, std::optional<Loaded> result) const;
  void scheduleChange() const;

  const std::optional<std::filesystem::path> baseURL_;
  // The folder with its symbolic links resolved: files must lie inside it.
  const std::optional<std::filesystem::path> folder_;
  const bool cacheOnly_;
  const Limits limits_;
  const std::shared_ptr<net::Session> session_;
  const std::shared_ptr<ImageCache> cache_;

  mutable std::mutex statesLock_;
  mutable std::unordered_map<std::string, State> states_;
  mutable std::mutex changeLock_;
  mutable bool changeScheduled_ = false;
  mutable std::mutex downloadsLock_;
  mutable Downloads downloads_;
  mutable std::mutex onChangeLock_;
  std::function<void()> onChange_;
};

}  // namespace lumard
