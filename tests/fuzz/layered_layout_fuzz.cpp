// Bytes to layered layout input (nodes with parents that may be missing,
// cyclic or themselves, edges with ends out of range, hostile numbers,
// directions and title rooms), through both entries: every input node gets
// a frame, every edge a route, and every number that comes back is finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/diagram/layered/NestedLayout.h"

namespace {

using namespace lumard;
using LayeredLayout::Direction;

void check(bool ok) {
  if (!ok) std::abort();
}

// Once the input runs out, next() returns 0 without advancing, so a short input still decodes to a
// complete graph, with zeros for whatever is left.
class Bytes {
public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool done() const { return at_ >= size_; }

  // Mostly plain sizes, sometimes a hostile one.
  double number() {
    static constexpr double odd[] = {0, -1, 1e308, -1e308, 1e7, 1e-300, 0.5};
    // Bytes below 240 stand for themselves, 240 to 246 index the odd table, and 250 to 252 give
    // the non-finite values. The rest are scaled, so 247 becomes 247000. The 7 below is the length
    // of the table and must change with it.
    uint8_t b = next();
    if (b < 240) return double(b);
    if (b < 240 + 7) return odd[b - 240];
    if (b == 250) return std::numeric_limits<double>::quiet_NaN();
    if (b == 251) return std::numeric_limits<double>::infinity();
    if (b == 252) return -std::numeric_limits<double>::infinity();
    return double(b) * 1000;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

bool finite(graphics::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void checkRoutes(const std::vector<LayeredLayout::Route> &routes, const std::vector<LayeredLayout::Edge> &edges,
                 int64_t n) {
  check(routes.size() == edges.size());
  for (size_t e = 0; e < routes.size(); ++e) {
    for (auto p : routes[e].points) check(finite(p));
    if (routes[e].label) check(finite(*routes[e].label));
    bool inRange = edges[e].from >= 0 && edges[e].from < n && edges[e].to >= 0 && edges[e].to < n;
    // An edge with an end out of range still takes up its slot, which keeps routes and edges in
    // step by index, but that slot must have neither points nor a label.
    if (!inRange) check(routes[e].points.empty() && !routes[e].label);
  }
}

void checkFrames(const std::vector<graphics::Rect> &frames, graphics::Size size, int64_t n) {
  check(int64_t(frames.size()) == n);
  for (const auto &f : frames)
    check(finite(f.origin) && std::isfinite(f.size.width) && std::isfinite(f.size.height) && f.size.width >= 0);
  check(std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 0 && size.height >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  int64_t n = in.next() % 48;
  LayeredLayout::Options options;
  options.direction = Direction(in.next() % 4);
  uint8_t which = in.next();
  if (which & 1) options.nodeSeparation = in.number();
  if (which & 2) options.edgeSeparation = in.number();
  if (which & 4) options.rankSeparation = in.number();
  if (which & 8) options.margin = in.number();

  std::vector<LayeredLayout::Node> nodes;
  std::map<int64_t, Direction> directions;
  std::map<int64_t, double> titleRoom;
  for (int64_t v = 0; v < n; ++v) {
    LayeredLayout::Node node;
    node.width = in.number();
    node.height = in.number();
    uint8_t parent = in.next();
    // With n = 5 the remainder is 0 to 7 and the parent -1 to 6, so 5 and 6 name no node. The
    // value may also be v itself or a later node, which is how cycles arise. Bytes from 200 up
    // leave the default parent.
    if (parent < 200) node.parent = int64_t(parent % (n + 3)) - 1;  // −1 and past the end too
    uint8_t extra = in.next();
    // Bit 0 asks for a direction, bits 1 and 2 choose it, and bit 3 asks for a title room. For
    // example, 13 gives direction 2 and a title room.
    if (extra & 1) directions[v] = Direction((extra >> 1) % 4);
    if (extra & 8) titleRoom[v] = in.number();
    nodes.push_back(node);
  }
  std::vector<LayeredLayout::Edge> edges;
  int edgeCount = in.next() % 96;
  // Without the done() test, an exhausted input would go on yielding identical edges made of
  // zeros, up to 95 of them.
  for (int i = 0; i < edgeCount && !in.done(); ++i) {
    LayeredLayout::Edge edge;
    // Adding 2 keeps the divisor above zero for an empty graph and lets ends run past the last
    // node: with n = 5, 5 and 6 are out of range. With n = 0, from is -1 or 0, both invalid.
    edge.from = int64_t(in.next()) % (n + 2) - (n > 0 ? 0 : 1);
    edge.to = int64_t(in.next()) % (n + 2);
    uint8_t kind = in.next();
    static constexpr int64_t lengths[] = {1, 1, 1, 2, 3, 0, -5, 100, 500, 1, 1, 1, 4, 1, 1, 2};
    // The low four bits pick the length, bit 4 a weight and bit 5 a label size. A kind of 0x35
    // gives length 0 with both extras.
    edge.minLength = lengths[kind % 16];
    // Long minimum lengths on big graphs make runs of a million dummies:
    // the robustness program's job, too slow for fuzzing.
    if (edge.minLength > 4 && n > 8) edge.minLength = 4;
    if (kind & 16) edge.weight = in.number();
    // Braces evaluate left to right, so the order in which the two numbers are read is fixed and a
    // saved input replays the same way.
    if (kind & 32) edge.labelSize = {in.number(), in.number()};
    edges.push_back(edge);
  }

  LayeredLayout::Result plain = LayeredLayout::layout(nodes, edges, options);
  checkFrames(plain.frames, plain.size, n);
  checkRoutes(plain.edges, edges, n);

  NestedLayout::Output nested = NestedLayout::layout(nodes, edges, directions, titleRoom, options);
  checkFrames(nested.frames, nested.size, n);
  checkRoutes(nested.edges, edges, n);
  check(nested.ends.size() == edges.size());
  for (size_t e = 0; e < edges.size(); ++e) {
    const auto &ends = nested.ends[e];
    // Ends are checked only for edges that were routed; an edge without points may hold anything
    // there.
    if (nested.edges[e].points.empty()) continue;
    check(ends.from >= 0 && ends.from < n && ends.to >= 0 && ends.to < n);
  }
  return 0;
}
