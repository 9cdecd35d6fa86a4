/*
 * Turns the expander's tokens into a tree of nodes in the builder. parseExpression() fills one
 * list: it deals with terminators, fractions and switches itself, gets other items from
 * parseGroupAt() and hands those with scripts to parseScripts(). Braces and bracketed arguments
 * come back to it recursively. A terminator is returned unread, and the caller decides whether it
 * is the right one. Nodes are passed around by index, because adding one can move the builder's
 * storage.
 */
#include "tex/parser.h"

#include <cstring>
#include <string>

namespace lumard::tex {

namespace {

bool isAsciiLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isIntegral(uint32_t c) { return (c >= 0x222B && c <= 0x2233) || (c >= 0x2A0B && c <= 0x2A1C); }

}  // namespace

Token Parser::fetchAndPutBack(bool skipSpaces) {
  Token t = ex.fetch();
  if (skipSpaces)
    while (t.kind == kSpace) t = ex.fetch();
  // Only the last token goes back; spaces passed over on the way are dropped.
  ex.putBackFetched(t);
  return t;
}

// Appends items to `list` until a token that ends it, and returns that token still on the
// expander, so callers such as parseBraceGroup() check it and consume it themselves.
Token Parser::parseExpression(uint32_t list, StopSet stop) {
  Nest nest(*this);
  ++exprDepth;
  // Switches made here hold the rest of the expression, one inside the
  // other: each counts as a level until the expression ends.
  struct Levels {
    Parser &p;
    uint32_t switches = 0;
    ~Levels() {
      p.nesting -= switches;
      --p.exprDepth;
    }
  } levels{*this};

  // Items go to `current`, which starts as the list and moves into a denominator or a switch. In
  // `a\over b`, `a` lands in the list and is moved to the numerator, `b` goes to the denominator,
  // and the list gets the fraction only when the expression ends.
  uint32_t current = list;
  uint32_t fraction = kNone;
  for (;;) {
    Token t = upcoming();
    if (isTerminator(t, stop)) {
      if (fraction != kNone) b.append(list, fraction);
      return t;
    }
    if (roleOf(t) == Role::overFamily) {
      ex.next();
      makeOverFraction(t, list, current, fraction);
      continue;
    }
    if (t.kind == kControl) {
      uint32_t sw = parseSwitch(t);
      if (sw != kNone) {
        if (nesting >= kNestingLimit) fail(0, {"the formula nests too deeply"});
        ++nesting;
        ++levels.switches;
        b.append(current, sw);
        current = sw;
        continue;
      }
    }
    // Nothing above moved or expanded the token upcoming() left on top, so
    // reading it again is a peek (counted as upcoming() would count it).
    Token p = ex.peekAgain();
    uint32_t nucleus = kNone;
    // In math a script mark with nothing before it leaves the nucleus as kNone, and parseScripts()
    // gives it an empty base. In text these marks are ordinary characters.
    if (!(!ex.textMode && (p.isChar("'") || p.isChar("^") || p.isChar("_")))) {
      nucleus = parseGroupAt(ex.peekAgain());   // the token is still on top, as above
      if (nucleus == kNone) {
        Token q = upcoming();
        if (isTerminator(q, stop)) {
          if (fraction != kNone) b.append(list, fraction);
          return q;
        }
        fail(q.pos, {"unexpected `", q.view(), "`"});
      }
      // Text has no scripts, and its spaces count, so the loop must not reach peekNonSpace()
      // below.
      if (ex.textMode) {
        b.append(current, nucleus);
        continue;
      }
      if (followsNot(current)) combineNot(current, nucleus);
    }
    // Most items have no scripts: the token after them says so.
    const Token next = peekNonSpace();
    if (!startsScript(next)) {
      if (nucleus != kNone) b.append(current, nucleus);
      continue;
    }
    parseScripts(current, nucleus, p.pos, next);
  }
}

// Merges a preceding negation into the symbol it applies to, found by descending through nodes
// with exactly one child; if there is no such symbol, both stay as they are. An `=` becomes `=`
// plus CC B8 (U+0338), three bytes. The nucleus is not yet appended, so the last child of
// `current` is still the negation.
void Parser::combineNot(uint32_t current, uint32_t nucleus) {
  uint32_t last = b.lastChild(current);
  uint32_t n = nucleus;
  while (b[n].kind != LUMARD_TEX_SYMBOL) {
    if (!exactlyOneChild(n)) return;
    n = b[n].first_child;
  }
  std::string text(b.poolBytes().data() + b[n].a, b[n].b);
  text += "\xcc\xb8";
  // The longer text goes to the end of the pool, as the bytes after the old one may belong to
  // other nodes.
  b[n].a = b.pool(text);
  b[n].b = uint32_t(text.size());
  b[n].start = b[last].start;
  b.removeLast(current);
}

// Starts a fraction from what the list holds so far. For `n\choose k`, flags is 1 and the
// delimiters are `(` and `)`; `n` moves to the numerator, and `current` becomes the denominator,
// so `k` lands there. `\above` replaces flags with 2 and keeps its thickness in em as float bits.
void Parser::makeOverFraction(const Token &cmd, uint32_t list, uint32_t &current, uint32_t &fraction) {
  if (fraction != kNone) fail(cmd.pos, {"only one `\\over`-style fraction per group"});
  std::string_view v = cmd.view();
  LumardTexNode f = makeNode(LUMARD_TEX_FRACTION, cmd.pos, cmd.len);
  if (v != "\\over") f.flags = 1;
  if (v == "\\choose") f.code = '(', f.b = ')';
  if (v == "\\brace") f.code = '{', f.b = '}';
  if (v == "\\brack") f.code = '[', f.b = ']';
  if (v == "\\above") {
    f.flags = 2;
    f.a = floatBits(toEm(readDimension(cmd)));
  }
  fraction = b.add(f);
  uint32_t num = b.list(cmd.pos), den = b.list(cmd.pos);
  b.moveChildren(list, num);
  b.append(fraction, num);
  b.append(fraction, den);
  current = den;
}

// Gathers scripts in either order, then wraps the nucleus once. Bit 0x80 marks a superscript begun
// by primes, which a later `^` may extend: `x'^2` gives one superscript holding the prime and 2,
// while `x^2'` fails as a double superscript.
void Parser::parseScripts(uint32_t current, uint32_t nucleus, uint32_t firstPos, const Token &first) {
  uint32_t sup = kNone, sub = kNone;
  auto isPrimeList = [&] { return sup != kNone && (b[sup].flags & 0x80); };
  for (bool firstPass = true;; firstPass = false) {
    Token t = firstPass ? first : peekNonSpace();
    if (t.kind == kEnd || t.noexpand) break;
    const Role role = roleOf(t);
    if (role == Role::limits || role == Role::nolimits) {
      ex.next();
      if (nucleus == kNone || b[nucleus].kind != LUMARD_TEX_LARGE_OP)
        fail(t.pos, {"`", t.view(), "` must follow an operator"});
      // Replaces the low two bits, so the last of several such commands wins.
      b[nucleus].flags = uint8_t((b[nucleus].flags & ~3u) | (role == Role::limits ? 1u : 2u));
    } else if (t.isChar("'")) {
      if (sup == kNone) {
        sup = b.list(t.pos);
        b[sup].flags = 0x80;
      } else if (!isPrimeList()) {
        fail(t.pos, {"double superscript"});
      }
      for (;;) {
        Token q = ex.next();
        appendSymbol(sup, "\xe2\x80\xb2", 0, q.pos, 1, true);
        Token n = ex.fetch();
        ex.pushBack(n);
        if (!n.isChar("'")) break;
      }
    } else if (t.isChar("^") || t.isChar("_")) {
      ex.next();
      bool up = t.text[0] == '^';
      if (up && sup != kNone && !isPrimeList()) fail(t.pos, {"double ", "super", "script"});
      if (!up && sub != kNone) fail(t.pos, {"double ", "sub", "script"});
      uint32_t arg = parseArgument(t);
      if (!up)
        sub = arg;
      else if (sup != kNone)
        b.moveChildren(arg, sup);
      else
        sup = arg;
    } else {
      break;
    }
  }
  // The mark serves only the loop above and must not stay in the finished tree.
  if (isPrimeList()) b[sup].flags = 0;
  if (sub == kNone && sup == kNone) {
    if (nucleus != kNone) b.append(current, nucleus);
    return;
  }
  // Such a node takes a lone script on its own side as a second child: a subscript if flag bit 0
  // is set, otherwise a superscript. With a script on the other side, it is wrapped like any
  // nucleus.
  if (nucleus != kNone && b[nucleus].kind == LUMARD_TEX_OVER_UNDER && b[nucleus].code != 0 &&
      exactlyOneChild(nucleus)) {
    bool under = b[nucleus].flags & 1;
    uint32_t mine = under ? sub : sup, other = under ? sup : sub;
    if (mine != kNone && other == kNone) {
      b.append(nucleus, mine);
      b.append(current, nucleus);
      return;
    }
  }
  LumardTexNode &s = b.make(LUMARD_TEX_SCRIPTS, firstPos, 0);
  s.flags = uint8_t((sub != kNone ? 1 : 0) | (sup != kNone ? 2 : 0));
  // Take the index now: the b.list() calls below may grow the storage and leave `s` referring to
  // the old array.
  uint32_t scripts = b.indexOf(s);
  uint32_t base;
  if (nucleus == kNone) {
    base = b.list(firstPos);
  } else if (b[nucleus].kind == LUMARD_TEX_LIST) {
    base = nucleus;
  } else {
    base = b.list(firstPos);
    b.append(base, nucleus);
  }
  b.append(scripts, base);
  // There are always three children, base, subscript and superscript, so their position tells them
  // apart. For `x^2`, flags is 2 and the subscript is an empty list.
  b.append(scripts, sub != kNone ? sub : b.list(firstPos));
  b.append(scripts, sup != kNone ? sup : b.list(firstPos));
  b.append(current, scripts);
}

uint32_t Parser::parseBraceGroup() {
  Token open = ex.next();
  ex.beginGroup();
  uint32_t list = b.list(open.pos);
  Token stop = parseExpression(list, {});
  if (!stop.isChar("}")) fail(open.pos, {"a group opened here is never closed"});
  Token close = ex.next();
  ex.endGroup();
  // Counts both braces: opened at 4 and closed at 7 gives 4. Macro tokens can put the close before
  // the opening, which gives 0.
  b[list].len = close.pos >= open.pos ? close.pos - open.pos + 1 : 0;
  return list;
}

uint32_t Parser::parseGroup() { return parseGroupAt(upcoming()); }

// `t` must be the expander's next token. A kNone result means nothing was consumed, so the caller
// can still look at the token that stopped it.
uint32_t Parser::parseGroupAt(const Token &t) {
  if (t.kind == kEnd) return kNone;
  if (!t.noexpand) {
    if (t.isChar("{")) return parseBraceGroup();
    const Role role = roleOf(t);
    if (t.isChar("&") || t.isChar("}") || role == Role::end || role == Role::right || role == Role::middle)
      return kNone;
  }
  ex.next();
  if (t.kind == kControl && !t.noexpand) return controlItem(t);
  if (t.kind == kSpace) {
    // An empty list rather than kNone, because the space has been consumed.
    if (!ex.textMode) return b.list(t.pos);
    LumardTexNode s = makeNode(LUMARD_TEX_SPACE, t.pos, 1);
    s.flags = 1;
    return b.add(s);
  }
  return ex.textMode ? textCharacter(t) : mathCharacter(t);
}

uint32_t Parser::controlItem(const Token &t) {
  Nest nest(*this);
  const NameInfo *info = nameInfo(t);
  if (!info) return errorNode(t, 0);
  if (info->command) return dispatchCommand(info->command->code, t);
  if (info->sw) return makeSwitch(t, *info->sw);
  const Symbol *s = ex.textMode ? info->text : info->math;
  // A symbol known only in the other mode is still used, before giving up with an error node.
  if (!s) s = ex.textMode ? info->math : info->text;
  if (s) return symbolNode(*s, t);
  return errorNode(t, 0);
}

uint32_t Parser::mathCharacter(const Token &t) {
  std::string_view v = t.view();
  if (v.size() == 1 && t.kind == kChar) {
    char c = v[0];
    if (!t.noexpand && c == '#') fail(t.pos, {"`#` outside a macro definition"});
    if (!t.noexpand && c == '$') fail(t.pos, {"unexpected `$` in math"});
    // A plain `&` never gets here, since parseGroupAt() declines it; one marked noexpand does.
    if (t.noexpand && c == '&') fail(t.pos, {"`&` outside an array or aligned environment"});
    if (t.noexpand && (c == '^' || c == '_')) fail(t.pos, {"a script needs something before it"});
  }
  // A one-byte token's name is that byte: its meaning comes from a small table.
  const Symbol *math = nullptr;
  if (v.size() == 1)
    math = names.mathOfByte(static_cast<unsigned char>(v[0]));
  else if (const NameInfo *info = nameInfo(t))
    math = info->math;
  if (math) return symbolNode(*math, t);
  uint32_t c = firstScalar(v);
  if (v.empty()) c = 0xFFFD;
  // For characters in no table: ASCII letters and U+0391 to U+03C9 are not upright, others are,
  // such as U+00E9.
  bool upright = !(isAsciiLetter(c) || (c >= 0x391 && c <= 0x3C9));
  return symbol(v, 0, t.pos, t.len, upright);
}

uint32_t Parser::textCharacter(const Token &t) {
  std::string_view text = t.view();
  uint32_t len = t.len;
  if (t.kind == kChar && !t.noexpand && text.size() == 1) {
    // Consumes the next token only on a match. So `---` becomes one em dash of length 3, while in
    // `--x` the `x` is put back after an en dash of length 2.
    auto follows = [this](std::string_view c) {
      Token n = ex.fetch();
      if (n.isChar(c)) return true;
      ex.pushBack(n);
      return false;
    };
    switch (text[0]) {
      case '$':
        return inlineMathInText(t);
      case '`':
        if (follows("`")) text = "\xe2\x80\x9c", len = 2;
        else text = "\xe2\x80\x98";
        break;
      case '\'':
        if (follows("'")) text = "\xe2\x80\x9d", len = 2;
        else text = "\xe2\x80\x99";
        break;
      case '-':
        if (follows("-")) {
          text = "\xe2\x80\x93", len = 2;
          if (follows("-")) text = "\xe2\x80\x94", len = 3;
        }
        break;
    }
  }
  // The token's name index belongs to its own text, so a replaced text is looked up afresh.
  const NameInfo *info = text.data() == t.text ? nameInfo(t) : NameTable::get().find(text);
  if (const Symbol *s = info ? info->text : nullptr) {
    uint32_t n = symbolNode(*s, t);
    b[n].len = len;
    return n;
  }
  return symbol(text, 0, t.pos, len, true);
}

// The result is a list in both cases, a brace group's own or a new one around a single item, so
// callers can move its children without checking.
uint32_t Parser::parseArgument(const Token &cmd) {
  Token t = peekNonSpace();
  auto missing = [&] { fail(cmd.pos, {"`", cmd.view(), "` is missing its argument"}); };
  const Role role = roleOf(t);
  if (t.kind == kEnd || (!t.noexpand && (t.isChar("&") || t.isChar("}"))) || role == Role::lineBreak ||
      role == Role::right || role == Role::end)
    missing();
  if (t.isChar("{")) return parseGroup();
  uint32_t list = b.list(t.pos);
  uint32_t item = parseGroup();
  if (item == kNone) missing();
  b.append(list, item);
  return list;
}

uint32_t Parser::parseArgumentIn(const Token &cmd, bool textMode) {
  // Set before anything is read, since parseGroupAt() and parseExpression() choose by ex.textMode.
  ModeScope mode(ex.textMode, textMode);
  Token t = peekNonSpace();
  if (t.isChar("{")) return parseBraceGroup();
  return parseArgument(cmd);
}

// Returns kNone if no `[` follows; leading spaces are dropped even then.
uint32_t Parser::parseOptionalMath(const Token &) {
  Token t = peekNonSpace();
  if (!t.isChar("[")) return kNone;
  ModeScope mode(ex.textMode, false);
  Token open = ex.next();
  uint32_t list = b.list(open.pos);
  StopSet stop;
  stop.bracket = true;
  Token end = parseExpression(list, stop);
  if (!end.isChar("]")) fail(open.pos, {"an optional argument opened here is never closed"});
  ex.next();
  return list;
}

uint32_t Parser::parseSwitch(const Token &t) {
  if (t.kind != kControl || t.noexpand) return kNone;
  const NameInfo *info = nameInfo(t);
  const Switch *sw = info ? info->sw : nullptr;
  if (!sw) return kNone;
  ex.next();
  return makeSwitch(t, *sw);
}

uint32_t Parser::makeSwitch(const Token &t, const Switch &sw) {
  LumardTexNode n = makeNode(sw.kind, t.pos, t.len);
  n.a = sw.kind == LUMARD_TEX_COLOR_SWITCH ? readColor(t) : sw.value;
  // The outermost expression has depth 1, so such a switch there makes the whole formula display,
  // while one inside braces, at depth 2 or more, does not.
  if (sw.kind == LUMARD_TEX_STYLE_SWITCH && sw.value == 0 && exprDepth < 2) displayForced = true;
  return b.add(n);
}

uint32_t Parser::operatorOrSpace(const Symbol &s, const Token &t) {
  if (s.cls == kLargeOp) {
    const uint32_t pooled = b.pool(s.text);
    LumardTexNode &n = b.make(LUMARD_TEX_LARGE_OP, t.pos, t.len);
    n.cls = LUMARD_TEX_OP;
    n.code = firstScalar(s.text);
    // The same bit that `\nolimits` sets in parseScripts(), so a following `\limits` can still
    // override it.
    n.flags = isIntegral(n.code) ? 2 : 0;
    n.a = pooled;
    n.b = uint32_t(s.text.size());
    return b.indexOf(n);
  }
  LumardTexNode &n = b.make(LUMARD_TEX_SPACE, t.pos, t.len);
  n.a = floatBits(0.25f);
  return b.indexOf(n);
}

void Parser::appendTextRun(uint32_t list, std::string_view text, uint32_t start) {
  for (size_t i = 0; i < text.size();) {
    // The clamp stops a character cut short from reading past the end; each piece is at least what
    // remains or one full character.
    size_t n = std::min<size_t>(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    std::string_view ch = text.substr(i, n);
    i += n;
    if (ch == " ") {
      LumardTexNode s = makeNode(LUMARD_TEX_SPACE, start, 0);
      s.flags = 1;
      b.append(list, b.add(s));
    } else {
      LumardTexNode s = makeNode(LUMARD_TEX_SYMBOL, start, 0);
      s.flags = 4;
      s.code = firstScalar(ch);
      s.a = b.pool(ch);
      s.b = uint32_t(ch.size());
      b.append(list, b.add(s));
    }
  }
}

uint32_t Parser::textNode(const Token &cmd, uint8_t font) {
  uint32_t arg = parseArgumentIn(cmd, true);
  uint32_t n = node(LUMARD_TEX_TEXT, cmd);
  b[n].font = font;
  // The argument's list is left empty and unlinked; only its children enter the tree.
  b.moveChildren(arg, n);
  return n;
}

// Keeps an unknown name in the tree as raw text instead of failing the formula. Here the pool
// offset is in `code`, whereas symbols keep theirs in `a`.
uint32_t Parser::errorNode(const Token &t, uint32_t reason) {
  const uint32_t pooled = b.pool(t.view());
  LumardTexNode &n = b.make(LUMARD_TEX_RAW_TEXT, t.pos, t.len);
  n.code = pooled;
  n.b = t.len;
  n.a = reason;
  return b.indexOf(n);
}

std::string_view Parser::joinTokens(const TokenList &tokens) {
  std::string s;
  for (const Token &t : tokens) s += t.view();
  return ex.copy(s);
}

// Looks through lists and switches with exactly one child, so a `+` in double braces still has its
// own class. Kinds without a class give 0.
uint8_t Parser::classOf(uint32_t n) const {
  for (;;) {
    uint8_t k = b[n].kind;
    if ((k == LUMARD_TEX_LIST || k == LUMARD_TEX_FONT_SWITCH || k == LUMARD_TEX_COLOR_SWITCH) && exactlyOneChild(n)) {
      n = b[n].first_child;
      continue;
    }
    switch (k) {
      case LUMARD_TEX_SYMBOL:
      case LUMARD_TEX_LARGE_OP:
      case LUMARD_TEX_BIG_DELIMITER:
      case LUMARD_TEX_OVER_UNDER:
      case LUMARD_TEX_XARROW:
      case LUMARD_TEX_CLASSED:
        return b[n].cls;
      default:
        return 0;
    }
  }
}

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace lumard::tex
