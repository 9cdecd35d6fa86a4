// Sorting one layer-graph node's children by barycentre, recursing into
// clusters so that their members stay together between their borders.
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <tuple>
#include <unordered_set>
#include <unordered_map>

#include "engine/diagram/layered/Order.h"
#include "engine/diagram/layered/StableSort.h"

namespace lumard::LayeredLayout::Order {

std::vector<BarycenterEntry> barycenter(const Graph &g, const LayerGraph &lg, const std::vector<int32_t> &movable) {
  std::vector<BarycenterEntry> entries;
  entries.reserve(movable.size());
  for (int32_t v : movable) {
    const auto &ins = lg.inEdges[v];
    if (ins.empty()) {
      entries.push_back({v, std::nullopt, std::nullopt});
      continue;
    }
    double sum = 0, weight = 0;
    for (const Neighbour &n : ins) {
      sum += n.weight * double(g.nodes[n.u].order);
      weight += n.weight;
    }
    entries.push_back({v, sum / weight, weight});
  }
  return entries;
}

namespace {

struct Mapped {
  int64_t indegree = 0;
  std::vector<size_t> ins, outs;
  std::vector<int32_t> vs;
  int64_t i = 0;
  std::optional<double> barycenter, weight;
  bool merged = false;
};

void merge(Mapped &target, Mapped &source) {
  double sum = 0, total = 0;
  for (const Mapped *m : {&target, &source}) {
    if (m->weight && *m->weight != 0) {
      sum += *m->weight * m->barycenter.value_or(0);
      total += *m->weight;
    }
  }
  std::vector<int32_t> vs = source.vs;
  vs.insert(vs.end(), target.vs.begin(), target.vs.end());
  target.vs = std::move(vs);
  target.barycenter = sum / total;
  target.weight = total;
  target.i = std::min(source.i, target.i);
  source.merged = true;
}

}  // namespace

std::vector<Entry> resolveConflicts(const std::vector<BarycenterEntry> &entries, const ConstraintGraph &cg,
                                    const LayerGraph &lg) {
  bool anyCluster = false;
  for (const auto &e : entries) anyCluster = anyCluster || !lg.children[e.v].empty();
  if (cg.edges.empty() || !anyCluster) {
    std::vector<Entry> result;
    result.reserve(entries.size());
    for (size_t k = entries.size(); k-- > 0;) {
      const auto &e = entries[k];
      result.push_back({{e.v}, int64_t(k), e.barycenter, e.barycenter ? e.weight : std::nullopt});
    }
    return result;
  }
  std::vector<Mapped> mapped(entries.size());
  std::unordered_map<NodeId, size_t> byId;
  for (size_t k = 0; k < entries.size(); ++k) {
    const auto &e = entries[k];
    mapped[k].vs = {e.v};
    mapped[k].i = int64_t(k);
    mapped[k].barycenter = e.barycenter;
    if (e.barycenter) mapped[k].weight = e.weight;
    byId[lg.ids[e.v]] = k;
  }
  for (auto [v, w] : cg.edges) {
    auto vi = byId.find(v), wi = byId.find(w);
    if (vi == byId.end() || wi == byId.end()) continue;
    ++mapped[wi->second].indegree;
    mapped[vi->second].outs.push_back(wi->second);
  }
  std::vector<size_t> sources, processed;
  std::vector<uint8_t> queued(mapped.size(), 0);
  for (size_t k = 0; k < mapped.size(); ++k)
    if (mapped[k].indegree == 0) {
      sources.push_back(k);
      queued[k] = 1;
    }
  // Constraints can form a cycle (a NaN barycentre ties with everything, so
  // a later rank may put two clusters the other way round). Its entries would
  // never become sources and their nodes would lose their places: the first
  // of them in list order is taken as a source instead.
  for (size_t next = 0;;) {
    while (!sources.empty()) {
      size_t x = sources.back();
      sources.pop_back();
      processed.push_back(x);
      for (size_t n = mapped[x].ins.size(); n-- > 0;) {
        Mapped &u = mapped[mapped[x].ins[n]];
        if (u.merged) continue;
        if (!u.barycenter || !mapped[x].barycenter || *u.barycenter >= *mapped[x].barycenter) merge(mapped[x], u);
      }
      for (size_t w : mapped[x].outs) {
        mapped[w].ins.push_back(x);
        if (--mapped[w].indegree == 0 && !queued[w]) {
          sources.push_back(w);
          queued[w] = 1;
        }
      }
    }
    while (next < mapped.size() && queued[next]) ++next;
    if (next == mapped.size()) break;
    sources.push_back(next);
    queued[next] = 1;
  }
  std::vector<Entry> result;
  for (size_t x : processed)
    if (!mapped[x].merged) result.push_back({mapped[x].vs, mapped[x].i, mapped[x].barycenter, mapped[x].weight});
  return result;
}

SubgraphResult sort(const std::vector<Entry> &entries, const PairList &pairs, bool biasRight) {
  std::vector<Entry> sortable, unsortable;
  for (const Entry &e : entries) (e.barycenter ? sortable : unsortable).push_back(e);
  unsortable = stableSorted(std::move(unsortable), [](const Entry &a, const Entry &b) { return a.i > b.i; });
  sortable = stableSorted(std::move(sortable), [biasRight](const Entry &a, const Entry &b) {
    if (*a.barycenter < *b.barycenter) return true;
    if (*b.barycenter < *a.barycenter) return false;
    return biasRight ? a.i > b.i : a.i < b.i;
  });

  // Filed entries go right after the entry that starts with their key. Every
  // local stands in one entry only, so first locals identify entries.
  std::list<Entry> placed(std::make_move_iterator(sortable.begin()), std::make_move_iterator(sortable.end()));
  std::unordered_map<int32_t, std::list<Entry>::iterator> byFirst;
  for (auto it = placed.begin(); it != placed.end(); ++it)
    if (!it->vs.empty()) byFirst.emplace(it->vs.front(), it);
  for (const auto &[key, filed] : pairs) {
    auto found = byFirst.find(key);
    auto at = found == byFirst.end() ? placed.begin() : std::next(found->second);
    for (const Entry &e : filed) {
      auto it = placed.insert(at, e);
      if (!it->vs.empty()) byFirst.emplace(it->vs.front(), it);
    }
  }

  SubgraphResult result;
  int64_t index = 0;
  double sum = 0, total = 0;
  auto consume = [&] {
    while (!unsortable.empty() && unsortable.back().i <= index) {
      const auto &vs = unsortable.back().vs;
      result.vs.insert(result.vs.end(), vs.begin(), vs.end());
      unsortable.pop_back();
      ++index;
    }
  };
  consume();
  for (const Entry &e : placed) {
    index += int64_t(e.vs.size());
    result.vs.insert(result.vs.end(), e.vs.begin(), e.vs.end());
    consume();
    double w = e.weight.value_or(0);
    sum += w * e.barycenter.value_or(0);
    total += w;
  }
  if (total != 0) {
    result.barycenter = sum / total;
    result.weight = total;
  }
  return result;
}

namespace {

bool tieCandidate(const Entry &e) { return e.barycenter && *e.barycenter != 0 && !std::isnan(*e.barycenter); }

}  // namespace

// The pair pass of the sort, by groups: entries with equal barycentres tie;
// within a group, dummies of parallel edges (same edgeEnds) form a class.
// Comparing every pair in list order files, for each class, every later
// member under its first member that is not reversed, while a reversed
// member is filed under the next member of its class; any two tied entries
// of different classes set usedBias. Walking the list once per class gives
// the same filings in the same order without the pairwise comparisons.
bool pairPass(const Graph &g, const LayerGraph &lg, std::vector<Entry> &entries, PairList &pairs) {
  auto classKey = [&](const Entry &e) -> std::optional<std::pair<NodeId, NodeId>> {
    NodeId id = lg.ids[e.vs.front()];
    if (id < 0 || g.nodes[id].dummy != NodeLabel::Dummy::edge) return std::nullopt;
    return g.nodes[id].edgeEnds;
  };
  auto bits = [](double value) {
    uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
  };
  // Members of each class, in list order; entries without a class are their own.
  bool usedBias = false;
  std::unordered_map<uint64_t, std::optional<std::pair<NodeId, NodeId>>> firstClass;
  std::vector<int64_t> classOf(entries.size(), -1);
  std::vector<std::vector<size_t>> members;
  std::map<std::tuple<uint64_t, NodeId, NodeId>, size_t> classIndex;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry &e = entries[k];
    if (!tieCandidate(e) || e.vs.empty()) continue;
    uint64_t b = bits(*e.barycenter);
    auto key = classKey(e);
    auto [seen, fresh] = firstClass.try_emplace(b, key);
    // A second class in one group: two tied entries that are no parallel pair.
    if (!fresh && (!key || !seen->second || *key != *seen->second)) usedBias = true;
    if (!key) continue;
    auto [at, added] = classIndex.try_emplace({b, key->first, key->second}, members.size());
    if (added) members.emplace_back();
    members[at->second].push_back(k);
    classOf[k] = int64_t(at->second);
  }

  std::unordered_map<int32_t, size_t> pairOf;  // key -> item of the pair list
  auto file = [&](int32_t key, const Entry &e) {
    auto [it, fresh] = pairOf.try_emplace(key, pairs.size());
    if (fresh)
      pairs.push_back({key, {e}});
    else
      pairs[it->second].second.push_back(e);
  };
  std::vector<uint8_t> removed(entries.size(), 0);
  std::vector<size_t> position(members.size(), 0);  // next member to look at per class
  for (size_t k = 0; k < entries.size(); ++k) {
    if (removed[k] || classOf[k] < 0) continue;
    auto &list = members[size_t(classOf[k])];
    size_t &at = position[size_t(classOf[k])];
    while (at < list.size() && list[at] <= k) ++at;
    if (at == list.size()) continue;
    const NodeLabel &a = g.nodes[lg.ids[entries[k].vs.front()]];
    bool reversed = a.edgeLabel && g.labels[*a.edgeLabel].reversed;
    if (reversed) {
      file(entries[list[at]].vs.front(), entries[k]);
      removed[k] = 1;
      continue;
    }
    for (; at < list.size(); ++at) {
      file(entries[k].vs.front(), entries[list[at]]);
      removed[list[at]] = 1;
    }
  }
  std::vector<Entry> kept;
  kept.reserve(entries.size());
  for (size_t k = 0; k < entries.size(); ++k)
    if (!removed[k]) kept.push_back(std::move(entries[k]));
  entries = std::move(kept);
  return usedBias;
}

std::pair<SubgraphResult, bool> sortSubgraph(const Graph &g, const LayerGraph &lg, int32_t v, const ConstraintGraph &cg,
                                             bool biasRight) {
  std::vector<int32_t> movable = lg.children[v];
  int32_t bl = lg.borderLeft[v], br = lg.borderRight[v];
  if (bl >= 0) {
    std::erase(movable, bl);
    std::erase(movable, br);
  }
  std::vector<BarycenterEntry> barycenters = barycenter(g, lg, movable);
  std::unordered_map<int32_t, SubgraphResult> subgraphs;
  for (BarycenterEntry &entry : barycenters) {
    if (lg.children[entry.v].empty()) continue;
    SubgraphResult sub = sortSubgraph(g, lg, entry.v, cg, biasRight).first;
    if (sub.barycenter) {
      if (!entry.barycenter) {
        entry.barycenter = sub.barycenter;
        entry.weight = sub.weight;
      } else {
        double ew = entry.weight.value_or(0), sw = sub.weight.value_or(0);
        entry.barycenter = (*entry.barycenter * ew + *sub.barycenter * sw) / (ew + sw);
        entry.weight = ew + sw;
      }
    }
    subgraphs.emplace(entry.v, std::move(sub));
  }
  std::vector<Entry> entries = resolveConflicts(barycenters, cg, lg);
  if (!subgraphs.empty()) {
    for (Entry &entry : entries) {
      std::vector<int32_t> expanded;
      for (int32_t x : entry.vs) {
        auto found = subgraphs.find(x);
        if (found == subgraphs.end())
          expanded.push_back(x);
        else
          expanded.insert(expanded.end(), found->second.vs.begin(), found->second.vs.end());
      }
      entry.vs = std::move(expanded);
    }
  }

  PairList pairs;
  bool usedBias = false;
  std::unordered_set<uint64_t> seen;
  for (const Entry &entry : entries) {
    if (!tieCandidate(entry)) continue;
    uint64_t b;
    std::memcpy(&b, &*entry.barycenter, sizeof b);
    if (!seen.insert(b).second) {
      usedBias = pairPass(g, lg, entries, pairs);
      break;
    }
  }

  SubgraphResult result = sort(entries, pairs, biasRight);
  if (bl >= 0) {
    result.vs.insert(result.vs.begin(), bl);
    result.vs.push_back(br);
    if (!lg.inEdges[bl].empty()) {
      NodeId uL = lg.inEdges[bl].front().u;
      NodeId uR = lg.inEdges[br].empty() ? uL : lg.inEdges[br].front().u;
      double w0 = result.weight.value_or(0), b0 = result.barycenter.value_or(0);
      result.barycenter = (b0 * w0 + double(g.nodes[uL].order) + double(g.nodes[uR].order)) / (w0 + 2);
      result.weight = w0 + 2;
    }
  }
  return {std::move(result), usedBias};
}

}  // namespace lumard::LayeredLayout::Order
