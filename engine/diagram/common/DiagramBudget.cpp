#include "engine/diagram/common/DiagramBudget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/diagram/common/SceneParts.h"

namespace lumard::DiagramBudget {

namespace {

// The widest drawing whose text a page shows at its own size.
constexpr double readableWidth = 1000;

// 420000 as "420,000".
std::u16string grouped(size_t n) {
  const std::string digits = std::to_string(n);
  std::u16string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
    out += char16_t(digits[i]);
  }
  return out;
}

}  // namespace

std::u16string moreText(size_t leftOut, std::u16string_view one, std::u16string_view many) {
  return u"\u2026 and " + grouped(leftOut) + u" more " + std::u16string(leftOut == 1 ? one : many);
}

void addMoreLine(DiagramScene &scene, const DiagramText &text, size_t leftOut, std::u16string_view one,
                 std::u16string_view many, const graphics::Rect &drawn) {
  if (leftOut == 0) return;
  // A page fits a wide diagram to its width; the line grows with the
  // drawing so that it stays readable there.
  const double grow = drawn.size.width / readableWidth;
  DiagramText big = text;
  big.font = text.font.withSize(text.font.size() * (std::isfinite(grow) ? std::max(1.0, grow) : 1.0));
  big.maxWidth = std::numeric_limits<double>::infinity();
  const DiagramText::Block line = big.block(moreText(leftOut, one, many), false, false);
  const graphics::Rect frame{{drawn.minX(), drawn.maxY() + 12}, line.size};
  for (DiagramItem &item : line.leftItems(frame.origin, DiagramPaint::of(DiagramRole::Kind::mutedText)))
    scene.items.push_back(std::move(item));
  scene.labels.push_back({line.plain, frame});
  scene.size = {std::max(scene.size.width, frame.maxX()), std::max(scene.size.height, frame.maxY())};
}

void addMoreLine(DiagramScene &scene, const DiagramText &text, size_t leftOut, std::u16string_view one,
                 std::u16string_view many) {
  addMoreLine(scene, text, leftOut, one, many, {{0, 0}, scene.size});
}

void addMoreLineBelowItems(DiagramScene &scene, const DiagramText &text, size_t leftOut, std::u16string_view one,
                           std::u16string_view many) {
  addMoreLine(scene, text, leftOut, one, many, SceneParts::extent(scene.items).value_or(graphics::Rect{{0, 0}, scene.size}));
}

}  // namespace lumard::DiagramBudget
