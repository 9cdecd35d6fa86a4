// One pass in drawing order: filled shapes that make a ground go into an
// index as they are met, so each text or line asks only the grounds drawn
// before it, and the last of those under its middle wins.
#include "engine/diagram/render/ThemeInk.h"

#include <algorithm>
#include <optional>

#include "engine/diagram/common/RectIndex.h"

namespace lumard::ThemeInk {

namespace {

using graphics::Color;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

const DiagramPaint kInk = DiagramPaint::of(Role::text);

// Whether a fill is a ground texts stand on, not ink itself: heads, marks
// and dots are filled in the colours of text, lines and strokes.
bool isGround(const DiagramPaint &fill) {
  switch (fill.kind) {
    case DiagramPaint::Kind::custom:
    case DiagramPaint::Kind::faded: return true;
    case DiagramPaint::Kind::role:
      switch (fill.role.kind) {
        case Role::series:
        case Role::nodeFill:
        case Role::clusterFill:
        case Role::labelBackground:
        case Role::noteFill: return true;
        default: return false;
      }
    default: return false;
  }
}

// The ink that reads on a ground; on no ground, on the page itself (a
// clear colour shows the paper).
DiagramPaint inkOn(const DiagramPaint *ground) {
  if (!ground) return DiagramPaint::contrasting(Color::clear());
  switch (ground->kind) {
    case DiagramPaint::Kind::custom: return DiagramPaint::contrasting(ground->color);
    case DiagramPaint::Kind::faded: return DiagramPaint::contrastingRole(ground->role, ground->factor);
    default: return DiagramPaint::contrastingRole(ground->role);
  }
}

// The paints of an item drawn in the page's ink.
std::vector<DiagramPaint *> inkOf(DiagramItem &item) {
  std::vector<DiagramPaint *> out;
  auto take = [&](DiagramPaint *p) {
    if (p && *p == kInk) out.push_back(p);
  };
  if (auto *s = std::get_if<DiagramShape>(&item.payload)) {
    take(s->fill ? &*s->fill : nullptr);
    take(s->stroke ? &*s->stroke : nullptr);
  } else if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
    take(&t->paint);
  } else if (auto *m = std::get_if<DiagramMath>(&item.payload)) {
    take(&m->paint);
  } else if (auto *y = std::get_if<DiagramSymbol>(&item.payload)) {
    take(&y->paint);
  }
  return out;
}

// One translucent colour laid over another: what the two show together
// over any ground, itself translucent.
Color laidOver(const Color &top, const Color &under) {
  const double alpha = top.alpha + under.alpha * (1 - top.alpha);
  if (alpha <= 0) return Color::clear();
  auto mix = [&](double t, double u) { return (t * top.alpha + u * under.alpha * (1 - top.alpha)) / alpha; };
  return {mix(top.red, under.red), mix(top.green, under.green), mix(top.blue, under.blue), alpha};
}

// Whether a shape is filled with a colour the source gave (a style's fill,
// a highlight's rgb()): the page's ink may not read on it.
bool customGround(const DiagramItem &item) {
  const auto *shape = std::get_if<DiagramShape>(&item.payload);
  return shape && shape->fill && shape->fill->kind == DiagramPaint::Kind::custom;
}

// Whether item `i` is a mark filled in ink that carries its own text in
// the label background's colour (a message's number): where no theme
// changes either colour, the page's own pair reads on itself whatever
// ground the mark stands on, so the mark keeps its ink; re-inked for a
// ground alone, it took the colour of its own text.
bool badge(const DiagramScene &scene, size_t i) {
  const std::vector<DiagramItem> &items = scene.items;
  if (scene.overrides.count(DiagramRole::of(Role::text)) || scene.overrides.count(DiagramRole::of(Role::labelBackground)))
    return false;
  const auto *mark = std::get_if<DiagramShape>(&items[i].payload);
  if (!mark || !mark->fill || !(*mark->fill == kInk) || i + 1 >= items.size()) return false;
  const auto *text = std::get_if<DiagramTextLine>(&items[i + 1].payload);
  const std::optional<Rect> box = items[i].bounds(), on = items[i + 1].bounds();
  return text && text->paint == DiagramPaint::of(Role::labelBackground) && box && on &&
         box->contains(Point{on->midX(), on->midY()});
}

}  // namespace

void keepReadable(DiagramScene &scene) {
  if (scene.overrides.empty() && std::none_of(scene.items.begin(), scene.items.end(), customGround)) return;
  // Grounds by drawing order, numbered from the end: the index answers
  // with its smallest number, the last ground drawn.
  const int last = int(scene.items.size());
  RectIndex grounds;
  std::vector<std::pair<Rect, const DiagramPaint *>> ground(scene.items.size());
  for (size_t i = 0; i < scene.items.size(); ++i) {
    DiagramItem &item = scene.items[i];
    const std::optional<Rect> box = item.bounds();
    if (!box) continue;
    const std::vector<DiagramPaint *> inks = inkOf(item);
    if (!inks.empty() && !badge(scene, i)) {
      const Point middle{box->midX(), box->midY()};
      const auto below = [&](int above) {
        return grounds.first({middle, {0, 0}}, [&](int id) {
          return id > above && ground[size_t(last - id)].first.contains(middle);
        });
      };
      const int under = below(-1);
      DiagramPaint ink = inkOn(under < 0 ? nullptr : ground[size_t(last - under)].second);
      // Translucent highlights of the source's colours laid one in another
      // show their colours together: the ink is chosen on all of them.
      if (under >= 0 && ground[size_t(last - under)].second->kind == DiagramPaint::Kind::custom) {
        Color shown = ground[size_t(last - under)].second->color;
        for (int next = below(under); next >= 0 && shown.alpha < 1; next = below(next)) {
          const DiagramPaint &paint = *ground[size_t(last - next)].second;
          if (paint.kind != DiagramPaint::Kind::custom) break;
          shown = laidOver(shown, paint.color);
        }
        ink = DiagramPaint::contrasting(shown);
      }
      for (DiagramPaint *p : inks) *p = ink;
    }
    const auto *shape = std::get_if<DiagramShape>(&item.payload);
    if (shape && shape->fill && isGround(*shape->fill)) {
      ground[i] = {*box, &*shape->fill};
      grounds.insert(last - int(i), *box);
    }
  }
}

}  // namespace lumard::ThemeInk
