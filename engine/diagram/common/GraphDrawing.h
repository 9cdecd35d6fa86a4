// What the graph layouts that place with the nested layered layout draw
// alike: the scene being written (shapes, text, searchable labels), the
// header's direction, edge-label and note boxes, cluster frames given their
// title room back and ordered outermost first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::GraphDrawing {

// The box an edge label's block centred on `at` is drawn in.
graphics::Rect labelBox(const DiagramText::Block &block, graphics::Point at);

// Appends items and labels to a scene, in drawing order.
struct Canvas {
  DiagramScene &scene;

  void shape(graphics::Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke,
             double width, std::vector<double> dash = {});
  void add(std::vector<DiagramItem> items);
  void label(std::u16string text, const graphics::Rect &frame);

  // A label's rounded box (`labelBox`) on the label background with the
  // block centred on `at`, recorded as a label.
  void edgeLabel(const DiagramText::Block &block, graphics::Point at);
  // A note: a square box in the note colours, its block centred.
  void note(const DiagramText::Block &block, const graphics::Rect &frame);
  // A straight line without fill.
  void rule(graphics::Point from, graphics::Point to, const DiagramPaint &stroke, double width);
  // A group's rounded frame with its title centred across at `midX`: the
  // cluster colours unless the group's own style gives a fill or a stroke,
  // the title in the paint that reads on that fill.
  void group(const graphics::Rect &frame, const DiagramText::Block &title, double midX, const CSSStyle &style);
};

// Direction code 0 top to bottom, 1 bottom to top, 2 left to right, 3 right
// to left; any other code is top to bottom.
LayeredLayout::Direction direction(uint8_t code);
// Whether ranks stand side by side across the page (left to right or right
// to left).
bool sideways(LayeredLayout::Direction direction);
// The code of the first header element (kind 0), 0 without one or when it
// is out of range.
uint8_t headerCode(const DiagramSource &source);

// Options of the layouts placed by the nested layered layout: the header's
// direction, nodes 50 and edges 20 apart, a margin of 8, and no wider than
// a page shows text of `smallestText` points legibly where rows, or long
// lines giving up their straightness, can make it so.
LayeredLayout::Options options(const DiagramSource &source, double rankSeparation, double smallestText);

// Nodes with two loops or more (edges from a node to itself) grown along
// the side their loops stand on, till it holds them all: a loop with no
// room there leaves by the corners, where lines from the ranks before and
// after end, and its markers meet theirs. Clusters keep their size. `gap`
// is how far apart the loops' legs stand (Options::loopGap).
void roomForLoops(std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
                  LayeredLayout::Direction direction, double gap = 12);

// Nodes grown across the flow till the side their lines to the next rank
// (or from the one before) leave by holds every end there `least` apart,
// where a marker stands among two ends or more, but to no more than `most`
// (a hub of hundreds of lines would stand thousands of points wide): at its
// name's width, a small box had the markers on one side meet however they
// spread, and the lines squared for them ran along one another. Clusters
// keep their size.
void roomForMarkers(std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
                    LayeredLayout::Direction direction, double least, double most);

// Nodes nested by parent proposals (-1 none) made safe: links out of range
// or closing a cycle are dropped; the rest become the nodes' parents.
struct Nesting {
  std::vector<bool> cluster;  // some node's parent
  std::vector<int> depth;     // number of ancestors
};
Nesting nest(std::vector<LayeredLayout::Node> &nodes, std::vector<int> parents);

// The edges handed to the layout, with each one's element and label block.
struct Edges {
  std::vector<LayeredLayout::Edge> edges;
  std::vector<uint32_t> elements;
  std::vector<DiagramText::Block> labels;

  // An edge of length and weight 1, its label's size as the label room.
  void add(int from, int to, uint32_t element, DiagramText::Block label);
};

// "Name", then ": " and the accessible description, then each clause that
// has items: ". Title: " and its items joined by its separator.
struct Clause {
  std::string title;
  std::vector<std::string> items;
  std::string separator;
};
std::u16string description(const DiagramSource &source, const std::string &name, const std::vector<Clause> &clauses);

// The size an edge label asks of the layout: its block plus (8, 4), or
// nothing for an empty block.
graphics::Size labelSize(const DiagramText::Block &block);

// The typesetter of cluster titles: `text` on one line however long, since
// the cluster widens to its title; wrapped at the label width, a long name
// would break inside a word.
DiagramText titleText(const DiagramText &text);

// The band a cluster keeps free above its members for its title: 8 higher
// than the title and 16 wider, so a title wider than the members widens
// the cluster rather than running out of it. The height is the title room.
graphics::Size titleBand(const DiagramText::Block &title);

// Each cluster's frame grown upward by its title room.
void giveTitleRoom(std::vector<graphics::Rect> &frames, const std::map<int64_t, double> &titleRoom);

// Where a title `width` wide is centred across a band (`band`: the rows it
// stands in, the frame's width across) so that no drawn line crosses it:
// `preferred` where no line does, else the nearest place clear of every
// line, else `preferred`. `lines` are drawn lines as points along them.
double titleClearOf(const std::vector<std::vector<graphics::Point>> &lines, const graphics::Rect &band, double width,
                    double preferred);

// The point of the polyline `line` (a curve as drawn, flattened) nearest
// `at`; `at` itself for an empty line. A curve through a route's corners
// cuts them: a label set at a corner stands off the drawn line.
graphics::Point nearestOn(const std::vector<graphics::Point> &line, graphics::Point at);

// Where a line's label stands on the line as drawn (`drawn`, flattened):
// the point nearest `at` (where the layout meant it), else the line's
// points nearest `at` first, the first that `clear` accepts; `at` where
// none is.
graphics::Point onDrawnLine(const std::vector<graphics::Point> &drawn, graphics::Point at,
                            const std::function<bool(graphics::Point)> &clear);

// Where cluster v's title is centred across: in the band the layout kept
// for it (which keeps clear of routes passing beside it), else in `frame`.
double titleMidX(const std::vector<graphics::Rect> &titles, int v, const graphics::Rect &frame);

// The given nodes, fewest ancestors first, ties in the given order.
std::vector<int> outermostFirst(std::vector<int> nodes, const std::vector<int> &depth);

}  // namespace lumard::GraphDrawing
