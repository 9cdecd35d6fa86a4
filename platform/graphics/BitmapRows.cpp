#include "platform/graphics/BitmapRows.h"

#include <cairo.h>

#include <cstring>

#include "platform/graphics/CairoLimits.h"

namespace lumard::graphics {

bool drawRows(uint32_t *rows, int width, int top, int count, const std::function<void(Context &)> &draw) {
  if (!rows || top < 0 || count < 1 || top > cairo_limits::kMaxSurfaceSide - count ||
      !cairo_limits::isValidSurfaceSize(width, top + count))
    return false;
  const size_t rowBytes = size_t(width) * sizeof(uint32_t);
  std::memset(rows, 0, rowBytes * size_t(count));
  // Cairo sees the bitmap from row 0, so every position, rounding and group
  // is computed as for the whole one; the rows above have no memory and the
  // clip keeps every drawing out of them.
  auto *origin = reinterpret_cast<unsigned char *>(reinterpret_cast<uintptr_t>(rows) - rowBytes * size_t(top));
  cairo_surface_t *surface =
      cairo_image_surface_create_for_data(origin, CAIRO_FORMAT_ARGB32, width, top + count, int(rowBytes));
  cairo_t *cr = cairo_create(surface);
  cairo_rectangle(cr, 0, top, width, count);
  cairo_clip(cr);
  const bool ready = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  if (ready) {
    Context context(cr);
    draw(context);
  }
  cairo_destroy(cr);
  // Whatever cairo still holds reaches the rows before they are read.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return ready;
}

}  // namespace lumard::graphics
