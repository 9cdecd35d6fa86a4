// The macro expander: hands the parser tokens with every macro expanded
// (document macros, primitives, built-in macros), offers the TeX argument
// readers, keeps local-definition scopes, the limits and the error slot.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "tex/context.h"
#include "tex/lexer.h"
#include "tex/token.h"

namespace lumard::tex {

struct NameInfo;
class NameTable;

constexpr uint32_t kTokenLimit = 500000;
constexpr uint32_t kExpansionLimit = 20000;
// Expansions that run inside other expansions (\expandafter, \edef, \char
// reading expanded digits) recurse natively; this bounds that nesting so a
// worker thread's small stack is enough.
constexpr uint32_t kExpansionNestingLimit = 64;

// Thrown once the error slot holds the formula's failure.
struct ParseFailure {};

class Expander {
 public:
  Expander(LumardTexContext &ctx, std::pmr::memory_resource *arena, std::string_view src);
  // Charges what the formula spent to the context's budgets.
  ~Expander() {
    ctx_.tokensRead += tokens_;
    ctx_.expansionsDone += expansions_;
  }
  Expander(const Expander &) = delete;
  Expander &operator=(const Expander &) = delete;

  // The next token as it stands (counted against the token limit).
  Token next() { return nextFrom<&Expander::lexed>(); }
  // The next token once every macro before it has expanded.
  Token fetch() {
    if (peekedOnTop()) return next();
    return fetchExpanding();
  }
  Token nextNonSpace();
  void pushBack(const Token &t) {
    spill();
    stack_.push_back(t);
  }

  // Puts back a token fetch() just returned, in a slot of its own above the
  // stack: fetching it again returns it as it is, which peekAgain() does
  // without moving or expanding it.
  void putBackFetched(const Token &t) {
    spill();
    peeked_ = t;
    hasPeeked_ = true;
    peekedFresh_ = true;
  }
  // True while the next token is the one putBackFetched() put back and
  // nothing since could make it expand: no definition changed, and
  // expansion does not nest so deep that fetching a command would fail.
  bool peekedOnTop() const {
    if (!hasPeeked_ || !peekedFresh_) return false;
    return peeked_.kind != kControl || peeked_.noexpand || nesting_ < kExpansionNestingLimit;
  }
  const Token &top() const { return peeked_; }
  // fetch() then putBackFetched() of the peeked token, without the work.
  Token peekAgain() {
    if (tokens_ >= tokenLimit_) failTooLong();
    ++tokens_;
    return peeked_;
  }
  void pushList(const Token *tokens, size_t count);
  void pushList(const TokenList &list) { pushList(list.data(), list.size()); }

  TokenList readArgument();
  std::optional<TokenList> readOptional();
  TokenList readBalanced(uint32_t openPos, char closer);

  void beginGroup() { marks_.push_back(uint32_t(undo_.size())); }
  void endGroup();
  void define(std::string_view name, const Macro &m, bool global, uint32_t pos);

  // Records the message (unless one is recorded already) and unwinds.
  [[noreturn]] void fail(uint32_t offset, std::initializer_list<std::string_view> parts);

  // Copies bytes into the per-parse arena.
  std::string_view copy(std::string_view s);
  std::string_view join(std::initializer_list<std::string_view> parts);
  TokenList newList() { return TokenList(arena_); }
  std::pmr::memory_resource *arena() const { return arena_; }

  // True while nothing but the formula source remains to be read, so a
  // command may read the source bytes directly (\verb).
  bool readingSourceDirectly() const { return !hasPeeked_ && stack_.empty() && !lexer_.hasFixedPos(); }
  Lexer &lexer() { return lexer_; }

  bool isUserDefined(std::string_view name) const { return ctx_.find(name) != nullptr; }

  bool textMode = false;
  bool hasError = false;
  std::string_view message;
  uint32_t errorOffset = 0;

 private:
  struct UndoEntry {
    std::string_view name;
    const Macro *saved;
    bool hadPrevious;
    uint16_t id;   // the name's index in names.h
  };

  Token lexed();
  // next(), reading the source through `lex`: fetchExpanding() reads it
  // through an inlined lexer, the rest through the out-of-line lexed().
  template <Token (Expander::*lex)()>
  Token nextFrom() {
    if (tokens_ >= tokenLimit_) failTooLong();
    ++tokens_;
    if (hasPeeked_) {
      hasPeeked_ = false;
      return peeked_;
    }
    if (stack_.empty()) return (this->*lex)();
    Token t = stack_.back();
    stack_.pop_back();
    return t;
  }
  Token lexedInline();
  // A definition was made or undone.
  void changed() {
    ++ctx_.changes;
    peekedFresh_ = false;
  }
  // Moves the peeked token onto the stack, under what is pushed next.
  void spill() {
    if (hasPeeked_) {
      stack_.push_back(peeked_);
      hasPeeked_ = false;
    }
  }
  size_t pending() const { return stack_.size() + (hasPeeked_ ? 1 : 0); }
  Token fetchExpanding();
  bool expand(const Token &t, const NameInfo *info);
  void countExpansion(const Token &t);
  void expandMacro(const Token &m, const Macro &def, bool builtin);
  bool runPrimitive(int which, const Token &t);
  void defineFromDef(const Token &cmd, bool global, bool expandBody);
  void defineWithParams(std::string_view name, const TokenList &params, const TokenList &body,
                        bool global, uint32_t pos);
  void defineFromNewcommand(const Token &cmd);
  void letCommand(const Token &cmd, bool global);
  void charCommand(const Token &cmd);
  void dotsCommand(const Token &cmd);
  void dotsWithSpace(const Token &cmd);
  void bracketBuilder(const Token &cmd, bool onlyFirst);
  void pushText(std::string_view text, uint32_t pos);
  TokenList lex(std::string_view text, uint32_t pos);
  bool sameToken(const Token &a, const Token &b) const;
  bool isKnownName(std::string_view name) const;
  TokenSpan storeList(const Token *tokens, size_t count);
  std::string_view storeBytes(std::string_view s);
  void reserveDefinition(size_t bytes, uint32_t pos);
  [[noreturn]] void failTooLong();

  LumardTexContext &ctx_;
  const NameTable &names_;
  std::pmr::memory_resource *arena_;
  Lexer lexer_;
  TokenList stack_;
  std::pmr::vector<UndoEntry> undo_;
  std::pmr::vector<uint32_t> marks_;
  uint32_t expansions_ = 0;
  uint32_t tokens_ = 0;
  // This formula's limits: its own, or what is left of the context's budgets.
  uint32_t tokenLimit_;
  uint32_t expansionLimit_;
  uint32_t nesting_ = 0;
  Token peeked_;                 // above the stack while hasPeeked_
  bool hasPeeked_ = false;
  // No definition changed since the token was peeked (only this expander
  // changes the context while it parses).
  bool peekedFresh_ = false;
};

}  // namespace lumard::tex
