#include "platform/graphics/SvgImage.h"

#include <librsvg/rsvg.h>

#include <cmath>
#include <mutex>

#include "platform/graphics/Context.h"

namespace lumard::graphics {

// librsvg handles are not safe for concurrent use; rendering takes the lock.
struct SvgImage::Handle {
  RsvgHandle* rsvg = nullptr;
  std::mutex lock;
  ~Handle() {
    if (rsvg) g_object_unref(rsvg);
  }
};

namespace {

// The size from width and height, or from the view box when they are missing
// or relative (percentages of a viewport there is none of).
std::optional<Size> intrinsicSize(RsvgHandle* handle) {
  double w = 0, h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0 &&
      std::isfinite(w) && std::isfinite(h)) {
    return Size{w, h};
  }
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength width, height;
  RsvgRectangle viewBox;
  rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height,
                                       &hasViewBox, &viewBox);
  if (hasViewBox && viewBox.width > 0 && viewBox.height > 0 && std::isfinite(viewBox.width) &&
      std::isfinite(viewBox.height)) {
    return Size{viewBox.width, viewBox.height};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SvgImage> SvgImage::load(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0) return std::nullopt;
  // Neither a base file nor RSVG_HANDLE_FLAG_UNLIMITED: no external
  // resources, and the XML parser keeps its limits on huge documents.
  RsvgHandle* rsvg = rsvg_handle_new_from_data(bytes, length, nullptr);
  if (!rsvg) return std::nullopt;
  rsvg_handle_set_dpi(rsvg, 96);
  auto handle = std::make_shared<Handle>();
  handle->rsvg = rsvg;
  std::optional<Size> size = intrinsicSize(rsvg);
  if (!size) return std::nullopt;
  SvgImage image;
  image.handle_ = std::move(handle);
  image.size_ = *size;
  return image;
}

std::optional<SvgImage> SvgImage::load(const std::vector<uint8_t>& bytes) {
  return load(bytes.data(), bytes.size());
}

Image SvgImage::render(int pixelWidth, int pixelHeight) const {
  auto bitmap = BitmapContext::create(pixelWidth, pixelHeight, true);
  if (!bitmap || !handle_) return {};
  {
    std::lock_guard<std::mutex> guard(handle_->lock);
    cairo_t* cr = bitmap->cairo();
    cairo_save(cr);
    // Stretch rather than letterbox, as an image drawn into a rect is.
    cairo_scale(cr, pixelWidth / size_.width, pixelHeight / size_.height);
    RsvgRectangle own{0, 0, size_.width, size_.height};
    rsvg_handle_render_document(handle_->rsvg, cr, &own, nullptr);
    cairo_restore(cr);
  }
  return bitmap->makeImage();
}

}  // namespace lumard::graphics
