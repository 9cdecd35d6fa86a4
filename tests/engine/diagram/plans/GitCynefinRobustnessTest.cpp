// Git graphs, Cynefin frameworks and info diagrams from the fuzz corpora
// through layout and drawing, and hostile ones (a hundred thousand
// branches, commits, items or transitions, scaled down here) that end with
// a picture on a layout worker's stack under a memory limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "DiagramCorpus.h"
#include "DiagramPicture.h"
#include "core/mermaid/worker_limits.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using Kind = DiagramSource::Kind;

bool ours(Kind kind) { return kind == Kind::gitgraph || kind == Kind::cynefin || kind == Kind::info; }

void expectPicture(const std::string &text, const std::string &name) {
  SCOPED_TRACE(name);
  const std::u16string description = test::drawnScene(DiagramSource::parse(text)).description;
  EXPECT_EQ(description.find(u"Mermaid error"), std::u16string::npos);
}

TEST(GitCynefinRobustness, FuzzCorporaAreDrawn) {
  // The plan target picks its header by the first byte, as the fuzz target
  // does; the rendering target's inputs are whole texts.
  static const char *const headers[] = {"gantt\n", "journey\n", "gitGraph ", "cynefin-beta\n", "info "};
  const std::filesystem::path corpus = LUMARD_SOURCE_DIR "/tests/fuzz/corpus";
  int drawn = 0;
  for (const char *target : {"plans_parse", "engine_diagram_render"}) {
    for (const auto &entry : std::filesystem::directory_iterator(corpus / target)) {
      const std::string data = test::readFile(entry.path());
      std::string text = data;
      if (std::string(target) == "plans_parse")
        text = std::string(headers[data.empty() ? 0 : uint8_t(data[0]) % 5]) + (data.empty() ? "" : data.substr(1));
      if (!ours(DiagramSource::parse(text).kind)) continue;
      expectPicture(text, entry.path().string());
      ++drawn;
    }
  }
  EXPECT_GE(drawn, 6);
}

// Scaled down (under the sanitizers, whose shadow memory and checks slow
// them, the more); the diagram benchmark runs a 1,000-commit graph.
const int kScale = lumard::test::sanitized() ? 100 : 10;

TEST(GitCynefinRobustness, HostileDiagramsEndWithAPicture) {
  std::string branches = "gitGraph\n", commits = "gitGraph\nbranch b\n", items = "cynefin-beta\ncomplex\n",
              transitions = "cynefin-beta\n";
  for (int i = 0; i < 100000 / kScale; ++i) branches += "branch b" + std::to_string(i) + " order: " + std::to_string(i % 7) + "\n";
  for (int i = 0; i < 200000 / kScale; ++i) commits += (i % 2 ? "checkout b\ncommit\n" : "checkout main\nmerge b\n");
  for (int i = 0; i < 100000 / kScale; ++i) items += "item " + std::to_string(i) + "\n";
  static const char *const domains[] = {"complex", "complicated", "clear", "chaotic", "confusion"};
  for (int i = 0; i < 100000 / kScale; ++i)
    transitions += std::string(domains[i % 5]) + " --> " + domains[i / 5 % 5] + (i % 3 ? "" : ": why") + "\n";
  const std::pair<const char *, std::string> inputs[] = {
      {"branches", branches},
      {"commits on alternating branches", commits},
      {"Cynefin items", items},
      {"Cynefin transitions", transitions},
      {"one unclosed quote", "gitGraph\ncommit id: \"" + std::string(100000 / kScale, 'x')},
      {"an order of 1e38 and -1e38", "gitGraph\nbranch a order: 1e38\nbranch b order: -1e38\ncommit"},
  };
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[name, text] : inputs) expectPicture(text, name);
    });
  });
}

}  // namespace
}  // namespace lumard
