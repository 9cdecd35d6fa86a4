// Wardley maps that push the parser and the layout to their limits, shared
// by the parse and the picture robustness tests: a megabyte of repeated
// pipelines of one component, many links, one huge line, random bytes.
// `scale` divides every size (the sanitized builds run them smaller).
#pragma once

#include <random>
#include <string>
#include <vector>

#include "hostile_inputs.h"

namespace lumard::mermaid::testing {

inline std::vector<HostileInput> wardleyHostileInputs(size_t scale) {
  const size_t mib = (size_t(1) << 20) / scale;
  std::vector<HostileInput> out;
  // Every repeat of the pipeline draws the first one's group again.
  std::string pipelines = "wardley-beta\ncomponent A [0.5, 0.5]\npipeline A {\n";
  for (int i = 0; i < 1000; ++i) pipelines += "component M" + std::to_string(i) + " [0." + std::to_string(i) + "]\n";
  pipelines += "}\n";
  while (pipelines.size() < mib - 16) pipelines += "pipeline A\n";
  out.push_back({"a megabyte of pipeline lines", pipelines});

  // Two-letter names keep 100,000 links inside a megabyte.
  const auto name = [](size_t i) { return std::string{char('a' + i / 26 % 26), char('a' + i % 26)}; };
  std::string links = "wardley-beta\n";
  for (size_t i = 0; i < 676; ++i)
    links += "component " + name(i) + " [0." + std::to_string(i % 97) + ", 0." + std::to_string(i % 89) + "]\n";
  for (size_t i = 0; i < 100000 / scale; ++i) links += name(i) + (i % 2 ? "+<>" : "->") + name(i * 7) + "\n";
  out.push_back({"100,000 links", links});

  out.push_back({"a megabyte-long component name",
                 "wardley-beta\ncomponent " + std::string(mib - 64, 'n') + " [0.5, 0.5] label [1, 2]\n"});
  out.push_back({"a megabyte-long line of brackets and quotes",
                 "wardley-beta\nannotation 1," + std::string(mib / 2 - 32, '[') + std::string(mib / 2 - 32, '"') + "\n"});

  std::mt19937 rng(68);
  std::string bytes = "wardley-beta\n";
  for (size_t i = 0; i < mib / 4; ++i) bytes += char(rng());
  out.push_back({"random bytes", bytes});
  return out;
}

}  // namespace lumard::mermaid::testing
