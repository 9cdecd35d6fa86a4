// The highlighter over several MiB of real C, JavaScript and Python, in MB/s
// of UTF-8 source per core. The sources are corpus.c, corpus.js and
// corpus.py in $LUMARD_HIGHLIGHT_CORPUS (bench/highlight_compare.sh builds
// them from the system's headers, Node modules and Python library and runs
// highlight.js on the same files); without it, up to 4 MiB of each is read
// from those system folders directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/highlight/SyntaxHighlighter.h"
#include "platform/unicode/Utf.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t budget = 4u << 20;

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Files with the extension under the roots, in path order, up to the budget.
std::string gather(std::initializer_list<const char *> roots, const std::string &extension) {
  std::vector<fs::path> files;
  for (const char *root : roots) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && it->path().extension() == extension) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::string text;
  for (const fs::path &file : files) {
    if (text.size() >= budget) break;
    text += readFile(file);
    text += '\n';
  }
  text.resize(std::min(text.size(), budget));
  return text;
}

struct Source {
  std::string utf8;
  std::u16string text;
};

Source load(const char *name, std::initializer_list<const char *> roots, const std::string &extension) {
  Source s;
  if (const char *dir = std::getenv("LUMARD_HIGHLIGHT_CORPUS"))
    s.utf8 = readFile(fs::path(dir) / name);
  else
    s.utf8 = gather(roots, extension);
  s.text = lumard::unicode::decodeUtf8(s.utf8);
  return s;
}

const Source &source(int language) {
  static const Source c = load("corpus.c", {"/usr/include"}, ".h");
  static const Source js = load("corpus.js", {"/usr/lib/node_modules", "/usr/share/javascript"}, ".js");
  static const Source py = load("corpus.py", {"/usr/lib/python3.11", "/usr/lib/python3"}, ".py");
  return language == 0 ? c : language == 1 ? js : py;
}

void BM_Highlight(benchmark::State &state) {
  static const char16_t *const infos[] = {u"c", u"javascript", u"python"};
  const Source &s = source(int(state.range(0)));
  if (s.text.empty()) {
    state.SkipWithError("no source files found");
    return;
  }
  size_t spans = 0;
  for (auto _ : state) {
    auto result = lumard::SyntaxHighlighter::spans(s.text, infos[state.range(0)]);
    spans = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.utf8.size()));
  state.counters["MiB"] = double(s.utf8.size()) / (1 << 20);
  state.counters["spans"] = double(spans);
}
BENCHMARK(BM_Highlight)->Arg(0)->Arg(1)->Arg(2)->ArgName("c_js_py")->Unit(benchmark::kMillisecond);

}  // namespace
