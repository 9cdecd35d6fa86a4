// Diagrams from text to scene (parse, layout, drawing items, as the
// renderer makes them on a cache miss), one benchmark per diagram family:
// its corpus one diagram at a time, with the median and 95th percentile per
// diagram; generated flowcharts of 100, 1,000 and 5,000 nodes, XY
// charts of 100, 1,000 and 10,000 entries, grammars of 500 rules and
// sources that repeat one statement up to the megabyte cap. A
// family's corpus is every diagram of its kinds in the repository's
// fixtures (fenced in .md files, whole in .mmd files) plus every .mmd file
// of those kinds under the folder named by LUMARD_DIAGRAM_CORPUS
// (scripts/diagram-corpus gathers one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/diagram/figures/FigureLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/sequence/SequenceLayout.h"
#include "engine/draw/PageSnapshot.h"
#include "engine/layout/PageLayout.h"
#include "engine/style/FontCatalog.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "tests/engine/support/DiagramCorpus.h"

namespace {

using namespace lumard;

using test::readFile;

using Kinds = std::vector<DiagramSource::Kind>;

bool ofKinds(const std::string &text, const Kinds &kinds) {
  return std::find(kinds.begin(), kinds.end(), DiagramSource::parse(text).kind) != kinds.end();
}

// Every .md and .mmd file under `folder`, in name order.
std::vector<std::filesystem::path> files(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> out;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const auto extension = it->path().extension();
    if (it->is_regular_file() && (extension == ".md" || extension == ".mmd")) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The diagrams of a file: its Mermaid fences, or a .mmd file whole.
std::vector<std::string> diagrams(const std::filesystem::path &file) {
  const std::string text = readFile(file);
  if (file.extension() == ".mmd") return {text};
  return test::mermaidFences(text);
}

std::vector<std::string> corpus(const Kinds &kinds) {
  std::vector<std::filesystem::path> sources = files(std::string(LUMARD_SOURCE_DIR) + "/tests/fixtures");
  if (const char *folder = std::getenv("LUMARD_DIAGRAM_CORPUS"))
    for (auto &file : files(folder))
      if (file.extension() == ".mmd") sources.push_back(file);
  std::vector<std::string> out;
  for (const auto &file : sources)
    for (std::string &text : diagrams(file))
      if (ofKinds(text, kinds)) out.push_back(std::move(text));
  return out;
}

const PageLayoutStyle &style() {
  static const PageLayoutStyle s = [] {
    FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
    return PageLayoutStyle::readerDefault();
  }();
  return s;
}

// Each diagram's fastest pass over the iterations stands for it; the
// counters are the median and 95th percentile of those, in microseconds.
void BM_Corpus(benchmark::State &state, Kinds kinds) {
  const std::vector<std::string> texts = corpus(kinds);
  std::vector<double> best(texts.size(), 1e300);
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(texts[i]), style());
      benchmark::DoNotOptimize(scene);
      const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
    }
  }
  std::sort(best.begin(), best.end());
  if (best.empty()) return;
  state.counters["diagrams"] = double(best.size());
  state.counters["median_us"] = best[best.size() / 2];
  state.counters["p95_us"] = best[std::min(best.size() - 1, best.size() * 95 / 100)];
}
using K = DiagramSource::Kind;
// One line per family: its name and kinds.
BENCHMARK_CAPTURE(BM_Corpus, flowchart, Kinds{K::flowchart, K::usecase, K::swimlane, K::agentflow})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, block, Kinds{K::block})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, c4, Kinds{K::c4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, architecture, Kinds{K::architecture})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, mindmap, Kinds{K::mindmap})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, kanban, Kinds{K::kanban})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, ishikawa, Kinds{K::ishikawa})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, pie, Kinds{K::pie})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, gantt, Kinds{K::gantt})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, journey, Kinds{K::journey})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, sequence, Kinds{K::sequence, K::zenuml})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, class, Kinds{K::classDiagram})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, state, Kinds{K::state})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, er, Kinds{K::er})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, requirement, Kinds{K::requirement})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, timeline, Kinds{K::timeline})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, treeview, Kinds{K::treeview})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, xychart, Kinds{K::xychart})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, quadrant, Kinds{K::quadrant})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, radar, Kinds{K::radar})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, sankey, Kinds{K::sankey})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, gitgraph, Kinds{K::gitgraph})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, cynefin, Kinds{K::cynefin})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, info, Kinds{K::info})->Unit(benchmark::kMillisecond);

// A Sankey diagram of n nodes: ten sources, each flowing into every node
// of one wide column of the rest. Second argument: 0 the renderer's whole
// scene, 1 the layout alone on a parsed source.
void BM_SankeyNodes(benchmark::State &state) {
  const int n = int(state.range(0));
  std::string text = "sankey-beta\n";
  for (int i = 10; i < n; ++i) text += "Source " + std::to_string(i % 10) + ",Node " + std::to_string(i) + "," + std::to_string(i % 7 + 1) + "\n";
  const DiagramSource parsed = DiagramSource::parse(text);
  const DiagramText labels = DiagramRenderer::labelText(style());
  for (auto _ : state) {
    DiagramScene scene = state.range(1) ? FigureLayouts::sankey(parsed, labels)
                                        : DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_SankeyNodes)->ArgsProduct({{100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, treemap, Kinds{K::treemap})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, packet, Kinds{K::packet})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, venn, Kinds{K::venn})->Unit(benchmark::kMillisecond);

// A treemap of n leaves in sections of a hundred under one root, the whole
// scene from text; and n sibling leaves at the top, squarified alone.
void BM_TreemapLeaves(benchmark::State &state) {
  const int n = int(state.range(0));
  std::string text = "treemap-beta\nRoot\n";
  for (int i = 0; i < n; ++i) {
    if (i % 100 == 0) text += "  \"Section " + std::to_string(i / 100) + "\"\n";
    text += "    \"Leaf " + std::to_string(i) + "\": " + std::to_string(i % 97 + 1) + "\n";
  }
  for (auto _ : state) {
    DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_TreemapLeaves)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Squarify(benchmark::State &state) {
  std::mt19937 random(67);
  std::vector<double> values(size_t(state.range(0)));
  for (double &v : values) v = std::uniform_real_distribution<double>(1, 100)(random);
  for (auto _ : state) benchmark::DoNotOptimize(FigureLayouts::squarify(values, {{0, 0}, {640, 400}}));
}
BENCHMARK(BM_Squarify)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, eventmodel, Kinds{K::eventmodeling})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, railroad, Kinds{K::railroad})->Unit(benchmark::kMillisecond);

// A flowchart of n labelled nodes: a chain plus about half as many edges
// again to one of the next ten nodes, a subgraph around every 25.
std::string generated(int n) {
  std::mt19937 random(20261214u + uint32_t(n));
  std::string text = "flowchart TD\n";
  for (int i = 0; i < n; ++i) {
    if (i % 25 == 0) text += "subgraph g" + std::to_string(i / 25) + "[Group " + std::to_string(i / 25) + "]\n";
    text += "  n" + std::to_string(i) + "[Step " + std::to_string(i) + "]\n";
    if (i % 25 == 24 || i == n - 1) text += "end\n";
  }
  for (int i = 0; i + 1 < n; ++i) text += "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
  for (int i = 0; i < n / 2; ++i) {
    const int from = int(random() % uint32_t(n));
    const int to = std::min(n - 1, from + 1 + int(random() % 10));
    if (to != from) text += "n" + std::to_string(from) + " -->|" + std::to_string(i) + "| n" + std::to_string(to) + "\n";
  }
  return text;
}

void BM_FlowchartGenerated(benchmark::State &state) {
  const std::string text = generated(int(state.range(0)));
  for (auto _ : state) {
    DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_FlowchartGenerated)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// 20,000 items of one kind: nested composites, boundaries or groups,
// relations among elements, services on one side of a hub.
std::string hostile(int which) {
  const int n = 20000;
  std::string text;
  auto number = [](int i) { return std::to_string(i); };
  switch (which) {
    case 0:
      text = "block-beta\n";
      for (int i = 0; i < n; ++i) text += "block:g" + number(i) + "\n";
      text += "leaf\n";
      for (int i = 0; i < n; ++i) text += "end\n";
      break;
    case 1:
      text = "C4Context\n";
      for (int i = 0; i < n; ++i) text += "Boundary(b" + number(i) + ", \"B\") {\n";
      text += "System(s, \"S\")\n";
      for (int i = 0; i < n; ++i) text += "}\n";
      break;
    case 2:
      text = "C4Context\n";
      for (int i = 0; i < n; ++i) text += "System(s" + number(i) + ", \"S\")\n";
      for (int i = 0; i < n; ++i) text += "Rel(s" + number(i) + ", s" + number((i * 7919) % n) + ", \"r\")\n";
      break;
    case 3:
      text = "architecture-beta\n";
      for (int i = 0; i < n; ++i) text += "group g" + number(i) + "[G]" + (i ? " in g" + number(i - 1) : "") + "\n";
      text += "service s[S] in g" + number(n - 1) + "\n";
      break;
    default:
      text = "architecture-beta\nservice hub[Hub]\n";
      for (int i = 0; i < n; ++i) text += "service s" + number(i) + "[S]\nhub:R -- L:s" + number(i) + "\n";
  }
  return text;
}

void BM_HostileGrids(benchmark::State &state) {
  const std::string text = hostile(int(state.range(0)));
  for (auto _ : state) {
    DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
// 0 nested blocks, 1 nested C4 boundaries, 2 C4 relations, 3 nested
// architecture groups, 4 architecture services on one side.
BENCHMARK(BM_HostileGrids)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sources a script writes by repeating one statement up to the
// megabyte cap, at full size: each is drawn within its budget. Timed from
// text to scene and the first screen drawn as a page fits the diagram to
// its width, translucent layers included.
std::string repeatedStatement(int which) {
  const auto times = [](const std::string &line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
  };
  switch (which) {
    case 0: return "timeline\n" + times("a\n", 500000);
    case 1: return "timeline\n2020\n" + times(": e\n", 250000);
    case 2: return "kanban\n" + times("a\n", 524000);
    case 3: return "mindmap\nr\n" + times(" x\n", 349000);
    case 4: return "treeView-beta\n" + times("a\n", 524000);
    case 5: {
      std::string text = "pie\n";
      for (int i = 0; i < 80000; ++i) text += "\"s" + std::to_string(i) + "\" : 1\n";
      return text;
    }
    case 6: return "xychart-beta\nx-axis [A]\n" + times("bar [1]\n", 125000);
    case 7: return "radar-beta\naxis a, b, c\n" + times("curve a{1,2,3}\n", 60000);
    case 8: {
      std::string text = "sankey-beta\n";
      for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j) text += "A" + std::to_string(i) + ",B" + std::to_string(j) + ",1\n";
      return text;
    }
    case 9:
      return "gantt\ndateFormat YYYY-MM-DD\nexcludes monday, tuesday, wednesday, thursday, friday\nsection s\n"
             "t : 2024-01-01, 5d\n" + times("t : 5d\n", 139999);
    case 10: return "eventmodeling\ntf 1 ui A ->> " + times("1 ", 500000) + "\n";
    case 11: return "railroad-abnf-beta\nr = \"x\"" + times(" / \"x\"", 19999) + "\n";
    case 12: return "cynefin-beta\ncomplex\n" + times("a\n", 500000);
    case 13: return "ishikawa\nEffect\n" + times("  C\n", 200000);
    default: return "quadrantChart\n" + times("P: [0.5, 0.5]\n", 70000);
  }
}

void BM_RepeatedStatements(benchmark::State &state) {
  const std::string text = repeatedStatement(int(state.range(0)));
  const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  for (auto _ : state) {
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    std::optional<graphics::BitmapContext> screen = graphics::BitmapContext::create(1600, 2000, true);
    const double fit = std::min(1.0, 800 / std::max(scene.size.width, 1.0));
    screen->scale(2 * fit, 2 * fit);
    for (const DiagramItem &item : scene.items) item.draw(*screen, colors, scene.overrides);
    benchmark::DoNotOptimize(screen);
  }
}
// 0 timeline periods, 1 timeline events, 2 kanban columns, 3 mind map
// ideas, 4 tree-view rows, 5 pie slices, 6 XY series, 7 radar curves, 8
// Sankey all to all, 9 Gantt tasks without weekdays, 10 one event-model
// flow repeated, 11 railroad alternatives, 12 Cynefin items, 13 Ishikawa
// categories, 14 quadrant points.
BENCHMARK(BM_RepeatedStatements)->DenseRange(0, 14)->Unit(benchmark::kMillisecond)->Iterations(1);

// Hostile sequence diagrams: fragments nested n deep around n messages, and
// n neighbours each pushed apart by a long message.
// Layout alone, in the linear passes and the plain ones they replace.
std::string hostileSequence(int shape, int n) {
  std::string text = "sequenceDiagram\n";
  if (shape == 0) {
    for (int i = 0; i < n; ++i) text += "loop\n";
    for (int i = 0; i < n; ++i) text += "A->>B:\n";
    for (int i = 0; i < n; ++i) text += "end\n";
  } else {
    for (int i = 0; i < n; ++i) text += "p" + std::to_string(i) + "->>p" + std::to_string(i + 1) + ": a message long enough to push its neighbour\n";
  }
  return text;
}

void BM_SequenceHostile(benchmark::State &state) {
  const DiagramSource source = DiagramSource::parse(hostileSequence(int(state.range(0)), int(state.range(1))));
  const DiagramText text = DiagramRenderer::labelText(style());
  const auto passes = state.range(2) ? SequenceLayout::Passes::direct : SequenceLayout::Passes::linear;
  for (auto _ : state) {
    DiagramScene scene = SequenceLayout::scene(source, text, passes);
    benchmark::DoNotOptimize(scene);
  }
}
// Arguments: shape (0 nested fragments, 1 pushed columns), n, passes (0
// linear, 1 direct); the largest of each shape that fits in 1 MiB.
BENCHMARK(BM_SequenceHostile)
    ->ArgsProduct({{0}, {5000, 50000}, {0, 1}})
    ->ArgsProduct({{1}, {5000, 15000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Legal sources under the 1 MiB limit that repeat one statement, as a script
// writes them, previewed as `lumard-preview --snapshot` does: the page laid
// out whole and written as PNG a band at a time (to /dev/null). Once each,
// since the scene cache would serve a second pass.
std::string withinLimits(int which) {
  auto number = [](int i) { return std::to_string(i); };
  std::string text;
  switch (which) {
    case 0:
      text = "sequenceDiagram\n";
      for (int i = 0; i < 110000; ++i) text += "A->>B: m\n";
      break;
    case 1:
      text = "sequenceDiagram\n";
      for (int i = 0; i < 39000; ++i) text += "box\nparticipant p" + number(i) + "\nend\n";
      break;
    case 2:
      text = "erDiagram\n";
      for (int i = 0; i < 1900; ++i) {
        text += "E" + number(i) + " {\n";
        for (int a = 0; a < 20; ++a) text += "  int a" + number(a) + "\n";
        text += "}\n";
      }
      for (int i = 0; i + 1 < 1900; ++i) text += "E" + number(i) + " ||--o{ E" + number(i + 1) + " : r\n";
      break;
    case 3:
      text = "architecture-beta\nservice hub(server)[Hub]\n";
      for (int i = 0; i < 20000; ++i) text += "service s" + number(i) + "(server)[S]\ns" + number(i) + ":R -- L:hub\n";
      break;
    case 4:
      text = "sequenceDiagram\n";
      while (text.size() < 1200000) text += "A->>B: hello there\n";
      break;
    case 5: text = "gitGraph\n" + std::string(1000000, 'x') + "\n"; break;
    default: {
      std::string format;
      for (int i = 0; i < (which == 6 ? 20000 : 400000); ++i) format += "%Y";
      text = "gantt\ndateFormat YYYY-MM-DD\ntickInterval 1week\naxisFormat " + format + "\nsection S\nt :2020-01-01, 300d\n";
    }
  }
  return "# A page\n\nBefore.\n\n```mermaid\n" + text + "```\n\nAfter.\n";
}

void BM_WithinLimits(benchmark::State &state) {
  const std::string markdown = withinLimits(int(state.range(0)));
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  for (auto _ : state) {
    auto flow = std::make_shared<const PageFlow>(MarkdownDocument::make(markdown), style());
    const auto layout = PageLayout::full(flow, 800, [] { return false; });
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(std::fopen("/dev/null", "wb"), std::fclose);
    // As the snapshot does: at most 32,767 pixels tall at 2 per point.
    const graphics::Size size{800, std::min(std::max(layout->totalHeight, 1.0), std::floor(32767 / 2.0))};
    benchmark::DoNotOptimize(PageSnapshot::writePng(*layout, colors, true, size, 2, out.get()));
  }
}
// 0 110,000 messages, 1 39,000 one-participant boxes, 2 a chain of 1,900
// entities of 20 attributes, 3 20,000 services on one side of a hub, 4 a
// Markdown page whose Mermaid block is 1.2 MB, 5 a Git graph and a 1 MB
// word, 6 and 7 Gantt axis formats of 40 KB and 800 KB.
BENCHMARK(BM_WithinLimits)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

// A mind map of n nodes: five first-level ideas, each node with up to four
// children, breadth first.
void BM_MindmapGenerated(benchmark::State &state) {
  const int n = int(state.range(0));
  std::string text = "mindmap\n  root((Centre))\n";
  // Node i (1-based among the non-root nodes) hangs under node (i - 1) / 4
  // written in pre-order: emit a subtree walk with an explicit stack.
  std::vector<std::pair<int, int>> stack{{0, 0}};
  int written = 0;
  while (!stack.empty() && written < n) {
    const auto [node, level] = stack.back();
    stack.pop_back();
    if (node > 0) {
      text += std::string(size_t(2 + 2 * level), ' ') + "Idea " + std::to_string(node) + "\n";
      ++written;
    }
    const int first = node == 0 ? 1 : 5 + (node - 1) * 4 + 1, count = node == 0 ? 5 : 4;
    for (int c = first + count - 1; c >= first; --c)
      if (c <= n) stack.push_back({c, level + 1});
  }
  for (auto _ : state) {
    DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_MindmapGenerated)->Arg(5000)->Unit(benchmark::kMillisecond);

// XY charts of n entries: a bar and a line series over n categories.
void BM_XYGenerated(benchmark::State &state) {
  const int n = int(state.range(0));
  std::string categories, bars, line;
  for (int i = 0; i < n; ++i) {
    categories += (i ? ", c" : "c") + std::to_string(i);
    bars += (i ? ", " : "") + std::to_string(i * 37 % 101);
    line += (i ? ", " : "") + std::to_string(i * 53 % 89);
  }
  const std::string text = "xychart\nx-axis [" + categories + "]\nbar [" + bars + "]\nline [" + line + "]\n";
  for (auto _ : state) {
    DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_XYGenerated)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A timeline of n periods (a section every 10, two events each) and a tree
// view of n rows (folders of up to 10 files, nested three deep).
std::string generatedTimeline(int n) {
  std::string text = "timeline\n";
  for (int i = 0; i < n; ++i) {
    if (i % 10 == 0) text += "section Part " + std::to_string(i / 10) + "\n";
    text += std::to_string(2000 + i) + " : Event " + std::to_string(i) + " : Another\n";
  }
  return text;
}

std::string generatedTree(int n) {
  std::string text = "treeView-beta\n";
  for (int i = 0; i < n; ++i)
    text += std::string(size_t(i % 11 == 0 ? (i / 11) % 3 : 3) * 2, ' ') + (i % 11 == 0 ? "folder" : "file") +
            std::to_string(i) + (i % 11 == 0 ? "/\n" : ".txt\n");
  return text;
}

// A Gantt chart of n tasks in sections of 20, each after the one before
// over weekends and 50 excluded dates, every 10th a milestone.
std::string generatedGantt(int n) {
  std::string text = "gantt\ndateFormat YYYY-MM-DD\nexcludes weekends";
  for (int i = 0; i < 50; ++i) text += ", 2024-" + std::string(i / 5 < 9 ? "0" : "") + std::to_string(i / 5 + 1) + "-1" + std::to_string(i % 5);
  text += "\n";
  for (int i = 0; i < n; ++i) {
    if (i % 20 == 0) text += "section Phase " + std::to_string(i / 20) + "\n";
    text += "Task " + std::to_string(i) + " : " + (i % 10 == 9 ? "milestone, " : "") + "t" + std::to_string(i) + ", " +
            (i ? "after t" + std::to_string(i - 1) : std::string("2024-01-01")) + ", " + std::to_string(i % 4 + 1) + "d\n";
  }
  return text;
}

// A Git graph of n commits over four branches, a merge into main every
// tenth commit.
std::string generatedGit(int n) {
  std::string text = "gitGraph\ncommit\nbranch b1\nbranch b2\nbranch b3\n";
  for (int i = 0; i < n; ++i) {
    const std::string branch = i % 4 == 0 ? "main" : "b" + std::to_string(i % 4);
    text += "checkout " + branch + "\n";
    text += i % 10 == 9 ? "merge b" + std::to_string(i / 10 % 3 + 1) + "\n" : "commit\n";
  }
  return text;
}

void BM_Generated(benchmark::State &state, std::string (*make)(int)) {
  const std::string text = make(int(state.range(0)));
  for (auto _ : state) {
    DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
// An event model of n entities: the five types in turn, events in one of
// ten contexts, a flow back from every read model, data on every third.
std::string generatedEventModel(int n) {
  static const char *const types[] = {"ui", "cmd", "evt", "rmo", "pcr"};
  std::string text = "eventmodeling\n";
  for (int i = 1; i <= n; ++i) {
    const std::string number = std::to_string(i);
    text += (i % 50 == 0 ? "rf " : "tf ") + number + " " + types[i % 5] + " ";
    text += (i % 5 == 2 ? "Ctx" + std::to_string(i % 10) + ".Event" : "Step") + number;
    if (i % 3 == 0) text += " {id: " + number + ", note: text}";
    if (i % 5 == 3 && i > 1) text += " ->> " + std::to_string(i - 1);
    text += "\n";
  }
  return text;
}

// Events in n contexts of their own: one lane each.
std::string eventContexts(int n) {
  std::string text = "eventmodeling\n";
  for (int i = 0; i < n; ++i) text += "tf " + std::to_string(i) + " evt c" + std::to_string(i) + ".E\n";
  return text;
}

BENCHMARK_CAPTURE(BM_Generated, timeline, generatedTimeline)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generated, eventmodel, generatedEventModel)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generated, eventcontexts, eventContexts)->Arg(5000)->Arg(45000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generated, treeview, generatedTree)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generated, gantt, generatedGantt)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generated, gitgraph, generatedGit)->Arg(1000)->Unit(benchmark::kMillisecond);

// A grammar of n rules, each a choice, a loop and an optional; and one rule
// of n terminals inside 150 nested optionals (each item is still shifted
// into place once, so the time grows with n alone).
std::string generatedGrammar(int n) {
  std::string text = "railroad-beta\n";
  for (int i = 0; i < n; ++i)
    text += "rule" + std::to_string(i) + " ::= 'a' ( b | \"c\" )* [ d ] rule" + std::to_string(i + 1) + " ;\n";
  return text;
}

std::string nestedGrammar(int n) {
  std::string text = "railroad-beta\ndeep ::= " + std::string(150, '[');
  for (int i = 0; i < n; ++i) text += "'t' ";
  return text + std::string(150, ']') + " ;\n";
}
BENCHMARK_CAPTURE(BM_Generated, railroad, generatedGrammar)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generated, railroadNested, nestedGrammar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_CAPTURE(BM_Corpus, wardley, Kinds{K::wardley})->Unit(benchmark::kMillisecond);

// A Wardley map of n components on a grid, each linked to the one before,
// a flow and an evolve arrow every tenth, a pipeline of ten every hundredth.
std::string generatedWardley(int n) {
  std::string text = "wardley-beta\n";
  for (int i = 0; i < n; ++i) {
    const std::string name = "C" + std::to_string(i);
    const std::string at = std::to_string(i % 97 / 97.0) + ", " + std::to_string(i % 89 / 89.0);
    text += "component " + name + " [" + at + "]" + (i % 7 == 0 ? " label [-20, 10] (build)" : "") + "\n";
    if (i > 0) text += name + (i % 10 == 0 ? " +'flow'> C" : " -> C") + std::to_string(i - 1) + "\n";
    if (i % 10 == 5) text += "evolve " + name + " 0.9\n";
    if (i % 100 == 0) {
      text += "pipeline " + name + " {\n";
      for (int k = 0; k < 10; ++k) text += "  component P" + std::to_string(i + k) + " [" + std::to_string(k / 10.0) + "]\n";
      text += "}\n";
    }
  }
  return text;
}
BENCHMARK_CAPTURE(BM_Generated, wardley, generatedWardley)->Arg(2000)->Unit(benchmark::kMillisecond);
