/*
 * Turns drawing calls into cairo calls and keeps the part of the graphics state that cairo does
 * not. Cairo's own stack holds the matrix, clip and line style, while states_ holds colours,
 * alpha, blend mode, masks and the collapsed flag; save() and restore() move both together. Fills,
 * strokes, images and drawWithCairo() callbacks run inside paint(), which skips them in collapsed
 * space and applies the masks. Bitmap and PDF contexts add a surface and a base matrix, which must
 * be set before resetBase() records it. A bitmap's surface draws into memory held by the context,
 * so it is finished before that memory can go.
 */
#include "platform/graphics/Context.h"

#include <cairo-pdf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/graphics/CairoLimits.h"
#include "platform/graphics/PixelBuffer.h"

namespace lumard::graphics {

using cairo_limits::isUsableMatrix;
using cairo_limits::setPath;
using cairo_limits::toMatrix;
using cairo_limits::toTransform;

namespace {

cairo_filter_t filterFor(InterpolationQuality q) {
  switch (q) {
    case InterpolationQuality::none: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::low: return CAIRO_FILTER_FAST;
    case InterpolationQuality::medium:
    case InterpolationQuality::high: return CAIRO_FILTER_GOOD;
  }
  return CAIRO_FILTER_GOOD;
}

// A surface over the image's own pixels. Made per draw, so no Cairo object is
// shared between threads; Cairo only reads the pixels of a source.
cairo_surface_t* surfaceFor(const Image& image) {
  // The surface borrows the pixels, so the image must outlive it.
  return cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels())),
      CAIRO_FORMAT_ARGB32, image.width(), image.height(), static_cast<int>(image.bytesPerRow()));
}

// Image space (pixels, y down from the top row) onto `r` in a y-up user space.
AffineTransform imageToUser(const Image& image, const Rect& r) {
  Rect s = r.standardized();
  // The negative y scale puts row 0 at maxY: a 100x50 image on the rect (10, 20, 200, 100) gives
  // {2, 0, 0, -2, 10, 120}, so row 0 lands on y = 120 and the bottom edge, 50, on y = 20.
  return {s.width() / image.width(), 0, 0, -s.height() / image.height(), s.minX(), s.maxY()};
}

}  // namespace

Context::Context(cairo_t* cr) : cr_(cairo_reference(cr)) {
  // state() reads states_.back(), so one entry must exist from the start; restore() leaves this
  // one in place.
  states_.emplace_back();
  resetBase();
}

// Moving takes the whole state stack, so the source has no entry left for state() to read and no
// cairo_t; it can be destroyed or assigned to, but not drawn with.
Context::Context(Context&& o) noexcept
    : cr_(std::exchange(o.cr_, nullptr)),
      base_(o.base_),
      states_(std::move(o.states_)),
      textMatrix_(o.textMatrix_),
      textPosition_(o.textPosition_) {}

Context& Context::operator=(Context&& o) noexcept {
  // Without this test, assigning to itself would give up the cairo_t reference and then go on
  // using it.
  if (this != &o) {
    if (cr_) cairo_destroy(cr_);
    cr_ = std::exchange(o.cr_, nullptr);
    base_ = o.base_;
    states_ = std::move(o.states_);
    textMatrix_ = o.textMatrix_;
    textPosition_ = o.textPosition_;
  }
  return *this;
}

Context::~Context() {
  if (cr_) cairo_destroy(cr_);
}

void Context::resetBase() { cairo_get_matrix(cr_, &base_); }

void Context::save() {
  cairo_save(cr_);
  // The copy includes the masks, so those added from here on go away with the matching restore().
  states_.push_back(states_.back());
}

void Context::restoreAll() {
  while (states_.size() > 1) restore();
}

void Context::restore() {
  // An unmatched cairo_restore would put the cairo_t into a lasting error, and popping the last
  // entry would leave state() nothing to read.
  if (states_.size() <= 1) return;
  cairo_restore(cr_);
  states_.pop_back();
}

void Context::applyTransform(const AffineTransform& t) {
  // Once collapsed, a later transform cannot bring user space back: after scale(0, 1), a scale(5,
  // 1) changes nothing.
  if (state().collapsed) return;
  cairo_matrix_t current;
  cairo_get_matrix(cr_, &current);
  // The new transform comes first and the current matrix second, so t works in the user space as
  // it stands now.
  cairo_matrix_t next = toMatrix(t.concatenating(toTransform(current)));
  // The unusable matrix never reaches cairo; the last usable one stays set and the flag stops
  // drawing instead.
  if (!isUsableMatrix(next)) {
    state().collapsed = true;
    return;
  }
  cairo_set_matrix(cr_, &next);
}

void Context::translate(double tx, double ty) { applyTransform(AffineTransform::translation(tx, ty)); }
void Context::scale(double sx, double sy) { applyTransform(AffineTransform::scale(sx, sy)); }
void Context::rotate(double radians) { applyTransform(AffineTransform::rotation(radians)); }
void Context::concat(const AffineTransform& t) { applyTransform(t); }

AffineTransform Context::ctm() const {
  cairo_matrix_t current;
  cairo_get_matrix(cr_, &current);
  // Takes the base back out of cairo's matrix. On an unflipped bitmap 100 high, translate(5, 7)
  // leaves cairo's offset at (5, 93); the inverted base turns that into (5, 7) again.
  return toTransform(current).concatenating(toTransform(base_).inverted());
}

void Context::setFillColor(const Color& c) { state().fill = c.clamped(); }
void Context::setStrokeColor(const Color& c) { state().stroke = c.clamped(); }

void Context::setAlpha(double alpha) {
  // A non-finite alpha becomes 1 and leaves drawing unchanged, while a non-finite colour component
  // becomes 0.
  state().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}

void Context::setBlendMode(BlendMode mode) { state().blend = mode; }

void Context::setLineWidth(double width) {
  if (std::isfinite(width) && width >= 0) cairo_set_line_width(cr_, width);
}

double Context::lineWidth() const { return cairo_get_line_width(cr_); }

void Context::setLineDash(double phase, const std::vector<double>& lengths) {
  cairo_limits::setDash(cr_, phase, lengths);
}

void Context::setLineCap(LineCap cap) {
  // Indexed by the enumerator's value, so the entries must keep LineCap's order.
  static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                              CAIRO_LINE_CAP_SQUARE};
  cairo_set_line_cap(cr_, caps[static_cast<int>(cap)]);
}

void Context::setLineJoin(LineJoin join) {
  // The order must match LineJoin for the same reason.
  static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                CAIRO_LINE_JOIN_BEVEL};
  cairo_set_line_join(cr_, joins[static_cast<int>(join)]);
}

void Context::setMiterLimit(double limit) {
  // Other limits leave the earlier one in force.
  if (std::isfinite(limit) && limit >= 1) cairo_set_miter_limit(cr_, limit);
}

void Context::setSource(const Color& c) {
  Color s = c.clamped();
  // The context's alpha scales the colour's own: 0.5 under an alpha of 0.5 is drawn at 0.25.
  cairo_set_source_rgba(cr_, s.red, s.green, s.blue, s.alpha * state().alpha);
}

// Runs one drawing operation with the blend mode, inside one group per mask;
// each group is then painted through its mask, innermost first.
void Context::paint(const std::function<void()>& op) {
  if (state().collapsed) return;
  // This refers into states_, so op must not save, restore or add masks on this context: the
  // reference could dangle, and the groups pushed here would no longer match those popped below.
  const std::vector<Mask>& masks = state().masks;
  for (size_t i = 0; i < masks.size(); ++i) cairo_push_group(cr_);
  // Set after the groups are pushed, so under masks copy mode replaces pixels inside the innermost
  // group and not on the target.
  cairo_set_operator(cr_, state().blend == BlendMode::copy ? CAIRO_OPERATOR_SOURCE
                                                           : CAIRO_OPERATOR_OVER);
  op();
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  for (size_t i = masks.size(); i-- > 0;) {
    // The group becomes the source, and cairo_mask below paints it through the mask's alpha.
    cairo_pop_group_to_source(cr_);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    // Under the identity matrix user space is device space, which the stored mask matrix refers
    // to. The group is already fixed as the source, so it does not move with this change.
    cairo_identity_matrix(cr_);
    cairo_surface_t* surface = surfaceFor(masks[i].image);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t deviceToImage = masks[i].imageToDevice;
    // A pattern matrix runs from user space to the image, the opposite of what is stored.
    // clipToMask() keeps only matrices that passed isUsableMatrix(), so the inverse exists.
    cairo_matrix_invert(&deviceToImage);
    cairo_pattern_set_matrix(pattern, &deviceToImage);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Outside its rect the clip already holds; the edges must not fade.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_mask(cr_, pattern);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
    cairo_set_matrix(cr_, &ctm);
  }
}

void Context::fill(const Path& path, FillRule rule) {
  paint([&] {
    // This leaves only the callback, so paint() still pops each group it pushed.
    if (!setPath(cr_, path)) return;
    cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                       : CAIRO_FILL_RULE_WINDING);
    setSource(state().fill);
    cairo_fill(cr_);
  });
}

void Context::stroke(const Path& path) {
  paint([&] {
    if (!setPath(cr_, path)) return;
    setSource(state().stroke);
    cairo_limits::strokeWithinLimits(cr_);
  });
}

void Context::fillRect(const Rect& r) { fill(Path::rect(r)); }
void Context::strokeRect(const Rect& r) { stroke(Path::rect(r)); }
void Context::fillEllipse(const Rect& r) { fill(Path::ellipse(r)); }
void Context::strokeEllipse(const Rect& r) { stroke(Path::ellipse(r)); }

// Goes round paint(), so masks, colours and alpha have no part in it; the clip still holds.
void Context::clearRect(const Rect& r) {
  if (state().collapsed) return;
  // The save keeps the CLEAR operator from reaching later drawing.
  cairo_save(cr_);
  if (setPath(cr_, Path::rect(r))) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

void Context::clip(const Rect& r) { clip(Path::rect(r)); }

// Also runs while user space is collapsed, against the last usable matrix. Nothing is drawn in
// that state, and the restore that ends it undoes this clip too.
void Context::clip(const Path& path, FillRule rule) {
  if (!setPath(cr_, path)) cairo_new_path(cr_);  // clip to nothing
  cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                     : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void Context::clipToMask(const Image& mask, const Rect& r) {
  if (state().collapsed) return;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  cairo_matrix_t imageToDevice;
  if (!mask.isNull() && !r.isEmpty()) {
    imageToDevice = toMatrix(imageToUser(mask, r).concatenating(toTransform(ctm)));
  }
  // The first two tests repeat those above, so the matrix is read only when it has been set.
  if (mask.isNull() || r.isEmpty() || !isUsableMatrix(imageToDevice)) {
    clip(Path());
    return;
  }
  clip(r);
  // Kept in device space, so later transforms do not move the mask, just as they do not move the
  // clip.
  state().masks.push_back({mask, imageToDevice});
}

Rect Context::clipBounds() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return {x0, y0, x1 - x0, y1 - y0};
}

void Context::drawImage(const Image& image, const Rect& r, InterpolationQuality quality) {
  if (image.isNull() || r.isEmpty()) return;
  paint([&] {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_t imageToDevice = toMatrix(imageToUser(image, r).concatenating(toTransform(ctm)));
    if (!isUsableMatrix(imageToDevice)) return;
    cairo_save(cr_);
    if (setPath(cr_, Path::rect(r))) {
      // The paint below fills the whole clip and PAD repeats the edge pixels without end, so this
      // clip alone holds the image inside the rect.
      cairo_clip(cr_);
      // The path had to be built under the old matrix, as r is in user space; from here on one
      // unit is one image pixel.
      cairo_set_matrix(cr_, &imageToDevice);
      cairo_surface_t* surface = surfaceFor(image);
      cairo_set_source_surface(cr_, surface, 0, 0);
      cairo_pattern_t* pattern = cairo_get_source(cr_);
      cairo_pattern_set_filter(pattern, filterFor(quality));
      // Edge pixels extend to the rect's edges instead of fading out.
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      cairo_paint_with_alpha(cr_, state().alpha);
      // Gives up this function's reference only; the source pattern keeps the surface until
      // cairo_restore puts the old source back.
      cairo_surface_destroy(surface);
    }
    cairo_restore(cr_);
  });
}

void Context::drawWithCairo(const std::function<void(cairo_t*)>& draw) {
  paint([&] {
    setSource(state().fill);
    draw(cr_);
  });
}

void Context::drawWithCairo(const AffineTransform& transform,
                            const std::function<void(cairo_t*)>& draw) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  cairo_matrix_t combined = toMatrix(transform.concatenating(toTransform(ctm)));
  if (!isUsableMatrix(combined)) return;
  paint([&] {
    cairo_set_matrix(cr_, &combined);
    setSource(state().fill);
    draw(cr_);
    // paint() saves cairo's state only through the groups it pushes for masks, so without a mask
    // the transform would otherwise stay.
    cairo_set_matrix(cr_, &ctm);
  });
}

// Bitmap contexts.

std::optional<BitmapContext> BitmapContext::create(int width, int height, bool flipped) {
  if (!cairo_limits::isValidSurfaceSize(width, height)) return std::nullopt;
  // Computed in size_t because the largest bitmap, 32,767 a side, takes 4,294,705,156 bytes, more
  // than an int holds.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::shared_ptr<uint32_t> pixels = allocatePixels(count);
  if (!pixels) return std::nullopt;
  std::memset(pixels.get(), 0, count * sizeof(uint32_t));
  return over(std::move(pixels), width, height, flipped);
}

std::optional<BitmapContext> BitmapContext::over(std::shared_ptr<uint32_t> pixels, int width, int height,
                                                 bool flipped) {
  // Rows without padding (ARGB32 needs none), so the buffer is an Image's.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.get()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
  // Cairo returns an object in an error state instead of null, so the status has to be asked, here
  // and after cairo_create.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  if (!flipped) {
    // Together these map y to height - y: with a height of 100, y = 0 lands on 100 and y = 100 on
    // 0. They must come before the context is built, which records the matrix as its base.
    cairo_translate(cr, 0, height);
    cairo_scale(cr, 1, -1);
  }
  // The surface reference passes to the context, and release() gives it up.
  BitmapContext context(cr, surface, std::move(pixels), width, height);
  cairo_destroy(cr);  // the context holds its own reference
  return context;
}

BitmapContext::BitmapContext(cairo_t* cr, cairo_surface_t* surface, std::shared_ptr<uint32_t> pixels, int width,
                             int height)
    : Context(cr), surface_(surface), pixels_(std::move(pixels)), width_(width), height_(height) {}

// The base constructor takes only the base's members from o, so its surface and pixels are still
// there to be moved below.
BitmapContext::BitmapContext(BitmapContext&& o) noexcept
    : Context(std::move(o)),
      surface_(std::exchange(o.surface_, nullptr)),
      pixels_(std::move(o.pixels_)),
      width_(o.width_),
      height_(o.height_) {}

BitmapContext& BitmapContext::operator=(BitmapContext&& o) noexcept {
  if (this != &o) {
    Context::operator=(std::move(o));
    // Must come before pixels_ is replaced, since the old surface still points into the old
    // buffer.
    release();
    surface_ = std::exchange(o.surface_, nullptr);
    pixels_ = std::move(o.pixels_);
    width_ = o.width_;
    height_ = o.height_;
  }
  return *this;
}

BitmapContext::~BitmapContext() { release(); }

// The surface is finished while its pixels still live: whatever cairo does
// with them on the way out happens here, even if a context still holds it.
void BitmapContext::release() {
  if (!surface_) return;
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
}

Image BitmapContext::makeImage() const {
  if (!surface_ || !pixels_) return {};
  // Cairo may hold drawing back, so it is flushed before the memory is read directly.
  cairo_surface_flush(surface_);
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  std::shared_ptr<uint32_t> copy = allocatePixels(count);
  if (!copy) return {};
  std::memcpy(copy.get(), pixels_.get(), count * sizeof(uint32_t));
  return Image::fromPremultipliedArgb(width_, height_, std::shared_ptr<const uint32_t>(std::move(copy)));
}

Image BitmapContext::takeImage() {
  if (!surface_ || !pixels_) return {};
  // A finished surface refuses all drawing, so the image stays as taken.
  cairo_surface_finish(surface_);
  // The move leaves pixels_ null, which makes makeImage(), pixelsNow() and a second takeImage()
  // return nothing.
  return Image::fromPremultipliedArgb(width_, height_, std::shared_ptr<const uint32_t>(std::move(pixels_)));
}

const uint32_t* BitmapContext::pixelsNow() const {
  if (!surface_ || !pixels_) return nullptr;
  cairo_surface_flush(surface_);
  return pixels_.get();
}

// PDF contexts.

namespace {
bool isValidPageSize(Size s) {
  return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0 &&
         s.width <= cairo_limits::kMaxSurfaceSide && s.height <= cairo_limits::kMaxSurfaceSide;
}
}  // namespace

std::optional<PdfContext> PdfContext::create(const std::string& path, Size size, bool flipped) {
  if (!isValidPageSize(size)) return std::nullopt;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), size.width, size.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  PdfContext context(cr, surface, size, flipped);
  cairo_destroy(cr);
  return context;
}

PdfContext::PdfContext(cairo_t* cr, cairo_surface_t* surface, Size size, bool flipped)
    : Context(cr), surface_(surface), size_(size), flipped_(flipped) {
  // Replaces the base recorded by Context's constructor, which ran before the page's flip was set.
  setBaseForPage();
}

PdfContext::PdfContext(PdfContext&& o) noexcept
    : Context(std::move(o)),
      surface_(std::exchange(o.surface_, nullptr)),
      size_(o.size_),
      flipped_(o.flipped_) {}

PdfContext& PdfContext::operator=(PdfContext&& o) noexcept {
  if (this != &o) {
    Context::operator=(std::move(o));
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(o.surface_, nullptr);
    size_ = o.size_;
    flipped_ = o.flipped_;
  }
  return *this;
}

PdfContext::~PdfContext() {
  if (surface_) {
    // Writes out a document on which finish() was not called; a failure goes unreported here.
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
}

// The flip depends on size_.height, so this has to run after a page's size changes.
void PdfContext::setBaseForPage() {
  cairo_identity_matrix(cairo());
  if (!flipped_) {
    cairo_translate(cairo(), 0, size_.height);
    cairo_scale(cairo(), 1, -1);
  }
  resetBase();
}

void PdfContext::beginPage(Size size) {
  if (!surface_) return;
  // Closes the saves left open, so that the new page's matrix is set on the outermost state and no
  // later restore() brings back the old page's.
  restoreAll();
  cairo_show_page(cairo());
  if (isValidPageSize(size)) {
    size_ = size;
    // Cairo wants the size set before anything is drawn on a page, hence after cairo_show_page and
    // ahead of new drawing.
    cairo_pdf_surface_set_size(surface_, size.width, size.height);
  }
  setBaseForPage();
}

bool PdfContext::finish() {
  if (!surface_) return false;
  cairo_surface_finish(surface_);
  // Finishing does the last writing, so the status is read afterwards. The cairo_t is asked as
  // well, because an earlier drawing error stays there.
  return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
         cairo_status(cairo()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace lumard::graphics
