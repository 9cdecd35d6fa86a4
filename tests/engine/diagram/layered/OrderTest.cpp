/*
 * Checks the ordering of nodes within ranks, from its sort up to a full run. Most cases build a
 * Graph whose rank 0 holds fixed neighbours, then a LayerGraph whose weights link movable nodes to
 * them, and let Order::sortSubgraph sort the children of one layer node by barycentre, the
 * weighted mean of their neighbours' orders. A ConstraintGraph can force one cluster left of
 * another. Two numberings are in play: LayerGraph calls mostly take its own indices, with 0 as the
 * root, while constraints and borders are given as graph ids.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LayeredSupport.h"
#include "engine/diagram/layered/Order.h"
#include "engine/diagram/layered/StableSort.h"

using namespace layered_test;

namespace {

// Graph nodes 0 … count − 1 on rank 0 with orders 0 … count − 1: the fixed
// neighbours of a layer graph.
Graph fixedRank(int count) {
  Graph g = withNodes(count);
  for (NodeId v = 0; v < count; ++v) {
    g.nodes[v].rank = 0;
    g.nodes[v].order = v;
  }
  return g;
}

// Translates layer indices into graph ids, so that expectations don't depend on the order in which
// lg.node created the entries.
std::vector<NodeId> idsOf(const LayerGraph &lg, const std::vector<int32_t> &vs) {
  std::vector<NodeId> ids;
  for (int32_t x : vs) ids.push_back(lg.ids[x]);
  return ids;
}

}  // namespace

TEST(LayeredStableSort, EqualsStdStableSortWithoutNaN) {
  std::mt19937 random(3);
  for (size_t n = 0; n <= 40; ++n) {
    for (int round = 0; round < 5; ++round) {
      std::vector<std::pair<int, int>> items;
      // Only six keys for up to 40 items force many ties. The second number is the input position,
      // so a tie put in the wrong order shows up in the comparison.
      for (size_t i = 0; i < n; ++i) items.push_back({int(random() % 6), int(i)});
      auto less = [](const auto &a, const auto &b) { return a.first < b.first; };
      auto expected = items;
      std::stable_sort(expected.begin(), expected.end(), less);
      EXPECT_EQ(stableSorted(items, less), expected) << n;
    }
  }
}

// Comparing with NaN is false both ways, which breaks the strict weak ordering std::stable_sort
// requires. The expected result therefore follows from the exact steps of stableSorted, and
// changing its run length or merge rule can change it.
TEST(LayeredStableSort, NaNKeysFollowTheProcedure) {
  const double nan = std::nan("");
  const double keys[] = {3, nan, 1, 2, nan, 0, 5, 4, 2, nan, 1, 0};
  std::vector<int> items(12);
  for (int i = 0; i < 12; ++i) items[size_t(i)] = i;
  auto sorted = stableSorted(items, [&](int a, int b) { return keys[a] < keys[b]; });
  // Runs of 8: a NaN stops every move left, so only 7 passes 6 and 11 passes
  // 10; the merge takes 8 (2 < 3) first, then nothing of the right run passes
  // a NaN comparison.
  EXPECT_EQ(sorted, (std::vector<int>{8, 0, 1, 2, 3, 4, 5, 7, 6, 9, 11, 10}));
}

TEST(LayeredSortSubgraph, EntriesWithoutBarycentreKeepTheirPlaces) {
  Graph g = fixedRank(13);
  LayerGraph lg(4);
  for (NodeId id : {10, 11, 12}) lg.setParent(lg.node(id), 0);
  ConstraintGraph cg;
  // With no weights there are no barycentres, so nothing ties and the right bias has nothing to
  // turn round.
  auto [result, usedBias] = Order::sortSubgraph(g, lg, 0, cg, true);
  EXPECT_EQ(idsOf(lg, result.vs), (std::vector<NodeId>{10, 11, 12}));
  EXPECT_FALSE(result.barycenter);
  EXPECT_FALSE(usedBias);
  LayerGraph empty(1);
  EXPECT_TRUE(Order::sortSubgraph(g, empty, 0, cg, true).first.vs.empty());
}

TEST(LayeredSortSubgraph, EqualBarycentresAndTheBias) {
  Graph g = fixedRank(12);
  LayerGraph lg(3);
  for (NodeId id : {10, 11}) {
    int32_t x = lg.node(id);
    lg.setParent(x, 0);
    // Both nodes see orders 0 and 1 with weight 1, so each has barycentre (0 + 1) / 2 = 0.5 and
    // weight 2.
    lg.addWeight(0, x, 1);
    lg.addWeight(1, x, 1);
  }
  ConstraintGraph cg;
  auto [plain, plainBias] = Order::sortSubgraph(g, lg, 0, cg, false);
  EXPECT_EQ(idsOf(lg, plain.vs), (std::vector<NodeId>{10, 11}));
  // The flag reports that a tie was met, not that the bias was to the right, so it is true in both
  // runs.
  EXPECT_TRUE(plainBias);
  auto [biased, biasedBias] = Order::sortSubgraph(g, lg, 0, cg, true);
  EXPECT_EQ(idsOf(lg, biased.vs), (std::vector<NodeId>{11, 10}));
  EXPECT_TRUE(biasedBias);
  EXPECT_EQ(biased.barycenter, 0.5);
  EXPECT_EQ(biased.weight, 4);

  // Barycentre 0 ties take part in no scan.
  Graph zero = fixedRank(12);
  // With every order 0 the shared barycentre is 0 as well.
  for (NodeId v = 1; v < 12; ++v) zero.nodes[v].order = 0;
  LayerGraph lz(3);
  for (NodeId id : {10, 11}) {
    int32_t x = lz.node(id);
    lz.setParent(x, 0);
    lz.addWeight(0, x, 1);
  }
  EXPECT_FALSE(Order::sortSubgraph(zero, lz, 0, cg, true).second);
}

TEST(LayeredSortSubgraph, ParallelDummiesStaySideBySide) {
  for (bool reversed : {false, true}) {
    Graph g = fixedRank(4);  // 0 … 3 fixed; p = 4 and q = 5 are dummies of parallel edges 0 → 3
    for (int i = 0; i < 2; ++i) {
      NodeLabel d;
      d.dummy = NodeLabel::Dummy::edge;
      d.edgeEnds = std::pair<NodeId, NodeId>{0, 3};
      EdgeLabel label;
      // Only the second dummy's edge is ever marked as reversed; that alone swaps the expected
      // order.
      label.reversed = reversed && i == 1;
      d.edgeLabel = g.addLabel(label);
      g.addNode(d);
    }
    LayerGraph lg(3);
    for (NodeId id : {4, 5}) {
      int32_t x = lg.node(id);
      lg.setParent(x, 0);
      lg.addWeight(1, x, 1);
      lg.addWeight(2, x, 1);
    }
    ConstraintGraph cg;
    auto [result, usedBias] = Order::sortSubgraph(g, lg, 0, cg, true);
    EXPECT_EQ(idsOf(lg, result.vs), reversed ? (std::vector<NodeId>{4, 5}) : (std::vector<NodeId>{5, 4}));
    // The two barycentres are equal at 1.5, but dummies with the same edge ends are paired up
    // before they can count as a tie.
    EXPECT_FALSE(usedBias);
  }
}

TEST(LayeredSortSubgraph, ClusterBetweenItsBorders) {
  Graph g = fixedRank(33);  // neighbours at orders 0 … 7
  LayerGraph lg(5);
  int32_t c = lg.node(20);
  lg.setParent(c, 0);
  int32_t m = lg.node(21);
  lg.setParent(m, c);
  lg.addWeight(4, m, 1);
  lg.addWeight(6, m, 1);
  // Borders are named by graph id here, while setParent below takes layer indices.
  lg.setBorders(c, 22, 23);
  lg.setParent(lg.node(22), c);
  lg.setParent(lg.node(23), c);
  lg.addWeight(4, lg.node(22), 1);
  lg.addWeight(6, lg.node(23), 1);
  ConstraintGraph cg;
  auto [result, usedBias] = Order::sortSubgraph(g, lg, c, cg, false);
  EXPECT_EQ(idsOf(lg, result.vs), (std::vector<NodeId>{22, 21, 23}));
  // The member has barycentre (4 + 6) / 2 = 5 with weight 2, and the borders add their neighbours'
  // orders 4 and 6 with weight 1 each: (5 × 2 + 4 + 6) / 4 = 5.
  EXPECT_EQ(result.barycenter, 5);
  EXPECT_EQ(result.weight, 4);
  // Borders without members: [bl, br].
  LayerGraph bare(4);
  int32_t b = bare.node(30);
  bare.setParent(b, 0);
  bare.setBorders(b, 31, 32);
  bare.setParent(bare.node(31), b);
  bare.setParent(bare.node(32), b);
  EXPECT_EQ(idsOf(bare, Order::sortSubgraph(g, bare, b, cg, false).first.vs), (std::vector<NodeId>{31, 32}));
}

TEST(LayeredSortSubgraph, ConstraintMergesSiblingClusters) {
  Graph g = fixedRank(33);
  LayerGraph lg(6);
  int32_t c1 = lg.node(20), c2 = lg.node(21);
  lg.setParent(c1, 0);
  lg.setParent(c2, 0);
  int32_t m1 = lg.node(22), m2 = lg.node(23);
  lg.setParent(m1, c1);
  lg.setParent(m2, c2);
  lg.addWeight(6, m1, 1);  // c1 would go right of c2
  lg.addWeight(2, m2, 1);
  ConstraintGraph cg;
  // Cluster 20 must stay left of 21, although their barycentres 6 and 2 ask for the opposite.
  cg.add(20, 21);
  auto [result, usedBias] = Order::sortSubgraph(g, lg, 0, cg, false);
  EXPECT_EQ(idsOf(lg, result.vs), (std::vector<NodeId>{22, 23}));
  // The two clusters are merged into one entry, with barycentre (6 × 1 + 2 × 1) / 2 = 4.
  EXPECT_EQ(result.barycenter, 4);
}

// The grouped pair pass against the pairwise one it replaces.
TEST(LayeredSortSubgraph, PairPassMatchesThePairwiseComparison) {
  // The reference takes each entry and scans all later ones with the same barycentre. Parallel
  // dummies leave the entry list and are filed under the one that stays; other ties only set the
  // flag. Three parallel entries 0, 1, 2 give 0: [1, 2] when 0 is not reversed. When 0 and 1 are
  // reversed, 0 is filed under 1 and then 1 under 2.
  auto pairwise = [](const Graph &g, const LayerGraph &lg, std::vector<Order::Entry> &entries, Order::PairList &pairs) {
    bool used = false;
    // Missing, zero and NaN barycentres take no part, neither in pairing nor in ties.
    auto ok = [](const Order::Entry &e) { return e.barycenter && *e.barycenter != 0 && !std::isnan(*e.barycenter) && !e.vs.empty(); };
    // Keys are kept in the order they first appear, because the test compares the two pair lists
    // position by position.
    auto file = [&](int32_t key, const Order::Entry &e) {
      for (auto &item : pairs)
        if (item.first == key) {
          item.second.push_back(e);
          return;
        }
      pairs.push_back({key, {e}});
    };
    size_t a = 0;
    while (a < entries.size()) {
      bool removedA = false;
      size_t b = a + 1;
      while (b < entries.size()) {
        if (ok(entries[a]) && ok(entries[b]) && *entries[a].barycenter == *entries[b].barycenter) {
          NodeId A = lg.ids[entries[a].vs[0]], B = lg.ids[entries[b].vs[0]];
          // The ends must be set before they are compared, or two dummies without ends would match
          // as equal empty optionals.
          if (A >= 0 && B >= 0 && g.nodes[A].dummy == NodeLabel::Dummy::edge && g.nodes[B].dummy == NodeLabel::Dummy::edge &&
              g.nodes[A].edgeEnds && g.nodes[A].edgeEnds == g.nodes[B].edgeEnds) {
            if (g.nodes[A].edgeLabel && g.labels[*g.nodes[A].edgeLabel].reversed) {
              file(entries[b].vs[0], entries[a]);
              // The next entry slides into position a, so the outer loop must not advance;
              // removedA sees to that.
              entries.erase(entries.begin() + long(a));
              removedA = true;
              break;
            }
            file(entries[a].vs[0], entries[b]);
            // Position b now holds an entry not yet looked at, so b stays where it is.
            entries.erase(entries.begin() + long(b));
            continue;
          }
          used = true;
        }
        ++b;
      }
      if (!removedA) ++a;
    }
    return used;
  };
  std::mt19937 random(35);
  for (int round = 0; round < 400; ++round) {
    Graph g;
    LayerGraph lg(40);
    std::vector<Order::Entry> entries;
    int n = 1 + int(random() % 14);
    for (int i = 0; i < n; ++i) {
      NodeLabel d;
      // One entry in four is a plain node, which can tie but never pair.
      if (random() % 4 != 0) {
        d.dummy = NodeLabel::Dummy::edge;
        d.edgeEnds = std::pair<NodeId, NodeId>{NodeId(random() % 2), 9};
        EdgeLabel label;
        label.reversed = random() % 2 == 0;
        d.edgeLabel = g.addLabel(label);
      }
      NodeId id = g.addNode(d);
      std::optional<double> bc;
      // Two in five get barycentre 1 or 2, so real matches are frequent; the rest are unset, 0 or
      // NaN.
      switch (random() % 5) {
        case 0: break;
        case 1: bc = 0; break;
        case 2: bc = std::nan(""); break;
        default: bc = double(1 + random() % 2);
      }
      entries.push_back({{lg.node(id)}, int64_t(i), bc, 1.0});
    }
    // Copied first, because the reference erases from entries.
    auto grouped = entries;
    Order::PairList expectedPairs, pairs;
    bool expectedUsed = pairwise(g, lg, entries, expectedPairs);
    bool used = Order::pairPass(g, lg, grouped, pairs);
    EXPECT_EQ(used, expectedUsed) << round;
    auto firsts = [](const std::vector<Order::Entry> &list) {
      std::vector<int32_t> out;
      for (const auto &e : list) out.push_back(e.vs[0]);
      return out;
    };
    EXPECT_EQ(firsts(grouped), firsts(entries)) << round;
    ASSERT_EQ(pairs.size(), expectedPairs.size()) << round;
    for (size_t k = 0; k < pairs.size(); ++k) {
      EXPECT_EQ(pairs[k].first, expectedPairs[k].first) << round;
      EXPECT_EQ(firsts(pairs[k].second), firsts(expectedPairs[k].second)) << round;
    }
  }
}

TEST(LayeredOrder, CrossCounts) {
  Graph g = withNodes(5);  // north [0, 1], south [2, 3, 4]
  edge(g, 0, 3, 1, 1);
  edge(g, 1, 2, 1, 2);
  // The edges 0 → 3 and 1 → 2 cross once, and a crossing counts the product of the weights, 1 × 2.
  // Edges that share an end, as in the fan below, don't cross.
  EXPECT_EQ(Order::crossCount(g, {{0, 1}, {2, 3}}), 2);
  Graph fan = withNodes(4);
  edge(fan, 0, 1);
  edge(fan, 0, 2);
  edge(fan, 0, 3);
  EXPECT_EQ(Order::crossCount(fan, {{0}, {1, 2, 3}}), 0);
  EXPECT_EQ(Order::crossCount(fan, {{0}}), 0);
}

TEST(LayeredOrder, OneRankStopsAfterFourSweeps) {
  Graph g = withNodes(3);
  for (NodeId v = 0; v < 3; ++v) g.nodes[v].rank = 0;
  Order::Stats stats = Order::run(g);
  // No sweep can beat a count of 0, so the run ends after four of them.
  EXPECT_EQ(stats.sweeps, 4);
  EXPECT_EQ(stats.bestCount, 0);
  for (NodeId v = 0; v < 3; ++v) EXPECT_EQ(g.nodes[v].order, v);
}

TEST(LayeredOrder, LayerMatrixByOrder) {
  Graph g = withNodes(4);
  int64_t orders[] = {1, 0, 0, 0};
  for (NodeId v = 0; v < 4; ++v) {
    g.nodes[v].rank = v < 2 ? 0 : 1;
    g.nodes[v].order = orders[v];
  }
  auto layers = buildLayerMatrix(g);
  EXPECT_EQ(layers, (Layering{{1, 0}, {2, 3}}));  // a clash sorts stably by order
}

// Constraints that contradict each other (a NaN barycentre lets a later rank
// put two clusters the other way round) must not drop their entries.
TEST(LayeredSortSubgraph, ConstraintCycleKeepsEveryEntry) {
  Graph g = fixedRank(33);
  LayerGraph lg(8);
  int32_t c1 = lg.node(20), c2 = lg.node(21), plain = lg.node(24);
  for (int32_t x : {c1, c2, plain}) lg.setParent(x, 0);
  lg.setParent(lg.node(22), c1);
  lg.setParent(lg.node(23), c2);
  lg.addWeight(5, lg.node(22), 1);
  lg.addWeight(1, lg.node(23), 1);
  ConstraintGraph cg;
  cg.add(20, 21);
  cg.add(21, 20);
  auto [result, usedBias] = Order::sortSubgraph(g, lg, 0, cg, false);
  std::vector<NodeId> ids = idsOf(lg, result.vs);
  // Contradicting constraints leave the order open. Only the presence of all three nodes is
  // checked: the members of both clusters and the plain node.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<NodeId>{22, 23, 24}));
}
