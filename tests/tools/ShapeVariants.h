// Shapes of diagrams that readers met drawn badly, each generated in a few
// dozen variants and read by the layout checker: the table and the loop
// every shape test shares.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"

namespace lumard::diagramcheck {

struct Shape {
  std::string_view name;
  DiagramSource::Kind kind;  // unknown: the kind its source is read as
  Generated (*make)(Rng &rng);
  // The findings that fail the shape (another test covers the rest);
  // every finding when none.
  bool (*counts)(Invariant) = nullptr;
};

// Each line of a source as written, with its first quoted text (empty
// where it has none): a fixture's names and labels, for noting them.
struct QuotedLine {
  std::string line, quoted;
};
inline std::vector<QuotedLine> quotedLines(const std::string &source) {
  std::vector<QuotedLine> out;
  for (size_t at = 0; at < source.size();) {
    const size_t end = std::min(source.find('\n', at), source.size());
    std::string line = source.substr(at, end - at);
    at = end + 1;
    const size_t quote = line.find('"');
    std::string quoted = quote == std::string::npos ? "" : line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    out.push_back({std::move(line), std::move(quoted)});
  }
  return out;
}

// `variants` variants of each shape, the nth drawn from seed `seed + n`:
// each finding the shape counts fails the test, with the source.
inline void expectNoFinding(const std::vector<Shape> &shapes, int variants, uint64_t seed) {
  for (const Shape &shape : shapes)
    for (int n = 0; n < variants; ++n) {
      Rng rng(seed + uint64_t(n));
      const Generated g = shape.make(rng);
      const DiagramSource::Kind kind =
          shape.kind == DiagramSource::Kind::unknown ? DiagramSource::parse(g.source).kind : shape.kind;
      for (const Finding &f : checkGenerated(kind, g))
        if (!shape.counts || shape.counts(f.invariant))
          ADD_FAILURE() << shape.name << " " << n << ": " << invariantName(f.invariant) << ": " << f.detail << "\n"
                        << g.source;
    }
}

}  // namespace lumard::diagramcheck
