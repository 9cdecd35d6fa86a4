#include "engine/flow/PageImages.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "engine/document/SourceFile.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/SvgImage.h"
#include "platform/net/Fetch.h"
#include "platform/unicode/Percent.h"
#include "platform/unicode/Utf.h"

namespace lumard {

namespace {

namespace fs = std::filesystem;

// Long side of a decoded bitmap, and how far an SVG may be scaled up.
constexpr int kMaxPixelSize = 1800;
constexpr double kMaxSvgScale = 3;
constexpr size_t kSvgSniffBytes = 512;
constexpr std::string_view kFileScheme = "file://";

// Spaces and tabs: white space that is not a line break.
bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::u16string_view trimBlanks(std::u16string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The scheme of "scheme:rest", lower-cased; none when the text has none.
std::optional<std::string> schemeOf(std::string_view text) {
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !isAlpha(text[0])) return std::nullopt;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') {
      std::string scheme(text.substr(0, i));
      std::transform(scheme.begin(), scheme.end(), scheme.begin(), asciiLower);
      return scheme;
    }
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

// The first non-empty piece before `separator`; the text itself when every
// piece is empty. Drops a query or fragment, skips a leading one.
std::string_view firstPiece(std::string_view text, char separator) {
  size_t start = text.find_first_not_of(separator);
  if (start == std::string_view::npos) return text;
  size_t end = text.find(separator, start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool isInside(const fs::path &path, const fs::path &folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() && p != path.end();
}

std::string fileURL(const fs::path &path) {
  static const char *hex = "0123456789ABCDEF";
  std::string url(kFileScheme);
  for (unsigned char c : path.native()) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url.push_back(char(c));
    } else {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = asciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of a file URL this loader made, byte for byte (a folder's name
// need not be UTF-8); none for anything else.
std::optional<fs::path> pathOfFileURL(std::string_view url) {
  if (url.substr(0, kFileScheme.size()) != kFileScheme) return std::nullopt;
  std::string path;
  for (size_t i = kFileScheme.size(); i < url.size(); ++i) {
    if (url[i] != '%') {
      path.push_back(url[i]);
      continue;
    }
    if (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0) return std::nullopt;
    path.push_back(char(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2])));
    i += 2;
  }
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  return fs::path(path);
}

// Links inside an SVG image lead nowhere from a bitmap: opening anchor tags
// ("<a" then a non-word character, up to ">") and "</a>" go, their contents
// stay.
std::string removeAnchors(const std::string &svg) {
  auto isWord = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::string out;
  out.reserve(svg.size());
  for (size_t i = 0; i < svg.size();) {
    if (svg.compare(i, 4, "</a>") == 0) {
      i += 4;
      continue;
    }
    if (svg.compare(i, 2, "<a") == 0 && (i + 2 == svg.size() || !isWord(svg[i + 2]))) {
      size_t close = svg.find('>', i + 2);
      if (close != std::string::npos) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(svg[i++]);
  }
  return out;
}

std::optional<LoadedImage> decodeSVG(const uint8_t *bytes, size_t length) {
  std::string text = unicode::encodeUtf8(
      unicode::decodeUtf8(std::string_view(reinterpret_cast<const char *>(bytes), length)));
  text = removeAnchors(text);
  auto svg = graphics::SvgImage::load(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  if (!svg) return std::nullopt;
  const graphics::Size size = svg->size();
  if (!(size.width > 0) || !(size.height > 0)) return std::nullopt;
  const double k = std::min(kMaxPixelSize / std::max(size.width, size.height), kMaxSvgScale);
  const double w = std::ceil(size.width * k), h = std::ceil(size.height * k);
  if (!(w >= 1 && w <= kMaxPixelSize && h >= 1 && h <= kMaxPixelSize)) return std::nullopt;
  graphics::Image image = svg->render(static_cast<int>(w), static_cast<int>(h));
  if (image.isNull()) return std::nullopt;
  return LoadedImage{size, std::move(image)};
}

// The bytes of a file inside `folder`, or none. The path is resolved again
// here, as a link may have changed since the reference was resolved; the
// file must be regular (opening never blocks on a FIFO or device) and small
// enough.
std::optional<std::string> readImageFile(const fs::path &path, const fs::path &folder, size_t cap) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (error || !isInside(real, folder)) return std::nullopt;
  try {
    return readSourceFile(real, cap);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

}  // namespace

std::shared_ptr<PageImages> PageImages::make(std::optional<fs::path> baseURL, bool cacheOnly) {
  return make(std::move(baseURL), cacheOnly, Options{});
}

std::shared_ptr<PageImages> PageImages::make(std::optional<fs::path> baseURL, bool cacheOnly, Options options) {
  return std::shared_ptr<PageImages>(new PageImages(std::move(baseURL), cacheOnly, std::move(options)));
}

namespace {

std::optional<fs::path> canonicalFolder(const std::optional<fs::path> &base) {
  if (!base) return std::nullopt;
  std::error_code error;
  fs::path absolute = fs::absolute(*base, error);
  if (error) return std::nullopt;
  fs::path folder = fs::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return folder;
}

std::shared_ptr<net::Session> sharedSession() {
  return std::shared_ptr<net::Session>(&net::Session::shared(), [](net::Session *) {});
}

std::shared_ptr<ImageCache> sharedCache() {
  return std::shared_ptr<ImageCache>(&ImageCache::shared(), [](ImageCache *) {});
}

}  // namespace

PageImages::PageImages(std::optional<fs::path> baseURL, bool cacheOnly, Options options)
    : baseURL_(std::move(baseURL)),
      folder_(canonicalFolder(baseURL_)),
      cacheOnly_(cacheOnly),
      limits_(options.limits),
      session_(options.session ? std::move(options.session) : sharedSession()),
      cache_(options.cache ? std::move(options.cache) : sharedCache()) {}

std::optional<std::string> PageImages::resolve(std::u16string_view source) const {
  const std::u16string_view trimmed = trimBlanks(source);
  if (trimmed.empty()) return std::nullopt;
  const std::string text = unicode::encodeUtf8(trimmed);
  if (auto scheme = schemeOf(text)) {
    if (*scheme == "http" || *scheme == "https") return text;
    return std::nullopt;
  }
  if (!folder_) return std::nullopt;

  std::string_view piece = firstPiece(firstPiece(text, '#'), '?');
  std::string decoded = unicode::removePercentEncoding(piece).value_or(std::string(piece));
  // A NUL would cut the path short in every system call.
  if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;

  fs::path path(decoded);
  if (path.is_relative()) path = *folder_ / path;
  std::error_code error;
  // Dot segments go first, as in a URL; then symbolic links are followed as
  // far as the path exists, so a link cannot lead out of the folder.
  path = fs::weakly_canonical(path.lexically_normal(), error);
  if (error || !isInside(path, *folder_)) return std::nullopt;
  return fileURL(path);
}

bool PageImages::failed(const std::string &url) const {
  std::lock_guard<std::mutex> guard(statesLock_);
  auto found = states_.find(url);
  return found != states_.end() && found->second.phase == Phase::failed;
}

std::optional<graphics::Size> PageImages::naturalSize(const std::string &url) const {
  if (auto hit = cache_->object(url)) return hit->size;
  {
    std::lock_guard<std::mutex> guard(statesLock_);
    auto found = states_.find(url);
    if (found != states_.end() && found->second.size) return found->second.size;
  }
  if (auto now = loaded(url)) return now->size;
  return std::nullopt;
}

std::shared_ptr<const PageImages::Loaded> PageImages::loaded(const std::string &url) const {
  if (auto hit = cache_->object(url)) return hit;
  if (cacheOnly_) return nullptr;
  bool begin = false;
  {
    std::lock_guard<std::mutex> guard(statesLock_);
    auto found = states_.find(url);
    if (found == states_.end()) {
      states_.emplace(url, State{});
      begin = true;
    } else if (found->second.phase == Phase::loaded) {
      // Either it finished since the look-up above, or its bitmap left the
      // cache and it loads again.
      if (auto hit = cache_->object(url)) return hit;
      found->second.phase = Phase::loading;
      begin = true;
    }
  }
  if (begin) start(url);
  return nullptr;
}

void PageImages::setOnChange(std::function<void()> onChange) {
  std::lock_guard<std::mutex> guard(onChangeLock_);
  onChange_ = std::move(onChange);
}

void PageImages::start(const std::string &url) const {
  if (url.compare(0, kFileScheme.size(), kFileScheme) == 0) {
    startFile(url);
  } else {
    startDownload(url);
  }
}

void PageImages::startFile(const std::string &url) const {
  std::weak_ptr<const PageImages> weak = weak_from_this();
  dispatch::postGlobal([weak, url, folder = folder_, cap = limits_.maxFileBytes] {
    std::optional<Loaded> result;
    auto path = pathOfFileURL(url);
    if (path && folder) {
      if (auto bytes = readImageFile(*path, *folder, cap)) {
        result = decode(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size());
      }
    }
    if (auto self = weak.lock()) self->finish(url, std::move(result));
  });
}

void PageImages::startDownload(const std::string &url) const {
  bool refuse = false, now = false;
  {
    std::lock_guard<std::mutex> guard(downloadsLock_);
    if (downloads_.admitted >= limits_.maxDownloads) {
      refuse = true;
    } else {
      ++downloads_.admitted;
      if (downloads_.running < limits_.maxConcurrentDownloads) {
        ++downloads_.running;
        now = true;
      } else {
        downloads_.waiting.push_back(url);
      }
    }
  }
  if (refuse) finish(url, std::nullopt);
  if (now) download(url);
}

void PageImages::download(const std::string &url) const {
  net::Request request;
  request.url = url;
  request.headers = {"Accept: image/*"};
  request.maxBytes = limits_.maxDownloadBytes;
  request.timeout = limits_.downloadTimeout;
  std::weak_ptr<const PageImages> weak = weak_from_this();
  // The session's thread only hands the body over: decoding, and the last
  // reference to the loader, belong on a worker.
  session_->fetch(std::move(request), [weak, url](net::Response response) {
    dispatch::postGlobal([weak, url, response = std::move(response)] {
      auto self = weak.lock();
      if (!self) return;
      self->downloadEnded();
      std::optional<Loaded> result;
      if (response.ok()) result = decode(response.body.data(), response.body.size());
      self->finish(url, std::move(result));
    });
  });
}

void PageImages::downloadEnded() const {
  std::string next;
  {
    std::lock_guard<std::mutex> guard(downloadsLock_);
    --downloads_.running;
    if (downloads_.waiting.empty()) return;
    next = std::move(downloads_.waiting.front());
    downloads_.waiting.pop_front();
    ++downloads_.running;
  }
  download(next);
}

void PageImages::finish(const std::string &url, std::optional<Loaded> result) const {
  std::optional<graphics::Size> size;
  if (result) {
    size = result->size;
    // Cached before the state says loaded, so no caller sees a loaded state
    // without its bitmap and loads it again.
    cache_->setObject(url, std::make_shared<const Loaded>(std::move(*result)));
  }
  {
    std::lock_guard<std::mutex> guard(statesLock_);
    states_[url] = State{size ? Phase::loaded : Phase::failed, size};
  }
  scheduleChange();
}

void PageImages::scheduleChange() const {
  {
    std::lock_guard<std::mutex> guard(changeLock_);
    if (changeScheduled_) return;
    changeScheduled_ = true;
  }
  std::weak_ptr<const PageImages> weak = weak_from_this();
  dispatch::MainQueue::shared().postAfter(limits_.changeDelay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard<std::mutex> guard(self->changeLock_);
      self->changeScheduled_ = false;
    }
    std::function<void()> onChange;
    {
      std::lock_guard<std::mutex> guard(self->onChangeLock_);
      onChange = self->onChange_;
    }
    if (onChange) onChange();
  });
}

bool PageImages::isSVG(const uint8_t *bytes, size_t length) {
  // "<svg" is ASCII, so it can be sought in the bytes themselves, whatever
  // the rest of them decodes to.
  const size_t n = std::min(length, kSvgSniffBytes);
  for (size_t i = 0; i + 4 <= n; ++i) {
    if (bytes[i] == '<' && asciiLower(char(bytes[i + 1])) == 's' && asciiLower(char(bytes[i + 2])) == 'v' &&
        asciiLower(char(bytes[i + 3])) == 'g') {
      return true;
    }
  }
  return false;
}

std::optional<PageImages::Loaded> PageImages::decode(const uint8_t *bytes, size_t length) {
  if (!bytes || length == 0) return std::nullopt;
  if (isSVG(bytes, length)) return decodeSVG(bytes, length);
  // Never enlarged; a header announcing too many pixels is refused before
  // any pixel memory is taken.
  auto decoded = graphics::decodeImage(bytes, length, kMaxPixelSize);
  if (!decoded || !(decoded->size.width > 0) || !(decoded->size.height > 0)) return std::nullopt;
  return Loaded{decoded->size, std::move(decoded->image)};
}

}  // namespace lumard
