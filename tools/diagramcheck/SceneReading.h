// What a reader sees in a finished diagram scene, told from its primitives
// alone so that no layout has to mark its items: text frames, the boxes of
// nodes and containers, edge paths and their arrowheads, each with its
// place in the drawing order.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagram/scene/DiagramScene.h"
#include "platform/graphics/Geometry.h"
#include "platform/text/Line.h"

namespace lumard::diagramcheck {

enum class Role : uint8_t {
  text,       // a text line or formula
  node,       // a filled, closed shape that no other node sits in, or a
              // stick figure (its limbs' item, boxed with its head)
  container,  // a filled, closed shape that holds another node (a dashed
              // one holds a node of any size)
  labelBox,   // the paper-coloured box under an edge label
  edge,       // an unfilled stroked path whose both ends reach nodes
  arrowhead,  // a small shape at an edge's end: filled or open, a hollow
              // triangle or diamond, a crow's foot, a bar, a ring
  other,      // rules, axes, grid lines, decorations
};

struct Segment {
  graphics::Point from, to;
};

// No item: an edge end that meets no node, an arrowhead of no edge.
inline constexpr uint32_t noItem = std::numeric_limits<uint32_t>::max();

struct SceneItem {
  Role role = Role::other;
  uint32_t index = 0;             // in drawing order
  graphics::Rect box;             // text: its ink's box; shapes: the path's bounds
  bool opaque = false;            // filled with a colour a reader cannot see through
  std::vector<Segment> segments;  // shapes: the path flattened
  std::vector<uint32_t> ends;     // edges: the nodes (item indices) either end reaches
  std::string text;               // text lines: what they show (UTF-8), read back from their glyphs
  bool stroked = false;           // shapes: drawn with a line a reader sees
  // Shapes: stroked in the page's own paper, a gap between tints rather
  // than a line: text drawn over it keeps all its ink.
  bool paperStroke = false;
  // Shapes: outlined in dashes, as a group's frame is: a reader takes one
  // round any node, a junction's dot too, for the frame holding it.
  bool dashed = false;
  double fontSize = 0;            // text lines: the largest font's size
  bool bold = false;              // text lines: set in a bold weight
  std::optional<DiagramPaint> paint;  // text: its ink; shapes: their fill
  // Edges: the node or container each end meets (the one whose outline
  // lies nearest that end), noItem where none lies within `endReach`.
  std::array<uint32_t, 2> endNodes{noItem, noItem};
  // Nodes: the text lines set centred right under one (a service's name
  // under its icon), which are that node to a reader: a line may end at
  // them as at its outline.
  std::optional<graphics::Rect> caption;
  uint32_t headOf = noItem;  // arrowheads: the edge whose end they mark
  int headEnd = 0;           // arrowheads: which end (0 first, 1 last)
};

struct SceneReading {
  std::vector<SceneItem> items;  // one per scene item that has content, in drawing order
  // The item of a scene index, null when it has no content.
  const SceneItem *item(uint32_t index) const;
};

// How far from a node's box an edge may end and still end at it: room for
// an arrowhead and the gap some kinds keep before it.
inline constexpr double endReach = 14;
// How near a node's name (its caption) an end stands to end at the node:
// at the foot of its lines, a descender's depth under its ink.
inline constexpr double nameTouch = 4;
// The largest side of a shape read as an arrowhead.
inline constexpr double arrowheadSide = 16;
// The largest side of any part of an edge's end marker (a crow's foot with
// its bar, a ring, a diamond), and how far from the end such a part may
// sit on the line.
inline constexpr double markerSide = 20;
inline constexpr double markerReach = 30;

// `marksOverEnds`: the kind draws small marks over its lines' ends, the
// lines running on to the marks' middles, and such a mark is the end's
// node rather than a head.
SceneReading read(const DiagramScene &scene, bool marksOverEnds = false);

// The text a line shows (UTF-8), read back from its glyphs through each
// font's character map ('?' for each character of a glyph the map does not
// name, such as a ligature or a shaped form).
std::string shownText(const text::Line &line);

// The straight pieces of a path, curves sampled; a filled path's subpaths
// closed as its fill closes them.
std::vector<Segment> flatten(const graphics::Path &path, bool filled);

// Whether a segment crosses the inside of a box.
bool crosses(const Segment &segment, const graphics::Rect &box);

// Whether a filled shape's outline holds a point (even-odd).
bool encloses(const std::vector<Segment> &outline, graphics::Point point);

// How far a point lies outside a box (0 inside).
double distance(graphics::Point point, const graphics::Rect &box);
// How far a point lies from a node as a reader sees it: its outline, or
// the name set under it.
double nodeDistance(graphics::Point point, const SceneItem &node);
// The start (0) or end (1) of an edge's line.
graphics::Point endPoint(const SceneItem &edge, int end);

// How far a point lies from a segment, and from the nearest of an
// outline's segments (infinite for none).
double distance(graphics::Point point, const Segment &segment);
double outlineDistance(graphics::Point point, const std::vector<Segment> &outline);

}  // namespace lumard::diagramcheck
