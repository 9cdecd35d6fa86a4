// The front end's first pass over the private copy of a diagram: YAML front
// matter and `%%{...}%%` directives become config and title elements, and
// they and `%%` comments are blanked to spaces (line feeds kept), so every
// later offset is one of the caller's text.
#pragma once

#include <cstddef>
#include <string_view>

#include "mermaid/ir.h"

namespace lumard::mermaid::preprocess {

// A delimiter line ("---" then only spaces, tabs and carriage returns)
// starts at `at`.
bool startsLine(std::string_view text, size_t at);
// The next line feed at or after `at`, or the text's end.
size_t lineEnd(std::string_view text, size_t at);

// Reads and blanks the front matter, then the directives and comments.
// Past the builder's budget the outcome fails with "the diagram is too
// large" at the line being read; what was emitted before stays, and the
// rest is still blanked.
void run(char *text, size_t len, Builder &builder, const Source &source, Outcome &outcome);

// The JSON-lite reader of directive values: objects become config elements
// under `path` ("config" plus dotted keys), arrays are skipped.
class JsonReader {
 public:
  JsonReader(std::string_view text, Builder &builder, uint32_t line);
  // Reads one value at the start of the text under the given key path.
  void value(std::string_view path);

  // Objects nested deeper than this stop the reader (each level recurses).
  static constexpr int kMaxDepth = 32;

 private:
  struct Stop {};
  void valueAt(int depth);
  std::string_view scalarText();
  void skipSpace();

  std::string_view text_;
  size_t pos_ = 0;
  Builder &builder_;
  uint32_t line_;
  std::pmr::vector<char> path_;
};

}  // namespace lumard::mermaid::preprocess
