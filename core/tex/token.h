// Tokens shared by the lexer, the expander and the parser.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace lumard::tex {

enum TokenKind : uint8_t { kControl = 0, kChar = 1, kSpace = 2, kEnd = 3 };

// A token's index in the table of known names (see names.h): not looked up
// yet, or looked up and found nowhere.
constexpr uint16_t kUnresolvedName = 0xFFFF;
constexpr uint16_t kUnknownName = 0xFFFE;

struct Token {
  const char *text = "";
  uint32_t len = 0;
  uint32_t pos = 0;   // byte offset in the formula, for messages
  uint8_t kind = kEnd;
  bool noexpand = false;
  uint16_t name = kUnresolvedName;

  std::string_view view() const { return {text, len}; }
  bool is(std::string_view s) const { return kind != kEnd && view() == s; }
  // An unmarked character token with exactly this text.
  bool isChar(std::string_view s) const { return kind == kChar && !noexpand && view() == s; }
  // An unmarked control sequence with exactly this text.
  bool isCommand(std::string_view s) const { return kind == kControl && !noexpand && view() == s; }
};

using TokenList = std::pmr::vector<Token>;

// A read-only run of tokens (a stored definition's body, prefix, ...).
struct TokenSpan {
  const Token *data = nullptr;
  uint32_t size = 0;
  const Token *begin() const { return data; }
  const Token *end() const { return data + size; }
};

// Length of the UTF-8 sequence a lead byte starts (1 for bytes that cannot lead).
inline uint32_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

uint32_t firstScalarDecoded(std::string_view text);
// First scalar of a text; U+FFFD when it does not decode, 0 when empty.
inline uint32_t firstScalar(std::string_view text) {
  if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x80) return static_cast<unsigned char>(text[0]);
  return firstScalarDecoded(text);
}

// Appends the UTF-8 encoding of a scalar; returns the byte count.
uint32_t encodeUtf8(uint32_t scalar, char out[4]);

}  // namespace lumard::tex
