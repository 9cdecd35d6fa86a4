// The layered layout on hostile inputs: each case is built and run in a
// child process (so that its peak memory is its own) and reports wall time,
// CPU time (the fairer figure on a shared machine), peak resident memory,
// whether the result was simplified and whether every number that came back
// is finite. Aim: under 10 s and 2 GiB a case, and under 3 s and 1 GiB when
// the graph is laid out in full (below the node cap), as the long-edge
// chains are. Not a test: run by hand, `layered-robustness [NAME-SUBSTRING]`.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/diagram/layered/NestedLayout.h"

namespace {

using namespace lumard;
using LayeredLayout::Direction;
using LayeredLayout::Edge;
using LayeredLayout::Node;

// The input of one run. `nested` selects NestedLayout over LayeredLayout in runCase, and
// `directions`, keyed by node index, is read only then.
struct Case {
  Case(std::string name, std::vector<Node> nodes, std::vector<Edge> edges)
      : name(std::move(name)), nodes(std::move(nodes)), edges(std::move(edges)) {}
  std::string name;
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  LayeredLayout::Options options;
  std::map<int64_t, Direction> directions;
  bool nested = false;
  // Runs the layout on a 512 KiB stack instead of 8 MiB.
  bool smallStack = false;
};

Edge joins(int64_t from, int64_t to, int64_t minLength = 1) {
  Edge e;
  e.from = from;
  e.to = to;
  e.minLength = minLength;
  return e;
}

std::vector<Node> boxes(int count) { return std::vector<Node>(size_t(count), Node{60, 40, {}}); }

// count nested clusters, the innermost holding the rest of the nodes.
void nestClusters(std::vector<Node> &nodes, int count) {
  // With five nodes and a count of 3 the parents become none, 0, 1, 2, 2. The count must be at
  // least 1, or the remaining nodes would get parent -1.
  for (int i = 1; i < count; ++i) nodes[size_t(i)].parent = i - 1;
  for (size_t i = size_t(count); i < nodes.size(); ++i) nodes[i].parent = count - 1;
}

// Nodes 0 and 1 are each other's parent and node 2 sits in 1, so a walk up from 2 goes 1, 0, 1, 0
// and never meets a root. The edge also joins node 2 to one of its own ancestors.
Case parentsTwo(bool nested) {
  Case c("parents: two nodes naming each other", {{40, 30, 1}, {40, 30, 0}, {40, 30, 1}}, {joins(2, 0)});
  c.nested = nested;
  if (nested) c.directions = {{0, Direction::leftToRight}, {1, Direction::leftToRight}};
  return c;
}

// Each node's parent is the next one and node 9999's is 0, so the ring has no root. A check for
// short cycles alone would not notice it.
Case parentsLongCycle(bool nested) {
  Case c("", boxes(10000), {joins(9999, 5), joins(3, 9998)});
  for (int i = 0; i < 10000; ++i) c.nodes[size_t(i)].parent = (i + 1) % 10000;
  c.nested = nested;
  if (nested)
    for (int i = 0; i < 10000; i += 2) c.directions[i] = Direction::leftToRight;
  return c;
}

// Clusters 0 to 99997 form one chain, with nodes 99998 and 99999 as leaves in the innermost. One
// edge joins the two leaves, the other runs from a leaf to its own parent. On the small stack
// there are about five bytes for each level (524,288 / 99,998), so recursion per level cannot fit.
Case nestedClusters(bool smallStack, bool nested) {
  Case c("", boxes(100000), {joins(99999, 99998), joins(99998, 99997)});
  nestClusters(c.nodes, 99998);
  c.smallStack = smallStack;
  c.nested = nested;
  if (nested)
    for (int i = 0; i < 100000; ++i) c.directions[i] = Direction(i % 4);
  return c;
}

// The fixed seed gives the same graph on every run. Nothing filters the pairs, so self-loops and
// duplicate edges may occur.
Case randomEdges() {
  Case c("", boxes(100000), {});
  std::mt19937 random(36);
  for (int i = 0; i < 170000; ++i) c.edges.push_back(joins(random() % 100000, random() % 100000));
  return c;
}

// Shape 0 is a chain, 1 a star around node 0, and 2 a chain inside 100 nested clusters, whose
// nodes start at index 100. A chain of 10,000 such edges spans 1,000,000 ranks, while the star
// spans only 100.
Case longEdges(int shape, int count = 10000) {
  int clusters = shape == 2 ? 100 : 0;
  Case c("", boxes(count + 1 + clusters), {});
  if (clusters) nestClusters(c.nodes, clusters);
  for (int i = 0; i < count; ++i)
    c.edges.push_back(shape == 1 ? joins(0, i + 1, 100) : joins(clusters + i, clusters + i + 1, 100));
  return c;
}

// Odd nodes receive an edge from node 0 and even ones send it one, so the hub has 50,000 each way.
Case hub() {
  Case c("", boxes(100001), {});
  for (int i = 1; i <= 100000; ++i) c.edges.push_back(i % 2 ? joins(0, i) : joins(i, 0));
  return c;
}

// Every seventh edge, counting from the first, runs 1 to 2 and the others 0 to 1: 14,286 and
// 85,714 copies.
Case parallel() {
  Case c("", boxes(3), {});
  for (int i = 0; i < 100000; ++i) c.edges.push_back(joins(i % 7 ? 0 : 1, i % 7 ? 1 : 2));
  return c;
}

// Widths step through `odd` at each node and heights at every seventh, so the first 49 nodes cover
// all pairs of values. Nodes 0 to 6 have no parent; each later node goes into cluster i % 7, which
// makes those seven clusters with hostile sizes of their own.
Case hostileNumbers(bool nested) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const double odd[] = {nan, inf, -inf, -5, 1e308, -1e308, 0};
  Case c("", {}, {});
  for (int i = 0; i < 70; ++i)
    c.nodes.push_back({odd[i % 7], odd[(i / 7) % 7], i >= 7 ? std::optional<int64_t>(i % 7) : std::nullopt});
  // Edges i and i + 70 have the same ends, since 70 × 13 is a multiple of 70, so each pair occurs
  // twice. Every third edge is also a long one.
  for (int i = 0; i < 140; ++i) {
    Edge e = joins(i % 70, (i * 13 + 5) % 70, i % 3 ? 1 : 100);
    e.weight = odd[i % 7];
    e.labelSize = {odd[(i + 1) % 7], odd[(i + 3) % 7]};
    c.edges.push_back(e);
  }
  c.options.nodeSeparation = 1e308;
  c.options.rankSeparation = inf;
  c.options.edgeSeparation = nan;
  c.options.margin = -inf;
  c.nested = nested;
  if (nested)
    for (int i = 0; i < 7; ++i) c.directions[i] = Direction(i % 4);
  return c;
}

// Built in the child that runs them, so that the parent stays small.
std::vector<std::pair<std::string, std::function<Case()>>> cases() {
  // These names are the ones printed and matched against the command-line filter; the name inside
  // a Case is not shown.
  return {
      {"parents: two nodes naming each other", [] { return parentsTwo(false); }},
      {"parents: two nodes naming each other, nested", [] { return parentsTwo(true); }},
      {"parents: a self-parent", [] { return Case("", {{40, 30, 0}, {40, 30, {}}}, {joins(0, 1)}); }},
      {"parents: a 10,000-long cycle", [] { return parentsLongCycle(false); }},
      {"parents: a 10,000-long cycle, nested", [] { return parentsLongCycle(true); }},
      {"100,000 nested clusters", [] { return nestedClusters(false, false); }},
      {"100,000 nested clusters, 512 KiB stack", [] { return nestedClusters(true, false); }},
      {"100,000 nested clusters with directions, 512 KiB stack", [] { return nestedClusters(true, true); }},
      {"170,000 random edges on 100,000 nodes", randomEdges},
      {"2,000 edges of minLength 100: a chain", [] { return longEdges(0, 2000); }},
      {"4,990 edges of minLength 100: a chain", [] { return longEdges(0, 4990); }},
      {"10,000 edges of minLength 100: a chain", [] { return longEdges(0); }},
      {"10,000 edges of minLength 100: a star", [] { return longEdges(1); }},
      {"10,000 edges of minLength 100: a chain inside 100 nested clusters", [] { return longEdges(2); }},
      {"a hub of 100,000 edges", hub},
      {"100,000 parallel edges", parallel},
      {"NaN, infinite, negative and 1e308 numbers", [] { return hostileNumbers(false); }},
      {"NaN, infinite, negative and 1e308 numbers, nested", [] { return hostileNumbers(true); }},
  };
}

// Empty lists pass, which is why runCase also compares the number of frames with the number of
// nodes.
bool finite(const std::vector<graphics::Rect> &frames, const std::vector<LayeredLayout::Route> &routes,
            graphics::Size size) {
  for (const auto &f : frames)
    if (!std::isfinite(f.origin.x) || !std::isfinite(f.origin.y) || !std::isfinite(f.size.width) ||
        !std::isfinite(f.size.height))
      return false;
  for (const auto &r : routes)
    for (auto p : r.points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return std::isfinite(size.width) && std::isfinite(size.height);
}

// Runs the body on a thread of its own, so the stack limit is the one asked for and not the main
// thread's. The body is passed by address, which holds because the join comes before the return.
void onStack(size_t bytes, const std::function<void()> &body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto trampoline = [](void *arg) -> void * {
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
  };
  pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()> *>(&body));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// In the child: lays the case out and writes "simplified finite seconds".
void runCase(const Case &c, int out) {
  bool simplified = false, ok = false;
  auto started = std::chrono::steady_clock::now();
  // Results go to the captured locals, which are read only after onStack has joined the thread.
  // The measured time includes starting the thread and checking the numbers.
  auto body = [&] {
    if (c.nested) {
      NestedLayout::Output o = NestedLayout::layout(c.nodes, c.edges, c.directions, {}, c.options);
      simplified = o.simplified;
      ok = o.frames.size() == c.nodes.size() && finite(o.frames, o.edges, o.size);
    } else {
      LayeredLayout::Result r = LayeredLayout::layout(c.nodes, c.edges, c.options);
      simplified = r.simplified;
      ok = r.frames.size() == c.nodes.size() && finite(r.frames, r.edges, r.size);
    }
  };
  if (c.smallStack)
    onStack(512 * 1024, body);
  else
    onStack(8 * 1024 * 1024, body);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char line[64];
  int length = std::snprintf(line, sizeof line, "%d %d %.3f", int(simplified), int(ok), seconds);
  // A failed or short write exits with 3, which the parent reports as a crash.
  if (write(out, line, size_t(length)) != length) _exit(3);
}

}  // namespace

// Returns 0 when every case run finished with finite numbers, 1 when one did not, and 2 when a
// pipe cannot be made. A filter that matches nothing prints just the heading and returns 0.
int main(int argc, char **argv) {
  const char *only = argc > 1 ? argv[1] : nullptr;
  int failures = 0;
  std::printf("%-72s %9s %9s %9s  %s\n", "case", "seconds", "cpu s", "peak MiB", "result");
  for (const auto &[name, make] : cases()) {
    if (only && name.find(only) == std::string::npos) continue;
    int pipe[2];
    if (::pipe(pipe) != 0) return 2;
    // Empties the buffer before fork copies it, and shows the finished rows while the next case
    // runs.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      close(pipe[0]);
      runCase(make(), pipe[1]);
      // Leaves without running the exit handlers and static destructors inherited from the parent.
      _exit(0);
    }
    // The parent's copy of the write end must be closed before the read, or a child that dies
    // without writing would leave the read waiting for ever.
    close(pipe[1]);
    char buffer[64] = {};
    // One byte is held back so that the zeroed buffer stays terminated for sscanf.
    ssize_t got = read(pipe[0], buffer, sizeof buffer - 1);
    close(pipe[0]);
    int status = 0;
    rusage usage{};
    // Reports the usage of this child alone; RUSAGE_CHILDREN would give the largest peak among all
    // children so far.
    wait4(child, &status, 0, &usage);
    int simplified = 0, ok = 0;
    double seconds = 0;
    bool finished = got > 0 && std::sscanf(buffer, "%d %d %lf", &simplified, &ok, &seconds) == 3 &&
                    WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Linux gives ru_maxrss in KiB.
    double mib = double(usage.ru_maxrss) / 1024;
    double cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 + double(usage.ru_stime.tv_sec) +
                 double(usage.ru_stime.tv_usec) / 1e6;
    std::string result = !finished ? "crashed" : !ok ? "NOT FINITE" : simplified ? "ok, simplified" : "ok";
    const bool full = finished && !simplified;
    // Being over the aim marks the row but is not a failure. Four CPU seconds are over for a full
    // layout, yet within the aim for a simplified one.
    if (finished && (cpu > 10 || mib > 2048 || (full && (cpu > 3 || mib > 1024)))) result += " (over the aim)";
    if (!finished || !ok) ++failures;
    std::printf("%-72s %9.2f %9.2f %9.1f  %s\n", name.c_str(), seconds, cpu, mib, result.c_str());
  }
  return failures ? 1 : 0;
}
