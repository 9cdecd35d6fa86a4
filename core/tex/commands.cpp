// The handlers of the command table: what each command reads after itself
// and which node it makes.
#include <charconv>
#include <string>

#include "tex/parser.h"

namespace lumard::tex {

namespace {

// Builds the nodes for TeX commands. The dispatcher turns a command's numeric code into a call of
// one reader, which takes the arguments that follow, as parsed nodes or as raw tokens, and returns
// the index of the node that stands for the command. Name tables supply code points, fonts and
// classes to readers that serve a whole family of commands. Arguments are consumed as they are
// read, so the order of the reads must follow the order in the source even where the children are
// appended differently. Row commands such as `\tag` leave their result in parser state and return
// a list.
struct NamedValue {
  std::string_view name;
  uint32_t value;
  bool wide;
};

constexpr NamedValue kAccents[] = {
    {"\\bar", 0x304, false},        {"\\hat", 0x302, false},
    {"\\vec", 0x20D7, false},       {"\\dot", 0x307, false},
    {"\\ddot", 0x308, false},       {"\\dddot", 0x20DB, false},
    {"\\ddddot", 0x20DC, false},    {"\\acute", 0x301, false},
    {"\\grave", 0x300, false},      {"\\tilde", 0x303, false},
    {"\\breve", 0x306, false},      {"\\check", 0x30C, false},
    {"\\mathring", 0x30A, false},   {"\\widehat", 0x302, true},
    {"\\widecheck", 0x30C, true},   {"\\widetilde", 0x303, true},
    {"\\utilde", 0x303, true},      {"\\overgroup", 0x23E0, true},
    {"\\undergroup", 0x23E1, true}, {"\\overleftarrow", 0x2190, true},
    {"\\underleftarrow", 0x2190, true}, {"\\overrightarrow", 0x2192, true},
    {"\\underrightarrow", 0x2192, true}, {"\\Overrightarrow", 0x21D2, true},
    {"\\overleftrightarrow", 0x2194, true}, {"\\underleftrightarrow", 0x2194, true},
    {"\\overleftharpoon", 0x21BC, true}, {"\\overrightharpoon", 0x21C0, true},
    {"\\overlinesegment", 0x27E6, true}, {"\\underlinesegment", 0x27E6, true},
};

// Each name is a backslash and one character; textAccent() searches only for tokens of that
// length.
constexpr NamedValue kTextAccents[] = {
    {"\\'", 0x301, false}, {"\\`", 0x300, false}, {"\\^", 0x302, false}, {"\\~", 0x303, false},
    {"\\=", 0x304, false}, {"\\u", 0x306, false}, {"\\.", 0x307, false}, {"\\\"", 0x308, false},
    {"\\H", 0x30B, false}, {"\\r", 0x30A, false}, {"\\v", 0x30C, false}, {"\\c", 0x327, false},
};

// Names run from 8 bytes (`\xmapsto`) to 19 (`\xrightleftharpoons`), the bounds xarrow() tests
// before searching. Several names may share one arrow, as `\xtofrom` and `\xrightleftarrows` do.
constexpr NamedValue kArrows[] = {
    {"\\xrightarrow", 0x2192, false},        {"\\xleftarrow", 0x2190, false},
    {"\\xleftrightarrow", 0x2194, false},    {"\\xRightarrow", 0x21D2, false},
    {"\\xLeftarrow", 0x21D0, false},         {"\\xLeftrightarrow", 0x21D4, false},
    {"\\xmapsto", 0x21A6, false},            {"\\xhookleftarrow", 0x21A9, false},
    {"\\xhookrightarrow", 0x21AA, false},    {"\\xtwoheadleftarrow", 0x219E, false},
    {"\\xtwoheadrightarrow", 0x21A0, false}, {"\\xleftharpoonup", 0x21BC, false},
    {"\\xleftharpoondown", 0x21BD, false},   {"\\xrightharpoonup", 0x21C0, false},
    {"\\xrightharpoondown", 0x21C1, false},  {"\\xtofrom", 0x21C4, false},
    {"\\xrightleftarrows", 0x21C4, false},   {"\\xleftequilibrium", 0x21CB, false},
    {"\\xleftrightharpoons", 0x21CB, false}, {"\\xrightequilibrium", 0x21CC, false},
    {"\\xrightleftharpoons", 0x21CC, false}, {"\\xlongequal", 0x3D, false},
};

// The value is the font number stored on the switch node. Synonyms such as `\mathbf` and `\bold`
// repeat the number, and 0 doubles as the fallback in mathFont().
constexpr NamedValue kMathFonts[] = {
    {"\\mathnormal", 0, false}, {"\\mathit", 1, false},   {"\\mathrm", 2, false},
    {"\\mathbf", 3, false},     {"\\bold", 3, false},     {"\\mathsf", 5, false},
    {"\\mathsfit", 6, false},   {"\\mathtt", 8, false},   {"\\mathbb", 9, false},
    {"\\Bbb", 9, false},        {"\\mathcal", 10, false}, {"\\mathscr", 11, false},
    {"\\mathfrak", 12, false},  {"\\frak", 12, false},    {"\\boldsymbol", 14, false},
    {"\\bm", 14, false},
};

constexpr NamedValue kClasses[] = {
    {"\\mathbin", 2, false},   {"\\mathrel", 3, false},   {"\\mathopen", 4, false},
    {"\\mathclose", 5, false}, {"\\mathpunct", 6, false}, {"\\mathinner", 7, false},
    {"\\mathord", 0, false},
};

// A linear search that returns the first match, or null when the name is absent. The pointer goes
// into a constant table, so it stays valid while arguments are parsed.
template <size_t N>
const NamedValue *lookup(const NamedValue (&table)[N], std::string_view name) {
  for (const NamedValue &e : table)
    if (e.name == name) return &e;
  return nullptr;
}

uint8_t textFont(std::string_view name) {
  if (name == "\\emph" || name == "\\textit" || name == "\\textsl") return 17;
  if (name == "\\textbf") return 16;
  if (name == "\\textsf") return 18;
  if (name == "\\texttt") return 19;
  // The upright default, which the dispatcher also passes directly for code 22.
  return 15;
}

}  // namespace

uint32_t Parser::fraction(const Token &t, uint8_t code) {
  // Read in separate statements because C++ does not fix the order in which function arguments are
  // evaluated, and the numerator comes first in the source.
  uint32_t num = parseArgument(t);
  uint32_t den = parseArgument(t);
  uint32_t f = node(LUMARD_TEX_FRACTION, t);
  // The code selects independent properties: 1, 3 and 5 force one style, 2 and 6 another, and 4 to
  // 6 add round brackets and drop the line. Code 5, for example, ends with font 1, flag 1 and the
  // brackets. Code 0 keeps the node's defaults.
  if (code == 1 || code == 3 || code == 5) b[f].font = 1;
  if (code == 2 || code == 6) b[f].font = 2;
  if (code == 3) b[f].flags = 4;
  if (code >= 4 && code <= 6) {
    b[f].flags = 1;
    b[f].code = '(';
    b[f].b = ')';
  }
  b.append(f, num);
  b.append(f, den);
  return f;
}

uint32_t Parser::genfrac(const Token &t) {
  // Takes six arguments in fixed order: left delimiter, right delimiter, thickness, style,
  // numerator, denominator. The first four are read as raw tokens and joined to text, as they are
  // settings and not formulas.
  std::string_view left = joinTokens(ex.readArgument());
  std::string_view right = joinTokens(ex.readArgument());
  std::string_view thickness = joinTokens(ex.readArgument());
  std::string_view style = trimSpaces(joinTokens(ex.readArgument()));
  uint32_t num = parseArgument(t);
  uint32_t den = parseArgument(t);
  uint32_t f = node(LUMARD_TEX_FRACTION, t);
  b[f].code = delimiterCode(left);
  b[f].b = delimiterCode(right);
  if (!trimSpaces(thickness).empty()) {
    auto d = parseDimensionText(thickness);
    if (!d) fail(t.pos, {"`\\genfrac` has an invalid thickness"});
    // Flag 2 marks an explicit thickness and flag 1 a missing line, so `0pt` gives 3. An empty
    // argument sets neither and leaves the default line, while text that is no dimension is an
    // error.
    b[f].flags = 2;
    b[f].a = floatBits(toEm(*d));
    if (d->value == 0) b[f].flags |= 1;
  }
  // Shifted by one so that 0 can mean no style was given: `0` to `3` become 1 to 4. Anything else
  // is ignored.
  if (style.size() == 1 && style[0] >= '0' && style[0] <= '3') b[f].font = uint8_t(style[0] - '0' + 1);
  b.append(f, num);
  b.append(f, den);
  return f;
}

uint32_t Parser::sqrt(const Token &t) {
  uint32_t index = parseOptionalMath(t);
  uint32_t radicand = parseArgument(t);
  uint32_t r = node(LUMARD_TEX_RADICAL, t);
  b.append(r, radicand);
  // The index is written first but stored second, and a list stands in for a missing one, so a
  // reader of the tree finds two children either way.
  b.append(r, index != kNone ? index : b.list(t.pos));
  return r;
}

uint32_t Parser::accent(const Token &t, bool under) {
  const NamedValue *info = t.len >= 4 && t.len <= 20 ? lookup(kAccents, t.view()) : nullptr;
  uint32_t arg = parseArgument(t);
  uint32_t a = wrap(LUMARD_TEX_ACCENT, t, arg);
  // A name the table lacks falls back to the hat.
  b[a].code = info ? info->value : 0x302;
  // Two separate bits: 2 for an accent that stretches and 1 for one set below, so a wide accent
  // underneath has 3.
  b[a].flags = uint8_t((info && info->wide ? 2 : 0) | (under ? 1 : 0));
  return a;
}

uint32_t Parser::textAccent(const Token &t) {
  const NamedValue *info = t.len == 2 ? lookup(kTextAccents, t.view()) : nullptr;
  // The argument keeps the mode the command stands in, so an accent inside text does not switch
  // its letter to math.
  uint32_t arg = parseArgumentIn(t, ex.textMode);
  uint32_t a = wrap(LUMARD_TEX_ACCENT, t, arg);
  b[a].code = info ? info->value : 0x301;
  return a;
}

uint32_t Parser::xarrow(const Token &t) {
  const NamedValue *info = t.len >= 8 && t.len <= 19 ? lookup(kArrows, t.view()) : nullptr;
  // In `\xrightarrow[b]{a}` the text below comes first and is optional. The children are stored as
  // above, then below, with a list in place of a missing lower one.
  uint32_t under = parseOptionalMath(t);
  uint32_t over = parseArgument(t);
  uint32_t x = node(LUMARD_TEX_XARROW, t);
  b[x].cls = LUMARD_TEX_REL;
  b[x].code = info ? info->value : 0x2192;
  b.append(x, over);
  b.append(x, under != kNone ? under : b.list(t.pos));
  return x;
}

uint32_t Parser::namedOp(const Token &t, bool limits) {
  uint32_t op = node(LUMARD_TEX_LARGE_OP, t);
  b[op].cls = LUMARD_TEX_OP;
  b[op].flags = limits ? 0 : 2;
  uint32_t text = node(LUMARD_TEX_TEXT, t);
  b[text].font = 2;
  // Dropping the backslash turns the command's own name into the shown text, so `\sin` reads
  // `sin`. Flag 2 on the operator means that scripts stand beside it instead of above and below.
  appendTextRun(text, t.view().substr(1), t.pos);
  b.append(op, text);
  return op;
}

uint32_t Parser::operatorName(const Token &t, bool limits) {
  // The star is only peeked at, and consumed just when it is there, so `\operatorname{x}` still
  // finds its argument. `\operatorname*` asks for limits whatever the dispatcher passed.
  Token star = peekNonSpace();
  if (star.isChar("*")) {
    ex.next();
    limits = true;
  }
  uint32_t arg = parseArgument(t);
  uint32_t font = wrap(LUMARD_TEX_FONT_SWITCH, t, arg);
  // The number `\mathrm` has in the font table, which sets the operator's name upright.
  b[font].a = 2;
  uint32_t op = wrap(LUMARD_TEX_LARGE_OP, t, font);
  b[op].cls = LUMARD_TEX_OP;
  b[op].flags = limits ? 0 : 2;
  return op;
}

uint32_t Parser::bigOp(const Token &t) {
  const NameInfo *info = nameInfo(t);
  const Symbol *s = info ? info->math : nullptr;
  // Without a known math symbol the summation sign U+2211 is used, so the text is not left unset.
  std::string_view text = s ? s->text : "\xe2\x88\x91";
  LumardTexNode n = makeNode(LUMARD_TEX_LARGE_OP, t.pos, t.len);
  n.cls = LUMARD_TEX_OP;
  n.code = firstScalar(text);
  // Both integral ranges, and `\smallint`, take their scripts at the side, as namedOp() does
  // without limits; other operators allow limits.
  bool integral = (n.code >= 0x222B && n.code <= 0x2233) || (n.code >= 0x2A0B && n.code <= 0x2A1C);
  n.flags = integral || t.view() == "\\smallint" ? 2 : 0;
  n.a = b.pool(text);
  n.b = uint32_t(text.size());
  return b.add(n);
}

uint32_t Parser::annotation(const Token &t, uint8_t code) {
  // The small annotation is written before its base but stored after it. Code 34 is a relation
  // whatever its base is, while the others keep the class of the base, so annotating a symbol does
  // not change the spacing around it. Code 36 puts the note below.
  uint32_t note = parseArgument(t);
  uint32_t base = parseArgument(t);
  uint32_t n = node(LUMARD_TEX_OVER_UNDER, t);
  if (code == 36) b[n].flags = 1;
  b[n].cls = code == 34 ? uint8_t(LUMARD_TEX_REL) : classOf(base);
  b.append(n, base);
  b.append(n, note);
  return n;
}

uint32_t Parser::inlineMathInText(const Token &opener) {
  // Math mode holds for this scope only, and the surrounding text continues in its own mode.
  ModeScope mode(ex.textMode, false);
  uint32_t list = b.list(opener.pos);
  StopSet stop;
  stop.dollar = true;
  Token end = parseExpression(list, stop);
  // The closer must match the opener: `$` needs `$`, and the other form needs `\)`. The error
  // points at the opener, where the mistake is easiest to find.
  bool closes = opener.is("$") ? end.isChar("$") : (end.kind != kEnd && end.view() == "\\)");
  if (!closes) fail(opener.pos, {"math started here is never closed"});
  // The expression stops in front of the closer without taking it, so it is consumed here.
  ex.next();
  LumardTexNode s = makeNode(LUMARD_TEX_STYLE_SWITCH, opener.pos, 0);
  s.a = 1;
  uint32_t n = b.add(s);
  b.append(n, list);
  return n;
}

uint32_t Parser::parseVerb(const Token &t) {
  std::string_view src = ex.lexer().source();
  // Only a \verb written in the formula may read the bytes after it: one a
  // macro produced carries the macro's position, not its own.
  bool written = size_t(t.pos) + t.len <= src.size() && t.text == src.data() + t.pos;
  if (!written || !ex.readingSourceDirectly()) return errorNode(t, 1);
  size_t at = size_t(t.pos) + t.len;
  // The lexer swallowed blanks after the command word; \verb reads the
  // source itself, from right after its name.
  if (at > src.size()) at = src.size();
  bool starred = at < src.size() && src[at] == '*';
  if (starred) ++at;
  if (at >= src.size()) fail(t.pos, {"`\\verb` needs a delimiter"});
  // Whatever byte comes next is the delimiter. For `\verb|a b|` at position 0 the name ends at 5,
  // the content starts at 6, the closing bar is found at 9, and the lexer goes on at 10.
  char delim = src[at++];
  size_t close = src.find(delim, at);
  if (close == std::string_view::npos) fail(t.pos, {"`\\verb` is never closed"});
  // Moves the lexer past the whole literal, so backslashes and braces in it are not read as TeX.
  ex.lexer().seek(close + 1);
  std::string_view content = src.substr(at, close - at);
  LumardTexNode n = makeNode(LUMARD_TEX_TEXT, t.pos, uint32_t(close + 1 - t.pos));
  n.font = 19;
  uint32_t text = b.add(n);
  if (!starred) {
    appendTextRun(text, content, t.pos);
  } else {
    for (char c : content) {
      // The starred form makes blanks visible as U+2423, which is why its content goes in symbol
      // by symbol instead of as one run.
      std::string_view ch = c == ' ' ? std::string_view("\xe2\x90\xa3") : std::string_view(&c, 1);
      LumardTexNode s = makeNode(LUMARD_TEX_SYMBOL, t.pos, 0);
      s.flags = 4;
      s.code = c == ' ' ? 0x2423 : (static_cast<unsigned char>(c) < 0x80 ? uint32_t(c) : 0xFFFD);
      s.a = b.pool(ch);
      s.b = uint32_t(ch.size());
      b.append(text, b.add(s));
    }
  }
  return text;
}

uint32_t Parser::tagCommand(const Token &t) {
  uint32_t arg = parseArgumentIn(t, true);
  // Tested after the argument is parsed, so a `\tag` nested inside the argument is caught too.
  if (hasTag) fail(t.pos, {"a row can have only one `\\tag`"});
  tag = wrap(LUMARD_TEX_TAG, t, arg);
  hasTag = true;
  // Nothing is drawn where the command stands; the tag is kept aside in parser state.
  return b.list(t.pos);
}

uint32_t Parser::atChar(const Token &t) {
  std::string_view text = trimSpaces(joinTokens(ex.readArgument()));
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t value = 0;
  // Underscores may separate digits, as in `1_000`, but not begin, end or double up. Ruling out a
  // leading one here also means the look at the previous byte below cannot go before the start.
  bool ok = !text.empty() && text.front() != '_' && text.back() != '_';
  for (size_t i = 0; ok && i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      ok = text[i - 1] != '_';
      continue;
    }
    ok = c >= '0' && c <= '9';
    value = value * 10 + uint64_t(c - '0');
    // Stops the loop long before the sum could overflow, however many digits follow. The bound
    // lies above the last code point, so 0x110000 is still read as a number and then refused as
    // not a character.
    if (value > 0x1FFFFF) ok = false;
  }
  // `-0` is accepted, while a minus before any other number is not.
  if (!ok || (negative && value != 0)) fail(t.pos, {"`\\@char` needs a number"});
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) fail(t.pos, {"not a character"});
  char utf8[4];
  uint32_t len = encodeUtf8(uint32_t(value), utf8);
  return symbol({utf8, len}, 0, t.pos, t.len, true);
}

uint32_t Parser::smash(const Token &t) {
  uint32_t which = 0;
  if (auto opt = ex.readOptional()) {
    bool top = false, bottom = false;
    for (const Token &o : *opt) {
      if (o.isChar("t")) top = true;
      if (o.isChar("b")) bottom = true;
    }
    // A letter run lexes as one token only for control words; characters
    // come one by one, so "tb" is two tokens here.
    if (top != bottom) which = top ? 1 : 2;
  }
  uint32_t arg = parseArgument(t);
  uint32_t n = wrap(LUMARD_TEX_SMASH, t, arg);
  b[n].a = which;
  return n;
}

uint32_t Parser::rule(const Token &t) {
  float raise = 0;
  if (auto opt = ex.readOptional())
    if (auto d = parseDimensionText(joinTokens(*opt))) raise = toEm(*d);
  float width = toEm(readDimension(t));
  float height = toEm(readDimension(t));
  uint32_t n = node(LUMARD_TEX_RULE, t);
  b[n].code = floatBits(raise);
  b[n].a = floatBits(width);
  b[n].b = floatBits(height);
  return n;
}

// Each command's reading lives in its own function so that the dispatch
// frame, which sits on every level of a deeply nested formula, stays small.
[[gnu::noinline]] uint32_t Parser::colorCommand(const Token &t) {
  uint32_t color = readColor(t);
  // Keeps the current mode, so coloured words inside text stay text.
  uint32_t arg = parseArgumentIn(t, ex.textMode);
  uint32_t n = wrap(LUMARD_TEX_COLOR_SWITCH, t, arg);
  b[n].a = color;
  return n;
}

[[gnu::noinline]] uint32_t Parser::mathFont(const Token &t) {
  const NamedValue *f = lookup(kMathFonts, t.view());
  uint32_t arg = parseArgument(t);
  uint32_t n = wrap(LUMARD_TEX_FONT_SWITCH, t, arg);
  b[n].a = f ? f->value : 0;
  return n;
}

[[gnu::noinline]] uint32_t Parser::horizBrace(const Token &t) {
  std::string_view name = t.view();
  uint32_t arg = parseArgument(t);
  uint32_t n = wrap(LUMARD_TEX_OVER_UNDER, t, arg);
  b[n].cls = LUMARD_TEX_OP;
  b[n].flags = name.starts_with("\\under") ? 1 : 0;
  // The last branch covers each remaining name, so a new command sent here without its own test
  // would get the lower bracket.
  b[n].code = name == "\\overbrace" ? 0x23DE : name == "\\underbrace" ? 0x23DF
            : name == "\\overbracket" ? 0x23B4 : 0x23B5;
  return n;
}

[[gnu::noinline]] uint32_t Parser::url(const Token &t) {
  // The argument is taken as tokens and shown literally, not parsed as a formula, in the font
  // `\texttt` uses.
  std::string_view text = joinTokens(ex.readArgument());
  uint32_t n = node(LUMARD_TEX_TEXT, t);
  b[n].font = 19;
  appendTextRun(n, text, t.pos);
  return n;
}

[[gnu::noinline]] uint32_t Parser::kern(const Token &t) {
  Dimension d = readDimension(t);
  uint32_t n = node(LUMARD_TEX_SPACE, t);
  // Value and unit are stored as read, where rule() converts to em first.
  b[n].a = floatBits(d.value);
  b[n].b = d.unit;
  return n;
}

[[gnu::noinline]] uint32_t Parser::simpleWrap(const Token &t, uint8_t kind, uint32_t a, bool sameMode,
                                                uint8_t cls) {
  // With `sameMode` the argument is read in whatever mode surrounds the command; otherwise the
  // default argument reading applies.
  uint32_t arg = sameMode ? parseArgumentIn(t, ex.textMode) : parseArgument(t);
  uint32_t n = wrap(kind, t, arg);
  b[n].a = a;
  b[n].cls = cls;
  return n;
}

[[gnu::noinline]] uint32_t Parser::mathChoice(const Token &t) {
  uint32_t n = node(LUMARD_TEX_MATH_CHOICE, t);
  // Exactly four arguments, in TeX's order of display, text, script and scriptscript. All four are
  // stored, and none is chosen here.
  for (int i = 0; i < 4; ++i) b.append(n, parseArgument(t));
  return n;
}

[[gnu::noinline]] uint32_t Parser::classed(const Token &t, bool binrel) {
  uint8_t cls = 0;
  if (binrel) {
    // The first argument is parsed only to learn its class and is never attached, so it is not
    // shown. Classes 2 and 3, binary and relation, carry over to the second argument; the rest
    // become 0.
    uint8_t c = classOf(parseArgument(t));
    cls = (c == 2 || c == 3) ? c : 0;
  } else if (const NamedValue *c = lookup(kClasses, t.view())) {
    cls = uint8_t(c->value);
  }
  uint32_t n = wrap(LUMARD_TEX_CLASSED, t, parseArgument(t));
  b[n].cls = cls;
  return n;
}

[[gnu::noinline]] uint32_t Parser::overline(const Token &t, bool under) {
  uint32_t n = wrap(LUMARD_TEX_OVER_UNDER, t, parseArgument(t));
  b[n].code = under ? 0x5F : 0x203E;
  b[n].flags = under ? 1 : 0;
  return n;
}

[[gnu::noinline]] uint32_t Parser::raisebox(const Token &t) {
  // The shift precedes the content in the source, so it has to be read before the argument is
  // parsed.
  float shift = toEm(readDimension(t));
  uint32_t n = wrap(LUMARD_TEX_RAISE, t, parseArgumentIn(t, true));
  b[n].a = floatBits(shift);
  return n;
}

[[gnu::noinline]] uint32_t Parser::href(const Token &t) {
  // The target is read only to get past it; the result is just the visible second argument.
  ex.readArgument();
  return parseArgumentIn(t, ex.textMode);
}

[[gnu::noinline]] uint32_t Parser::includeGraphics(const Token &t) {
  ex.readOptional();
  // Options and path are consumed even though no picture is made, as they would otherwise be
  // typeset as formula text after the error node.
  ex.readArgument();
  return errorNode(t, 1);
}

uint32_t Parser::dispatchCommand(uint8_t code, const Token &t) {
  switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6:
      return fraction(t, code);
    case 7: return genfrac(t);
    case 8: return sqrt(t);
    case 9: return accent(t, false);
    case 10: return accent(t, true);
    case 11: return textAccent(t);
    case 12: return xarrow(t);
    case 13: return colorCommand(t);
    case 14: return sizedDelimiter(t);
    case 15: return parseLeftRight(t);
    case 18: return parseEnclose(t);
    case 19: return parseEnvironment(t);
    case 21: return mathFont(t);
    case 22: return textNode(t, 15);
    case 23: return horizBrace(t);
    case 24: case 26: return href(t);
    case 25: return url(t);
    case 27: return includeGraphics(t);
    case 28: return kern(t);
    // 0 hangs to the left, 1 to the right, and each other name sent here is centred as 2.
    case 29: return simpleWrap(t, LUMARD_TEX_LAP, t.is("\\mathllap") ? 0 : t.is("\\mathrlap") ? 1 : 2, false);
    case 30: return inlineMathInText(t);
    case 31: return mathChoice(t);
    case 32: return classed(t, false);
    case 33: return classed(t, true);
    case 34: case 35: case 36: return annotation(t, code);
    case 37: return bigOp(t);
    case 38: return namedOp(t, false);
    case 39: return namedOp(t, true);
    case 40: return simpleWrap(t, LUMARD_TEX_LARGE_OP, 0, false, LUMARD_TEX_OP);
    case 41: return operatorName(t, false);
    case 42: return operatorName(t, true);
    case 43: return overline(t, false);
    case 44: return overline(t, true);
    // The three codes map to 0, 1 and 2, so they must stay consecutive.
    case 45: case 46: case 47: return simpleWrap(t, LUMARD_TEX_PHANTOM, uint32_t(code - 45), true);
    case 48: return smash(t);
    case 49: return simpleWrap(t, LUMARD_TEX_BOLD_COPY, 0, false);
    case 50: return raisebox(t);
    // `\reflectbox` differs only in reading its content as text; no node records a reflection.
    case 51: return t.is("\\reflectbox") ? parseArgumentIn(t, true) : parseArgument(t);
    case 53: return rule(t);
    case 54: return textNode(t, textFont(t.view()));
    case 55: return simpleWrap(t, LUMARD_TEX_VCENTER, 0, false);
    case 56: return parseVerb(t);
    case 57: return tagCommand(t);
    case 58:
      // Like `\tag`, this only sets state and puts nothing at the command's place.
      noNumber = true;
      return b.list(t.pos);
    // Relies on fail() not returning; control would otherwise run on into the next case.
    case 59: fail(t.pos, {"`", t.view(), "` outside an array"});
    case 60: return atChar(t);
    case 62: return errorNode(t, 1);
    default:   // 52 \relax, 61 breaks and labels: nothing to read
      return b.list(t.pos);
  }
}

}  // namespace lumard::tex
