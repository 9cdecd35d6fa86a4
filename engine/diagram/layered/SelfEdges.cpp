#include "engine/diagram/layered/SelfEdges.h"

#include "engine/diagram/layered/Order.h"

namespace lumard::LayeredLayout {

void removeSelfEdges(Graph &g) {
  for (EdgeId e : g.edgeIDs()) {
    NodeId v = g.edgeSource[e];
    if (v != g.edgeTarget[e]) continue;
    g.nodes[v].selfEdges.push_back(g.edgeLabels[e]);
    g.removeEdge(e);
  }
}

void insertSelfEdges(Graph &g) {
  for (const auto &layer : buildLayerMatrix(g)) {
    int64_t shift = 0;
    for (size_t i = 0; i < layer.size(); ++i) {
      NodeId v = layer[i];
      g.nodes[v].order = int64_t(i) + shift;
      std::vector<LabelId> loops = std::move(g.nodes[v].selfEdges);
      g.nodes[v].selfEdges.clear();
      for (LabelId loop : loops) {
        ++shift;
        NodeLabel dummy;
        dummy.width = g.labels[loop].width;
        dummy.height = g.labels[loop].height;
        dummy.rank = g.nodes[v].rank;
        dummy.order = int64_t(i) + shift;
        dummy.dummy = NodeLabel::Dummy::selfEdge;
        dummy.edgeLabel = loop;
        dummy.edgeEnds = std::pair{v, v};
        g.addNode(std::move(dummy));
      }
    }
  }
}

void positionSelfEdges(Graph &g) {
  for (NodeId d : g.nodeIDs()) {
    const NodeLabel dummy = g.nodes[d];
    if (dummy.dummy != NodeLabel::Dummy::selfEdge || !dummy.edgeLabel || !dummy.edgeEnds) continue;
    NodeId v = dummy.edgeEnds->first;
    const NodeLabel &n = g.nodes[v];
    double x0 = n.x + n.width / 2, y = n.y, dx = dummy.x - x0, dy = n.height / 2;
    g.addEdge(v, v, *dummy.edgeLabel);
    g.removeNode(d);
    EdgeLabel &label = g.labels[*dummy.edgeLabel];
    label.points = {{x0 + dx * 2 / 3, y - dy}, {x0 + dx * 5 / 6, y - dy}, {x0 + dx, y}, {x0 + dx * 5 / 6, y + dy},
                    {x0 + dx * 2 / 3, y + dy}};
    label.labelCenter = graphics::Point{dummy.x, dummy.y};
  }
}

void injectEdgeLabelProxies(Graph &g) {
  for (EdgeId e : g.edgeIDs()) {
    const EdgeLabel &label = g.label(e);
    if (!(label.width > 0 && label.height > 0)) continue;
    auto tail = g.nodes[g.edgeSource[e]].rank, head = g.nodes[g.edgeTarget[e]].rank;
    if (!tail || !head) continue;
    RankValue span = *head - *tail;
    if (span % 2 != 0) continue;
    NodeLabel proxy;
    proxy.rank = *tail + span / 2;
    proxy.dummy = NodeLabel::Dummy::edgeProxy;
    proxy.edgeLabel = g.edgeLabels[e];
    g.addNode(std::move(proxy));
  }
}

void removeEdgeLabelProxies(Graph &g) {
  for (NodeId v : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[v];
    if (n.dummy != NodeLabel::Dummy::edgeProxy || !n.edgeLabel) continue;
    g.labels[*n.edgeLabel].labelRank = n.rank;
    g.removeNode(v);
  }
}

}  // namespace lumard::LayeredLayout
