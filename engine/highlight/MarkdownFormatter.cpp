#include "engine/highlight/MarkdownFormatter.h"

#include <algorithm>
#include <lumard/lumard.h>
#include <memory>

#include "engine/document/MarkdownDocument.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using ParseError = MarkdownDocument::ParseError;

bool isWhite(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// The core's output buffer, released on every path.
struct Output {
  uint8_t *bytes = nullptr;
  size_t length = 0;
  ~Output() {
    if (bytes) lumard_format_free(bytes, length);
  }
};

}  // namespace

MarkdownFormatter::Outcome MarkdownFormatter::format(std::u16string_view text) {
  // Every UTF-16 unit takes at least one byte, so a text this long is too
  // large before it is encoded.
  if (text.size() > LUMARD_MAX_INPUT) throw ParseError(ParseError::Code::tooLarge);
  const std::string input = unicode::encodeUtf8(text);
  static const uint8_t empty = 0;
  Output out;
  bool unchanged = false;
  const int32_t status =
      lumard_format(input.empty() ? &empty : reinterpret_cast<const uint8_t *>(input.data()), input.size(),
                    &out.bytes, &out.length, &unchanged);
  switch (status) {
    case LUMARD_OK:
      if (unchanged) return Outcome::unchanged();
      // A text of blank lines normalises to the empty text: that is a
      // result, not a refusal.
      return Outcome::formatted(
          out.bytes ? unicode::decodeUtf8({reinterpret_cast<const char *>(out.bytes), out.length}) : u"");
    case LUMARD_REFUSED: return Outcome::refused();
    case LUMARD_INVALID_UTF8: throw ParseError(ParseError::Code::invalidUTF8);
    case LUMARD_TOO_LARGE: throw ParseError(ParseError::Code::tooLarge);
    default: throw ParseError(ParseError::Code::outOfMemory);
  }
}

long MarkdownFormatter::caret(long caret, std::u16string_view from, std::u16string_view to) {
  const size_t at = size_t(std::clamp(caret, 0L, long(from.size())));
  const long before = std::count_if(from.begin(), from.begin() + long(at), [](char16_t c) { return !isWhite(c); });
  long passed = 0;
  for (size_t i = 0; i < to.size(); ++i) {
    if (isWhite(to[i])) continue;
    if (passed == before) return long(i);
    ++passed;
  }
  return long(to.size());
}

}  // namespace lumard
