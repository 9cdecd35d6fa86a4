/*
 * Turns the formula's source into a token stream in which macros have been replaced. Tokens come
 * from a put-back slot first, then from a stack, then from the lexer; an expansion reads its
 * arguments from that same stream and pushes its replacement onto the stack, so the result is
 * scanned again for more macros. Definitions are copied into the context, where later formulas
 * find them, and an undo log restores local ones when a group ends. Reads and expansions are
 * counted against limits, and a failure records one message and unwinds by exception, so helpers
 * return no error codes.
 */
#include "tex/expander.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "tex/names.h"
#include "tex/switches.h"
#include "tex/tables.h"

namespace lumard::tex {

namespace {

// Stops at zero instead of wrapping: a budget of 100 with 120 spent leaves 0, where plain unsigned
// subtraction would give a huge allowance.
uint64_t remaining(uint64_t budget, uint64_t spent) { return budget > spent ? budget - spent : 0; }

// The end marker an \edef body is read up to; recognised by its address.
const char kEdefMarker[] = "";

// Holds a reference to the counter itself, so the level is given back on every way out of a scope,
// including the unwinding of a ParseFailure.
struct NestingGuard {
  uint32_t &n;
  explicit NestingGuard(uint32_t &counter) : n(++counter) {}
  ~NestingGuard() { --n; }
};

// Gives 1 to 9 for a parameter digit and 0 for everything else, so callers can use the result as a
// condition. `#0` is therefore no parameter.
int paramDigit(const Token &t) {
  if (t.kind != kChar || t.len != 1 || t.text[0] < '1' || t.text[0] > '9') return 0;
  return t.text[0] - '0';
}

// A `#` made by \char carries noexpand and stays an ordinary character; only an unmarked one can
// introduce a parameter.
bool isHash(const Token &t) { return t.kind == kChar && !t.noexpand && t.view() == "#"; }

}  // namespace

// Each limit is the smaller of the formula's own and what earlier formulas left in the context.
// With 1200 tokens left, tokenLimit_ is 1200 and not 500000. The minimum also keeps the narrowing
// to 32 bits lossless. The destructor charges the spending back, so the next expander starts from
// the reduced budget.
Expander::Expander(LumardTexContext &ctx, std::pmr::memory_resource *arena, std::string_view src)
    : ctx_(ctx),
      names_(NameTable::get()),
      arena_(arena),
      lexer_(src),
      stack_(arena),
      undo_(arena),
      marks_(arena),
      tokenLimit_(uint32_t(std::min<uint64_t>(kTokenLimit, remaining(ctx.tokenBudget, ctx.tokensRead)))),
      expansionLimit_(uint32_t(std::min<uint64_t>(kExpansionLimit, remaining(ctx.expansionBudget, ctx.expansionsDone)))) {}

void Expander::failTooLong() {
  // A limit below the constant means the context's leftover budget was the tighter one, so the
  // message speaks of the whole document. fail() doesn't return, so the second call runs only for
  // the formula's own limit.
  if (tokenLimit_ < kTokenLimit) fail(0, {"the document's formulas are too long once their macros are expanded"});
  fail(0, {"the formula is too long once its macros are expanded"});
}

// Only the first failure is kept; a later call still throws but leaves the message and offset
// alone.
void Expander::fail(uint32_t offset, std::initializer_list<std::string_view> parts) {
  if (!hasError) {
    hasError = true;
    errorOffset = offset;
    // join() allocates from the arena and may itself run out of memory. The literal needs no
    // allocation, so callers still see a ParseFailure and not a bad_alloc.
    try {
      message = join(parts);
    } catch (const std::bad_alloc &) {
      message = "error";
    }
  }
  throw ParseFailure{};
}

std::string_view Expander::copy(std::string_view s) {
  if (s.empty()) return {};
  auto *p = static_cast<char *>(arena_->allocate(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

// Adds up the sizes first so that one allocation holds the whole text. The result has no
// terminating zero and lives as long as the per-parse arena.
std::string_view Expander::join(std::initializer_list<std::string_view> parts) {
  size_t n = 0;
  for (auto p : parts) n += p.size();
  if (n == 0) return {};
  auto *out = static_cast<char *>(arena_->allocate(n, 1));
  size_t at = 0;
  for (auto p : parts) {
    if (p.empty()) continue;   // an empty view may have no data pointer
    std::memcpy(out + at, p.data(), p.size());
    at += p.size();
  }
  return {out, n};
}

// Tags the token with its name index as it is read, which lets later lookups go by number. Tokens
// from lex() don't pass through here, so expand() resolves an untagged one itself.
inline Token Expander::lexedInline() {
  Token t = lexer_.next();
  t.name = names_.idOfToken(t);
  return t;
}

Token Expander::lexed() { return lexedInline(); }

// The skipped spaces are gone for good: a caller that looks ahead with this and pushes the token
// back doesn't restore them.
Token Expander::nextNonSpace() {
  Token t = next();
  while (t.kind == kSpace) t = next();
  return t;
}

// Every pushed token will be read (and counted) before the formula can end,
// so a list that cannot fit in what is left of the budget fails now rather
// than after it has been built.
void Expander::pushList(const Token *tokens, size_t count) {
  if (count == 0) return;
  if (uint64_t(tokens_) + pending() + count > tokenLimit_) failTooLong();
  // The back of the stack is read next, so the list goes on in reverse: a b c is stored as c b a.
  // A peeked token must move down first, or it would be read before the new tokens instead of
  // after them.
  spill();
  for (size_t i = count; i-- > 0;) stack_.push_back(tokens[i]);
}

// Takes one token per round. When expand() returns true the token is used up and its replacement
// waits on the stack, so the next round starts with that; when it returns false the token is
// handed out unchanged. An empty replacement simply leads on to what follows.
Token Expander::fetchExpanding() {
  const NameTable &names = names_;
  // One token object, returned wherever the loop ends, so it is built in the
  // caller's slot rather than copied out: one copy a token fewer.
  Token t = nextFrom<&Expander::lexedInline>();
  for (;; t = nextFrom<&Expander::lexedInline>()) {
    if (t.noexpand || t.kind == kSpace || t.kind == kEnd) return t;
    const NameInfo *info = names.at(nameId(t));
    // Only control sequences and the characters of built-in macros (~, ©,
    // ...) may expand; a document can define no other character.
    if (t.kind == kChar && !(info && info->builtin)) return t;
    // What cannot expand skips the guard below, unless the guard itself
    // would fail on it.
    if (ctx_.macros.empty() && !(info && (info->builtin || (info->primitive >= 0 && t.kind == kControl))) &&
        nesting_ < kExpansionNestingLimit)
      return t;
    if (!expand(t, info)) return t;
  }
}

// The test comes before the increment, so a formula with the full limit may make exactly 20000
// expansions and the next one fails. A smaller limit comes from the context's budget and gets the
// message about the document.
void Expander::countExpansion(const Token &t) {
  if (expansions_ >= expansionLimit_ && expansionLimit_ < kExpansionLimit)
    fail(t.pos, {"the document's formulas expand too many macros"});
  if (expansions_ >= kExpansionLimit)
    fail(t.pos, {"too many macro expansions (is a macro defined in terms of itself?)"});
  ++expansions_;
}

// Returns true when the token has been used up, false when the caller should treat it as it
// stands. Document macros are looked up first, so a document can redefine a primitive or a
// built-in. The guard covers one step only: a chain where one macro yields the next adds no depth,
// while a primitive that fetches expanded tokens does.
bool Expander::expand(const Token &t, const NameInfo *info) {
  NestingGuard guard(nesting_);
  if (nesting_ > kExpansionNestingLimit) fail(t.pos, {"macro expansions nest too deeply"});
  const uint16_t id = t.name != kUnresolvedName ? t.name : NameTable::get().idOfToken(t);
  if (const Macro *m = ctx_.macros.find(id, t.view())) {
    countExpansion(t);
    expandMacro(t, *m, false);
    return true;
  }
  if (!info) return false;
  if (t.kind == kControl && info->primitive >= 0) {
    countExpansion(t);
    return runPrimitive(info->primitive, t);
  }
  if (info->builtin) {
    countExpansion(t);
    expandMacro(t, *info->builtin, true);
    return true;
  }
  return false;
}

// Leaves out the end token; pushed onto the stack, it would look like the end of the formula to
// whoever read it.
TokenList Expander::lex(std::string_view text, uint32_t pos) {
  TokenList out(arena_);
  Lexer lx(text, pos);
  for (Token t = lx.next(); t.kind != kEnd; t = lx.next()) out.push_back(t);
  return out;
}

void Expander::pushText(std::string_view text, uint32_t pos) { pushList(lex(text, pos)); }

// Two spaces match whatever their text. Position and the noexpand mark are ignored, so text
// matches a delimiter wherever it came from.
bool Expander::sameToken(const Token &a, const Token &b) const {
  if (a.kind == kSpace && b.kind == kSpace) return true;
  return a.kind == b.kind && a.view() == b.view();
}

// Works in three steps: match the fixed text after the name, collect the arguments, then build the
// body with the arguments put in. Everything is read through next(), so arguments are taken
// unexpanded and expand later, where the body places them.
void Expander::expandMacro(const Token &m, const Macro &def, bool builtin) {
  for (const Token &p : def.prefix) {
    Token t = next();
    if (!sameToken(t, p)) fail(m.pos, {"`", m.view(), "` isn't followed by what its definition requires"});
  }
  // Slots past the macro's parameter count stay empty, so a `#3` in the body of a one-parameter
  // macro produces nothing and needs no check of its own.
  TokenList args[9] = {TokenList(arena_), TokenList(arena_), TokenList(arena_), TokenList(arena_),
                       TokenList(arena_), TokenList(arena_), TokenList(arena_), TokenList(arena_),
                       TokenList(arena_)};
  uint32_t k = 0;
  // A macro with a default takes #1 from brackets. With two parameters, `\a[x]{y}` gives x and y,
  // while `\a{y}` gives the default and y. Either way the loop below goes on with #2.
  if (def.hasDefault && def.params > 0) {
    if (auto opt = readOptional())
      args[0] = std::move(*opt);
    else
      args[0].assign(def.defaultArg.begin(), def.defaultArg.end());
    k = 1;
  }
  for (; k < def.params; ++k) {
    const TokenSpan &delim = def.delimiters[k];
    if (delim.size == 0) {
      args[k] = readArgument();
      continue;
    }
    TokenList &arg = args[k];
    int depth = 0;
    for (;;) {
      Token t = next();
      if (t.kind == kEnd) fail(m.pos, {"`", m.view(), "`'s argument never ends"});
      if (t.kind == kChar && !t.noexpand) {
        if (t.view() == "{") ++depth;
        else if (t.view() == "}") depth = std::max(0, depth - 1);
      }
      arg.push_back(t);
      // The token is appended first and the tail compared afterwards, which lets a delimiter span
      // several tokens. With the delimiter `;;`, the input `a;;` fills the list with three tokens,
      // matches on the last two and is cut back to `a`. A delimiter inside braces doesn't count,
      // since the depth isn't zero there.
      if (depth == 0 && arg.size() >= delim.size &&
          std::equal(delim.begin(), delim.end(), arg.end() - delim.size,
                     [this](const Token &a, const Token &b) { return sameToken(a, b); })) {
        arg.resize(arg.size() - delim.size);
        break;
      }
    }
    // Drop braces only when they enclose the whole argument: {a}{b} keeps them.
    if (arg.size() >= 2 && arg.front().isChar("{") && arg.back().isChar("}")) {
      int d = 0;
      bool whole = true;
      // Stops before the last token: if the depth reaches zero earlier, the first brace closed too
      // soon to enclose everything. `{a{b}}` stays above zero throughout and becomes `a{b}`.
      for (size_t i = 0; i + 1 < arg.size(); ++i) {
        if (arg[i].isChar("{")) ++d;
        else if (arg[i].isChar("}")) --d;
        if (d == 0) {
          whole = false;
          break;
        }
      }
      if (whole) {
        arg.pop_back();
        arg.erase(arg.begin());
      }
    }
  }

  // Count what the substitution makes before making it: k copies of #1 on a
  // long argument must not build a list the token budget can never read.
  const Token *body = def.body.data;
  const uint32_t n = def.body.size;
  uint64_t produced = 0;
  // Must follow the same rules as the building loop below, or the limit check and the reserve
  // would use a wrong size. For the body `#1+#1` and a three-token argument it counts 3 + 1 + 3 =
  // 7.
  for (uint32_t i = 0; i < n; ++i) {
    if (isHash(body[i]) && i + 1 < n && body[i + 1].kind == kChar) {
      if (int d = paramDigit(body[i + 1])) {
        produced += args[d - 1].size();
        ++i;
        continue;
      }
      if (body[i + 1].view() == "#") ++i;
    }
    ++produced;
  }
  if (uint64_t(tokens_) + pending() + produced > tokenLimit_) failTooLong();

  TokenList out(arena_);
  out.reserve(produced);
  for (uint32_t i = 0; i < n; ++i) {
    Token t = body[i];
    if (isHash(t) && i + 1 < n && body[i + 1].kind == kChar) {
      if (int d = paramDigit(body[i + 1])) {
        for (Token a : args[d - 1]) {
          // Argument tokens take the position of the macro's use, so a later error about them
          // points at the command in the source.
          a.pos = m.pos;
          out.push_back(a);
        }
        ++i;
        continue;
      }
      // `##` stands for one `#`, which lets a body contain another definition: `##1` comes out as
      // `#1` and is then a parameter of the inner macro.
      if (body[i + 1].view() == "#") {
        if (builtin) t.pos = m.pos;   // a built-in body sits at its use
        out.push_back(t);             // a document's keeps its body position
        ++i;
        continue;
      }
    }
    t.pos = m.pos;
    out.push_back(t);
  }
  pushList(out);
}

// A braced group yields its contents without the braces, possibly an empty list; otherwise the
// argument is the single next token, so `12` gives just `1`. The closing brace of an enclosing
// group is refused rather than taken.
TokenList Expander::readArgument() {
  Token t = nextNonSpace();
  if (t.isChar("{")) return readBalanced(t.pos, '}');
  if (t.isChar("}")) fail(t.pos, {"a command is missing its argument before `}`"});
  if (t.kind == kEnd) fail(t.pos, {"a command is missing its argument"});
  TokenList out(arena_);
  out.push_back(t);
  return out;
}

// An absent argument gives nullopt, while `[]` gives an empty list, and callers rely on the
// difference to decide whether a default applies. The token that wasn't a bracket goes back to be
// read again.
std::optional<TokenList> Expander::readOptional() {
  Token t = nextNonSpace();
  if (t.isChar("[")) return readBalanced(t.pos, ']');
  pushBack(t);
  return std::nullopt;
}

// Expects the opener to have been read already, and uses up the closer without returning it. Inner
// braces stay in the list and hide a `]`, so after `[` the input `{]}]` yields `{]}`. Characters
// marked noexpand are plain content and don't change the depth.
TokenList Expander::readBalanced(uint32_t openPos, char closer) {
  TokenList out(arena_);
  int depth = 0;
  for (;;) {
    Token t = next();
    if (t.kind == kEnd) fail(openPos, {"a group opened here is never closed"});
    if (t.kind == kChar && !t.noexpand) {
      std::string_view v = t.view();
      if (v == "{") {
        ++depth;
      } else if (v == "}") {
        if (depth == 0) {
          if (closer == '}') return out;
          fail(t.pos, {"unexpected `}`"});
        }
        --depth;
      } else if (closer == ']' && depth == 0 && v == "]") {
        return out;
      }
    }
    out.push_back(t);
  }
}

void Expander::endGroup() {
  if (marks_.empty()) return;
  uint32_t mark = marks_.back();
  marks_.pop_back();
  // Undoes the newest change first, so a name defined twice in the group ends with its oldest
  // value: if \a was 1 and became 2 and then 3, the entries restore 2 and then 1. An entry without
  // a previous macro removes the name again.
  while (undo_.size() > mark) {
    UndoEntry e = undo_.back();
    undo_.pop_back();
    ctx_.macros.set(e.id, e.name, e.hadPrevious ? e.saved : nullptr);
    changed();
  }
}

// Charges the bytes before they are allocated, so a definition over the limit fails without
// touching the arena. Ending a group doesn't give them back, as the copies stay in the context's
// arena.
void Expander::reserveDefinition(size_t bytes, uint32_t pos) {
  if (ctx_.definitionBytes + bytes > kDefinitionBytesLimit)
    fail(pos, {"the document's macro definitions pass the 16 MB limit"});
  ctx_.definitionBytes += bytes;
}

// Same as copy(), but in the context's arena, because macro names must outlive the formula that
// defined them.
std::string_view Expander::storeBytes(std::string_view s) {
  if (s.empty()) return {};
  auto *p = static_cast<char *>(ctx_.arena.allocate(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

// Makes a deep copy: one block for the tokens, one for all their text, with each token pointed at
// its own piece. Copying the tokens alone would leave their text pointers aimed at per-parse
// memory. An empty token gets a literal for the same reason.
TokenSpan Expander::storeList(const Token *tokens, size_t count) {
  if (count == 0) return {};
  auto *out = static_cast<Token *>(ctx_.arena.allocate(count * sizeof(Token), alignof(Token)));
  size_t textBytes = 0;
  for (size_t i = 0; i < count; ++i) textBytes += tokens[i].len;
  char *text = textBytes ? static_cast<char *>(ctx_.arena.allocate(textBytes, 1)) : nullptr;
  for (size_t i = 0; i < count; ++i) {
    out[i] = tokens[i];
    if (tokens[i].len) {
      std::memcpy(text, tokens[i].text, tokens[i].len);
      out[i].text = text;
      text += tokens[i].len;
    } else {
      out[i].text = "";
    }
  }
  return {out, uint32_t(count)};
}

// The spans in `m` may refer to the caller's temporary lists, since everything is copied before
// this returns. The whole size is charged first, so a definition that fails the limit leaves the
// macro table and the undo log as they were.
void Expander::define(std::string_view name, const Macro &m, bool global, uint32_t pos) {
  auto spanBytes = [](const TokenSpan &s) {
    size_t n = s.size * sizeof(Token);
    for (const Token &t : s) n += t.len;
    return n;
  };
  size_t bytes = name.size() + sizeof(Macro) + spanBytes(m.defaultArg) + spanBytes(m.prefix) +
                 spanBytes(m.body) + sizeof(UndoEntry);
  for (const TokenSpan &d : m.delimiters) bytes += spanBytes(d);
  reserveDefinition(bytes, pos);

  auto *stored = static_cast<Macro *>(ctx_.arena.allocate(sizeof(Macro), alignof(Macro)));
  new (stored) Macro();
  stored->defaultArg = storeList(m.defaultArg.data, m.defaultArg.size);
  stored->hasDefault = m.hasDefault;
  stored->prefix = storeList(m.prefix.data, m.prefix.size);
  for (int i = 0; i < 9; ++i) stored->delimiters[i] = storeList(m.delimiters[i].data, m.delimiters[i].size);
  stored->body = storeList(m.body.data, m.body.size);
  stored->params = m.params;

  const uint16_t id = NameTable::get().idOf(name);
  const Macro *previous = ctx_.macros.find(id, name);
  std::string_view key = storeBytes(name);
  // A global definition must survive the groups now open, so the saved values for this name are
  // replaced by the new macro. If \a was set locally and then globally to 2, ending the group
  // restores 2 and not the older value.
  if (global) {
    for (UndoEntry &e : undo_)
      if (e.name == name) {
        e.saved = stored;
        e.hadPrevious = true;
      }
  } else if (!marks_.empty()) {
    undo_.push_back({key, previous, previous != nullptr, id});
  }
  ctx_.macros.set(id, key, stored);
  changed();
}

// Wider than the test made for \newcommand, which looks at document macros only. A built-in name
// can therefore be redefined by \newcommand, while \providecommand leaves it alone.
bool Expander::isKnownName(std::string_view name) const {
  if (ctx_.find(name)) return true;
  const NameInfo *info = NameTable::get().find(name);
  return info && (info->primitive >= 0 || info->builtin || info->math || info->text || info->command || info->sw);
}

namespace {
// A view without ownership: the list must stay alive and unchanged until define() has copied it.
TokenSpan spanOf(const TokenList &l) { return {l.data(), uint32_t(l.size())}; }
}  // namespace

void Expander::defineFromDef(const Token &cmd, bool global, bool expandBody) {
  Token name = nextNonSpace();
  // Besides commands, only characters that are built-in macros are accepted, because
  // fetchExpanding() returns other characters without looking for a macro.
  bool nameOk = name.kind == kControl ||
                (name.kind == kChar && (name.view() == "~" || findBuiltin(name.view())));
  if (!nameOk) fail(cmd.pos, {"`", cmd.view(), "` needs a command name"});
  TokenList params(arena_);
  for (;;) {
    Token t = next();
    if (t.kind == kEnd) fail(cmd.pos, {"`", cmd.view(), name.view(), "` has no body"});
    if (t.isChar("{")) break;
    params.push_back(t);
  }
  TokenList body = readBalanced(cmd.pos, '}');
  if (expandBody) {
    Token marker;
    marker.text = kEdefMarker;
    marker.pos = cmd.pos;
    // The marker goes under the body, so expansion stops there and doesn't run on into the rest of
    // the formula. An end token with another address is the real end: something in the body, such
    // as an unfinished \let, took the marker.
    pushBack(marker);
    pushList(body);
    body.clear();
    for (;;) {
      Token t = fetch();
      if (t.kind == kEnd) {
        if (t.text != kEdefMarker) fail(0, {"`\\edef` body never ends"});
        break;
      }
      // \noexpand protected a command while the body was expanded; stored,
      // it is an ordinary command again (marked characters from \char stay).
      if (t.kind == kControl) t.noexpand = false;
      body.push_back(t);
    }
  }
  defineWithParams(name.view(), params, body, global, cmd.pos);
}

// Kept out of defineFromDef, which recurses through \edef bodies: the nine
// delimiter lists would otherwise sit on every level of that recursion.
[[gnu::noinline]] void Expander::defineWithParams(std::string_view name, const TokenList &params,
                                                  const TokenList &body, bool global, uint32_t pos) {
  // Splits the parameter text at each `#n`: what comes before the first is the prefix, what
  // follows `#n` is its delimiter. `(#1,#2)` gives the prefix `(`, the delimiters `,` and `)`, and
  // two parameters. The count is the highest digit seen.
  Macro m;
  TokenList prefix(arena_);
  TokenList delims[9] = {TokenList(arena_), TokenList(arena_), TokenList(arena_),
                         TokenList(arena_), TokenList(arena_), TokenList(arena_),
                         TokenList(arena_), TokenList(arena_), TokenList(arena_)};
  int current = -1;
  for (size_t i = 0; i < params.size(); ++i) {
    const Token &t = params[i];
    if (t.kind == kChar && t.view() == "#" && i + 1 < params.size()) {
      if (int d = paramDigit(params[i + 1])) {
        current = d - 1;
        m.params = std::max<uint8_t>(m.params, uint8_t(d));
        ++i;
        continue;
      }
    }
    (current < 0 ? prefix : delims[current]).push_back(t);
  }
  m.prefix = spanOf(prefix);
  for (int i = 0; i < 9; ++i) m.delimiters[i] = spanOf(delims[i]);
  m.body = spanOf(body);
  define(name, m, global, pos);
}

void Expander::defineFromNewcommand(const Token &cmd) {
  Token t = nextNonSpace();
  if (t.isChar("*")) t = nextNonSpace();
  Token name = t;
  if (t.isChar("{")) {
    TokenList group = readBalanced(t.pos, '}');
    // Lets `{ \a }` name a command just as `{\a}` does; after that exactly one token must remain.
    std::erase_if(group, [](const Token &g) { return g.kind == kSpace; });
    if (group.size() != 1) fail(cmd.pos, {"`", cmd.view(), "` needs one command name"});
    name = group[0];
  }
  if (name.kind != kControl) fail(cmd.pos, {"`", cmd.view(), "` needs a command name"});
  const bool isNew = cmd.view() == "\\newcommand";
  if (isNew && ctx_.find(name.view()))
    fail(name.pos, {"`\\newcommand{", name.view(),
                    "}` redefines a command this document defined; use `\\renewcommand`"});
  Macro m;
  // Tokens that aren't characters are skipped, so `[ 2 ]` reads as 2, while `[]` and `[12]` are
  // refused. Four digits at most keep the value within 9999, so it can't overflow.
  if (auto count = readOptional()) {
    char digits[4];
    size_t n = 0;
    for (const Token &c : *count)
      for (uint32_t i = 0; c.kind == kChar && i < c.len && n < 4; ++i) digits[n++] = c.text[i];
    int value = 0;
    bool ok = n > 0;
    for (size_t i = 0; i < n && ok; ++i) {
      ok = digits[i] >= '0' && digits[i] <= '9';
      value = value * 10 + (digits[i] - '0');
    }
    if (!ok || value > 9) fail(cmd.pos, {"`", cmd.view(), "`'s number of arguments must be 0\u20139"});
    m.params = uint8_t(value);
  }
  std::optional<TokenList> dflt = readOptional();
  TokenList body = readArgument();
  // Leaves only after the argument count, default and body have been read, otherwise they would
  // remain in the stream and be set as part of the formula.
  if (cmd.view() == "\\providecommand" && isKnownName(name.view())) return;
  if (dflt) {
    m.hasDefault = true;
    m.defaultArg = spanOf(*dflt);
  }
  m.body = spanOf(body);
  define(name.view(), m, false, cmd.pos);
}

// A document macro is copied as it is now, so redefining the original later doesn't change the new
// name. Anything else becomes a macro whose body is that one token. Only the first `=` is skipped,
// so `\let\a==` makes \a stand for `=`.
void Expander::letCommand(const Token &cmd, bool global) {
  Token name = nextNonSpace();
  if (name.kind != kControl) fail(cmd.pos, {"`\\let` needs a command name"});
  Token target = nextNonSpace();
  if (target.isChar("=")) {
    target = next();
    if (target.kind == kSpace) target = next();
  }
  const Macro *existing = target.kind == kControl ? ctx_.find(target.view()) : nullptr;
  if (existing) {
    define(name.view(), *existing, global, cmd.pos);
    return;
  }
  Macro m;
  TokenList body(arena_);
  // \let to the end of the formula makes an empty macro, not an early end.
  if (target.kind != kEnd) {
    // The mark makes the character plain content: a brace stored this way doesn't open or close a
    // group in readBalanced().
    if (target.kind == kChar) target.noexpand = true;
    body.push_back(target);
  }
  m.body = spanOf(body);
  define(name.view(), m, global, cmd.pos);
}

// Accepts decimal, hexadecimal after a double quote, octal after an apostrophe, or the code of the
// character after a backtick. The result goes back into the stream as one character token.
void Expander::charCommand(const Token &cmd) {
  Token t = nextNonSpace();
  uint32_t base = 10, value = 0;
  bool haveValue = false;
  if (t.isChar("\"")) {
    base = 16;
  } else if (t.isChar("'")) {
    base = 8;
  } else if (t.isChar("`")) {
    Token c = next();
    std::string_view text = c.view();
    // Drops the backslash, so a backtick followed by `\%` gives the code of `%`.
    if (c.kind == kControl) text.remove_prefix(1);
    value = firstScalar(text);
    haveValue = true;
  } else {
    pushBack(t);
  }
  if (!haveValue) {
    bool any = false;
    for (;;) {
      // Digits are fetched with expansion, so a macro can supply them. The starting value 99 is
      // above the three bases, so a token that is no digit ends the number.
      Token d = fetch();
      uint32_t digit = 99;
      if (d.kind == kChar && d.len == 1) {
        char ch = d.text[0];
        if (ch >= '0' && ch <= '9') digit = uint32_t(ch - '0');
        else if (ch >= 'A' && ch <= 'Z') digit = uint32_t(ch - 'A' + 10);
        else if (ch >= 'a' && ch <= 'z') digit = uint32_t(ch - 'a' + 10);
      }
      if (digit < base) {
        // Computed in 64 bits and held at the 32-bit maximum. Wrapping could turn an overlong
        // number into a valid code; held at the top, it fails the range check below.
        uint64_t v = uint64_t(value) * base + digit;
        value = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
        any = true;
        continue;
      }
      // One space after the number only ends it and is dropped; any other token belongs to what
      // follows and goes back.
      if (!(d.kind == kSpace && any)) pushBack(d);
      break;
    }
    if (!any) fail(cmd.pos, {"`\\char` needs a number"});
  }
  // Surrogates and values above 0x10FFFF aren't Unicode scalar values and have no valid UTF-8
  // form.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    char digits[16];
    int n = snprintf(digits, sizeof digits, "%u", value);
    fail(cmd.pos, {"`\\char` code ", std::string_view(digits, size_t(n)), " is not a character"});
  }
  char utf8[4];
  uint32_t len = encodeUtf8(value, utf8);
  Token out;
  // The buffer is local, so its bytes move to the arena before the token leaves this method.
  out.text = copy({utf8, len}).data();
  out.len = len;
  out.pos = cmd.pos;
  out.kind = kChar;
  // Keeps the character from acting as syntax: `\char123` gives a `{` that opens no group for the
  // argument readers.
  out.noexpand = true;
  pushBack(out);
}

// Picks the kind of dots from the next token, which is looked at unexpanded and put back first so
// that the chosen command is read before it. `\dots+` becomes \dotsb and `\dots,` becomes \dotsc.
// The prefix tests also take in longer names such as \notin.
void Expander::dotsCommand(const Token &cmd) {
  Token t = nextNonSpace();
  pushBack(t);
  std::string_view x = t.view();
  std::string_view result = "\\dotso";
  if ((t.kind == kChar && x.size() == 1 && std::string_view("*+-:<=>").find(x[0]) != std::string_view::npos) ||
      x.starts_with("\\not")) {
    result = "\\dotsb";
  } else if (t.kind == kChar && x == ",") {
    result = "\\dotsc";
  } else if (x.starts_with("\\int") || x == "\\iint" || x == "\\oint") {
    result = "\\dotsi";
  } else if (const Symbol *s = findMathSymbol(x);
             s && (s->cls == kBin || s->cls == kRel || s->cls == kLargeOp)) {
    result = "\\dotsb";
  }
  Token out;
  // The names are string literals, so the token can point at them without a copy.
  out.text = result.data();
  out.len = uint32_t(result.size());
  out.pos = cmd.pos;
  out.kind = kControl;
  pushBack(out);
}

void Expander::dotsWithSpace(const Token &cmd) {
  Token t = nextNonSpace();
  pushBack(t);
  static constexpr std::string_view kClosers[] = {
      ")", "]", "\\rbrack", "\\}", "\\rbrace", "\\rangle", "\\rceil", "\\rfloor", "\\rgroup",
      "\\rmoustache", "\\right", "\\bigr", "\\biggr", "\\Bigr", "\\Biggr", "$", ";", ".", ","};
  bool closing = t.kind != kEnd && std::find(std::begin(kClosers), std::end(kClosers), t.view()) != std::end(kClosers);
  std::string_view name = cmd.view(), text;
  // Adds a thin space when a closing bracket or punctuation follows: `\cdots)` gives `\@cdots\,`
  // before the bracket. In the last case a comma is excepted and gets no extra space.
  if (name == "\\cdots") text = closing ? "\\@cdots\\," : "\\@cdots";
  else if (name == "\\dotso") text = closing ? "\\ldots\\," : "\\ldots";
  else text = closing && !t.isChar(",") ? "\\ldots\\," : "\\ldots";
  pushText(text, cmd.pos);
}

// Takes five arguments: opening, single bar, double bar, closing and content. Bars in the content
// are replaced only outside inner braces, so `a|b||c` becomes a, bar, b, double bar, c. With
// onlyFirst set, bars after the first replacement are copied unchanged.
void Expander::bracketBuilder(const Token &cmd, bool onlyFirst) {
  TokenList open = readArgument();
  TokenList bar = readArgument();
  TokenList doubleBar = readArgument();
  TokenList close = readArgument();
  TokenList content = readArgument();
  TokenList out(arena_);
  auto append = [&](const TokenList &l) {
    for (Token t : l) {
      t.pos = cmd.pos;
      out.push_back(t);
    }
  };
  append(open);
  int depth = 0;
  bool replaced = false;
  for (size_t i = 0; i < content.size(); ++i) {
    Token t = content[i];
    if (t.isChar("{")) ++depth;
    else if (t.isChar("}")) --depth;
    if (depth == 0 && !(onlyFirst && replaced)) {
      bool pair = t.isChar("|") && i + 1 < content.size() && content[i + 1].isChar("|");
      // The double form is tried first, or `||` would turn into two single bars. That is what
      // happens when the double-bar argument is empty.
      if (!doubleBar.empty() && (t.is("\\|") || pair)) {
        append(doubleBar);
        replaced = true;
        if (pair) ++i;
        continue;
      }
      if (t.isChar("|")) {
        append(bar);
        replaced = true;
        continue;
      }
    }
    t.pos = cmd.pos;
    out.push_back(t);
  }
  append(close);
  pushList(out);
}

// Runs one primitive, with its result, if it has one, pushed back onto the stream. A number
// without a case returns false, and the token then passes through expand() as something that
// doesn't expand.
bool Expander::runPrimitive(int which, const Token &t) {
  switch (which) {
    case kNoexpand: {
      Token x = next();
      // fetchExpanding() returns a marked token untouched, which is how the command gets past
      // expansion. Only commands need this mark here.
      if (x.kind == kControl) x.noexpand = true;
      pushBack(x);
      return true;
    }
    case kExpandafter: {
      Token a = next();
      Token b = next();
      // Expands the second token by a single step and then puts the first on top. With \b defined
      // as x, `\expandafter\a\b` leaves `\a x`. Pushing the first token earlier would bury it
      // under the expansion or let \b read it as an argument.
      if (b.kind == kControl && !b.noexpand) {
        if (!expand(b, nameInfo(b))) pushBack(b);
      } else {
        pushBack(b);
      }
      pushBack(a);
      return true;
    }
    case kFirstOfTwo:
    case kSecondOfTwo: {
      TokenList a = readArgument();
      TokenList b = readArgument();
      pushList(which == kFirstOfTwo ? a : b);
      return true;
    }
    case kIfNextChar: {
      TokenList c = readArgument();
      TokenList yes = readArgument();
      TokenList no = readArgument();
      // The token looked at goes back before the chosen branch is pushed, so the branch is read
      // first and can still take that token as its argument. The comparison is by text, and a test
      // argument of more than one token never matches.
      Token x = nextNonSpace();
      pushBack(x);
      bool match = c.size() == 1 && x.kind != kEnd && c[0].view() == x.view();
      pushList(match ? yes : no);
      return true;
    }
    case kTextOrMath: {
      TokenList a = readArgument();
      TokenList b = readArgument();
      pushList(textMode ? a : b);
      return true;
    }
    case kHtmlMathml: {
      TokenList a = readArgument();
      TokenList b = readArgument();
      // The second argument is chosen only when it contains \char; otherwise the first is used.
      bool hasChar = std::any_of(b.begin(), b.end(), [](const Token &x) { return x.is("\\char"); });
      pushList(hasChar ? b : a);
      return true;
    }
    case kShow:
    case kMessage:
    case kErrmessage:
      // The argument is read and dropped, so the message text doesn't end up in the formula.
      readArgument();
      return true;
    case kCharPrim:
      charCommand(t);
      return true;
    case kDots:
      dotsCommand(t);
      return true;
    case kCdots:
    case kDotso:
    case kDotsc:
      dotsWithSpace(t);
      return true;
    case kBegingroup:
    case kEndgroup: {
      Token g;
      g.text = which == kBegingroup ? "{" : "}";
      g.len = 1;
      g.pos = t.pos;
      g.kind = kChar;
      pushBack(g);
      return true;
    }
    case kLong: {
      Token x = nextNonSpace();
      pushBack(x);
      return true;
    }
    case kGlobal: {
      // Reads the defining command unexpanded; left to expand by itself, it would run with its
      // local setting. For other commands the prefix has no effect and the token goes back.
      Token x = nextNonSpace();
      if (x.isCommand("\\def")) defineFromDef(x, true, false);
      else if (x.isCommand("\\edef")) defineFromDef(x, true, true);
      else if (x.isCommand("\\let")) letCommand(x, true);
      else pushBack(x);
      return true;
    }
    case kDef: defineFromDef(t, false, false); return true;
    case kGdef: defineFromDef(t, true, false); return true;
    case kEdef: defineFromDef(t, false, true); return true;
    case kXdef: defineFromDef(t, true, true); return true;
    case kLet: letCommand(t, false); return true;
    case kNewcommand:
    case kRenewcommand:
    case kProvidecommand:
      // One method serves all three; it tells them apart by the text of the command token.
      defineFromNewcommand(t);
      return true;
    case kBraKet: bracketBuilder(t, false); return true;
    case kBraSet: bracketBuilder(t, true); return true;
  }
  return false;
}

}  // namespace lumard::tex
