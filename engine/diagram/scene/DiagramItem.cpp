/*
 * Paints one item of a diagram scene and works out the area it covers. Drawing and measuring both
 * visit the item's payload: drawing hands it to a short-lived visitor that holds only references
 * to the context, colours, overrides and image lookup, while measuring branches on the payload's
 * type. The row index in DiagramItemRows.cpp picks the items of a band by the measured bounds, so
 * a change to where something is drawn needs the same change in its bounds. Transforms, clips and
 * dashes are set between save and restore, so they don't leak into the next item.
 */
#include <cmath>
#include <type_traits>

#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/scene/VisibleDashes.h"
#include "engine/math/MathBoxDrawing.h"
#include "platform/text/GlyphDrawing.h"

namespace lumard {

using graphics::Context;
using graphics::Point;
using graphics::Rect;

namespace {

struct ItemDrawer {
  Context &context;
  const PageColors &colors;
  const DiagramOverrides &overrides;
  const DiagramImages &images;

  graphics::Color resolve(const DiagramPaint &paint) const { return paint.resolve(colors, overrides); }

  void operator()(const DiagramShape &shape) const {
    if (!shape.path) return;
    if (shape.fill) {
      context.setFillColor(resolve(*shape.fill));
      // The fill colour is set outside any save and stays set afterwards, so later drawing has to
      // set its own.
      context.fill(*shape.path, graphics::FillRule::nonZero);
    }
    // A zero, negative or NaN width draws no stroke.
    if (!shape.stroke || !(shape.lineWidth > 0)) return;
    context.save();
    context.setStrokeColor(resolve(*shape.stroke));
    context.setLineWidth(shape.lineWidth);
    context.setLineJoin(graphics::LineJoin::round);
    // Round caps would lengthen each dash by half the line width at both ends: with dashes {4, 3}
    // and a width of 3 they would close the gaps.
    context.setLineCap(shape.dash.empty() ? graphics::LineCap::round : graphics::LineCap::butt);
    if (!shape.dash.empty()) strokeDashed(shape);
    else context.stroke(*shape.path);
    context.restore();
  }

  // A dashed outline reaching past the area drawn (a band of a tall page)
  // strokes only its pieces within it, their dashes where they fall.
  void strokeDashed(const DiagramShape &shape) const {
    // A negative inset grows the clip, so a line whose centre lies just outside it but whose ink
    // reaches in is kept.
    const Rect visible = context.clipBounds().insetBy(-shape.lineWidth - 1, -shape.lineWidth - 1);
    const Rect bounds = shape.path->bounds();
    const bool inside = bounds.minX() >= visible.minX() && bounds.maxX() <= visible.maxX() &&
                        bounds.minY() >= visible.minY() && bounds.maxY() <= visible.maxY();
    // When visibleDashes gives no pieces, the whole path is stroked below, as for an outline that
    // lies inside.
    if (const auto pieces = inside ? std::nullopt : visibleDashes(*shape.path, visible, 0)) {
      // Twice the pattern's length is a whole number of its periods, odd
      // lengths or even.
      double period = 0;
      // {4, 3} gives 14 and {5} gives 10, so a phase of 31 under {4, 3} becomes 3, the same place
      // in the pattern. A zero or infinite sum leaves the phase as it is.
      for (double d : shape.dash) period += 2 * d;
      for (const DashedPiece &piece : *pieces) {
        context.setLineDash(period > 0 && std::isfinite(period) ? std::fmod(piece.phase, period) : piece.phase, shape.dash);
        context.stroke(piece.path);
      }
      return;
    }
    context.setLineDash(0, shape.dash);
    context.stroke(*shape.path);
  }

  void operator()(const DiagramTextLine &item) const {
    if (!item.line) return;
    context.save();
    // Scene y grows downwards, so the text matrix flips the glyphs upright.
    context.setTextMatrix({1, 0, 0, -1, 0, 0});
    context.setFillColor(resolve(item.paint));
    context.setTextPosition(item.at);
    text::drawLine(context, *item.line);
    context.restore();
  }

  void operator()(const DiagramMath &item) const {
    if (!item.box) return;
    const graphics::Color ink = resolve(item.paint);
    // The error ink is the page's own, never a diagram override.
    inMathSpace(context, item.at, [&] { drawMathBox(*item.box, context, ink, colors.error); });
  }

  void operator()(const DiagramSymbol &item) const {
    if (!item.image) return;
    const Rect r = item.in;
    const Rect local{{0, 0}, {r.size.width, r.size.height}};
    context.save();
    // Moves the origin to the bottom left corner and flips y: for a rect from y 10 to 30, local 0
    // lands on 30 and local 20 on 10.
    context.translate(r.minX(), r.maxY());
    context.scale(1, -1);
    // The image serves only as a mask; its colour comes from the fill.
    context.clipToMask(*item.image, local);
    context.setFillColor(resolve(item.paint));
    context.fillRect(local);
    context.restore();
  }

  void operator()(const DiagramPicture &item) const {
    const Rect r = item.in;
    std::shared_ptr<const graphics::Image> image = images ? images(item.name) : nullptr;
    if (image && image->width() > 0 && image->height() > 0) {
      // The smaller ratio keeps the proportions: 200 by 100 in a 100 by 100 rect is drawn at 100
      // by 50, centred with 25 free above and below.
      const double s = std::min(r.size.width / image->width(), r.size.height / image->height());
      const double w = s * image->width(), h = s * image->height();
      context.save();
      context.translate(r.midX() - w / 2, r.midY() + h / 2);
      context.scale(1, -1);
      context.drawImage(*image, Rect{{0, 0}, {w, h}});
      context.restore();
      return;
    }
    // No picture: a dashed box where it would stand.
    context.save();
    context.setStrokeColor(DiagramPaint::of(DiagramRole::Kind::nodeStroke).resolve(colors, overrides));
    context.setLineWidth(1);
    context.setLineDash(0, {4, 3});
    // Half a point inwards keeps the one-point line within the rect.
    context.strokeRect(r.insetBy(0.5, 0.5));
    context.restore();
  }
};

}  // namespace

// None means no known area; the row index then includes the item in every query.
std::optional<Rect> DiagramItem::bounds() const {
  return std::visit(
      [](const auto &p) -> std::optional<Rect> {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, DiagramShape>) {
          if (!p.path || p.path->isEmpty()) return std::nullopt;
          const double grow = std::isfinite(p.lineWidth) ? p.lineWidth / 2 : 0;
          return p.path->bounds().insetBy(-grow, -grow);
        } else if constexpr (std::is_same_v<T, DiagramTextLine>) {
          if (!p.line) return std::nullopt;
          const text::TypographicBounds &b = p.line->typographicBounds();
          // The point is the left end of the baseline: at y 100 with ascent 12 and descent 4, the
          // rect runs from 88 to 104.
          return Rect{{p.at.x, p.at.y - b.ascent}, {b.width, b.ascent + b.descent}};
        } else if constexpr (std::is_same_v<T, DiagramMath>) {
          if (!p.box) return std::nullopt;
          return Rect{{p.at.x, p.at.y - p.box->ascent}, {p.box->width, p.box->ascent + p.box->descent}};
        } else {
          return p.in;
        }
      },
      payload);
}

void DiagramItem::draw(Context &context, const PageColors &colors, const DiagramOverrides &overrides,
                       const DiagramImages &images) const {
  std::visit(ItemDrawer{context, colors, overrides, images}, payload);
}

}  // namespace lumard
