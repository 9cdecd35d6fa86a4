// The TeX math parser: turns the expander's token stream into the node
// tree. Recursive descent, with every recursive entry counted against one
// nesting limit so the native stack stays bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tex/expander.h"
#include "tex/ir.h"
#include "tex/names.h"
#include "tex/switches.h"
#include "tex/tables.h"

namespace lumard::tex {

constexpr uint32_t kNestingLimit = 400;

// Tokens that end an expression besides the end, "}", \end and \right.
struct StopSet {
  bool amp = false;
  bool row = false;
  bool middle = false;
  bool bracket = false;
  bool dollar = false;
};

// Restores a flag on every exit, failures included.
struct ModeScope {
  bool &flag;
  bool saved;
  ModeScope(bool &f, bool value) : flag(f), saved(f) { flag = value; }
  ~ModeScope() { flag = saved; }
};

struct Dimension {
  float value = 0;
  uint8_t unit = 0;
};

class Parser {
 public:
  Parser(Expander &ex, Builder &b) : ex(ex), b(b) {}

  Token parseExpression(uint32_t list, StopSet stop);

  Expander &ex;
  Builder &b;
  const NameTable &names = NameTable::get();
  uint32_t exprDepth = 0;   // parseExpression calls now active
  uint32_t nesting = 0;     // every recursive entry and open switch
  bool hasTag = false;
  uint32_t tag = kNone;
  bool displayForced = false;
  bool noNumber = false;

  // Counts one level of nesting for its lifetime.
  class Nest {
   public:
    explicit Nest(Parser &p) : p_(p) {
      if (p.nesting >= kNestingLimit) p.fail(0, {"the formula nests too deeply"});
      ++p.nesting;
    }
    ~Nest() { --p_.nesting; }
    Nest(const Nest &) = delete;
    Nest &operator=(const Nest &) = delete;

   private:
    Parser &p_;
  };

  // Parser core.
  // The next item's first token, left to be read (spaces skipped in math).
  Token upcoming() {
    if (ex.peekedOnTop() && (ex.textMode || ex.top().kind != kSpace)) return ex.peekAgain();
    return fetchAndPutBack(!ex.textMode);
  }
  // The next token that is not a space, left to be read.
  Token peekNonSpace() {
    if (ex.peekedOnTop() && ex.top().kind != kSpace) return ex.peekAgain();
    return fetchAndPutBack(true);
  }
  Token fetchAndPutBack(bool skipSpaces);
  bool isTerminator(const Token &t, const StopSet &stop) const;
  uint32_t parseGroup();
  // parseGroup() with the next token, left on top, already in hand.
  uint32_t parseGroupAt(const Token &t);
  uint32_t parseBraceGroup();
  uint32_t parseArgument(const Token &cmd);
  uint32_t parseArgumentIn(const Token &cmd, bool textMode);
  uint32_t parseOptionalMath(const Token &cmd);
  uint32_t parseSwitch(const Token &t);
  uint32_t makeSwitch(const Token &t, const Switch &sw);
  // The token's meaning and structural role.
  const NameInfo *nameInfo(const Token &t) const { return tex::nameInfo(names, t); }
  Role roleOf(const Token &t) const { return tex::roleOf(names, t); }

  // True when a token after a nucleus starts its scripts (or \limits).
  bool startsScript(const Token &t) const {
    if (t.kind == kEnd || t.noexpand) return false;
    if (t.kind == kChar) return t.len == 1 && (t.text[0] == '\'' || t.text[0] == '^' || t.text[0] == '_');
    const Role role = roleOf(t);
    return role == Role::limits || role == Role::nolimits;
  }
  // The scripts after a nucleus; `first` is the token after it, peeked.
  void parseScripts(uint32_t current, uint32_t nucleus, uint32_t firstPos, const Token &first);
  // True when the last item of `current` is a combining \not.
  bool followsNot(uint32_t current) const {
    const uint32_t last = b.lastChild(current);
    return last != kNone && b[last].kind == LUMARD_TEX_SYMBOL && b[last].code == 0x338;
  }
  // Puts the \not that followsNot() found onto the nucleus's symbol.
  void combineNot(uint32_t current, uint32_t nucleus);
  void makeOverFraction(const Token &cmd, uint32_t list, uint32_t &current, uint32_t &fraction);
  uint32_t controlItem(const Token &t);
  uint32_t mathCharacter(const Token &t);
  uint32_t textCharacter(const Token &t);

  // Node makers.
  uint32_t symbolNode(const Symbol &s, const Token &t);
  // symbolNode() of a large operator or a space.
  uint32_t operatorOrSpace(const Symbol &s, const Token &t);
  uint32_t symbol(std::string_view text, uint8_t cls, uint32_t start, uint32_t len, bool upright);
  void appendSymbol(uint32_t list, std::string_view text, uint8_t cls, uint32_t start, uint32_t len,
                    bool upright) {
    b.append(list, symbol(text, cls, start, len, upright));
  }
  void appendTextRun(uint32_t list, std::string_view text, uint32_t start);
  uint32_t textNode(const Token &cmd, uint8_t font);
  uint32_t errorNode(const Token &t, uint32_t reason);
  uint32_t node(uint8_t kind, const Token &t) { return b.indexOf(b.make(kind, t.pos, t.len)); }
  uint32_t wrap(uint8_t kind, const Token &t, uint32_t child) {
    uint32_t n = node(kind, t);
    b.append(n, child);
    return n;
  }
  std::string_view joinTokens(const TokenList &tokens);
  bool exactlyOneChild(uint32_t n) const {
    uint32_t c = b[n].first_child;
    return c != kNone && b[c].next_sibling == kNone;
  }
  uint8_t classOf(uint32_t n) const;

  [[noreturn]] void fail(uint32_t offset, std::initializer_list<std::string_view> parts) {
    ex.fail(offset, parts);
  }

  // Command handlers.
  uint32_t dispatchCommand(uint8_t code, const Token &t);
  uint32_t fraction(const Token &t, uint8_t code);
  uint32_t genfrac(const Token &t);
  uint32_t sqrt(const Token &t);
  uint32_t accent(const Token &t, bool under);
  uint32_t textAccent(const Token &t);
  uint32_t xarrow(const Token &t);
  uint32_t namedOp(const Token &t, bool limits);
  uint32_t operatorName(const Token &t, bool limits);
  uint32_t bigOp(const Token &t);
  uint32_t annotation(const Token &t, uint8_t code);
  uint32_t inlineMathInText(const Token &opener);
  uint32_t parseVerb(const Token &t);
  uint32_t tagCommand(const Token &t);
  uint32_t atChar(const Token &t);
  uint32_t smash(const Token &t);
  uint32_t rule(const Token &t);
  uint32_t colorCommand(const Token &t);
  uint32_t mathFont(const Token &t);
  uint32_t horizBrace(const Token &t);
  uint32_t url(const Token &t);
  uint32_t kern(const Token &t);
  uint32_t simpleWrap(const Token &t, uint8_t kind, uint32_t a, bool sameMode, uint8_t cls = 0);
  uint32_t mathChoice(const Token &t);
  uint32_t classed(const Token &t, bool binrel);
  uint32_t overline(const Token &t, bool under);
  uint32_t raisebox(const Token &t);
  uint32_t href(const Token &t);
  uint32_t includeGraphics(const Token &t);

  // Environments.
  uint32_t parseEnvironment(const Token &begin);
  void rewriteCD(const Token &begin);
  uint32_t skipEnvironment(const Token &begin, std::string_view name);
  uint32_t rawEnvironment(const Token &begin, const Token &end, std::string_view name);

  // Delimiters, dimensions and colours.
  uint32_t readDelimiter(const Token &cmd);
  uint32_t parseLeftRight(const Token &left);
  uint32_t sizedDelimiter(const Token &t);
  Dimension readDimension(const Token &cmd);
  uint32_t readColor(const Token &cmd);
  uint32_t parseEnclose(const Token &t);
};

// Called for every item, so defined here to be inlined.
inline bool Parser::isTerminator(const Token &t, const StopSet &stop) const {
  if (t.kind == kEnd) return true;
  if (t.noexpand) return false;
  if (t.kind == kChar) {
    if (t.len != 1) return false;
    switch (t.text[0]) {
      case '}': return true;
      case '&': return stop.amp;
      case ']': return stop.bracket;
      case '$': return stop.dollar;
      default: return false;
    }
  }
  switch (roleOf(t)) {
    case Role::end:
    case Role::right: return true;
    case Role::lineBreak:
    case Role::cr:
    case Role::newline: return stop.row;
    case Role::middle: return stop.middle;
    case Role::closeMath: return stop.dollar;
    default: return false;
  }
}

inline uint32_t Parser::symbol(std::string_view text, uint8_t cls, uint32_t start, uint32_t len, bool upright) {
  const uint32_t pooled = b.pool(text);
  LumardTexNode &n = b.make(LUMARD_TEX_SYMBOL, start, len);
  n.cls = cls;
  n.flags = (upright || ex.textMode) ? 4 : 0;
  n.code = text.empty() ? 0xFFFD : firstScalar(text);
  n.a = pooled;
  n.b = uint32_t(text.size());
  return b.indexOf(n);
}

inline uint32_t Parser::symbolNode(const Symbol &s, const Token &t) {
  if (s.cls == kLargeOp || s.cls >= kSpaceClass) return operatorOrSpace(s, t);
  uint8_t cls = (s.cls >= kBin && s.cls <= kInner) ? s.cls : 0;
  uint32_t n = symbol(s.text, cls, t.pos, t.len, s.cls != kSlanted);
  if (s.text.empty()) b[n].code = 0;
  return n;
}

// Shared by the handlers and the environments.
std::optional<Dimension> parseDimensionText(std::string_view text);
float toEm(const Dimension &d);
uint32_t delimiterCode(std::string_view text);
std::string_view trimSpaces(std::string_view s);

}  // namespace lumard::tex
