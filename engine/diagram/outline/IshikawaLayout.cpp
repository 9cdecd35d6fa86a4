// Ishikawa (fishbone) diagrams: the effect boxed at the right end of a
// horizontal spine, its categories as slanted bones alternately above and
// below, and every cause under a category listed along its bone with a tick,
// deeper causes indented further.
#include <algorithm>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/outline/OutlineLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::OutlineLayouts {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

namespace {

struct Cause {
  DiagramText::Block label;
  size_t depth;
};

// The nodes below `category` in pre-order, its children at depth 0; each
// node once, whatever the links say.
std::vector<std::pair<uint32_t, size_t>> causes(const Tree &tree, uint32_t category, std::vector<bool> &seen) {
  std::vector<std::pair<uint32_t, size_t>> out, stack;
  auto push = [&](uint32_t node, size_t depth) {
    const std::vector<uint32_t> &kids = tree.of(node);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, depth});
  };
  push(category, 0);
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (node >= seen.size() || seen[node]) continue;
    seen[node] = true;
    out.push_back({node, depth});
    push(node, depth + 1);
  }
  return out;
}

// Room between causes along a bone, and at its two ends.
constexpr double causeGap = 6;
// How much further left a sub-cause's text ends than its parent's.
constexpr double subIndent = 16;

// The vertical room a cause list needs on its bone.
double stacked(const std::vector<Cause> &list) {
  double sum = causeGap;
  for (const Cause &c : list) sum += c.label.size.height + causeGap;
  return sum;
}

Path line(Point a, Point b) {
  Path path;
  path.moveTo(a);
  path.lineTo(b);
  return path;
}

}  // namespace

DiagramScene ishikawa(const DiagramSource &source, const DiagramText &text) {
  const Tree tree(source);
  const std::optional<uint32_t> root = tree.root();
  if (!root) return DiagramScene({0, 0});
  auto label = [&](uint32_t node) { return source.text(source.elements[node].label); };
  DiagramText causeText = text;
  causeText.maxWidth = 180;

  std::vector<bool> seen(source.elements.size(), false);
  seen[*root] = true;
  const std::vector<uint32_t> &categories = tree.of(*root);
  for (uint32_t c : categories)
    if (c < seen.size()) seen[c] = true;
  std::vector<DiagramText::Block> names;
  std::vector<std::vector<Cause>> lists;
  std::vector<double> extents;
  size_t longest = 0;
  // The first categories and causes within the budget are drawn: the
  // categories along the spine as a row of columns, the causes nested
  // within the budget of nesting (each level indents them further).
  DiagramBudget::Allowance shown(DiagramBudget::elements), row(DiagramBudget::columns);
  size_t causesLeftOut = 0;
  for (uint32_t c : categories) {
    if (!row.take() || !shown.take()) break;
    names.push_back(text.block(label(c), false, true));
    double extent = names.back().size.width;
    std::vector<Cause> &list = lists.emplace_back();
    for (auto [node, depth] : causes(tree, c, seen)) {
      if (depth >= DiagramBudget::nesting || !shown.take()) {
        ++causesLeftOut;
        continue;
      }
      list.push_back({causeText.block(label(node), false, false), depth});
      extent = std::max(extent, double(depth) * 16 + list.back().label.size.width);
    }
    extents.push_back(extent + 40);
    longest = std::max(longest, list.size());
  }

  const double lineHeight = (text.font.ascent() + text.font.descent()) * 1.2 + 6;
  const double rows = double(std::max<size_t>(3, longest + 1));
  // The run a bone covers along the spine follows the count of causes;
  // a list taller by its wrapped lines makes the bones steeper rather
  // than the diagram wider, which a page would shrink with every text.
  const double run = 0.45 * (lineHeight * rows + 20);
  // Tall enough for the longest list by its lines, not only its count.
  double t = lineHeight * rows + 20;
  for (const std::vector<Cause> &list : lists) t = std::max(t, stacked(list) + 20);
  const DiagramText::Block effect = text.block(label(*root), false, true);
  // Bones stand in pairs along the spine: a pair that would reach past the
  // widest row is left out with its causes (one long list sets every bone's
  // slant, and so how far apart they stand).
  const double effectRoom = effect.size.width + 40;
  std::vector<double> spacings;
  double spine = 30;
  for (size_t k = 0; k < names.size(); k += 2) {
    const double spacing = run + std::max(extents[k], k + 1 < extents.size() ? extents[k + 1] : 0);
    if (!spacings.empty() && spine + spacing + effectRoom > DiagramBudget::rowWidth) break;
    spacings.push_back(spacing);
    spine += spacing;
  }
  const size_t drawn = std::min(names.size(), 2 * spacings.size());
  for (size_t k = drawn; k < names.size(); ++k) causesLeftOut += lists[k].size();
  const double y0 = t + 30;

  DiagramScene scene;
  scene.items.push_back(stroked(line({0, y0}, {spine, y0}), std::nullopt, DiagramPaint::of(Role::edge), 2.5));
  const Rect box{{spine, y0 - (effect.size.height + 24) / 2}, {effect.size.width + 30, effect.size.height + 24}};
  scene.items.push_back(stroked(Path::roundedRect(box, 6, 6), DiagramPaint::of(Role::nodeFill),
                                DiagramPaint::of(Role::nodeStroke), 1.5));
  append(scene.items, effect.items({box.midX(), box.midY()}, DiagramPaint::of(Role::text)));
  scene.labels.push_back({effect.plain, box});

  double x1 = 20;
  std::u16string description = u"Ishikawa diagram: " + effect.plain + u". Causes: ";
  for (size_t k = 0; k < categories.size(); ++k) {
    description += (k ? u", " : u"") + unicode::decodeUtf8(label(categories[k]));
    if (k >= drawn) continue;
    if (k % 2 == 0) x1 += spacings[k / 2];
    const double x0 = x1 - run;
    const bool above = k % 2 == 0;
    const double outer = above ? y0 - t : y0 + t;
    const DiagramPaint colour = DiagramPaint::of(DiagramRole::series(int(k)));
    scene.items.push_back(stroked(line({x0, outer}, {x1, y0}), std::nullopt, colour, 2));

    const DiagramText::Block &name = names[k];
    const double nameY = above ? outer - name.size.height / 2 - 4 : outer + name.size.height / 2 + 4;
    append(scene.items, name.items({x0, nameY}, DiagramPaint::of(Role::text)));
    scene.labels.push_back(
        {name.plain, Rect{{x0 - name.size.width / 2, nameY - name.size.height / 2}, name.size}});

    // Causes stacked top to bottom by their heights, the spare room shared
    // out between them; each sub-cause ends further left than its parent.
    const std::vector<Cause> &list = lists[k];
    const double spare = (t - stacked(list)) / double(list.size() + 1);
    double down = causeGap + spare;  // from the bone's top
    std::vector<double> tickEnds;
    for (size_t i = 0; i < list.size(); ++i) {
      const Cause &cause = list[i];
      const double f = (down + cause.label.size.height / 2) / t;
      down += cause.label.size.height + causeGap + spare;
      const double fraction = above ? f : 1 - f;
      const Point at{x0 + run * fraction, outer + (y0 - outer) * fraction};
      double left = at.x - (double(cause.depth) * 14 + 18);
      if (cause.depth > 0 && cause.depth <= tickEnds.size())
        left = std::min(left, tickEnds[cause.depth - 1] - subIndent);
      tickEnds.resize(cause.depth);
      tickEnds.push_back(left);
      scene.items.push_back(stroked(line(at, {left, at.y}), std::nullopt, colour, cause.depth == 0 ? 1.4 : 1));
      const Point topLeft{left - 4 - cause.label.size.width, at.y - cause.label.size.height / 2};
      const DiagramPaint ink = DiagramPaint::of(cause.depth == 0 ? Role::text : Role::mutedText);
      append(scene.items, cause.label.leftItems(topLeft, ink));
      scene.labels.push_back({cause.label.plain, Rect{topLeft, cause.label.size}});
    }
  }
  scene.size = {effect.size.width + 30 + spine + 10, 2 * (t + 30)};
  scene.description = std::move(description);
  DiagramBudget::addMoreLine(scene, text, categories.size() - drawn, u"category", u"categories");
  DiagramBudget::addMoreLine(scene, text, causesLeftOut, u"cause", u"causes");
  return scene;
}

}  // namespace lumard::OutlineLayouts
