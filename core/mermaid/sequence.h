// The sequence parser's state, shared by its statement loop (sequence.cpp)
// and its message and arrow reader (sequence_message.cpp).
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mermaid/ir.h"

namespace lumard::mermaid::sequence {

// Element kinds.
enum : uint8_t {
  kParticipant = 0,
  kMessage = 1,
  kNote = 2,
  kActivation = 3,
  kFragmentStart = 4,
  kFragmentSection = 5,
  kFragmentEnd = 6,
  kBox = 7,
  kDestroy = 8,
};

struct Arrow {
  size_t start = 0;
  size_t end = 0;
  uint8_t heads = 0;
  uint8_t flags = 0;
  bool found = false;
};

// The arrow before the statement's first ":", if any.
Arrow findArrow(std::string_view statement);
// The text without a leading "wrap:" (0x40) or "nowrap:" (0x80).
std::string_view wrapPrefix(std::string_view text, uint8_t &flags);
// `word` at the start of `text`, ignoring ASCII case, not followed by a
// letter, digit or "_".
bool startsWithWord(std::string_view text, std::string_view word);

struct Stop {};

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at);
  void parseAll();

  void statement(std::string_view st, size_t offset);
  uint32_t participant(std::string_view name, uint32_t line);
  void declare(std::string_view text, uint8_t type, uint8_t flags, size_t offset, uint32_t line);
  void box(std::string_view rest, size_t offset, uint32_t line);
  void fragment(uint8_t code, std::string_view rest, uint32_t line);
  void section(std::string_view keyword, std::string_view rest, size_t offset, uint32_t line);
  void end(size_t offset, uint32_t line);
  void note(std::string_view rest, size_t offset, uint32_t line);
  void autonumber(std::string_view rest, size_t offset);
  void message(std::string_view st, size_t offset, uint32_t line);

  [[noreturn]] void fail(size_t at, std::string_view message);
  uint32_t innermostFragment() const;
  LumardStr decoded(std::string_view text);

  struct Open {
    uint32_t element;
    bool box;
  };

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t pos_;
  std::pmr::memory_resource *arena_;
  std::pmr::unordered_map<std::string_view, uint32_t> participants_;
  std::pmr::vector<Open> open_;
  double counter_ = 1;
  double step_ = 1;
  bool numbering_ = false;
};

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace lumard::mermaid::sequence
