// A small push button drawn by the view layer itself: an optional rounded
// background and border, a symbol tinted in one colour (or, without a known
// symbol, its title), and an action run
// when a press is released inside it (or when assistive technology presses
// it). A press never reaches the views below it. The pointer is a pointing
// hand over it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace lumard::ui {

class Button : public View {
 public:
  Button();
  explicit Button(Rect frame);

  const std::string& title() const { return title_; }
  // The title is also the accessibility label until one is set.
  void setTitle(std::string title);
  const std::string& symbolName() const { return symbol_; }
  void setSymbolName(std::string name);
  void setAction(std::function<void()> action) { action_ = std::move(action); }

  // Looks; none leaves that part undrawn (the symbol then uses the
  // appearance's text colour).
  void setBackgroundColor(std::optional<graphics::Color> color);
  void setBorderColor(std::optional<graphics::Color> color);
  void setTintColor(std::optional<graphics::Color> color);
  void setCornerRadius(double radius);
  void setBorderWidth(double width);
  // The symbol fills the bounds inset by these amounts.
  void setSymbolInset(double dx, double dy);

  bool isHovering() const { return hovering_; }
  bool isPressed() const { return pressed_; }
  // Runs the action as a completed click does.
  void performClick();

  bool mouseDown(const Event& event) override;
  bool mouseDragged(const Event& event) override;
  bool mouseUp(const Event& event) override;
  void mouseEntered(const Event& event) override;
  void mouseExited(const Event& event) override;
  bool acceptsFirstMouse() const override { return true; }
  std::optional<Cursor> cursorAt(Point p) const override;
  bool accessibilityPerformPress() override;
  void draw(graphics::Context& context, const Rect& dirty) override;

 private:
  void drawTitle(graphics::Context& context, const Rect& box, const graphics::Color& ink) const;

  std::string title_;
  std::string symbol_;
  std::function<void()> action_;
  std::optional<graphics::Color> background_;
  std::optional<graphics::Color> border_;
  std::optional<graphics::Color> tint_;
  double corner_radius_ = 0;
  double border_width_ = 0;
  double inset_x_ = 0;
  double inset_y_ = 0;
  bool hovering_ = false;
  bool pressed_ = false;
};

}  // namespace lumard::ui
