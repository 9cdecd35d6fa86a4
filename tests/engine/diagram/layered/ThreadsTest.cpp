// Both entries from eight threads at once, each result equal to the one a
// single thread got: nothing is shared between calls. Run again under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "engine/diagram/layered/NestedLayout.h"

using namespace lumard::LayeredLayout;
namespace Nested = lumard::NestedLayout;

namespace {

// Builds a few seeded random graphs, lays each out on one thread for reference results, then has
// eight threads repeat the same layouts and count results that differ. The inputs and references
// are complete before the first thread starts and are only read after that, so the threads need no
// lock for them.
struct Input {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  std::map<int64_t, Direction> directions;
  std::map<int64_t, double> rooms;
};

// Clusters, labels, loops, long edges and a cycle or two.
Input randomInput(uint32_t seed) {
  std::mt19937 random(seed);
  Input in;
  int n = 30;
  for (int v = 0; v < n; ++v) {
    Node node{20 + double(random() % 60), 20 + double(random() % 30), {}};
    // A parent is always an earlier node, as v = 5 draws from 0 to 4, so the nesting can't form a
    // cycle.
    if (v > 0 && random() % 4 == 0) node.parent = int64_t(random() % uint32_t(v));
    in.nodes.push_back(node);
    if (random() % 5 == 0) in.directions[v] = Direction(random() % 4);
    if (random() % 3 == 0) in.rooms[v] = 14;
  }
  for (int i = 0; i < 45; ++i) {
    Edge e;
    e.from = int64_t(random() % uint32_t(n));
    // One draw in six forces a loop; the other branch can still hit e.from by chance.
    e.to = random() % 6 == 0 ? e.from : int64_t(random() % uint32_t(n));
    e.minLength = 1 + int64_t(random() % 3);
    if (random() % 3 == 0) e.labelSize = {double(10 + random() % 30), double(8 + random() % 10)};
    in.edges.push_back(e);
  }
  return in;
}

// Compares doubles exactly, with no tolerance: a repeated call must give identical numbers. The
// counts are compared first, which keeps the indexing below in bounds.
bool same(const Nested::Output &a, const Nested::Output &b) {
  if (a.frames.size() != b.frames.size() || a.edges.size() != b.edges.size()) return false;
  for (size_t i = 0; i < a.frames.size(); ++i)
    if (a.frames[i].origin.x != b.frames[i].origin.x || a.frames[i].origin.y != b.frames[i].origin.y ||
        a.frames[i].size.width != b.frames[i].size.width || a.frames[i].size.height != b.frames[i].size.height)
      return false;
  for (size_t e = 0; e < a.edges.size(); ++e) {
    if (a.edges[e].points.size() != b.edges[e].points.size()) return false;
    for (size_t i = 0; i < a.edges[e].points.size(); ++i)
      if (a.edges[e].points[i].x != b.edges[e].points[i].x || a.edges[e].points[i].y != b.edges[e].points[i].y)
        return false;
  }
  return a.size.width == b.size.width && a.size.height == b.size.height;
}

Nested::Output asOutput(const Result &r) {
  Nested::Output out;
  out.frames = r.frames;
  out.edges = r.edges;
  out.size = r.size;
  return out;
}

}  // namespace

TEST(LayeredThreads, EightThreadsAtOnce) {
  std::vector<Input> inputs;
  for (uint32_t seed = 0; seed < 3; ++seed) inputs.push_back(randomInput(seed));
  std::vector<Nested::Output> layered, nested;
  for (const Input &in : inputs) {
    layered.push_back(asOutput(layout(in.nodes, in.edges)));
    nested.push_back(Nested::layout(in.nodes, in.edges, in.directions, in.rooms));
  }
  // One counter per thread, sized up front, so no two threads write the same element.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < inputs.size(); ++i) {
        // Staggers the order: thread 0 takes inputs 0, 1, 2 and thread 1 takes 1, 2, 0, so equal
        // and different inputs can overlap.
        size_t k = (i + size_t(t)) % inputs.size();
        const Input &in = inputs[k];
        if (!same(asOutput(layout(in.nodes, in.edges)), layered[k])) ++mismatches[size_t(t)];
        if (!same(Nested::layout(in.nodes, in.edges, in.directions, in.rooms), nested[k])) ++mismatches[size_t(t)];
      }
    });
  // Joining comes before the counters are read and before the locals captured by reference go
  // away.
  for (auto &thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}
