// The highlighter on arbitrary code: its first line is the info string, the
// rest the code (UTF-8, repaired). The code is highlighted as the info string
// says and in every language, and each result must hold the range
// invariants: non-empty, inside the text, ascending, apart, roles 4 to 10.
// Code bytes after a 0xFF marker are taken as raw UTF-16 units (little
// endian), so lone surrogates reach the scanners too.
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/highlight/SyntaxHighlighter.h"
#include "platform/unicode/Utf.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkSpans(std::u16string_view code, std::u16string_view info) {
  const std::vector<lumard::SyntaxSpan> spans = lumard::SyntaxHighlighter::spans(code, info);
  long end = 0;
  for (const lumard::SyntaxSpan &s : spans) {
    check(s.range.length > 0 && s.range.location >= end && size_t(s.range.end()) <= code.size());
    const int role = lumard::rawValue(s.role);
    check(role >= 4 && role <= 10);
    end = s.range.end();
  }
}

// One name per language: the seventeen grammars and the eight routines.
const char16_t *const languages[] = {u"js",   u"ts",    u"python", u"swift", u"go",    u"rust",   u"c",
                                     u"cpp",  u"java",  u"kotlin", u"cs",    u"ruby",  u"php",    u"lua",
                                     u"zig",  u"sql",   u"mermaid", u"sh",   u"html",  u"json",   u"yaml",
                                     u"toml", u"css",   u"diff",   u"tex"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const size_t newline = bytes.find('\n');
  const std::string_view infoBytes = bytes.substr(0, newline);
  std::string_view rest = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);
  std::u16string code;
  const size_t raw = rest.find('\xFF');
  code = lumard::unicode::decodeUtf8(rest.substr(0, raw));
  if (raw != std::string_view::npos) {
    const std::string_view units = rest.substr(raw + 1);
    for (size_t i = 0; i + 1 < units.size(); i += 2)
      code.push_back(char16_t(uint8_t(units[i]) | (uint8_t(units[i + 1]) << 8)));
  }
  checkSpans(code, lumard::unicode::decodeUtf8(infoBytes));
  for (const char16_t *language : languages) checkSpans(code, language);
  return 0;
}
