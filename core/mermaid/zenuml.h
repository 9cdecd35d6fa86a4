// The ZenUML parser's state, shared by its token readers and statement loop
// (zenuml.cpp) and its calls, creations and replies (zenuml_call.cpp). It
// writes the element kinds of the sequence diagram family.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mermaid/ir.h"

namespace lumard::mermaid::zenuml {

struct Stop {};

// A name byte: ASCII letters, digits, "$", "_" and every byte from 0x80.
inline bool isNameByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '$' || u == '_' ||
         u >= 0x80;
}

// An alias written with a colour after it (`A as Alice #FFEBE6`): the
// alias alone, and the colour into `colour`.
std::string_view aliasAndColour(std::string_view alias, std::string_view &colour);

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at);
  void parseAll();

  // Token readers.
  void skip();
  std::optional<std::string_view> name();
  // The name at the position itself, with no skip before it.
  std::optional<std::string_view> nameHere();
  bool keyword(std::string_view word);
  std::string_view restOfLine();
  std::string_view parens();
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  uint32_t participant(std::string_view name, uint8_t type, std::optional<std::string_view> alias, uint8_t flags,
                       std::string_view stereotype = {}, std::string_view colour = {});
  // A `#colour` after a declared name, on its line; empty when none.
  std::string_view colour();
  void starter(std::string_view name);
  uint32_t current();
  // The current participant when one is already drawn: the starter is made
  // only for a message that leaves or reaches it.
  uint32_t currentIfAny();
  void flushComment(uint32_t participant);

  // Statements.
  void closeBrace();
  void annotation();
  void declaration(uint8_t type, size_t start, std::string_view annotation);
  std::string_view stereotype();
  bool group();
  void title();
  void returnStatement();
  void replyAnnotation();
  void block(std::string_view keyword, uint8_t code);
  void nameStatement(size_t start);
  void creation(size_t start, std::string_view variable);
  void arrow(std::string_view object, size_t start, bool isReply = false);
  void call(std::string_view object, std::string_view variable, size_t start);
  void body(uint32_t caller, uint32_t callee, std::string_view reply);

  // Elements.
  void reply(uint32_t from, uint32_t to, std::string_view text);
  void activationEnd(uint32_t participant);
  uint32_t message(uint32_t from, uint32_t to, uint8_t shape, uint8_t flags, LumardStr label, uint32_t line);

  [[noreturn]] void fail(size_t at, std::string_view message);
  uint32_t line() const { return src_.line(pos_); }

  struct Open {
    std::string_view reply;  // call entry
    uint32_t caller = kNone;
    uint32_t callee = kNone;
    bool replied = false;
    bool block = false;
    uint32_t start = kNone;  // block entry: its fragment start, or a group's box
    uint8_t code = 0;
    uint32_t outerGroup = kNone;  // group entry: the box of the group around it
    // Index in the stack of the innermost call entry at or below this one,
    // so the current participant is found without walking past blocks.
    uint32_t call = kNone;
  };
  void push(Open o);
  Open *innermostCall();

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  std::pmr::memory_resource *arena_;
  std::pmr::unordered_map<std::string_view, uint32_t> participants_;
  std::pmr::vector<Open> open_;
  std::pmr::vector<std::string_view> chain_;  // method names of one call, reused
  std::string_view comment_;                  // pending `//` text
  uint32_t starter_ = kNone;
  uint32_t group_ = kNone;  // box of the innermost open group
};

// The code of a group's entry on the open stack, beside the fragment codes.
inline constexpr uint8_t kGroup = 0xFF;
// A participant's `extra` when it is the starter: it stands first.
inline constexpr uint8_t kStarter = 1;

}  // namespace lumard::mermaid::zenuml
