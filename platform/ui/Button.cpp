/*
 * Turns pointer events and accessibility presses into one action call, and paints the button from
 * stored looks. mouseDown sets pressed_, mouseUp clears it and clicks if the release is still
 * inside the bounds, and both mouse and assistive presses end in performClick. The looks setters
 * only record a value and ask for a redraw; draw reads them later, layering background, border,
 * then symbol or title.
 */
#include "platform/ui/Button.h"

#include "platform/graphics/Path.h"
#include "platform/text/AttributedString.h"
#include "platform/text/GlyphDrawing.h"
#include "platform/text/Line.h"
#include "platform/unicode/Utf.h"
#include "platform/ui/Symbol.h"

namespace lumard::ui {

Button::Button() : Button(Rect{}) {}

Button::Button(Rect frame) : View(frame) {
  setAccessibilityElement(true);
  setAccessibilityRole(AccessibilityRole::button);
  setPointerTracking(trackEnteredAndExited);
}

void Button::setTitle(std::string title) {
  // The label follows the title only while it is empty or equal to the old title, so a different
  // label set by the caller survives. The test must come before title_ is overwritten, as it
  // compares with the old value.
  if (accessibilityLabel().empty() || accessibilityLabel() == title_) setAccessibilityLabel(title);
  title_ = std::move(title);
  setNeedsDisplay();
}

void Button::setSymbolName(std::string name) {
  if (name == symbol_) return;
  symbol_ = std::move(name);
  setNeedsDisplay();
}

void Button::setBackgroundColor(std::optional<graphics::Color> color) {
  background_ = color;
  setNeedsDisplay();
}

void Button::setBorderColor(std::optional<graphics::Color> color) {
  border_ = color;
  setNeedsDisplay();
}

void Button::setTintColor(std::optional<graphics::Color> color) {
  tint_ = color;
  setNeedsDisplay();
}

void Button::setCornerRadius(double radius) {
  corner_radius_ = radius > 0 ? radius : 0;
  setNeedsDisplay();
}

void Button::setBorderWidth(double width) {
  border_width_ = width > 0 ? width : 0;
  setNeedsDisplay();
}

void Button::setSymbolInset(double dx, double dy) {
  inset_x_ = dx;
  inset_y_ = dy;
  setNeedsDisplay();
}

void Button::performClick() {
  if (action_) action_();
}

bool Button::mouseDown(const Event&) {
  pressed_ = true;
  return true;  // taken, so the views below never start a selection
}

bool Button::mouseDragged(const Event&) { return true; }

bool Button::mouseUp(const Event& event) {
  const bool wasPressed = pressed_;
  // Cleared before the action runs, so isPressed() is already false inside it.
  pressed_ = false;
  if (wasPressed && bounds().contains(event.location)) performClick();
  return true;
}

void Button::mouseEntered(const Event&) { hovering_ = true; }

void Button::mouseExited(const Event&) { hovering_ = false; }

std::optional<Cursor> Button::cursorAt(Point p) const {
  if (bounds().contains(p)) return Cursor::pointingHand;
  return View::cursorAt(p);
}

bool Button::accessibilityPerformPress() {
  performClick();
  return true;
}

void Button::draw(graphics::Context& context, const Rect&) {
  const Rect box = bounds();
  // A stroke straddles its path, so the path is pulled in by half the border width: a 2-point
  // border on a 40 × 20 box follows a 38 × 18 path and ends flush with the bounds. The background
  // fills the same path, even when no border colour is set.
  const double half = border_width_ / 2;
  const Rect inner = box.insetBy(half, half);
  auto shape = graphics::Path::roundedRect(inner, corner_radius_, corner_radius_);
  if (background_) {
    context.setFillColor(*background_);
    context.fill(shape);
  }
  if (border_ && border_width_ > 0) {
    context.setStrokeColor(*border_);
    context.setLineWidth(border_width_);
    context.stroke(shape);
  }
  graphics::Color ink = tint_ ? *tint_
                        : effectiveAppearance() == Appearance::dark ? graphics::Color::white(0.9)
                                                                    : graphics::Color::white(0.15);
  if (hasSymbol(symbol_)) drawSymbol(context, symbol_, box.insetBy(inset_x_, inset_y_), ink);
  else if (!title_.empty()) drawTitle(context, box, ink);
}

// The title centred on one line in the system's sans-serif face.
void Button::drawTitle(graphics::Context& context, const Rect& box, const graphics::Color& ink) const {
  auto font = text::Font::system("sans-serif", 13);
  if (!font) return;
  text::Attributes attributes;
  attributes.font = *font;
  text::Line line = text::Line::make(text::AttributedString(unicode::decodeUtf8(title_), attributes));
  const auto& metrics = line.typographicBounds();
  context.save();
  context.setFillColor(ink);
  context.setTextMatrix(graphics::AffineTransform::scale(1, -1));  // glyphs upright in y-down space
  // With y down, the baseline sits below the middle by half of ascent minus descent: ascent 12 and
  // descent 4 put it 4 below, so the text spans 8 above to 8 below.
  context.setTextPosition({box.midX() - line.width() / 2,
                           box.midY() + (metrics.ascent - metrics.descent) / 2});
  text::drawLine(context, line);
  context.restore();
}

}  // namespace lumard::ui
