// Venn diagrams: one translucent circle per set, the centres on a ring
// around the origin (sizes do not scale them), each set's label and texts
// stacked outside its centre, a union's between its sets. Drawn about the
// origin; the renderer's normalisation places and sizes the scene.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::FigureLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kRadius = 110;
constexpr double kFillAlpha = 0.3;
constexpr double kLargestCustomAlpha = 0.45;
constexpr double kSetPush = 0.45 * kRadius;
constexpr double kUnionPush = 0.3 * kRadius;

struct Set {
  std::string name, label;
  uint32_t element;
  Point centre;
};

Point pushed(Point p, double by) {
  const double length = std::max(std::hypot(p.x, p.y), 0.001);
  return {p.x + p.x / length * by, p.y + p.y / length * by};
}

struct Stacker {
  const DiagramText &text;
  DiagramText small;
  double lineEstimate;
  DiagramScene scene{{1, 1}};

  // The label (bold, full size) when not empty, then the owned texts,
  // centred on `anchor` as a stack of their estimated height.
  void stack(Point anchor, const std::string &label, const std::vector<std::string> &texts) {
    const size_t lines = texts.size() + (label.empty() ? 0 : 1);
    double top = anchor.y - lineEstimate * double(lines) / 2;
    for (size_t i = 0; i < lines; ++i) {
      const bool title = !label.empty() && i == 0;
      const DiagramText::Block b = title ? text.block(label, false, true)
                                         : small.block(texts[i - (label.empty() ? 0 : 1)], false, false);
      const Point at{anchor.x, top + b.size.height / 2};
      for (DiagramItem &item : b.items(at, DiagramPaint::of(Role::text))) scene.items.push_back(std::move(item));
      scene.labels.push_back({b.plain, Rect{{at.x - b.size.width / 2, top}, b.size}});
      top += b.size.height;
    }
  }
};

}  // namespace

DiagramScene venn(const DiagramSource &source, const DiagramText &text) {
  std::vector<Set> sets;
  std::unordered_map<std::string, CSSStyle> styles;  // by target text
  std::unordered_map<uint32_t, std::vector<std::string>> owned;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind == 0) sets.push_back({source.text(e.id), source.text(e.label), uint32_t(i), {}});
    if (e.kind == 2 && e.parent < source.elements.size()) owned[e.parent].push_back(source.text(e.label));
    if (e.kind == 3) styles[source.text(e.id)].merge(CSSStyle(source.text(e.style)));
  }
  if (sets.empty()) return DiagramScene({0, 0});

  const size_t n = sets.size();
  const double ring = n == 1 ? 0 : n == 2 ? 68.2 : 79.2;
  for (size_t i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * double(i) / double(n) - std::numbers::pi / 2 +
                         (n == 2 ? std::numbers::pi / 2 : 0);
    sets[i].centre = {ring * std::cos(angle), ring * std::sin(angle)};
  }
  const auto ownedBy = [&](uint32_t element) {
    const auto found = owned.find(element);
    return found == owned.end() ? std::vector<std::string>() : found->second;
  };

  const DiagramText small = text.small();
  Stacker s{text, small, (small.font.ascent() + small.font.descent()) * 1.2};
  for (size_t i = 0; i < n; ++i) {
    const auto style = styles.find(sets[i].name);
    DiagramPaint fill = DiagramPaint::faded(DiagramRole::series(int(i)), kFillAlpha);
    std::optional<DiagramPaint> stroke;
    if (style != styles.end()) {
      if (style->second.fill) fill = *style->second.fill;
      if (fill.kind == DiagramPaint::Kind::custom) fill.color.alpha = std::min(fill.color.alpha, kLargestCustomAlpha);
      stroke = style->second.stroke;
    }
    const Point c = sets[i].centre;
    s.scene.items.push_back(SceneParts::shape(Path::ellipse({{c.x - kRadius, c.y - kRadius}, {2 * kRadius, 2 * kRadius}}),
                                              fill, stroke.value_or(DiagramPaint::of(DiagramRole::series(int(i)))), 2));
  }
  std::vector<std::u16string> entries;
  for (const Set &set : sets) {
    s.stack(n == 1 ? set.centre : pushed(set.centre, kSetPush), set.label, ownedBy(set.element));
    entries.push_back(unicode::decodeUtf8(set.label));
  }

  // A union's members are the first set of each name.
  std::unordered_map<std::string, size_t> first;
  for (size_t i = n; i-- > 0;) first[sets[i].name] = i;
  for (size_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind != 1) continue;
    Point sum{0, 0};
    std::string members;
    size_t matched = 0;
    const std::string ids = source.text(e.id);
    for (size_t from = 0; from <= ids.size();) {
      const size_t comma = std::min(ids.find(',', from), ids.size());
      if (const auto found = first.find(ids.substr(from, comma - from)); comma > from && found != first.end()) {
        const Set &set = sets[found->second];
        sum = {sum.x + set.centre.x, sum.y + set.centre.y};
        members += (matched++ ? " and " : "") + set.label;
      }
      from = comma + 1;
    }
    if (matched == 0) continue;
    const Point mean{sum.x / double(matched), sum.y / double(matched)};
    const std::string label = source.text(e.label);
    s.stack(matched < n ? pushed(mean, kUnionPush) : mean, label, ownedBy(uint32_t(i)));
    if (!label.empty()) entries.push_back(unicode::decodeUtf8(label + " (" + members + ")"));
  }

  std::u16string description = u"Venn diagram: ";
  for (size_t i = 0; i < entries.size(); ++i) description += (i ? u", " : u"") + entries[i];
  s.scene.description = std::move(description);
  return std::move(s.scene);
}

}  // namespace lumard::FigureLayouts
