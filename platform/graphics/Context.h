// A drawing context on Cairo with Core Graphics' model: a state stack of
// transform, clip, colours, line style and alpha; paths are filled, stroked or
// clipped whole. Every number passes through Cairo's limits here (see
// CairoLimits.h), so no argument can put the context into an error state.
//
// Orientation: a context made on an existing cairo_t keeps that context's
// user space (y down in a GTK widget). Bitmap and PDF contexts start with
// y pointing up and the origin at the bottom left, one unit per pixel or
// point, unless made `flipped`. Images and masks are drawn upright in a y-up
// space: the image's top row lies along the rect's maxY edge.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

namespace lumard::graphics {

enum class FillRule { nonZero, evenOdd };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class InterpolationQuality { none, low, medium, high };
enum class BlendMode { normal, copy };

class Context {
 public:
  // Wraps `cr` (taking a reference of its own); its current user space is
  // the context's base space.
  explicit Context(cairo_t* cr);
  Context(Context&& other) noexcept;
  Context& operator=(Context&& other) noexcept;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  virtual ~Context();

  // The underlying context, for the platform's own text drawing. Draw through
  // drawWithCairo() so that colour, alpha, masks and a collapsed transform
  // are honoured; leave Cairo's state as found.
  cairo_t* cairo() const { return cr_; }

  void save();
  // Unbalanced restores are ignored.
  void restore();

  // Transforms that would leave the matrix non-finite or non-invertible
  // (a scale by 0, say) collapse user space: nothing is drawn until the
  // matching restore, as with a zero scale in any graphics system.
  void translate(double tx, double ty);
  void scale(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& t);
  // User space to base space.
  AffineTransform ctm() const;

  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  Color fillColor() const { return state().fill; }
  Color strokeColor() const { return state().stroke; }
  // Multiplies everything drawn; clamped to 0...1.
  void setAlpha(double alpha);
  double alpha() const { return state().alpha; }
  void setBlendMode(BlendMode mode);

  // Negative or non-finite widths are ignored.
  void setLineWidth(double width);
  double lineWidth() const;
  // Dash lengths in user space from `phase`; an empty list, or one with a
  // negative or non-finite length or nothing but zeros, draws solid lines.
  void setLineDash(double phase, const std::vector<double>& lengths);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);

  // A path with a non-finite coordinate draws nothing.
  void fill(const Path& path, FillRule rule = FillRule::nonZero);
  void stroke(const Path& path);
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillEllipse(const Rect& r);
  void strokeEllipse(const Rect& r);
  // Makes the rect transparent (bitmaps) regardless of colour and alpha.
  void clearRect(const Rect& r);

  // Clips intersect with the current clip until the matching restore.
  // A non-finite path clips everything away.
  void clip(const Rect& r);
  void clip(const Path& path, FillRule rule = FillRule::nonZero);
  // Later drawing is multiplied by the image's alpha, the image stretched
  // over `r` as drawImage would place it; outside `r` nothing is drawn.
  void clipToMask(const Image& mask, const Rect& r);
  // Whether a mask from clipToMask applies now.
  bool masked() const { return !state().masks.empty(); }
  // Whether operations drawn together in one drawWithCairo call make the
  // pixels they would make in calls of their own: not under a mask (each
  // call is masked as one group) nor in copy mode.
  bool drawsCallsAlike() const { return state().masks.empty() && state().blend == BlendMode::normal; }
  // The current clip's bounding box in user space.
  Rect clipBounds() const;

  void drawImage(const Image& image, const Rect& r,
                 InterpolationQuality quality = InterpolationQuality::medium);

  // The text matrix and text position are not part of the graphics state:
  // save and restore leave them alone.
  const AffineTransform& textMatrix() const { return textMatrix_; }
  void setTextMatrix(const AffineTransform& m) { textMatrix_ = m; }
  Point textPosition() const { return textPosition_; }
  void setTextPosition(Point p) { textPosition_ = p; }

  // Runs `draw` with Cairo's source set to the fill colour times alpha, the
  // blend mode and masks applied; skipped while user space is collapsed.
  // Cairo's errors are permanent: a singular matrix given to Cairo inside
  // `draw` (a text or font matrix of scale 0, say) ends all later drawing,
  // and cairo_restore does not clear it. Check matrices with
  // cairo_limits::isUsableMatrix, or pass the extra transform here.
  void drawWithCairo(const std::function<void(cairo_t*)>& draw);
  // The same with `transform` applied first (as concat would), only for the
  // call; skipped when it would collapse user space.
  void drawWithCairo(const AffineTransform& transform,
                     const std::function<void(cairo_t*)>& draw);

 protected:
  // For bitmap and PDF contexts: makes the current matrix the base.
  void resetBase();
  void restoreAll();

 private:
  struct Mask {
    Image image;
    cairo_matrix_t imageToDevice;
  };
  struct State {
    Color fill{0, 0, 0, 1};
    Color stroke{0, 0, 0, 1};
    double alpha = 1;
    BlendMode blend = BlendMode::normal;
    bool collapsed = false;
    std::vector<Mask> masks;
  };

  const State& state() const { return states_.back(); }
  State& state() { return states_.back(); }
  void applyTransform(const AffineTransform& t);
  void paint(const std::function<void()>& op);
  void setSource(const Color& c);
  void clampLineWidthForStroke();

  cairo_t* cr_ = nullptr;
  cairo_matrix_t base_{};
  std::vector<State> states_;
  AffineTransform textMatrix_;
  Point textPosition_;
};

// An 8-bit premultiplied ARGB bitmap, cleared to transparent.
class BitmapContext : public Context {
 public:
  // None when a side is not in 1...32767 or memory is short. `flipped` makes
  // y point down from the top left instead of up from the bottom left.
  static std::optional<BitmapContext> create(int pixelWidth, int pixelHeight,
                                             bool flipped = false);
  BitmapContext(BitmapContext&& other) noexcept;
  BitmapContext& operator=(BitmapContext&& other) noexcept;
  ~BitmapContext() override;

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // A copy of the pixels as they are now.
  Image makeImage() const;
  // The pixels as they are now, without a copy; the context draws nothing
  // afterwards.
  Image takeImage();
  // The pixels as they are now, rows of pixelWidth() words, without a copy;
  // valid until the context draws again.
  const uint32_t* pixelsNow() const;

 private:
  BitmapContext(cairo_t* cr, cairo_surface_t* surface, std::shared_ptr<uint32_t> pixels, int width, int height);
  static std::optional<BitmapContext> over(std::shared_ptr<uint32_t> pixels, int width, int height, bool flipped);
  void release();
  cairo_surface_t* surface_ = nullptr;
  std::shared_ptr<uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
};

// A PDF document written to a file, one page at a time, in points.
class PdfContext : public Context {
 public:
  // None when the size is not positive and finite (or over 32,767 points)
  // or the file cannot be made.
  static std::optional<PdfContext> create(const std::string& path, Size pageSize,
                                          bool flipped = false);
  PdfContext(PdfContext&& other) noexcept;
  PdfContext& operator=(PdfContext&& other) noexcept;
  ~PdfContext() override;

  // Ends the current page and starts one of `size` (an invalid size keeps
  // the current one), with the graphics state reset.
  void beginPage(Size size);
  // Writes the document out; false when writing failed. Drawing afterwards
  // does nothing.
  bool finish();

 private:
  PdfContext(cairo_t* cr, cairo_surface_t* surface, Size size, bool flipped);
  void setBaseForPage();
  cairo_surface_t* surface_ = nullptr;
  Size size_;
  bool flipped_ = false;
};

}  // namespace lumard::graphics
