// Cuts TeX source into control sequences, characters, spaces and the end.
#pragma once

#include "tex/token.h"

namespace lumard::tex {

class Lexer {
 public:
  Lexer() = default;
  explicit Lexer(std::string_view src) : src_(src) {}
  // Every token reports `pos` instead of its own offset (macro bodies).
  Lexer(std::string_view src, uint32_t fixedPos) : src_(src), fixed_(fixedPos), hasFixed_(true) {}

  Token next();

  std::string_view source() const { return src_; }
  size_t offset() const { return at_; }
  void seek(size_t offset) { at_ = offset; }
  bool hasFixedPos() const { return hasFixed_; }

 private:
  uint32_t posOf(size_t offset) const { return hasFixed_ ? fixed_ : uint32_t(offset); }
  void skipComments();

  std::string_view src_;
  size_t at_ = 0;
  uint32_t fixed_ = 0;
  bool hasFixed_ = false;
};

}  // namespace lumard::tex
