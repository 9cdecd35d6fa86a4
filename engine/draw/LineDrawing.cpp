/*
 * Paints one line in two passes: the code backgrounds of the whole line, then its runs in order on
 * top of them. A run's attributes choose its path: a formula object first, then an image node,
 * otherwise glyphs with their underline and strike line. Places along the line come from string
 * offsets measured from the line's start. Colour and underline share one link test, so a run never
 * gets link ink without its line.
 */
#include "engine/draw/LineDrawing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/style/AttributeKeys.h"
#include "engine/math/MathBoxDrawing.h"
#include "engine/math/MathRun.h"
#include "platform/graphics/Path.h"
#include "platform/text/GlyphDrawing.h"

namespace lumard::LineDrawing {

namespace {

const text::Attributes *attributesOf(const text::GlyphRun &run) { return run.attributes.get(); }

double offset(const text::Line &line, long index) { return line.offsetForStringIndex(index); }

void drawInlineFormula(const MathRun &math, const text::Line &line, const text::GlyphRun &run, graphics::Point at,
                       const graphics::Color &baseColor, const PageColors &colors, graphics::Context &context) {
  const double x = offset(line, run.range.location);
  // A formula inside a link keeps the block's colour: its text ink is the
  // base colour, never the link colour.
  inMathSpace(context, {at.x + x, at.y}, [&] { drawMathBox(math.box, context, baseColor, colors.error); });
}

void drawInlineImage(uint32_t node, const text::Line &line, const text::GlyphRun &run, graphics::Point at,
                     const ImageForNode &images, graphics::Context &context) {
  // An empty function means no images at all; calling it would throw.
  if (!images) return;
  const std::optional<graphics::Image> image = images(node);
  if (!image || image->isNull()) return;
  const double x = offset(line, run.range.location);
  const double w = run.width;
  const double a = run.ascent;
  // Upright in the flipped page: the image's top row at the run's top.
  context.save();
  // With the origin on the baseline and y flipped, the picture fills upward: baseline 100 and
  // ascent 30 cover page y 70 to 100.
  context.translate(at.x + x, at.y);
  context.scale(1, -1);
  context.drawImage(*image, {0, 0, w, a}, graphics::InterpolationQuality::high);
  context.restore();
}

void drawTextRun(const text::Line &line, const text::GlyphRun &run, graphics::Point at,
                 const graphics::Color &baseColor, const PageColors &colors, bool linkBare,
                 graphics::Context &context) {
  const text::Attributes *attributes = attributesOf(run);
  const graphics::Color color = colorOf(run, baseColor, colors, linkBare);
  context.setFillColor(color);
  // The font's own matrix (a slant) is applied by glyph drawing itself.
  const double shift = attributes ? attributes->number(AttributeKey::lumardBaseline).value_or(0) : 0;
  // The position is the line's start, not the run's. A positive shift raises the glyphs, since
  // page y grows downward: shift 4 at baseline 100 gives 96.
  context.setTextPosition({at.x, at.y - (std::isfinite(shift) ? shift : 0)});
  text::drawGlyphRun(context, run);

  const double x0 = offset(line, run.range.location);
  const double x1 = offset(line, run.range.end());
  const double size = run.font.size();
  // Underline and strike line stay on the line's baseline, not the shifted one.
  if (isLink(run, linkBare)) {
    // Size 16 puts the underline 2.4 below the baseline, so baseline 100 gives 102 after rounding.
    // Below size 10 the minimum of 1.5 takes over.
    context.fillRect({at.x + x0, std::round(at.y + std::max(0.15 * size, 1.5)), x1 - x0, 1});
  }
  if (attributes && attributes->find(AttributeKey::lumardStrike)) {
    context.fillRect({at.x + x0, std::round(at.y - 0.5 * run.font.xHeight()), x1 - x0, 1});
  }
}

}  // namespace

TextRole roleOf(const text::GlyphRun &run) {
  const text::Attributes *attributes = attributesOf(run);
  const std::optional<double> raw = attributes ? attributes->number(AttributeKey::lumardRole) : std::nullopt;
  // A missing, infinite, NaN or fractional value counts as plain text.
  if (!raw || !std::isfinite(*raw) || *raw != std::floor(*raw)) return TextRole::text;
  // The range is tested before the cast to int, which is undefined for a double that does not fit.
  if (*raw < 0 || *raw > rawValue(TextRole::variable)) return TextRole::text;
  return textRoleFromRawValue(int(*raw)).value_or(TextRole::text);
}

bool isLink(const text::GlyphRun &run, bool linkBare) {
  const text::Attributes *attributes = attributesOf(run);
  if (!attributes || !attributes->find(AttributeKey::lumardLink)) return false;
  return linkBare || !attributes->find(AttributeKey::lumardBare);
}

graphics::Color colorOf(const text::GlyphRun &run, const graphics::Color &baseColor, const PageColors &colors,
                        bool linkBare) {
  // The link test comes first, so code or muted text inside a link still takes the link colour.
  if (isLink(run, linkBare)) return colors.link;
  const TextRole role = roleOf(run);
  if (role == TextRole::muted) return colors.muted;
  auto syntax = colors.syntax.find(role);
  if (syntax != colors.syntax.end()) return syntax->second;
  return baseColor;
}

void drawCodeBackgrounds(const text::Line &line, const std::vector<text::GlyphRun> &runs, graphics::Point at,
                         const PageColors &colors, graphics::Context &context) {
  struct Stretch {
    long start;
    long end;
    // Borrowed from an element of `runs`, which must stay unchanged while a stretch is open.
    const text::Font *font;
  };
  std::optional<Stretch> open;
  auto fill = [&](const Stretch &stretch) {
    const double s = stretch.font->size();
    const double a = stretch.font->ascent();
    const double d = stretch.font->descent();
    // The flow kerns inline code by the same amount before and after it, so
    // the background sits evenly around the code text.
    const double left = offset(line, stretch.start) - std::round(0.35 * s);
    // Size 20, ascent 16 and descent 4 start the box 7 left of the code and 18.4 above the
    // baseline, 24.8 high. The right edge is the end offset with nothing added.
    const graphics::Rect r{at.x + left, at.y - a - 0.12 * s, offset(line, stretch.end) - left, a + d + 0.24 * s};
    context.setFillColor(colors.codeBackground);
    context.fill(graphics::Path::roundedRect(r, 4, 4));
  };
  for (const text::GlyphRun &run : runs) {
    if (roleOf(run) == TextRole::code) {
      // Runs join only when their ranges touch: 5 to 9 and 9 to 12 make one background from 5 to
      // 12, in the first run's font.
      if (open && open->end == run.range.location) {
        open->end = run.range.end();
        continue;
      }
      if (open) fill(*open);
      open = Stretch{run.range.location, run.range.end(), &run.font};
    } else if (open) {
      fill(*open);
      open.reset();
    }
  }
  // A stretch that reaches the end of the line has no later run to close it.
  if (open) fill(*open);
}

void drawLine(const text::Line &line, graphics::Point at, const graphics::Color &baseColor,
              const PageColors &colors, bool linkBare, const ImageForNode &images, graphics::Context &context) {
  const std::vector<text::GlyphRun> &runs = line.glyphRuns();
  drawCodeBackgrounds(line, runs, at, colors, context);
  for (const text::GlyphRun &run : runs) {
    const text::Attributes *attributes = attributesOf(run);
    if (attributes) {
      if (auto math = std::dynamic_pointer_cast<const MathRun>(attributes->object(AttributeKey::lumardMath))) {
        drawInlineFormula(*math, line, run, at, baseColor, colors, context);
        continue;
      }
      if (std::optional<double> node = attributes->number(AttributeKey::lumardImage)) {
        // The value is checked before the cast, as an out-of-range double has no defined integer
        // form. A bad node draws nothing, and its glyphs are still skipped.
        if (std::isfinite(*node) && *node >= 0 && *node <= double(UINT32_MAX)) {
          drawInlineImage(uint32_t(*node), line, run, at, images, context);
        }
        continue;
      }
    }
    drawTextRun(line, run, at, baseColor, colors, linkBare, context);
  }
}

}  // namespace lumard::LineDrawing
