// The layered layout with clusters that ask for a rank direction of their
// own: such a cluster that no edge crosses is laid out alone, in its
// direction, and stands as one box in the layout around it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/diagram/layered/LayeredLayout.h"

namespace lumard::NestedLayout {

// The nodes a route was attached to: a cluster end becomes one of its leaves.
struct Ends {
  int64_t from = 0;
  int64_t to = 0;
};

struct Output {
  // Per input node. A cluster comes back without its title room: the box
  // reserved for it reaches that much higher.
  std::vector<graphics::Rect> frames;
  std::vector<graphics::Rect> titles;  // per input node: a cluster's title band, else empty
  std::vector<LayeredLayout::Route> edges;  // per input edge
  std::vector<Ends> ends;                   // per input edge; the input pair when not laid out
  graphics::Size size;                      // the top-level drawing with its margin
  bool simplified = false;                  // some level was too big for the full pipeline
  bool narrowerWraps = false;               // some level would wrap further at a narrower width
  bool reorderable = false;                 // some level's cycles could break otherwise (see Result)
};

// Pure, safe from any thread. `directions` maps cluster indices to their own
// rank direction; `titleRoom` maps cluster indices to the height kept free
// above their contents, across at least their node's title width. The
// options' direction is the top level's; its separations and margin hold at
// every level. `drawnWidth` measures a layout as the caller will draw it,
// where that rearranges it (swimlanes' bands), for the options' fitWidth;
// empty, the layout's own width.
using Measure = std::function<double(const Output &)>;
Output layout(const std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
              const std::map<int64_t, LayeredLayout::Direction> &directions,
              const std::map<int64_t, double> &titleRoom, const LayeredLayout::Options &options = {},
              const Measure &drawnWidth = {});

}  // namespace lumard::NestedLayout
