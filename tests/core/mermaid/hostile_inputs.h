// Diagram texts that push the front end and the parsers to their limits,
// shared by the robustness test and the benchmark: deep nesting, huge
// output from little input, long runs of comments, random bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lumard::mermaid::testing {

// Builds named texts, grouped by the parser they strain, for callers to run one by one; the name
// tells which input a failure or timing belongs to. The builders take no input and hold no state,
// and their random generators have fixed seeds, so each call returns the same list. The texts aim
// at three costs: recursion depth, output that grows much faster than the source, and repeated
// scanning for a closer that never comes.
struct HostileInput {
  const char *name;
  std::string text;
};

inline std::vector<HostileInput> frontEndHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "%%{init: ";
  // Each level takes 5 bytes, so 200,000 levels come to about 1,000,000 bytes and stay below 1
  // MiB. The text must not trip the size limit, or the nesting would never be reached.
  for (int i = 0; i < 200000; ++i) nested += "{\"a\":";
  out.push_back({"200,000 nested directive objects", nested + "1}}%%\npie\n"});

  // About 116,000 children under a 300,000-byte key would need some 35 GB if each full path were
  // stored, from a source of 1 MB.
  std::string longKey = "---\n" + std::string(300000, 'k') + ":\n";
  while (longKey.size() < 1000000) longKey += " c: 1\n";
  out.push_back({"one long front-matter key with many children", longKey + "---\npie\n"});

  // The header's 4 bytes and 58,254 lines of 18 bytes make exactly 1,048,576 bytes, the largest
  // text that isn't above 1 MiB.
  std::string comments = "pie\n";
  while (comments.size() < 1048576) comments += "%% a comment line\n";
  out.push_back({"1 MiB of comment lines", comments});

  std::string percent = "pie\n";
  while (percent.size() < 1048576) percent += "%%\n";
  out.push_back({"1 MiB of bare %% lines", percent});

  std::string arrays = "%%{init: {\"a\": ";
  arrays += std::string(500000, '[');
  out.push_back({"unclosed arrays in a directive", arrays + "\npie"});

  // No `#` ever meets its semicolon, so a search that ran from each one to the end of the text
  // would take quadratic time.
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

// `a0&…&a(n-1) --> b0&…&b(n-1)`: n² edges from a few bytes per node.
inline std::string fanOut(int n) {
  std::string sources, targets;
  for (int i = 0; i < n; ++i) {
    sources += (i ? "&a" : "a") + std::to_string(i);
    targets += (i ? "&b" : "b") + std::to_string(i);
  }
  return "flowchart LR\n" + sources + " --> " + targets + "\n";
}

inline std::vector<HostileInput> flowchartHostileInputs() {
  std::vector<HostileInput> out;
  std::string sources, targets;
  // The two lists take about 678 kB but ask for 50,000 × 50,000 = 2.5 billion edges, so the edges
  // can't simply all be stored.
  for (int i = 0; i < 50000; ++i) {
    sources += (i ? "&A" : "A") + std::to_string(i);
    targets += (i ? "&B" : "B") + std::to_string(i);
  }
  out.push_back({"a cross product of 50,000 by 50,000 nodes", "flowchart LR\n" + sources + " --> " + targets});
  // 1,001 × 1,001 is 1,002,001 edges, just over a million.
  out.push_back({"a fan-out of 1,001 by 1,001 nodes", fanOut(1001)});

  std::string nested = "flowchart TB\n";
  // The node `A` is named again inside each subgraph, so membership is tested at every depth along
  // with the nesting.
  for (int i = 0; i < 50000; ++i) nested += "subgraph s" + std::to_string(i) + "\nA\n";
  out.push_back({"50,000 nested subgraphs never closed", nested});

  std::string json = "usecase-beta\njson j ";
  for (int i = 0; i < 200000; ++i) json += "{\"k\":";
  out.push_back({"a JSON node nested 200,000 deep", json + "1" + std::string(200000, '}')});

  // This text and the next two repeat an opener on a single line without its closer, which
  // punishes a parser that looks ahead to the end of the line from each one.
  std::string texts = "flowchart LR\nA";
  while (texts.size() < 1000000) texts += "-- a ";
  out.push_back({"a long line of unclosed link texts", texts});

  std::string labels = "flowchart LR\nA";
  while (labels.size() < 1000000) labels += "-->|";
  out.push_back({"pipes that open labels", labels});

  std::string shapes = "flowchart LR\n";
  while (shapes.size() < 1000000) shapes += "A(((((((";
  out.push_back({"shape openers never closed", shapes});

  // Some 143,000 edges on one line all claim the same id, `e`, so lookups of a taken id are
  // strained too.
  std::string ids = "flowchart LR\nA";
  while (ids.size() < 1000000) ids += " e@-->B";
  out.push_back({"many edge ids on one line", ids});

  std::mt19937 rng(11);
  std::string random = "flowchart LR\n";
  const char alphabet[] = "A-->.=~o<x|[](){}/\\@&:;\"` \n";
  // `sizeof` counts the terminating null of the array; taking 1 off keeps it from being drawn.
  for (int i = 0; i < 200000; ++i) random += alphabet[rng() % (sizeof alphabet - 1)];
  out.push_back({"random flowchart tokens", random});
  return out;
}

inline std::vector<HostileInput> sequenceHostileInputs() {
  std::vector<HostileInput> out;
  std::string nested = "sequenceDiagram\n";
  for (int i = 0; i < 50000; ++i) nested += "loop l\n";
  out.push_back({"50,000 nested fragments never closed", nested});

  std::string arrows = "sequenceDiagram\nA";
  while (arrows.size() < 1000000) arrows += "-<<-/|-()-";
  out.push_back({"a long statement of broken arrows", arrows + "\n"});

  // The statement has no line feed, and each semicolon ends a `#` run of 32 letters and digits, so
  // where the statement stops depends on how those runs are read.
  std::string semis = "sequenceDiagram\nA->>B: ";
  while (semis.size() < 1000000) semis += "#abcdefghijklmnopqrstuvwxyz012345;";
  out.push_back({"references that keep a statement going", semis});

  std::string participants = "sequenceDiagram\n";
  // The loop ends by size; `i` serves to make each participant's id distinct.
  for (int i = 0; participants.size() < 1000000; ++i) participants += "participant P" + std::to_string(i) + " as " + std::string(20, 'x') + "\n";
  out.push_back({"many participants", participants});

  std::mt19937 rng(5);
  std::string random = "sequenceDiagram\n";
  // Characters are drawn one at a time, so the words at the end add letters and extra blanks, and
  // whole keywords appear just by chance.
  const char alphabet[] = "AB-<>x)(/|\\+:;#@{}\n end alt note over ";
  for (int i = 0; i < 200000; ++i) random += alphabet[rng() % (sizeof alphabet - 1)];
  out.push_back({"random sequence tokens", random});
  return out;
}

}  // namespace lumard::mermaid::testing
