// The mutable graph every step of the layered layout works on: a directed
// multigraph over dense integer ids with tombstones instead of deletion, a
// cluster hierarchy, a value record per node and one shared record per edge.
// Ids are never reused, so tables indexed by id stay valid for a whole run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard::LayeredLayout {

using NodeId = int32_t;
using EdgeId = int32_t;
using LabelId = int32_t;  // index into Graph::labels: every holder sees one record
using RankValue = int64_t;    // minlen is doubled and multiplied by the nesting factor

enum class Direction : uint8_t { topToBottom, bottomToTop, leftToRight, rightToLeft };

struct NodeLabel {
  enum class Dummy : uint8_t { none = 0, edge = 1, edgeLabel = 2, border = 3, edgeProxy = 4, selfEdge = 5, root = 6 };
  enum class BorderSide : uint8_t { none = 0, left = 1, right = 2 };

  // Kinds from their raw values; values above the last give none.
  static std::optional<Dummy> dummyFromRaw(uint8_t raw);
  static std::optional<BorderSide> borderSideFromRaw(uint8_t raw);

  double width = 0;
  double height = 0;
  double x = 0;
  double y = 0;
  std::optional<RankValue> rank;
  int64_t order = 0;
  Dummy dummy = Dummy::none;
  BorderSide borderType = BorderSide::none;
  std::optional<NodeId> borderTop;
  std::optional<NodeId> borderBottom;
  std::vector<NodeId> borderLeft;
  std::vector<NodeId> borderRight;
  std::optional<RankValue> minRank;
  std::optional<RankValue> maxRank;
  std::optional<LabelId> edgeLabel;
  std::optional<std::pair<NodeId, NodeId>> edgeEnds;
  std::vector<LabelId> selfEdges;
  // A cluster's title band above its contents, in drawing axes, and once
  // placed the offset of the title's centre from the box's centre across.
  graphics::Size title;
  double titleShift = 0;
  // A left border keeps this much room to its right, inside its cluster.
  double inset = 0;
  bool linesTurnOut = false;  // see LayeredLayout::Node
  bool oval = false;          // likewise
  // A box in a lower row of a wrapped rank (see WrapRanks): its line comes
  // down a lane beside the boxes above and turns in, so the box is not
  // drawn under that lane.
  bool wrapped = false;
};

struct EdgeLabel {
  RankValue minlen = 1;
  double weight = 1;
  double width = 0;
  double height = 0;
  std::optional<RankValue> labelRank;
  std::vector<graphics::Point> points;
  std::optional<graphics::Point> labelCenter;
  bool reversed = false;
  bool nestingEdge = false;
  // Holds a wrapped rank's column together (see WrapRanks); never drawn.
  bool spacer = false;
  // Clusters at whose frames the drawn route is cut (an end that is a
  // cluster), −1 for none: the label keeps to ranks outside them.
  std::array<NodeId, 2> cutAt{-1, -1};
  // Whether the input edge's `from` and `to` ends carry a marker, in that
  // order whether or not the edge is reversed.
  std::array<bool, 2> marked{true, true};
  // The input edge's `from` and `to` ends' least stems, in that order.
  std::array<double, 2> stems{0, 0};
};

// (neighbour id, number of alive edges to or from it).
using CountedPair = std::pair<int64_t, int64_t>;

class Graph {
public:
  enum class ListKind { inEdges, outEdges, preds, succs };

  // Walks one of the store's ordered lists without copying it. The list must
  // not change while it is walked: take vector() first to change it.
  template <ListKind kind>
  class ListView {
  public:
    using Item = std::conditional_t<kind == ListKind::inEdges || kind == ListKind::outEdges, EdgeId, CountedPair>;
    class iterator {
    public:
      iterator(const Graph *g, int32_t at) : g_(g), at_(at) {}
      Item operator*() const { return g_->itemAt<kind>(at_); }
      iterator &operator++() {
        at_ = g_->nextAt<kind>(at_);
        return *this;
      }
      bool operator==(const iterator &other) const { return at_ == other.at_; }

    private:
      const Graph *g_;
      int32_t at_;
    };
    ListView(const Graph *g, int32_t head, int32_t count) : g_(g), head_(head), count_(count) {}
    iterator begin() const { return {g_, head_}; }
    iterator end() const { return {g_, -1}; }
    size_t size() const { return size_t(count_); }
    bool empty() const { return count_ == 0; }
    std::vector<Item> vector() const {
      std::vector<Item> out;
      out.reserve(size());
      for (Item item : *this) out.push_back(item);
      return out;
    }

  private:
    const Graph *g_;
    int32_t head_;
    int32_t count_;
  };

  std::vector<NodeLabel> nodes;
  std::vector<uint8_t> isAlive;
  std::vector<NodeId> parentOf;
  std::vector<NodeId> edgeSource;
  std::vector<NodeId> edgeTarget;
  std::vector<LabelId> edgeLabels;
  std::vector<uint8_t> edgeIsAlive;
  double rankSeparation = 50;
  double nodeSeparation = 50;
  double edgeSeparation = 20;
  double wrapWidth = 0;  // see WrapRanks
  bool evenRanks = false;  // with a wrap width, see EvenRanks
  // Across a page, the widest the boxes may stand before a placement
  // gives up straight long lines to stand narrower (see Packing); 0 asks
  // nothing.
  double packWidth = 0;
  bool packClosely = false;  // see Options
  // Sideways, the widest the ranks' columns may stand together before
  // boxes with room move to ranks they widen least (see NarrowRanks); 0
  // asks nothing.
  double columnsWidth = 0;
  bool reorderCyclesToFit = true;  // see Options
  // A leg that sets off flat far past its node's side turns out of the
  // side, at a port of its own there (RankBands).
  bool flatLegsTurnOut = true;
  bool flatLegsOnTracks = true;  // each its own track across a gap (RankBands)
  double loopGap = 12;           // see Options
  Direction direction = Direction::topToBottom;
  std::optional<NodeId> nestingRoot;
  RankValue nodeRankFactor = 1;
  std::vector<NodeId> dummyChains;

  // The shared edge records, addressed by LabelId.
  std::vector<EdgeLabel> labels;
  // Per label, whether its width and height are in the swapped frame of a
  // horizontal direction, so that only those are swapped back.
  std::vector<uint8_t> labelSwapped;

  // Room for this many nodes and edges, so that adding many does not copy
  // every record as the tables grow.
  void reserve(size_t nodeCount, size_t edgeCount);
  NodeId addNode(NodeLabel label = {});
  LabelId addLabel(EdgeLabel label);
  EdgeId addEdge(NodeId v, NodeId w, LabelId label);
  void removeEdge(EdgeId e);
  void removeNode(NodeId v);
  void setParent(NodeId v, std::optional<NodeId> parent);

  // The children of a node, and the top-level nodes, in order of attachment.
  // A reference stays valid until the hierarchy next changes.
  const std::vector<NodeId> &childrenOf(NodeId v) const { return members(size_t(v) + 1); }
  const std::vector<NodeId> &rootChildren() const { return members(0); }

  size_t nodeCount() const { return nodes.size(); }
  size_t edgeCount() const { return edgeSource.size(); }
  std::vector<NodeId> nodeIDs() const;
  std::vector<EdgeId> edgeIDs() const;
  std::vector<NodeId> sources() const;
  std::vector<NodeId> successors(NodeId v) const;

  // Alive edges at a node, in insertion order.
  ListView<ListKind::inEdges> inEdges(NodeId v) const { return {this, in_[v].head, in_[v].count}; }
  ListView<ListKind::outEdges> outEdges(NodeId v) const { return {this, out_[v].head, out_[v].count}; }
  // Counted neighbours, in order of first appearance.
  ListView<ListKind::preds> predList(NodeId v) const { return {this, pred_[v].head, pred_[v].count}; }
  ListView<ListKind::succs> succList(NodeId v) const { return {this, succ_[v].head, succ_[v].count}; }

  EdgeLabel &label(EdgeId e) { return labels[edgeLabels[e]]; }
  const EdgeLabel &label(EdgeId e) const { return labels[edgeLabels[e]]; }
  bool isCluster(NodeId v) const { return members_[size_t(v) + 1].size() > holes_[size_t(v) + 1]; }

private:
  // Doubly linked lists threaded through per-edge and per-pair links keep
  // insertion order and make removal O(1), so a hub's edges stay linear.
  struct Links {
    int32_t prev = -1;
    int32_t next = -1;
  };
  struct List {
    int32_t head = -1;
    int32_t tail = -1;
    int32_t count = 0;
  };
  struct Pair {
    NodeId v = -1;
    NodeId w = -1;
    int64_t count = 0;
  };

  template <ListKind kind>
  auto itemAt(int32_t at) const {
    if constexpr (kind == ListKind::inEdges || kind == ListKind::outEdges)
      return EdgeId(at);
    else if constexpr (kind == ListKind::preds)
      return CountedPair(pairs_[at].v, pairs_[at].count);
    else
      return CountedPair(pairs_[at].w, pairs_[at].count);
  }
  template <ListKind kind>
  int32_t nextAt(int32_t at) const {
    if constexpr (kind == ListKind::inEdges) return inLinks_[at].next;
    else if constexpr (kind == ListKind::outEdges) return outLinks_[at].next;
    else if constexpr (kind == ListKind::preds) return predLinks_[at].next;
    else return succLinks_[at].next;
  }

  // Member lists: 0 the top level, v + 1 the children of v. Detaching leaves
  // a hole that the next read closes, so building a deep or wide hierarchy
  // node by node stays linear.
  const std::vector<NodeId> &members(size_t list) const {
    if (holes_[list]) compact(list);
    return members_[list];
  }
  void compact(size_t list) const;
  void attach(NodeId v, size_t list);
  void detach(NodeId v);
  static void link(std::vector<Links> &links, List &list, int32_t item);
  static void unlink(std::vector<Links> &links, List &list, int32_t item);
  static uint64_t pairKey(NodeId v, NodeId w) { return (uint64_t(uint32_t(v)) << 32) | uint32_t(w); }

  mutable std::vector<std::vector<NodeId>> members_;
  mutable std::vector<size_t> holes_;
  mutable std::vector<size_t> slot_;  // per node, its index in its member list
  std::vector<Links> inLinks_, outLinks_;  // per edge id
  std::vector<List> in_, out_, pred_, succ_;  // per node id
  std::vector<Pair> pairs_;
  std::vector<Links> predLinks_, succLinks_;  // per pair slot
  std::vector<int32_t> freePairs_;
  std::unordered_map<uint64_t, int32_t> pairIndex_;  // (v, w) -> pair slot
};

// Whether the ranks stand side by side (left to right or right to left).
inline bool sideways(const Graph &g) { return g.direction == Direction::leftToRight || g.direction == Direction::rightToLeft; }

}  // namespace lumard::LayeredLayout
