// Diagram texts that push the front end and the parsers to their limits,
// shared by the robustness test and the benchmark: deep nesting, huge
// output from little input, long runs of comments, random bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lumard::mermaid::testing {

struct HostileInput {
  const char *name;
  std::string text;
};

inline std::vector<HostileInput> frontEndHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "%%{init: ";
  for (int i = 0; i < 200000; ++i) nested += "{\"a\":";
  out.push_back({"200,000 nested directive objects", nested + "1}}%%\npie\n"});

  std::string longKey = "---\n" + std::string(300000, 'k') + ":\n";
  while (longKey.size() < 1000000) longKey += " c: 1\n";
  out.push_back({"one long front-matter key with many children", longKey + "---\npie\n"});

  std::string comments = "pie\n";
  while (comments.size() < 1048576) comments += "%% a comment line\n";
  out.push_back({"1 MiB of comment lines", comments});

  std::string percent = "pie\n";
  while (percent.size() < 1048576) percent += "%%\n";
  out.push_back({"1 MiB of bare %% lines", percent});

  std::string arrays = "%%{init: {\"a\": ";
  arrays += std::string(500000, '[');
  out.push_back({"unclosed arrays in a directive", arrays + "\npie"});

  std::string refs = "pie\n";
  while (refs.size() < 1048576) refs += "#" + std::string(40, '1');
  out.push_back({"hash runs without semicolons", refs});

  std::mt19937 rng(7);
  std::string random(1 << 20, '\0');
  for (char &c : random) c = char(rng());
  out.push_back({"random bytes", random});
  std::string randomPie = "pie\n" + random;
  out.push_back({"random bytes after a keyword", randomPie});
  return out;
}

}  // namespace lumard::mermaid::testing
