/*
 * Finds the texts that lines run through and returns shapes to draw between those lines and the
 * texts. A sweep over the texts sorted by top marks the crossed ones; a second pass, in the
 * caller's order, builds their backings.
 */
#include "engine/diagram/common/TextBacking.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "engine/diagram/common/SceneParts.h"

namespace lumard::TextBacking {

namespace {

using graphics::Path;
using graphics::Rect;

// Room around a text's frame a line keeps from its ink.
constexpr double kPad = 1;

bool between(double v, double lo, double hi) { return v > lo && v < hi; }

bool meets(const Line &line, const Rect &text) {
  const Rect &r = line.rect;
  const bool rows = r.maxY() > text.minY() && r.minY() < text.maxY();
  const bool columns = r.maxX() > text.minX() && r.minX() < text.maxX();
  if (line.filled) return rows && columns;
  // An outline around the text has no side strictly within it: sides at x 0 and 100 miss a text
  // from 10 to 50, while a lifeline at 30 crosses it.
  return (rows && (between(r.minX(), text.minX(), text.maxX()) || between(r.maxX(), text.minX(), text.maxX()))) ||
         (columns && (between(r.minY(), text.minY(), text.maxY()) || between(r.maxY(), text.minY(), text.maxY())));
}

}  // namespace

std::vector<DiagramItem> backings(const std::vector<Rect> &texts, const std::vector<Line> &lines,
                                  const std::vector<Ground> &grounds) {
  // Texts by their top, so that each line looks only at the texts beside
  // it: a thousand rows and their lifelines stay linear in the rows.
  std::vector<size_t> byTop(texts.size());
  std::iota(byTop.begin(), byTop.end(), 0);
  std::sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return texts[a].minY() < texts[b].minY(); });
  double tallest = 0;
  for (const Rect &t : texts) tallest = std::max(tallest, t.height() + 2 * kPad);
  std::vector<bool> crossed(texts.size(), false);
  for (const Line &line : lines) {
    // No text reaches further down than the tallest: with 22 for it and a line's top at 100, a
    // padded top under 78 ends above the line and is skipped.
    const double from = line.rect.minY() - tallest;
    auto at = std::lower_bound(byTop.begin(), byTop.end(), from,
                               [&](size_t i, double y) { return texts[i].minY() - kPad < y; });
    for (; at != byTop.end() && texts[*at].minY() - kPad < line.rect.maxY(); ++at)
      if (!crossed[*at] && meets(line, texts[*at].insetBy(-kPad, -kPad))) crossed[*at] = true;
  }
  std::vector<DiagramItem> out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!crossed[i]) continue;
    const Rect back = texts[i].insetBy(-kPad, -kPad);
    out.push_back(SceneParts::shape(Path::rect(back), DiagramPaint::of(DiagramRole::Kind::labelBackground),
                                    std::nullopt, 0));
    // Grounds come after the paper, clipped to the backing and in the order given, so overlapping
    // translucent fills blend as they do around it.
    for (const Ground &g : grounds)
      if (back.intersects(g.rect))
        out.push_back(SceneParts::shape(Path::rect(back.intersection(g.rect)), g.paint, std::nullopt, 0));
  }
  return out;
}

}  // namespace lumard::TextBacking
