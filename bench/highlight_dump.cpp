// Prints the highlighter's ranges of a file as JSON, [[start, length, role],
// ...] in UTF-16 units, for bench/highlight_compare.js to set beside
// highlight.js's classes. Usage: highlight-dump LANGUAGE FILE
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/highlight/SyntaxHighlighter.h"
#include "platform/unicode/Utf.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: highlight-dump LANGUAGE FILE\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "highlight-dump: cannot read %s\n", argv[2]);
    return 1;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::u16string code = lumard::unicode::decodeUtf8(bytes.str());
  const auto spans = lumard::SyntaxHighlighter::spans(code, lumard::unicode::decodeUtf8(argv[1]));
  std::string out = "[";
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i) out += ',';
    out += '[' + std::to_string(spans[i].range.location) + ',' + std::to_string(spans[i].range.length) + ',' +
           std::to_string(lumard::rawValue(spans[i].role)) + ']';
  }
  out += "]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
