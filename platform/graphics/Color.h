// An sRGB colour with straight (not premultiplied) alpha, components 0...1.
#pragma once

namespace lumard::graphics {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static constexpr Color rgb(double r, double g, double b, double a = 1) {
    return {r, g, b, a};
  }
  static constexpr Color white(double gray, double a = 1) { return {gray, gray, gray, a}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  // From 0xRRGGBB and an alpha.
  static constexpr Color hex(unsigned rgb, double a = 1) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
            (rgb & 0xff) / 255.0, a};
  }

  constexpr Color withAlpha(double a) const { return {red, green, blue, a}; }
  // Every component clamped to 0...1, a non-finite one made 0, so the colour
  // is safe to hand to a drawing library.
  Color clamped() const;
  // Relative luminance (WCAG) of the colour's sRGB components.
  double luminance() const;
  // The WCAG contrast ratio of two opaque colours, 1...21.
  static double contrast(const Color &a, const Color &b);

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace lumard::graphics
