// Hostile outlines on a worker-sized stack under a memory cap: deep
// nesting, wide sibling lists, a long metadata line and random bytes each
// give a result, with a clear error or none.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

constexpr size_t kMiB = (1 << 20) - 16;  // the front end takes up to 1 MiB

std::vector<std::pair<const char *, std::string>> hostileOutlines(const std::string &header) {
  std::vector<std::pair<const char *, std::string>> out;
  std::string deep = header;
  for (size_t i = 0; deep.size() + i + 2 <= kMiB; ++i) deep += std::string(i, '\t') + "x\n";
  out.push_back({"ever-deeper lines", deep});
  std::string wide = header + "root\n";
  for (int i = 0; i < 100000; ++i) wide += "  s\n";
  out.push_back({"100,000 siblings", wide});
  std::string meta = header + "root\n  card @{ ";
  while (meta.size() + 16 < kMiB) meta += "key: 'v', k:v,";
  out.push_back({"a 1 MiB metadata line", meta + "}\n"});
  std::mt19937 rng(64);
  std::string bytes = header;
  for (int i = 0; i < 200000; ++i) bytes += char(rng());
  out.push_back({"random bytes", bytes});
  return out;
}

TEST(OutlineRobustness, HostileInputsGiveAResultOrAClearError) {
  underMemoryLimit([] {
    onSmallStack([] {
      for (const auto &[header, type] : {std::pair{"mindmap\n", 13}, {"kanban\n", 20}, {"ishikawa\n", 25}}) {
        for (const auto &[name, text] : hostileOutlines(header)) {
          const Summary s = summarize(text);
          EXPECT_EQ(s.type, type) << header << name;
          if (s.hasError) {
            EXPECT_EQ(s.error, "the diagram is too large") << header << name << ": " << s.where();
          }
        }
      }
    });
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
