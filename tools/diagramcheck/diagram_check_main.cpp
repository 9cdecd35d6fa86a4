// lumard-diagram-check [--kind K] [--seed S] [--count N] [--from M] [--out DIR] [--open K,K...]
// lumard-diagram-check --file F   (one source: its text lines and findings)
// lumard-diagram-check --limits [--kind K] [--scale F] [--growth] [--preview P] [--out DIR] [--open K/F,...]
//   (every statement form pushed to the size limits: see Limits.h)
// --verbose prints every finding with its diagram's number.
// --plant NAME plants one fault of the invariant NAME into each scene, as
// the recall test does, and prints the scenes where it goes unreported.
// Generates N diagrams of each kind (or of kind K) from seed S, numbered
// from M (0), lays each
// out and checks its scene against the layout invariants. Prints per kind
// the diagrams checked, the violations of each invariant ("in D": the
// diagrams that have any), the slowest layout per element and the most work one
// diagram drew from its meter, writes the first failing source of each kind and
// invariant to DIR, and ends with "V violations in D diagrams".
// Exit status: 0 when every kind not named by --open has no violation
// beyond the open pairs (on the CI seed, seed 1 and 300 each, at most a
// pair's count; else none of a pair not listed) and every kind named by it
// still has one (a mended kind must leave the list); 1 otherwise; 2 for
// bad arguments.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "FaultPlanting.h"
#include "LayoutChecks.h"
#include "Limits.h"
#include "Sources.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"

namespace {

using namespace lumard;
using namespace lumard::diagramcheck;

struct Options {
  std::string kind;
  uint64_t seed = 1;
  int count = 100;
  int from = 0;  // the first diagram's number, to come back to one
  std::filesystem::path out = "diagram-check-failures";
  std::set<std::string> open;
  std::string file;  // check this one source and print what was found
  bool verbose = false;  // print every finding
  std::string plant;     // an invariant's name: plant one fault of it in each scene and check that
  bool limits = false;
  LimitOptions limitOptions;
  std::string limitsSource;  // a child of --limits: measure this source
};

bool parse(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--verbose" || a == "--limits" || a == "--growth") {
      (a == "--verbose" ? o.verbose : a == "--limits" ? o.limits : o.limitOptions.growth) = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--kind") o.kind = v;
    else if (a == "--seed") o.seed = std::strtoull(v.c_str(), nullptr, 10);
    else if (a == "--count") o.count = std::max(0, std::atoi(v.c_str()));
    else if (a == "--from") o.from = std::max(0, std::atoi(v.c_str()));
    else if (a == "--out") o.out = v;
    else if (a == "--file") o.file = v;
    else if (a == "--plant") o.plant = v;
    else if (a == "--scale") o.limitOptions.scale = std::clamp(std::atof(v.c_str()), 0.001, 1.0);
    else if (a == "--preview") o.limitOptions.preview = v;
    else if (a == "--limits-source") o.limitsSource = v;
    else if (a == "--open")
      for (size_t at = 0; at <= v.size();) {
        const size_t comma = std::min(v.find(',', at), v.size());
        if (comma > at) o.open.insert(v.substr(at, comma - at));
        at = comma + 1;
      }
    else return false;
  }
  return true;
}

// Layout time allowed per diagram: a base for typesetting and the scene's
// frame, and a share per element. Reported, never failed on: timing
// belongs to the benchmarks.
double timeBoundMs(size_t elements) { return 50 + 5 * double(elements); }

struct KindTally {
  int diagrams = 0;
  std::array<int, invariantCount> violations{};
  std::array<int, invariantCount> failing{};  // diagrams with at least one
  int listed = 0;  // texts too small where the source forces the width
  int slow = 0;
  double worstMsPerElement = 0;
  uint64_t mostWork = 0;  // drawn from one diagram's meter
};

// Every invariant of a kind within its row of the open pairs (none
// without a row), on the CI seed only: another seed or count has its own
// numbers, so there any violation is only reported.
bool withinOpenPairs(const Options &o, const KindSource &k, const KindTally &tally) {
  const bool ciRun = o.seed == 1 && o.count == 300 && o.from == 0;
  bool within = true;
  for (int i = 0; i < invariantCount; ++i) {
    int allowed = 0;
    for (const OpenPair &p : openPairs())
      if (p.kind == k.name && int(p.invariant) == i) allowed = p.count;
    const int found = tally.violations[size_t(i)];
    const std::string name(invariantName(Invariant(i)));
    if (found > allowed && (ciRun || allowed == 0)) {
      std::printf("  %s: %d violations, %d allowed by the open pairs\n", name.c_str(), found, allowed);
      within = false;
    } else if (ciRun && allowed > 0 && found == 0) {
      std::printf("  %s: clean now: take its row off the open pairs\n", name.c_str());
      within = false;
    } else if (ciRun && found < allowed) {
      std::printf("  %s: %d violations, the open pairs allow %d: lower its count\n", name.c_str(), found, allowed);
    }
  }
  return within;
}

void writeFailure(const Options &o, const KindSource &k, Invariant inv, int n, const Generated &g, const Finding &f) {
  std::filesystem::create_directories(o.out);
  std::string name(invariantName(inv));
  std::replace(name.begin(), name.end(), ' ', '-');
  const std::filesystem::path path = o.out / (std::string(k.name) + "-" + name + ".mmd");
  std::ofstream file(path);
  file << g.source << "%% diagram " << n << ": " << f.detail << "\n";
  for (const Element &e : g.elements) {
    file << "%% element " << (e.role.empty() ? "" : "{" + e.role + "} ") << e.text << "\n";
    if (!e.from.empty()) file << "%% joins " << e.from << "\t" << e.to << "\n";
  }
}

// Plants one fault of the invariant named by --plant, as the recall test
// does, and prints the findings of that invariant it adds, or that it adds
// none.
void plantOne(const Options &o, const KindSource &k, int n, const DiagramSource &source, const DiagramScene &scene,
              const Generated &g) {
  for (int i = 1; i < invariantCount; ++i) {
    if (invariantName(Invariant(i)) != o.plant) continue;
    Rng where(uint64_t(n) * 31 + uint64_t(i));
    const std::optional<Planted> p = plant(k.kind, Invariant(i), scene, g, where);
    if (!p) return;
    std::multiset<std::string> before;
    for (const Finding &f : check(k.kind, source, scene, g))
      if (f.invariant == Invariant(i)) before.insert(f.detail);
    bool seen = false;
    for (const Finding &f : check(k.kind, source, p->scene, p->generated)) {
      if (f.invariant != Invariant(i)) continue;
      if (const auto at = before.find(f.detail); at != before.end()) {
        before.erase(at);
        continue;
      }
      seen = true;
      if (o.verbose) std::printf("%s %d: planted, found: %s\n", std::string(k.name).c_str(), n, f.detail.c_str());
    }
    if (!seen) std::printf("%s %d: planted %s, not found\n", std::string(k.name).c_str(), n, o.plant.c_str());
  }
}

// The scene's size, item count and a hash of its items' kinds and bounds:
// the same source must give the same scene whatever was laid out before.
std::string fingerprint(const DiagramScene &scene) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](double v) { h = (h ^ uint64_t(int64_t(std::llround(v * 100)))) * 1099511628211ull; };
  for (const DiagramItem &item : scene.items) {
    mix(double(item.payload.index()));
    if (auto b = item.bounds()) {
      mix(b->minX());
      mix(b->minY());
      mix(b->width());
      mix(b->height());
    }
  }
  char out[96];
  std::snprintf(out, sizeof out, "%g x %g, %zu items, %016llx", scene.size.width, scene.size.height,
                scene.items.size(), (unsigned long long)h);
  return out;
}

// One source file: its items as read (role, box, text) and its findings; the
// elements it must show are its "%% element [{role}] text" lines, as
// failing sources written by this program have them.
int checkFile(const std::string &path, const PageLayoutStyle &style) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lumard-diagram-check: cannot read %s\n", path.c_str());
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const DiagramSource source = DiagramSource::parse(text);
  const DiagramScene scene = DiagramRenderer::scene(source, style);
  std::printf("scene %s\n", fingerprint(scene).c_str());
  static const char *roles[] = {"text", "node", "container", "label box", "edge", "arrowhead", "other"};
  for (const SceneItem &item : read(scene).items)
    std::printf("%s %u (%.1f, %.1f, %.1f x %.1f)%s \"%s\"\n", roles[int(item.role)], item.index, item.box.minX(),
                item.box.minY(), item.box.width(), item.box.height(), item.opaque ? " opaque" : "", item.text.c_str());
  // An edge's path too: where two lines meet is what a finding names.
  for (const SceneItem &item : read(scene).items) {
    if (item.role != Role::edge || item.segments.empty()) continue;
    std::printf("path %u:", item.index);
    std::printf(" %.1f,%.1f", item.segments.front().from.x, item.segments.front().from.y);
    for (const Segment &s : item.segments) std::printf(" %.1f,%.1f", s.to.x, s.to.y);
    std::printf("\n");
  }
  // The elements a failing source written by this program lists.
  // A "%% joins FROM<tab>TO" line names the ends of the link whose label
  // the element line before it is.
  Generated g{text, {}};
  const std::string mark = "%% element ", joins = "%% joins ";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(joins) && !g.elements.empty()) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      g.elements.back().from = line.substr(joins.size(), tab - joins.size());
      g.elements.back().to = line.substr(tab + 1);
      continue;
    }
    if (!line.starts_with(mark)) continue;
    line.erase(0, mark.size());
    std::string role;
    if (const size_t close = line.find("} "); line.starts_with("{") && close != std::string::npos) {
      role = line.substr(1, close - 1);
      line.erase(0, close + 2);
    }
    g.elements.push_back({line, role, {}, {}});
  }
  std::vector<Finding> listed;
  const std::vector<Finding> findings = check(source.kind, source, scene, g, &listed);
  for (const Finding &f : listed)
    std::printf("listed, %s: %s\n", std::string(invariantName(f.invariant)).c_str(), f.detail.c_str());
  for (const Finding &f : findings)
    std::printf("%s: %s\n", std::string(invariantName(f.invariant)).c_str(), f.detail.c_str());
  return findings.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: lumard-diagram-check [--kind K] [--seed S] [--count N] [--from M] [--out DIR] [--open K,K...] [--verbose] [--plant INVARIANT] | --file F\n"
                         "       lumard-diagram-check --limits [--kind K] [--scale F] [--growth] [--preview P] [--out DIR] [--open K/F,...]\n");
    return 2;
  }
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  if (!o.limitsSource.empty()) return measureSource(o.limitsSource);
  if (o.limits) {
    o.limitOptions.kind = o.kind;
    o.limitOptions.self = std::filesystem::canonical("/proc/self/exe").string();
    o.limitOptions.open = o.open;
    if (o.out != "diagram-check-failures") o.limitOptions.out = o.out.string();
    return runLimits(o.limitOptions);
  }
  const PageLayoutStyle style = PageLayoutStyle::readerDefault();
  if (!o.file.empty()) return checkFile(o.file, style);
  int total = 0, diagrams = 0;
  bool failed = false, known = o.kind.empty();
  for (size_t kindIndex = 0; kindIndex < kindSources().size(); ++kindIndex) {
    const KindSource &k = kindSources()[kindIndex];
    if (!o.kind.empty() && o.kind != k.name) continue;
    known = true;
    KindTally tally;
    std::array<bool, invariantCount> written{};
    for (int n = o.from; n < o.from + o.count; ++n) {
      Rng rng(o.seed * 0x100000001B3ull + kindIndex * 0x10000 + uint64_t(n));
      const Generated g = k.make(rng);
      const auto start = std::chrono::steady_clock::now();
      const DiagramSource source = DiagramSource::parse(g.source);
      DiagramBudget::WorkMeter meter;
      const DiagramScene scene = [&] {
        DiagramBudget::MeterScope scope(meter);
        return DiagramRenderer::scene(source, style);
      }();
      tally.mostWork = std::max(tally.mostWork, meter.spent());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      const size_t elements = std::max<size_t>(1, g.elements.size());
      tally.worstMsPerElement = std::max(tally.worstMsPerElement, ms / double(elements));
      tally.slow += ms > timeBoundMs(elements);
      ++tally.diagrams;
      if (o.verbose) std::printf("%s %d: scene %s\n", std::string(k.name).c_str(), n, fingerprint(scene).c_str());
      if (!o.plant.empty()) {
        plantOne(o, k, n, source, scene, g);
        continue;
      }
      std::array<bool, invariantCount> seen{};
      std::vector<Finding> listed;
      const std::vector<Finding> findings = check(k.kind, source, scene, g, &listed);
      tally.listed += int(listed.size());
      if (o.verbose)
        for (const Finding &f : listed)
          std::printf("%s %d: listed, %s: %s\n", std::string(k.name).c_str(), n,
                      std::string(invariantName(f.invariant)).c_str(), f.detail.c_str());
      for (const Finding &f : findings) {
        const int i = int(f.invariant);
        ++tally.violations[size_t(i)];
        tally.failing[size_t(i)] += !seen[size_t(i)];
        seen[size_t(i)] = true;
        if (o.verbose)
          std::printf("%s %d: %s: %s\n", std::string(k.name).c_str(), n, std::string(invariantName(f.invariant)).c_str(),
                      f.detail.c_str());
        if (!written[size_t(i)]) writeFailure(o, k, f.invariant, n, g, f);
        written[size_t(i)] = true;
      }
    }
    int sum = 0;
    std::printf("%-13s %4d diagrams:", std::string(k.name).c_str(), tally.diagrams);
    for (int i = 0; i < invariantCount; ++i) {
      std::printf(" %s %d", std::string(invariantName(Invariant(i))).c_str(), tally.violations[size_t(i)]);
      if (tally.violations[size_t(i)]) std::printf(" in %d", tally.failing[size_t(i)]);
      std::printf("%s", i + 1 < invariantCount ? "," : ";");
      sum += tally.violations[size_t(i)];
    }
    if (tally.listed) std::printf(" listed (the source's width) %d;", tally.listed);
    std::printf(" slowest %.2f ms per element, %d over the time bound, most work %llu\n", tally.worstMsPerElement,
                tally.slow, (unsigned long long)tally.mostWork);
    const bool open = o.open.count(std::string(k.name)) > 0;
    if (open && sum == 0 && tally.diagrams > 0) {
      failed = true;
      std::printf("  clean now: take it off the list of kinds still open\n");
    }
    if (!open && tally.diagrams > 0 && !withinOpenPairs(o, k, tally)) failed = true;
    total += sum;
    diagrams += tally.diagrams;
  }
  if (!known) {
    std::fprintf(stderr, "lumard-diagram-check: no kind %s\n", o.kind.c_str());
    return 2;
  }
  std::printf("%d violations in %d diagrams\n", total, diagrams);
  return failed ? 1 : 0;
}
