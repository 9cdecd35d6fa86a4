// Each source is written to a file and previewed by a child process: this
// program again (its scene's size and the work its meter counted) and, when
// given, lumard-preview --snapshot as a user runs it; the CPU time and peak
// memory are the children's own, read when they end.
#include "Limits.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/PageLayoutStyle.h"

// POSIX leaves this declaration to the program; run() hands it to posix_spawn so that the children
// get this process's environment.
extern char **environ;

namespace lumard::diagramcheck {

namespace {

// What no source may exceed.
constexpr double kMostSeconds = 3;
// The result texts in runLimits spell these limits out as literals ("3 s, 1 GB", "8,000 x 200,000
// pt"), so a changed constant needs its text changed too.
constexpr double kMostMegabytes = 1000;
constexpr double kWidestScene = 8000;
constexpr double kTallestScene = 200000;
// The full sizes: a diagram's limit, and a text that nearly fills it.
constexpr size_t kSourceBytes = (1u << 20) - 64;
// At full scale this leaves 148,512 bytes of the source size for the head, the tail and the
// statement round one text slot.
constexpr size_t kTextBytes = 900'000;
// Four times the statements may cost this many times the work, plus a
// little for what every diagram does once.
constexpr double kGrowth = 4.5;
// With 100,000 units of work at a quarter of the size, the full size may cost 4.5 x 100,000 +
// 20,000 = 470,000.
constexpr double kGrowthSlack = 20'000;

// Fills a template's slots in one pass from left to right. What a slot puts in is not scanned
// again, so braces in the text stay as they are. "{k}" and "{l}" differ for every statement: they
// stand 6i + 1 apart, an odd number, before both are taken modulo 40. The pairs come round again
// after 40 statements.
std::string replaced(std::string_view pattern, size_t i, std::string_view text) {
  std::string out;
  out.reserve(pattern.size() + text.size());
  for (size_t at = 0; at < pattern.size(); ++at) {
    // A slot is exactly one letter between braces. The bound on at + 2 keeps a brace near the end
    // of the pattern, as in "{\n", from being read past.
    if (pattern[at] == '{' && at + 2 < pattern.size() && pattern[at + 2] == '}') {
      const char c = pattern[at + 1];
      std::optional<std::string> value;
      if (c == 'i') value = std::to_string(i);
      else if (c == 'j') value = std::to_string(i + 1);
      else if (c == 'k') value = std::to_string(i % 40);
      else if (c == 'l') value = std::to_string((i * 7 + 1) % 40);
      else if (c == 't') value = std::string(text);
      else if (c == 's') value = std::string(i + 1, ' ');
      if (value) {
        out += *value;
        // With the loop's own step this passes the three characters of the slot.
        at += 2;
        continue;
      }
    }
    out += pattern[at];
  }
  return out;
}

// `bytes` of words, or one word of them.
std::string filler(size_t bytes, bool words) {
  // The phrase is added whole until the size is reached, then cut to it. Spaces become letters
  // before the trailing ones are trimmed, so one word keeps the full size while words may end a
  // byte short: 6 bytes give "lorem" or "loremx".
  std::string out;
  out.reserve(bytes);
  static constexpr std::string_view kWord = "lorem ipsum dolor sit amet consectetur ";
  while (out.size() < bytes) out += kWord;
  out.resize(bytes);
  if (!words) std::replace(out.begin(), out.end(), ' ', 'x');
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The tail is counted before it is written, so a source that stops growing still has room to be
// closed.
bool fits(const LimitForm &form, size_t used, size_t bytes) { return used + form.tail.size() <= bytes; }

}  // namespace

// Stops at the first statement that does not fit. The head and tail are written even when they
// alone exceed the size. The repeat must not be empty, or the source would not grow and the loop
// would not end.
std::string repeated(const LimitForm &form, size_t bytes) {
  std::string out(form.head);
  for (size_t i = 0;; ++i) {
    const std::string next = replaced(form.repeat, i, "t");
    if (!fits(form, out.size() + next.size(), bytes)) break;
    out += next;
  }
  return out + std::string(form.tail);
}

std::vector<LimitSource> limitSources(const LimitForm &form, size_t bytes, size_t text) {
  std::vector<LimitSource> out{{"repeat", repeated(form, bytes)}};
  if (!form.open.empty()) {
    const std::string inner = replaced(form.repeat, 0, "t");
    // Closings are appended in the order of the openings, not reversed. That nests rightly because
    // a form's closings are the same at every depth; one that carried the depth's number would
    // come out outermost first. Two levels of the railroad group give "( ( ( 'a' ) ) ) ", the
    // statement itself once in the middle.
    std::string opened(form.head), closed;
    for (size_t depth = 0;; ++depth) {
      const std::string open = replaced(form.open, depth, "t"), close = replaced(form.close, depth, "t");
      if (!fits(form, opened.size() + open.size() + inner.size() + closed.size() + close.size(), bytes)) break;
      opened += open;
      closed += close;
    }
    out.push_back({"nest", opened + inner + closed + std::string(form.tail)});
  }
  // A form without a text slot gets neither of these sources. Their length follows from the text
  // size alone and is not held to the byte limit.
  if (form.repeat.find("{t}") != std::string_view::npos)
    for (const bool words : {true, false})
      out.push_back({words ? "text" : "word",
                     std::string(form.head) + replaced(form.repeat, 0, filler(text, words)) + std::string(form.tail)});
  return out;
}

int measureSource(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 2;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const DiagramSource source = DiagramSource::parse(text);
  DiagramBudget::WorkMeter meter;
  // Declared after the meter, so it is destroyed first, and before the scene is laid out, whose
  // work is to be counted.
  DiagramBudget::MeterScope scope(meter);
  const DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
  // measure() reads these five fields back with sscanf in this order; change both formats
  // together. A source with a parse error still prints its line and exits with 0, the last field
  // telling of it.
  std::printf("%.0f %.0f %llu %zu %d\n", scene.size.width, scene.size.height, (unsigned long long)meter.spent(),
              scene.items.size(), source.error ? 1 : 0);
  return 0;
}

namespace {

// The numbers stay zero when the child could not be started or waited for; ran is true only after
// an exit with status 0.
struct Run {
  bool ran = false;
  double seconds = 0;
  double megabytes = 0;
  std::string output;
};

// Runs `argv` to its end, its standard output read, standard error dropped.
Run run(const std::vector<std::string> &argv) {
  Run r;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char *> args;
  // The pointers lead into the strings of argv, which outlive the spawn.
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn does not search PATH, so the first argument has to be a path to the program.
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the writing end too, the read below would not see the end of the
  // output and would wait forever.
  close(pipeEnds[1]);
  char buffer[4096];
  // Read to the end before waiting: a child that writes more than the pipe holds would block, and
  // the wait with it.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) r.output.append(buffer, size_t(n));
  close(pipeEnds[0]);
  if (spawned != 0) return r;
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child, where getrusage for children would mix in those that
  // ran before.
  if (wait4(child, &status, 0, &usage) != child) return r;
  r.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Linux gives ru_maxrss in kilobytes.
  r.megabytes = double(usage.ru_maxrss) / 1024;
  return r;
}

struct Measured {
  Run layout, preview;
  double width = 0, height = 0, work = 0;
  bool error = false;
};

Measured measure(const LimitOptions &o, const std::string &path) {
  Measured m;
  m.layout = run({o.self, "--limits-source", path});
  unsigned long long spent = 0;
  size_t items = 0;
  int error = 0;
  // A child that exits well but prints something else counts as not finished.
  if (std::sscanf(m.layout.output.c_str(), "%lf %lf %llu %zu %d", &m.width, &m.height, &spent, &items, &error) != 5)
    m.layout.ran = false;
  m.work = double(spent) + double(items);
  m.error = error != 0;
  if (!o.preview.empty()) m.preview = run({o.preview, "--snapshot", path + ".png", path});
  return m;
}

}  // namespace

int runLimits(const LimitOptions &o) {
  const std::filesystem::path work = std::filesystem::temp_directory_path() / ("lumard-limits-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  const size_t bytes = size_t(double(kSourceBytes) * o.scale), text = size_t(double(kTextBytes) * o.scale);
  std::printf("%-13s %-22s %-6s %8s %7s %8s %8s %9s %11s %s\n", "kind", "form", "source", "bytes", "cpu_s",
              "peak_MB", "width", "height", "work", "result");
  int over = 0, rows = 0;
  bool known = o.kind.empty(), failed = false;
  for (const LimitForm &form : limitForms()) {
    if (!o.kind.empty() && form.kind != o.kind) continue;
    known = true;
    std::string name = std::string(form.kind) + "/" + std::string(form.form);
    std::replace(name.begin(), name.end(), ' ', '-');
    const bool open = o.open.count(std::string(form.kind)) > 0 || o.open.count(name) > 0;
    bool formOver = false;
    for (const LimitSource &s : limitSources(form, bytes, text)) {
      ++rows;
      const std::string path = (work / "source.mmd").string();
      // The temporary stream closes at the end of the statement, so the file is complete before a
      // child opens it. Every source reuses the path.
      std::ofstream(path, std::ios::binary) << s.source;
      const Measured m = measure(o, path);
      // Time and memory are judged on the preview when there is one; width, height and work come
      // from the layout run either way.
      const Run &timed = o.preview.empty() ? m.layout : m.preview;
      std::string result = "ok";
      // The first case that holds names the result, so a run that did not finish is not judged by
      // its empty numbers.
      if (!m.layout.ran || (!o.preview.empty() && !m.preview.ran)) result = "FAILED (did not finish)";
      else if (m.error && s.name == "repeat") result = "FAILED (the template does not parse)";
      else if (timed.seconds > kMostSeconds || timed.megabytes > kMostMegabytes) result = "OVER (3 s, 1 GB)";
      else if (m.width > kWidestScene || m.height > kTallestScene) result = "OVER (8,000 x 200,000 pt)";
      // Four times the statements, at most about four times the work.
      if (result == "ok" && o.growth && s.name == "repeat") {
        const std::string quarter = (work / "quarter.mmd").string();
        std::ofstream(quarter, std::ios::binary) << repeated(form, bytes / 4);
        const Measured small = measure(o, quarter);
        if (small.layout.ran && m.work > kGrowth * small.work + kGrowthSlack)
          result = "GROWS (work " + std::to_string(size_t(small.work)) + " at a quarter)";
      }
      if (result != "ok") {
        // Sources of open forms count here too; only the exit status leaves them out.
        ++over;
        formOver = true;
        if (!o.out.empty()) {
          std::filesystem::create_directories(o.out);
          // Joined with a dash, not the slash of the outer name, which would make the kind a
          // directory.
          std::string name = std::string(form.kind) + "-" + std::string(form.form) + "-" + s.name + ".mmd";
          std::replace(name.begin(), name.end(), ' ', '-');
          std::ofstream(std::filesystem::path(o.out) / name, std::ios::binary) << s.source;
        }
      }
      std::printf("%-13s %-22s %-6s %8zu %7.2f %8.0f %8.0f %9.0f %11.0f %s\n", std::string(form.kind).c_str(),
                  std::string(form.form).c_str(), s.name.c_str(), s.source.size(), timed.seconds, timed.megabytes,
                  m.width, m.height, m.work, result.c_str());
      std::fflush(stdout);
    }
    // An open form that passes fails nothing (a layout mended elsewhere
    // should not stop its landing); it is only told.
    if (formOver && !open) failed = true;
    if (formOver != open)
      std::printf("  %s %s\n", name.c_str(), open ? "is within the limits now: take it off the list of forms still open"
                                                  : "is over a limit and not listed as still open");
  }
  std::filesystem::remove_all(work);
  if (!known) {
    std::fprintf(stderr, "lumard-diagram-check: no statement forms of kind %s\n", o.kind.c_str());
    return 2;
  }
  std::printf("%d of %d sources over a limit\n", over, rows);
  return failed ? 1 : 0;
}

}  // namespace lumard::diagramcheck
