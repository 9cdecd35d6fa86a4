// One laid-out diagram, in points with the origin at the top left and y down:
// drawing primitives in order, the searchable labels and the accessibility
// summary. A scene holds no page colours: every colour is a paint resolved
// when an item is drawn, so one cached scene serves light and dark pages.
// Scenes are immutable once built and may be drawn by several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/math/MathBox.h"
#include "engine/style/PageColors.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/text/Line.h"

namespace lumard {

// A colour slot of the page's diagram colours. `series` takes any index; the
// others are numbered 0 (nodeFill) to 10 (error) among themselves.
struct DiagramRole {
  enum class Kind { series, nodeFill, nodeStroke, clusterFill, clusterStroke, edge, text, mutedText,
                    labelBackground, noteFill, noteStroke, error };
  Kind kind = Kind::nodeFill;
  int index = 0;  // series only

  static DiagramRole series(int n) { return {Kind::series, n}; }
  static constexpr DiagramRole of(Kind k) { return {k, 0}; }

  // The role's colour on the page, overrides aside.
  graphics::Color color(const PageColors &colors) const;

  friend bool operator==(const DiagramRole &a, const DiagramRole &b) {
    return a.kind == b.kind && (a.kind != Kind::series || a.index == b.index);
  }
  // Orders plain roles by number and every series after them, so series 0
  // and nodeFill stay apart as map keys.
  friend bool operator<(const DiagramRole &a, const DiagramRole &b) {
    if (a.kind != b.kind) return a.kind == Kind::series ? false : (b.kind == Kind::series || a.kind < b.kind);
    return a.kind == Kind::series && a.index < b.index;
  }
};

using DiagramOverrides = std::map<DiagramRole, graphics::Color>;

// A colour as the scene asks for it.
struct DiagramPaint {
  enum class Kind { role, custom, contrasting, contrastingRole, faded };
  Kind kind = Kind::role;
  DiagramRole role;
  graphics::Color color;  // custom and contrasting
  double factor = 1;      // faded and contrastingRole

  static DiagramPaint of(DiagramRole r) { return {Kind::role, r, {}, 1}; }
  static DiagramPaint of(DiagramRole::Kind k) { return of(DiagramRole::of(k)); }
  static DiagramPaint custom(graphics::Color c) { return {Kind::custom, {}, c, 1}; }
  static DiagramPaint contrasting(graphics::Color c) { return {Kind::contrasting, {}, c, 1}; }
  // On the role's colour faded by `f`, as faded(r, f) paints it.
  static DiagramPaint contrastingRole(DiagramRole r, double f = 1) { return {Kind::contrastingRole, r, {}, f}; }
  static DiagramPaint faded(DiagramRole r, double f) { return {Kind::faded, r, {}, f}; }

  graphics::Color resolve(const PageColors &colors, const DiagramOverrides &overrides) const;

  // The WCAG 2 contrast ratio of two colours (alpha ignored).
  static double contrast(const graphics::Color &a, const graphics::Color &b);
  // `color` composited over `background`, opaque.
  static graphics::Color over(const graphics::Color &color, const graphics::Color &background);

  friend bool operator==(const DiagramPaint &, const DiagramPaint &) = default;
};

// Pictures a diagram names, looked up at draw time; never fetched while
// drawing.
using DiagramImages = std::function<std::shared_ptr<const graphics::Image>(const std::string &name)>;

struct DiagramShape {
  std::shared_ptr<const graphics::Path> path;
  std::optional<DiagramPaint> fill;
  std::optional<DiagramPaint> stroke;
  double lineWidth = 1;
  std::vector<double> dash;  // empty: solid
};

struct DiagramTextLine {
  std::shared_ptr<const text::Line> line;
  graphics::Point at;  // left end of the baseline
  DiagramPaint paint;
};

struct DiagramMath {
  std::shared_ptr<const MathBox> box;
  graphics::Point at;  // left end of the box's baseline
  DiagramPaint paint;  // ink of the formula's ordinary text
};

struct DiagramSymbol {
  std::shared_ptr<const graphics::Image> image;  // an alpha mask
  graphics::Rect in;
  DiagramPaint paint;
};

struct DiagramPicture {
  std::string name;
  graphics::Rect in;
};

struct DiagramItem {
  std::variant<DiagramShape, DiagramTextLine, DiagramMath, DiagramSymbol, DiagramPicture> payload;

  // Draws this item into a context whose user space is the scene's (y down).
  void draw(graphics::Context &context, const PageColors &colors, const DiagramOverrides &overrides,
            const DiagramImages &images = {}) const;

  // The area the item occupies: a path's box grown by half its line width,
  // a line's or formula's typographic box, a symbol's or picture's
  // rectangle. None for an item without content.
  std::optional<graphics::Rect> bounds() const;
};

struct DiagramScene {
  // A searchable label text and its frame in scene coordinates.
  struct Label {
    std::u16string text;
    graphics::Rect frame;
  };

  DiagramScene() = default;
  explicit DiagramScene(graphics::Size size) : size(size) {}

  graphics::Size size;
  std::vector<DiagramItem> items;  // in drawing order
  std::u16string description;      // the scene's accessibility summary
  std::vector<Label> labels;       // in scene order; the title is not among them
  DiagramOverrides overrides;      // set by the renderer from theme variables

  // The indices of the items whose ink may reach `area` (scene points), in
  // drawing order. The items are indexed by rows of y on the first call
  // that does not take in the whole scene, so a band of a tall diagram
  // costs what lies in it; the scene must not change after that call.
  std::vector<uint32_t> itemsMeeting(const graphics::Rect &area) const;

  // Draws the items meeting `area` in order, or every item without one.
  void draw(graphics::Context &context, const PageColors &colors, const std::optional<graphics::Rect> &area,
            const DiagramImages &images = {}) const;

  class ItemRows;

 private:
  // Made once per scene under its lock; a copy starts without, since it
  // may be changed before it is drawn.
  struct LazyRows {
    LazyRows() = default;
    LazyRows(const LazyRows &) noexcept {}
    LazyRows &operator=(const LazyRows &) noexcept {
      rows.reset();
      return *this;
    }
    std::mutex lock;
    std::shared_ptr<const ItemRows> rows;
  };
  std::shared_ptr<const ItemRows> rows() const;
  mutable LazyRows rows_;
};

}  // namespace lumard
