// Swimlane diagrams: the placed flowchart rearranged so each lane's nodes
// share one band across the flow, every node keeping its place along it.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "platform/graphics/Geometry.h"

namespace lumard::SwimlaneLayout {

struct Band {
  std::optional<int> lane;  // none: the band of nodes outside every lane
  graphics::Rect rect;
  graphics::Rect title;  // where the lane's title stands: at the top, or flowing across, at the left
};

struct Output {
  std::vector<graphics::Rect> frames;         // lane nodes take their band
  std::vector<LayeredLayout::Route> edges;    // elbows between node centres
  std::vector<Band> bands;
  graphics::Size size;
};

// `ends` are the nodes each route was attached to; `laneOf` has one entry
// per frame; every index lies within `frames`. `labels` are the edges' label
// boxes, in the order of `ends` (none or empty: no label). Bands down the
// page wider than `legible` pack their nodes closer (see Packing).
Output arrange(const std::vector<graphics::Rect> &frames, const std::vector<std::pair<int, int>> &ends,
               const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
               const std::map<int, graphics::Size> &titles, bool horizontal,
               const std::vector<graphics::Size> &labels = {}, double legible = DiagramBudget::legibleWidth);
// How much longer along the flow `arrange` stands the bands than a layout
// of their nodes with `margin` about it: the lanes' titles' room before the
// nodes and the bands' own room about them. A layout fitting a length
// along the flow fits that much less.
double lengthAdded(const std::map<int, graphics::Size> &titles, bool horizontal, double margin);
// The size `arrange` gives the same input, its edges left unrouted: what
// a layout that fits the drawing to a width measures.
graphics::Size extent(const std::vector<graphics::Rect> &frames, const std::vector<std::pair<int, int>> &ends,
                      const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
                      const std::map<int, graphics::Size> &titles, bool horizontal,
                      const std::vector<graphics::Size> &labels = {},
                      double legible = DiagramBudget::legibleWidth);

}  // namespace lumard::SwimlaneLayout
