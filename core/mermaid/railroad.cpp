// Railroad grammars: production rules in four dialects (plain, EBNF, ABNF,
// PEG) read by one recursive descent into trees of railroad elements. Rules
// are found first, line by line, so a failure in one body still reports on
// that rule's line; then each body is parsed and emitted in pre-order.
#include <array>
#include <string>
#include <vector>

#include "mermaid/parsers.h"
#include "mermaid/statement.h"

namespace lumard::mermaid::railroad {

namespace {

enum Dialect : uint8_t { kPlain = 0, kEBNF = 1, kABNF = 2, kPEG = 3 };
enum NodeKind : uint8_t {
  kRule = 0, kTerminal, kNonterminal, kSequence, kChoice, kOptional, kZeroOrMore, kOneOrMore, kSpecial
};

// Groups, constructor calls and wrappers each add a level; beyond this a
// megabyte of brackets would exhaust the stack in the descent and in emit.
constexpr int kMaxDepth = 200;
constexpr std::string_view kTooDeep = "the rule nests too deeply";

bool isSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Dots and hyphens belong to names, so `a-b` is one name; `?`, `*` and `+` do not, which leaves
// the operator in `digit+` for sequence() to read.
bool isNameByte(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '-'; }

// Carries no text: Expr leaves its words in `message`, and Parser has recorded the failure in the
// outcome before it throws.
struct Failed {};

// Element flag of a terminal that stands for a set of characters (an EBNF
// character class, an ABNF value or range) rather than text to type.
constexpr uint8_t kCharacterSet = 1;

// One node of a parsed body. Children are indices into Expr's nodes_, which stay valid when that
// vector grows and moves. A leaf has height 1.
struct Node {
  std::string_view text;
  uint8_t kind;
  int height = 1;
  std::vector<uint32_t> children;
  uint8_t flags = 0;
};

// Both views point into Parser::text_, so that string must not change once rules are collected.
// lineStart is an offset that fits the source text as well, because blanking keeps the length.
struct Rule {
  std::string_view name, body;
  size_t lineStart;
};

// Comments blanked to spaces, line feeds kept, quotes left alone.
std::string blankComments(std::string_view text, uint8_t dialect) {
  std::string s(text);
  auto blank = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (s[i] != '\n') s[i] = ' ';
  };
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    // Title and accessibility lines are text of their own: an apostrophe
    // there ("The standard's rules") opens no quote over the rules below.
    if (i == 0 || s[i - 1] == '\n') {
      const std::string_view line = trimBlanks(std::string_view(s).substr(i, s.find('\n', i) - i));
      if (line.starts_with("title") || line.starts_with("accTitle") || line.starts_with("accDescr")) {
        const size_t end = s.find('\n', i);
        if (end == std::string::npos) break;
        // The loop's increment moves from this line feed to the next line's first byte, where the
        // title test runs again.
        i = end;
        continue;
      }
    }
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const size_t close = s.find(c, i + 1);
      i = close == std::string::npos ? n : close;
    } else if ((c == '/' || (c == '(' && dialect != kABNF)) && i + 1 < n && s[i + 1] == '*') {
      // In ABNF "(*" opens a group whose first item repeats ("(*c-wsp
      // c-nl)"); elsewhere no expression starts so, and it opens a comment.
      const size_t close = s.find(c == '/' ? "*/" : "*)", i + 2);
      const size_t end = close == std::string::npos ? n : close + 2;
      blank(i, end);
      i = end - 1;
    } else if ((dialect == kPEG && c == '#') || (dialect == kABNF && c == ';') ||
               (c == '%' && i + 1 < n && s[i + 1] == '%')) {
      size_t end = s.find('\n', i);
      if (end == std::string::npos) end = n;
      blank(i, end);
      i = end - 1;
    }
  }
  return s;
}

}  // namespace

std::optional<Definition> definition(std::string_view text, size_t lineStart) {
  size_t i = lineStart;
  while (i < text.size() && isBlank(text[i])) ++i;
  const size_t start = i;
  if (i < text.size() && text[i] == '<') ++i;
  while (i < text.size() && isNameByte(text[i])) ++i;
  if (i < text.size() && text[i] == '>') ++i;
  std::string_view name = text.substr(start, i - start);
  while (!name.empty() && (name.front() == '<' || name.front() == '>')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == '<' || name.back() == '>')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  while (i < text.size() && isBlank(text[i])) ++i;
  // Order matters: `=/` has to be tried before `=`. With `=` first, the ABNF body of `a =/ b`
  // would begin with `/` and sequence() would find an empty expression.
  for (std::string_view op : {"::=", "=/", "=", "<-", ":"})
    if (text.substr(i).starts_with(op)) return Definition{name, i + op.size()};
  return std::nullopt;
}

namespace {

// The descent over one rule body. Failures leave their message in
// `message` and throw Failed.
class Expr {
 public:
  Expr(std::pmr::memory_resource *arena, std::string_view body, uint8_t dialect)
      : arena_(arena), s_(body), dialect_(dialect) {}

  uint32_t alternation();
  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }
  size_t position() const { return pos_; }
  const Node &node(uint32_t i) const { return nodes_[i]; }

  std::string_view message = "syntax error";

 private:
  [[noreturn]] void fail(std::string_view text) {
    message = text;
    throw Failed{};
  }
  [[noreturn]] void neverClosed(char open) {
    const char text[] = {open, 0};
    fail(mermaid::message(arena_, "`", text, "` is never closed"));
  }
  uint32_t make(uint8_t kind, std::string_view text, std::vector<uint32_t> children = {});
  uint32_t characterSet(std::string_view text) {
    const uint32_t node = make(kTerminal, text);
    nodes_[node].flags = kCharacterSet;
    return node;
  }
  uint32_t wrap(uint8_t kind, std::string_view text, uint32_t child) { return make(kind, text, {child}); }
  uint32_t sequence();
  uint32_t primary();
  uint32_t constructor(std::string_view name);
  uint32_t group(char open, char close, uint8_t kind);
  std::string_view quoted();
  bool atEnd() const { return pos_ >= s_.size(); }
  // One more level of parser recursion, undone when the guard leaves.
  struct Level {
    explicit Level(Expr &e) : e(e) {
      // When this throws, the destructor does not run and level_ stays one too high; that does not
      // matter, because Failed ends the parse of this body.
      if (++e.level_ > kMaxDepth) e.fail(kTooDeep);
    }
    ~Level() { --e.level_; }
    Expr &e;
  };

  std::pmr::memory_resource *arena_;
  std::string_view s_;
  size_t pos_ = 0;
  uint8_t dialect_;
  int level_ = 0;
  std::vector<Node> nodes_;
};

uint32_t Expr::make(uint8_t kind, std::string_view text, std::vector<uint32_t> children) {
  int height = 1;
  // A parent counts one more than its tallest child: in `(a b)?` the names have height 1, the
  // sequence 2 and the optional 3.
  for (uint32_t c : children) height = std::max(height, nodes_[c].height + 1);
  // level_ cannot replace this check: postfix operators wrap in a loop without recursing, so `a`
  // with 200 question marks reaches height 201 here while level_ stays at 1. Parser::emit()
  // recurses once per height.
  if (height > kMaxDepth) fail(kTooDeep);
  nodes_.push_back(Node{text, kind, height, std::move(children)});
  return uint32_t(nodes_.size() - 1);
}

// Returns at the first byte it cannot use, such as a closing bracket, and leaves the caller to
// judge it: group() wants its own closer there, emitRule() the end of the body.
uint32_t Expr::alternation() {
  Level level(*this);
  std::vector<uint32_t> choices{sequence()};
  for (;;) {
    skipSpace();
    if (atEnd()) break;
    const char c = s_[pos_];
    if (c != '|' && !(c == '/' && dialect_ != kEBNF)) break;
    ++pos_;
    choices.push_back(sequence());
  }
  if (choices.size() == 1) return choices.front();
  return make(kChoice, {}, std::move(choices));
}

uint32_t Expr::sequence() {
  std::vector<uint32_t> items;
  for (;;) {
    skipSpace();
    if (atEnd()) break;
    const char c = s_[pos_];
    if (c == ')' || c == ']' || c == '}' || c == '|' || c == ';' || (c == '/' && dialect_ != kEBNF)) break;
    if (c == ',') {
      ++pos_;
      continue;
    }
    if (dialect_ == kABNF && (isDigit(c) || c == '*')) {
      const size_t start = pos_;
      while (pos_ < s_.size() && (isDigit(s_[pos_]) || s_[pos_] == '*')) ++pos_;
      const std::string_view run = s_.substr(start, pos_ - start);
      // An ABNF repeat prefix comes before its item. `1*5DIGIT` has run `1*5` and count `1`,
      // giving one-or-more; `*DIGIT` has an empty count and `0*3DIGIT` a zero one, both
      // zero-or-more. The whole run becomes the node's text, so the upper bound survives there.
      const std::string_view count = run.substr(0, run.find('*'));
      // Any non-zero digit makes the count non-zero, however long it is.
      const bool many = run.find('*') == std::string_view::npos || count.find_first_not_of('0') != std::string_view::npos;
      items.push_back(wrap(many ? kOneOrMore : kZeroOrMore, run, primary()));
      continue;
    }
    if (dialect_ == kPEG && (c == '&' || c == '!')) {
      ++pos_;
      items.push_back(wrap(kSpecial, c == '&' ? "&" : "!", primary()));
      continue;
    }
    uint32_t item = primary();
    // No space is skipped here, so an operator must touch its operand. In EBNF a `?` after a space
    // opens a special sequence instead. Operators stack outwards: `a?*` is zero-or-more of
    // optional `a`.
    for (; pos_ < s_.size(); ++pos_) {
      const char op = s_[pos_];
      if (op == '?') item = wrap(kOptional, {}, item);
      else if (op == '*') item = wrap(kZeroOrMore, {}, item);
      else if (op == '+') item = wrap(kOneOrMore, {}, item);
      else break;
    }
    items.push_back(item);
  }
  // Covers an empty body, `()` and a dangling `|`, whose right side has no items.
  if (items.empty()) fail("an empty expression");
  if (items.size() == 1) return items.front();
  return make(kSequence, {}, std::move(items));
}

// The text between a quote at pos_ and the next same quote.
std::string_view Expr::quoted() {
  const char q = s_[pos_];
  const size_t close = s_.find(q, pos_ + 1);
  if (close == std::string_view::npos) fail("a string is never closed");
  // There are no escapes: a backslash before the closing quote is part of the text.
  const std::string_view text = s_.substr(pos_ + 1, close - pos_ - 1);
  pos_ = close + 1;
  return text;
}

uint32_t Expr::group(char open, char close, uint8_t kind) {
  ++pos_;
  const uint32_t inner = alternation();
  skipSpace();
  if (atEnd() || s_[pos_] != close) neverClosed(open);
  ++pos_;
  // Parentheses add no node of their own: `(a b)` is just the sequence inside. Brackets and braces
  // wrap it as optional or zero-or-more.
  return kind == kSequence ? inner : wrap(kind, {}, inner);
}

uint32_t Expr::primary() {
  skipSpace();
  if (atEnd()) fail("an expression ends too early");
  const char c = s_[pos_];
  if (c == '"' || c == '\'') return make(kTerminal, quoted());
  if (c == '%') {
    // Takes a value such as `%x41-5A` as one piece, percent sign included, since hyphens and dots
    // continue it.
    const size_t start = pos_++;
    while (pos_ < s_.size() && (isLetter(s_[pos_]) || isDigit(s_[pos_]) || s_[pos_] == '-' || s_[pos_] == '.')) ++pos_;
    return characterSet(s_.substr(start, pos_ - start));
  }
  if (c == '(') return group('(', ')', kSequence);
  if (c == '[') {
    if (dialect_ == kEBNF) {
      const size_t close = s_.find(']', pos_ + 1);
      const std::string_view in =
          close == std::string_view::npos ? std::string_view{} : s_.substr(pos_ + 1, close - pos_ - 1);
      // EBNF uses `[...]` for classes and for optional parts; the inner text decides. `[^"]`,
      // `[a-z]` and `[a-zA-Z]` are classes: a leading caret, three bytes around a hyphen, or up to
      // 12 bytes with a hyphen and no space, quote or bar. `[sign]` has no hyphen and
      // `[long-hyphen-name]` has 16 bytes, so both are optional. With no `]` the inner text is
      // empty and group() deals with the bracket.
      const bool cls = !in.empty() &&
                       (in.front() == '^' || (in.size() == 3 && in[1] == '-') ||
                        (in.find_first_of(" \"'|") == std::string_view::npos && in.size() <= 12 &&
                         in.find('-') != std::string_view::npos));
      if (cls) {
        const std::string_view text = s_.substr(pos_, close + 1 - pos_);
        pos_ = close + 1;
        return characterSet(text);
      }
    }
    return group('[', ']', kOptional);
  }
  if (c == '{') return group('{', '}', kZeroOrMore);
  // sequence() has already taken a `?` that touches an operand, so one seen here starts a special
  // sequence.
  if (c == '?' && dialect_ == kEBNF) {
    const size_t close = s_.find('?', pos_ + 1);
    if (close == std::string_view::npos) fail("a special sequence is never closed");
    const std::string_view text = trimBlanks(s_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return make(kSpecial, text);
  }
  if (c == '.' && dialect_ == kPEG) {
    ++pos_;
    return make(kSpecial, "any");
  }
  if (isLetter(c) || c == '<' || c == '_') {
    const size_t start = pos_;
    if (c == '<') ++pos_;
    while (pos_ < s_.size() && isNameByte(s_[pos_])) ++pos_;
    if (c == '<' && pos_ < s_.size() && s_[pos_] == '>') ++pos_;
    std::string_view name = s_.substr(start, pos_ - start);
    while (!name.empty() && (name.front() == '<' || name.front() == '>')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == '<' || name.back() == '>')) name.remove_suffix(1);
    // The parenthesis must follow directly: `choice (a)` is a nonterminal and then a group.
    if (dialect_ == kPlain && pos_ < s_.size() && s_[pos_] == '(') return constructor(name);
    return make(kNonterminal, name);
  }
  // The whole character, so the message stays valid UTF-8.
  fail(mermaid::message(arena_, "unexpected `", excerpt(s_.substr(pos_), (uint8_t(c) >= 0xC0) + (uint8_t(c) >= 0xE0) + (uint8_t(c) >= 0xF0) + 1), "`"));
}

uint32_t Expr::constructor(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, uint8_t>, 8> kTable{{
      {"terminal", kTerminal}, {"nonterminal", kNonterminal}, {"special", kSpecial}, {"sequence", kSequence},
      {"choice", kChoice}, {"optional", kOptional}, {"zeroOrMore", kZeroOrMore}, {"oneOrMore", kOneOrMore}}};
  ++pos_;
  uint8_t kind = 0xFF;
  for (auto [n, k] : kTable)
    if (n == name) kind = k;
  if (kind == 0xFF) fail(mermaid::message(arena_, "`", name, "` isn't a railroad constructor"));
  // Arguments go through primary(), which can return here without passing alternation(), so nested
  // calls need a level of their own.
  Level level(*this);
  if (kind == kTerminal || kind == kNonterminal || kind == kSpecial) {
    skipSpace();
    std::string_view text;
    if (!atEnd() && (s_[pos_] == '"' || s_[pos_] == '\'')) text = quoted();
    skipSpace();
    if (atEnd() || s_[pos_] != ')') neverClosed('(');
    ++pos_;
    return make(kind, text);
  }
  // Arguments are single primaries and commas are optional. `optional(terminal("-"))` becomes an
  // optional node of height 2 with one terminal child.
  std::vector<uint32_t> args;
  for (;;) {
    skipSpace();
    if (atEnd()) neverClosed('(');
    if (s_[pos_] == ')') break;
    if (s_[pos_] == ',') {
      ++pos_;
      continue;
    }
    args.push_back(primary());
  }
  ++pos_;
  return make(kind, {}, std::move(args));
}

class Parser {
 public:
  // A mode beyond kPEG is read as plain.
  Parser(Outcome &outcome, Builder &builder, const Source &source, uint8_t dialect)
      : outcome_(outcome), b_(builder), src_(source), dialect_(dialect > kPEG ? uint8_t(kPlain) : dialect) {}

  void run(size_t at) {
    // The order is fixed: rules hold views into text_, and they are emitted after collect() has
    // accepted all lines, so a line that is no rule stops the parse before the first body is read.
    // Titles are added during collect() and so precede the rules.
    text_ = blankComments(src_.text, dialect_);
    collect(at);
    for (const Rule &rule : rules_) emitRule(rule);
  }

 private:
  // At column 1 of the line, also for a statement that follows a rule's
  // `;` on the same line.
  [[noreturn]] void fail(size_t at, std::string_view text) {
    // At offset 0, `at - 1` would wrap around and the search would start from the end.
    const size_t lf = at == 0 ? std::string_view::npos : src_.text.rfind('\n', at - 1);
    outcome_.fail(src_, lf == std::string_view::npos ? 0 : lf + 1, text);
    throw Failed{};
  }
  void collect(size_t at);
  size_t bodyEnd(size_t from) const;
  void emitRule(const Rule &rule);
  void emit(const Expr &expr, uint32_t node, uint32_t parent, uint32_t line);
  void add(uint8_t kind, uint32_t parent, std::string_view label, uint32_t line, uint8_t flags = 0) {
    LumardDiagramElement e = element(kind, line);
    e.parent = parent;
    e.flags = flags;
    e.label = b_.string(label);
    b_.add(e);
  }

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  uint8_t dialect_;
  std::string text_;
  std::vector<Rule> rules_;
};

// Where a body starting at `from` ends: a `;` outside quotes (plain, EBNF)
// or a line feed before a line that begins a new rule (ABNF, PEG).
size_t Parser::bodyEnd(size_t from) const {
  const std::string_view s = text_;
  const bool lineRules = dialect_ == kABNF || dialect_ == kPEG;
  // In ABNF and PEG a line without a definition continues the body, so rules may run over lines
  // with no closing mark; a quote left open takes the rest of the text.
  for (size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) return s.size();
      i = close;
    } else if (!lineRules && c == ';') {
      return i;
    } else if (lineRules && c == '\n' && definition(s, i + 1)) {
      return i;
    }
  }
  return s.size();
}

void Parser::collect(size_t at) {
  const std::string_view s = text_;
  // The line holding `at` is skipped; statements begin on the next one.
  size_t lf = s.find('\n', at);
  size_t pos = lf == std::string_view::npos ? s.size() : lf + 1;
  while (pos < s.size()) {
    lf = s.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? s.size() : lf;
    const size_t start = pos;
    pos = end + 1;
    std::string_view line = s.substr(start, end - start);
    while (!line.empty() && (isBlank(line.front()) || line.front() == '\r')) line.remove_prefix(1);
    while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const uint32_t number = src_.line(start);
    try {
      if (line.size() >= 5 && line.starts_with("title")) {
        std::string_view t = line.substr(5);
        while (!t.empty() && (isBlank(t.front()) || t.front() == ':')) t.remove_prefix(1);
        while (!t.empty() && (isBlank(t.back()) || t.back() == ':')) t.remove_suffix(1);
        add(LUMARD_DIAGRAM_TITLE, kNone, t, number);
        continue;
      }
      if (line.size() >= 8 && (line.starts_with("accTitle") || line.starts_with("accDescr"))) {
        // An accessibility line without a colon is passed over silently. The two keywords first
        // differ at index 3, `T` against `D`.
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos)
          add(line[3] == 'T' ? LUMARD_DIAGRAM_ACC_TITLE : LUMARD_DIAGRAM_ACC_DESCR, kNone,
              trimBlanks(line.substr(colon + 1)), number);
        continue;
      }
    } catch (const TooLarge &) {
      fail(start, mermaid::kTooLarge);
    }
    const auto def = definition(s, start);
    if (!def)
      fail(start, message(b_.arena(), "expected a rule (`name ::= \u2026`), found `", excerpt(line, 30), "`"));
    const size_t stop = bodyEnd(def->body);
    std::string_view body = s.substr(def->body, stop - def->body);
    // A PEG rule may close with `;`, as the other dialects' rules do.
    if (dialect_ == kPEG) {
      // bodyEnd() does not stop at `;` for PEG, and sequence() would leave it unread for
      // emitRule() to reject.
      size_t last = body.size();
      while (last > 0 && isSpace(body[last - 1])) --last;
      if (last > 0 && body[last - 1] == ';') body = body.substr(0, last - 1);
    }
    rules_.push_back(Rule{def->name, body, start});
    // Steps over the `;` or line feed, so in `a = b; c = d;` the second rule starts mid-line.
    pos = stop + 1;
  }
}

void Parser::emitRule(const Rule &rule) {
  Expr expr(b_.arena(), rule.body, dialect_);
  uint32_t root = 0;
  try {
    // The whole body is parsed before anything is added, so a malformed rule leaves no elements
    // behind.
    root = expr.alternation();
    expr.skipSpace();
  } catch (const Failed &) {
    fail(rule.lineStart, expr.message);
  }
  // alternation() may stop early: `a ) b` leaves `) b`, which is reported with the rule's name.
  if (expr.position() < rule.body.size()) {
    const std::string_view head =
        message(b_.arena(), "unexpected `", excerpt(rule.body.substr(expr.position()), 12), "` in rule `");
    fail(rule.lineStart, message(b_.arena(), head, rule.name, "`"));
  }
  const uint32_t line = src_.line(rule.lineStart);
  try {
    add(kRule, kNone, rule.name, line);
    // The rule's element was the last one added, so count() - 1 is its index and the parent of the
    // tree.
    emit(expr, root, b_.count() - 1, line);
  } catch (const TooLarge &) {
    fail(rule.lineStart, mermaid::kTooLarge);
  }
}

// Pre-order; the depth is bounded by the descent's limit.
void Parser::emit(const Expr &expr, uint32_t node, uint32_t parent, uint32_t line) {
  const Node &n = expr.node(node);
  add(n.kind, parent, n.text, line, n.flags);
  // Taken before the children are added, since each of them raises the count.
  const uint32_t self = b_.count() - 1;
  for (uint32_t child : n.children) emit(expr, child, self, line);
}

}  // namespace

void parse(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t mode) {
  Parser p(outcome, builder, source, mode);
  try {
    p.run(at);
  } catch (const Failed &) {
    // The failure is recorded; the elements before it stay.
  }
}

}  // namespace lumard::mermaid::railroad
