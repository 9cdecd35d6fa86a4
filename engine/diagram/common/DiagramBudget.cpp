#include "engine/diagram/common/DiagramBudget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/diagram/common/SceneParts.h"
#include "platform/unicode/Utf.h"

namespace lumard::DiagramBudget {

namespace {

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

DiagramText::Block linesAtMost(const DiagramText &typesetter, std::u16string_view text, bool bold, size_t lines) {
  if (lines == 0) return {};
  // The first `n` units of the text, ended by "…".
  const auto cut = [&](size_t n) {
    std::u16string shown(text.substr(0, n));
    while (!shown.empty() && (shown.back() == u' ' || unicode::isHighSurrogate(shown.back()))) shown.pop_back();
    return typesetter.block(std::u16string_view(shown + u"\u2026"), false, bold);
  };
  // Only a growing prefix is typeset: a megabyte of text takes seconds, and
  // its first lines are all that is drawn.
  const size_t most = 4096 * lines;
  size_t over = 256 * lines;
  for (;; over *= 2) {
    DiagramText::Block block = typesetter.block(text.substr(0, over), false, bold);
    if (block.lines.size() > lines) break;
    if (over >= text.size()) return block;
    if (over >= most) return cut(over);
  }
  // The longest prefix that fits with its ellipsis.
  size_t fits = 0;
  while (over - fits > 1) {
    const size_t mid = fits + (over - fits) / 2;
    (cut(mid).lines.size() <= lines ? fits : over) = mid;
  }
  return cut(fits);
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
