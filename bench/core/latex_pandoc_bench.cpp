// The LaTeX translator against pandoc on the same documents: a corpus of
// real documents (the folder named by LUMARD_LATEX_CORPUS, one sub-folder
// per document, see bench/latex_corpus.sh) and a generated 8 MiB paper with
// citations, a bibliography file and tables. Each document is translated
// in-process; pandoc runs on the same file in the same benchmark, its
// start-up (measured on an empty document) subtracted. The counters give
// both times and their ratio per document; the last benchmark sums them.
// Without pandoc on the PATH only the translator is timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lumard/lumard.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds of one pandoc run on a file, or a negative number when it fails.
double pandocSeconds(const fs::path &file) {
  std::string path = file.string();
  const char *argv[] = {"pandoc", "-f", "latex", "-t", "markdown", path.c_str(), "-o", "/dev/null", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, file.parent_path().c_str());
  auto start = Clock::now();
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "pandoc", &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// pandoc's start-up: the median of a few runs on an empty document.
double pandocStartup() {
  static const double startup = [] {
    fs::path empty = fs::temp_directory_path() / "lumard-bench-empty.tex";
    std::ofstream(empty) << "";
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(pandocSeconds(empty));
    fs::remove(empty);
    return runs.front() < 0 ? -1.0 : median(runs);
  }();
  return startup;
}

// Per document: pandoc's seconds (negative when it gave none), and the
// last figures of both.
std::map<std::string, double> pandocTimes;
std::map<std::string, std::pair<double, double>> totals;

void compare(benchmark::State &state, const fs::path &file) {
  std::string source = readFile(file);
  std::string folder = file.parent_path().string();
  auto start = Clock::now();
  for (auto _ : state) {
    uint8_t *out = nullptr;
    size_t len = 0;
    int32_t status = lumard_latex_translate(reinterpret_cast<const uint8_t *>(source.data()), source.size(),
                                            nullptr, 0, reinterpret_cast<const uint8_t *>(folder.data()),
                                            folder.size(), &out, &len);
    if (status != LUMARD_OK) state.SkipWithError("translation failed");
    benchmark::DoNotOptimize(out);
    lumard_format_free(out, len);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * source.size()));
  double ours = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
  state.counters["lumard_ms"] = ours * 1e3;
  // The framework calls this several times while it settles the count of
  // iterations: pandoc runs once per document, and the last call's figures
  // stand for the document in the sums.
  auto [it, first] = pandocTimes.try_emplace(file.string(), -1.0);
  if (first && pandocStartup() >= 0) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
      double s = pandocSeconds(file);
      if (s < 0) break;  // pandoc refuses it: no comparison
      runs.push_back(s);
      if (s > 5) break;  // slow documents once is enough
    }
    if (!runs.empty()) it->second = median(runs) - pandocStartup();
  }
  // A document pandoc reads within its start-up noise gives no ratio.
  double theirs = it->second;
  if (theirs <= 0) return;
  state.counters["pandoc_ms"] = theirs * 1e3;
  state.counters["ratio"] = theirs / ours;
  totals[file.string()] = {ours, theirs};
}

void overall(benchmark::State &state) {
  double ours = 0, theirs = 0;
  for (const auto &[file, times] : totals) {
    ours += times.first;
    theirs += times.second;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ours);
  state.counters["documents"] = double(totals.size());
  state.counters["lumard_ms"] = ours * 1e3;
  state.counters["pandoc_ms"] = theirs * 1e3;
  state.counters["ratio"] = ours > 0 ? theirs / ours : 0;
  state.counters["startup_ms"] = pandocStartup() * 1e3;
}

// An 8 MiB paper: sections, citations of a 2,000-entry bibliography file,
// tables and formulas, written once into a temporary folder.
fs::path generatedPaper() {
  fs::path dir = fs::temp_directory_path() / "lumard-bench-paper";
  fs::create_directories(dir);
  std::string bib;
  for (int i = 0; i < 2000; ++i) {
    std::string n = std::to_string(i);
    bib += "@article{ref" + n + ",\n  author = {Author" + n + ", Ann and Writer, Bob and Third, Cy},\n"
           "  title = {On the Subject Number " + n + "},\n  journal = {Journal of Things},\n"
           "  volume = " + std::to_string(i % 40) + ", number = 3, pages = {1--10}, year = 2020\n}\n";
  }
  std::ofstream(dir / "refs.bib") << bib;
  std::string tex = "\\documentclass{article}\n\\title{Generated}\\author{Bench}\n\\begin{document}\n\\maketitle\n";
  for (int s = 0; tex.size() < (size_t(8) << 20) - 4096; ++s) {
    std::string n = std::to_string(s);
    tex += "\\section{Section " + n + "}\\label{sec:" + n + "}\n";
    tex += "Text of the section with \\emph{emphasis}, \\textbf{bold} words and a formula $x_" + n +
           "^2 + y = z$, citing \\cite{ref" + std::to_string(s % 2000) + "} and \\citet{ref" +
           std::to_string((s * 7) % 2000) + "}. Some more words follow to make a paragraph of ordinary "
           "length, as papers have them; see Section~\\ref{sec:" + n + "}.\n\n";
    tex += "\\begin{equation}\n  E_" + n + " = m c^2 + \\sum_{i=1}^{n} a_i\n\\end{equation}\n\n";
    tex += "\\begin{table}[h]\\centering\n\\begin{tabular}{|l|c|r|}\\hline\nName & Value & Count \\\\ \\hline\n"
           "alpha & 1.5 & 10 \\\\\nbeta & \\multicolumn{2}{c}{merged} \\\\ \\hline\n\\end{tabular}\n"
           "\\caption{Table " + n + "}\n\\end{table}\n\n";
    tex += "\\begin{itemize}\n  \\item First point\n  \\item Second point\n\\end{itemize}\n\n";
  }
  tex += "\\bibliographystyle{unsrt}\n\\bibliography{refs}\n\\end{document}\n";
  std::ofstream(dir / "paper.tex") << tex;
  return dir / "paper.tex";
}

int registerAll() {
  if (const char *corpus = std::getenv("LUMARD_LATEX_CORPUS")) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto &doc : fs::directory_iterator(corpus, error)) {
      fs::path main = doc.path() / "main.tex";
      if (fs::is_regular_file(main)) files.push_back(main);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files)
      benchmark::RegisterBenchmark(("BM_LatexVsPandoc/" + file.parent_path().filename().string()).c_str(),
                                   [file](benchmark::State &state) { compare(state, file); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.05);
  }
  benchmark::RegisterBenchmark("BM_LatexVsPandoc/generated-8MiB",
                               [](benchmark::State &state) { compare(state, generatedPaper()); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("BM_LatexVsPandoc/overall", overall)->Iterations(1);
  return 0;
}

const int registered = registerAll();

}  // namespace
