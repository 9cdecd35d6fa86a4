// The diagram front end over 1 MiB texts made of what it reads itself:
// front matter, directives and comments.
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>

namespace {

// Front matter has to open the text, so the diagram's own header comes last, after the closing
// `---`. The sections are indented to sit under `config:`.
std::string frontMatter() {
  std::string out = "---\ntitle: A long front matter\nconfig:\n";
  for (int i = 0; out.size() < 1000000; ++i)
    out += "  section" + std::to_string(i) + ":\n    theme: \"dark\"\n    curve: basis\n";
  return out + "---\nflowchart LR\n";
}

std::string directives() {
  // Here the header comes first and every directive follows it, the reverse of the front matter
  // text.
  std::string out = "flowchart LR\n";
  while (out.size() < 1000000) out += "%%{init: {\"theme\": \"dark\", \"flowchart\": {\"curve\": \"basis\"}, \"a\": [1, 2]}}%%\n";
  return out;
}

std::string comments() {
  std::string out = "flowchart LR\n";
  while (out.size() < 1000000) out += "  %% a comment about the next node, kept out of the diagram\n";
  return out;
}

// The text is built by the caller before the loop starts, so only parsing and freeing are timed.
void parse(benchmark::State &state, const std::string &text) {
  for (auto _ : state) {
    LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    // Keeps the compiler from treating the result as unused.
    benchmark::DoNotOptimize(r);
    lumard_diagram_free(r);
  }
  // Uses the real length, which passes 1,000,000 bytes by less than one appended piece.
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void BM_DiagramFrontMatter(benchmark::State &state) { parse(state, frontMatter()); }
void BM_DiagramDirectives(benchmark::State &state) { parse(state, directives()); }
void BM_DiagramComments(benchmark::State &state) { parse(state, comments()); }
BENCHMARK(BM_DiagramFrontMatter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagramDirectives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagramComments)->Unit(benchmark::kMillisecond);

}  // namespace
