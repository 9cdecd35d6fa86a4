/*
 * Keeps per-node, per-edge and per-pair tables in step as the graph changes. An edge is threaded
 * into the lists of both its ends and counted under its (v, w) pair, so parallel edges share one
 * neighbour entry; removing it undoes both. The hierarchy lives apart, in member lists where a
 * departing node leaves −1, closed up when the list is next read through members(). Removing a
 * node works through both halves and leaves its id dead in the tables.
 */
#include "engine/diagram/layered/Graph.h"

#include <algorithm>

namespace lumard::LayeredLayout {

std::optional<NodeLabel::Dummy> NodeLabel::dummyFromRaw(uint8_t raw) {
  // The bound names the last enumerator: 6 gives root, 7 gives none. A kind added after root has
  // to take its place here.
  if (raw > uint8_t(Dummy::root)) return std::nullopt;
  return Dummy(raw);
}

std::optional<NodeLabel::BorderSide> NodeLabel::borderSideFromRaw(uint8_t raw) {
  if (raw > uint8_t(BorderSide::right)) return std::nullopt;
  return BorderSide(raw);
}

void Graph::reserve(size_t nodeCount, size_t edgeCount) {
  nodes.reserve(nodeCount);
  isAlive.reserve(nodeCount);
  parentOf.reserve(nodeCount);
  members_.reserve(nodeCount + 1);
  holes_.reserve(nodeCount + 1);
  slot_.reserve(nodeCount);
  for (auto *lists : {&in_, &out_, &pred_, &succ_}) lists->reserve(nodeCount);
  for (auto *ends : {&edgeSource, &edgeTarget, &edgeLabels}) ends->reserve(edgeCount);
  edgeIsAlive.reserve(edgeCount);
  for (auto *links : {&inLinks_, &outLinks_, &predLinks_, &succLinks_}) links->reserve(edgeCount);
  pairs_.reserve(edgeCount);
}

NodeId Graph::addNode(NodeLabel label) {
  NodeId v = NodeId(nodes.size());
  nodes.push_back(std::move(label));
  isAlive.push_back(1);
  parentOf.push_back(-1);
  // The first node also creates list 0, the top level, so that the children of node v land at v +
  // 1.
  if (members_.empty()) {
    members_.emplace_back();
    holes_.push_back(0);
  }
  members_.emplace_back();
  holes_.push_back(0);
  slot_.push_back(0);
  // Writes slot_[v], so the entry pushed above must exist by now.
  attach(v, 0);
  in_.emplace_back();
  out_.emplace_back();
  pred_.emplace_back();
  succ_.emplace_back();
  return v;
}

LabelId Graph::addLabel(EdgeLabel label) {
  labels.push_back(std::move(label));
  return LabelId(labels.size() - 1);
}

void Graph::link(std::vector<Links> &links, List &list, int32_t item) {
  links[item] = {list.tail, -1};
  if (list.tail >= 0)
    links[list.tail].next = item;
  else
    list.head = item;
  list.tail = item;
  ++list.count;
}

void Graph::unlink(std::vector<Links> &links, List &list, int32_t item) {
  Links l = links[item];
  if (l.prev >= 0)
    links[l.prev].next = l.next;
  else
    list.head = l.next;
  if (l.next >= 0)
    links[l.next].prev = l.prev;
  else
    list.tail = l.prev;
  links[item] = {};
  --list.count;
}

EdgeId Graph::addEdge(NodeId v, NodeId w, LabelId label) {
  EdgeId e = EdgeId(edgeSource.size());
  edgeSource.push_back(v);
  edgeTarget.push_back(w);
  edgeLabels.push_back(label);
  edgeIsAlive.push_back(1);
  inLinks_.emplace_back();
  outLinks_.emplace_back();
  link(outLinks_, out_[v], e);
  link(inLinks_, in_[w], e);

  // The −1 only holds the place until a slot is chosen below. A second edge 3→5 finds the pair and
  // raises its count to 2, so succList(3) still shows 5 once.
  auto [it, fresh] = pairIndex_.try_emplace(pairKey(v, w), -1);
  if (fresh) {
    int32_t p;
    // A reused slot already has its entries in both link tables, which grow only together with
    // pairs_.
    if (!freePairs_.empty()) {
      p = freePairs_.back();
      freePairs_.pop_back();
    } else {
      p = int32_t(pairs_.size());
      pairs_.emplace_back();
      succLinks_.emplace_back();
      predLinks_.emplace_back();
    }
    pairs_[p] = {v, w, 0};
    link(succLinks_, succ_[v], p);
    link(predLinks_, pred_[w], p);
    it->second = p;
  }
  ++pairs_[it->second].count;
  return e;
}

void Graph::removeEdge(EdgeId e) {
  if (!edgeIsAlive[e]) return;
  edgeIsAlive[e] = 0;
  NodeId v = edgeSource[e], w = edgeTarget[e];
  unlink(outLinks_, out_[v], e);
  unlink(inLinks_, in_[w], e);
  auto it = pairIndex_.find(pairKey(v, w));
  int32_t p = it->second;
  // The last edge between the two takes the neighbour entry with it; an edge added later puts it
  // back at the end of the lists.
  if (--pairs_[p].count == 0) {
    unlink(succLinks_, succ_[v], p);
    unlink(predLinks_, pred_[w], p);
    pairIndex_.erase(it);
    freePairs_.push_back(p);
  }
}

void Graph::compact(size_t list) const {
  auto &items = members_[list];
  size_t kept = 0;
  // Closes up in place, as kept never passes the read position. Slots must follow, since detach
  // trusts them: {4, −1, 7} becomes {4, 7} and slot_[7] goes from 2 to 1.
  for (NodeId v : items)
    if (v >= 0) {
      slot_[v] = kept;
      items[kept++] = v;
    }
  items.resize(kept);
  holes_[list] = 0;
}

void Graph::attach(NodeId v, size_t list) {
  slot_[v] = members_[list].size();
  members_[list].push_back(v);
}

// A node stands once in its member list, so its slot is its last occurrence.
void Graph::detach(NodeId v) {
  // Finds the list through parentOf, so callers detach before they change the parent.
  size_t list = size_t(parentOf[v] + 1);
  members_[list][slot_[v]] = -1;
  ++holes_[list];
}

void Graph::removeNode(NodeId v) {
  if (!isAlive[v]) return;
  detach(v);
  parentOf[v] = -1;
  // Reading the children closes their holes first, so the clear below leaves list and hole count
  // agreeing at zero. Attaching touches list 0 only, not the list being walked.
  for (NodeId child : childrenOf(v)) {
    parentOf[child] = -1;
    attach(child, 0);
  }
  members_[size_t(v) + 1].clear();
  // Copied because removeEdge unlinks from the list. A self-loop goes in this pass and is gone
  // from the next.
  for (EdgeId e : inEdges(v).vector()) removeEdge(e);
  for (EdgeId e : outEdges(v).vector()) removeEdge(e);
  isAlive[v] = 0;
}

// Moves v to the end of its new siblings, even under the same parent; no parent means list 0.
void Graph::setParent(NodeId v, std::optional<NodeId> parent) {
  detach(v);
  parentOf[v] = parent.value_or(-1);
  attach(v, size_t(parentOf[v] + 1));
}

std::vector<NodeId> Graph::nodeIDs() const {
  std::vector<NodeId> ids;
  for (NodeId v = 0; v < NodeId(nodes.size()); ++v)
    if (isAlive[v]) ids.push_back(v);
  return ids;
}

std::vector<EdgeId> Graph::edgeIDs() const {
  std::vector<EdgeId> ids;
  for (EdgeId e = 0; e < EdgeId(edgeSource.size()); ++e)
    if (edgeIsAlive[e]) ids.push_back(e);
  return ids;
}

std::vector<NodeId> Graph::sources() const {
  std::vector<NodeId> ids;
  for (NodeId v = 0; v < NodeId(nodes.size()); ++v)
    if (isAlive[v] && in_[v].count == 0) ids.push_back(v);
  return ids;
}

std::vector<NodeId> Graph::successors(NodeId v) const {
  std::vector<NodeId> ids;
  for (auto [w, count] : succList(v)) ids.push_back(NodeId(w));
  return ids;
}

}  // namespace lumard::LayeredLayout
