// The layered layout's input values: boxes, possibly nested in cluster boxes,
// directed edges with optional label boxes, and a few spacing options.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/diagram/layered/Graph.h"
#include "platform/graphics/Geometry.h"

namespace lumard::LayeredLayout {

struct Options {
  Direction direction = Direction::topToBottom;
  double nodeSeparation = 50;
  double edgeSeparation = 20;
  double rankSeparation = 50;
  double margin = 8;
  // Across a page (top to bottom or bottom to top), a rank of boxes wider
  // than this wraps into several rows; 0 keeps every rank one row.
  double wrapWidth = 0;
  // With a `wrapWidth`, boxes with room first move out of a rank standing
  // wider than it, with the clusters reaching through it, to narrower
  // ranks (see EvenRanks.h).
  bool evenRanks = false;
  // The widest drawing a page shows legibly. A layout down the page that
  // stands wider is made again with its widest ranks wrapped into rows,
  // narrower each time, and the first that fits stands; when none does,
  // the first layout stands: rows cost height and longer lines, worth it
  // only where they make the text legible. 0 asks nothing.
  double fitWidth = 0;
  // Down the page, a placement that stands wider than `fitWidth` only
  // because it keeps long lines straight, each in a lane of its own, gives
  // up their straightness where that brings it within the width.
  bool packToFit = false;
  // Packing closes in on the width until it stands within it, where its
  // usual tries stop a point or two over: a last resort, since rows keep
  // lines farther apart than lanes squeezed into the width.
  bool packClosely = false;
  // Sideways, cycles break where a walk from the sources closes them, in
  // the order the edges are written; where the ranks that leaves stand
  // longer than `fitWidth` and a greedy order leaves them shorter, that
  // order breaks them. Off keeps the written order whatever the length:
  // for a caller with other remedies it would rather try first.
  bool reorderCyclesToFit = true;
  // Sideways, a drawing that stands wider than `fitWidth` closes up along
  // its ranks where the boxes' own neighbours leave room (see
  // RankCompaction.h). Off for a caller that sets the boxes in bands of
  // its own afterwards.
  bool compactToFit = true;
  // Off for a drawing that ends every line on its boxes itself, from the
  // route's second point: it would end lines turned out of one side on
  // one spot.
  bool flatLegsTurnOut = true;
  // Off where long flat legs keep their slant across the gap between ranks.
  bool flatLegsOnTracks = true;
  // How far apart nested loops' legs stand along their node's side: the
  // widest marker a loop's end carries and a gap.
  double loopGap = 12;
};

struct Node {
  double width = 0;
  double height = 0;
  std::optional<int64_t> parent;  // index of the enclosing cluster node
  // A cluster's title: the band its box keeps free above its contents, as
  // high as the title and at least as wide.
  graphics::Size title;
  // Its lines that set off flat turn out of its side however many share
  // it: the drawing takes them on from there on ways of their own (a
  // stick figure's lines round its name).
  bool linesTurnOut = false;
  // Drawn as the ellipse its box holds (a circle, an oval): a line past
  // the box's corners misses it.
  bool oval = false;
};

struct Edge {
  int64_t from = 0;
  int64_t to = 0;
  int64_t minLength = 1;  // ranks between the ends
  double weight = 1;
  graphics::Size labelSize;
  // Whether its `from` and its `to` end carry a marker: a node's side too
  // short for markers side by side still holds plain ends a little apart.
  std::array<bool, 2> marked{true, true};
  // How far its `from` and its `to` end leave the node square before the
  // line turns across a gap, where a marker is longer than the stem any
  // marked end keeps: a turn within the marker bent it off its line.
  std::array<double, 2> stems{0, 0};
};

struct Route {
  std::vector<graphics::Point> points;  // from the edge's `from` node to its `to` node
  std::optional<graphics::Point> label;
};

struct Result {
  std::vector<graphics::Rect> frames;  // per input node; a cluster's holds its title band
  // Per input node: where a cluster's title stands in its title band (as
  // high as the band, as wide as the title, clear of routes), else empty.
  std::vector<graphics::Rect> titles;
  std::vector<Route> edges;  // per input edge
  graphics::Size size;                 // the drawing with the margin on every side
  // Too many nodes for the pipeline: ranks as rows in id order, straight routes.
  bool simplified = false;
  // A narrower `wrapWidth` would move some box to a narrower rank or set
  // some rank in more rows; where not, every narrower one lays the graph
  // out as this one.
  bool narrowerWraps = false;
  // Sideways with a width to fit, a greedy order would break some cycle
  // otherwise than the written order does: `reorderCyclesToFit` may lay
  // the graph out otherwise. Where not, it lays it out as this one.
  bool reorderable = false;
};

// The layered layout: a pure function, safe from any thread. Bad input is
// clamped or left out, never an error.
Result layout(const std::vector<Node> &nodes, const std::vector<Edge> &edges, const Options &options = {});

}  // namespace lumard::LayeredLayout
