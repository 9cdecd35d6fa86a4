// Delimiters (\left, \middle, \right, the \big family), dimensions with
// their units, colours, and the enclosures built on them.
#include <charconv>
#include <cmath>
#include <string>

#include "tex/parser.h"

namespace lumard::tex {

namespace {

struct DelimiterName {
  std::string_view name;
  uint32_t scalar;
};

// Searched only after the math symbol table, by `namedDelimiter`. Its length test of 2 to 11 fits
// the shortest and longest names here, so adding a longer name means raising that bound too.
constexpr DelimiterName kDelimiters[] = {
    {"\\|", 0x2225},         {"\\vert", 0x2223},       {"\\Vert", 0x2225},
    {"\\lvert", 0x2223},     {"\\rvert", 0x2223},      {"\\lVert", 0x2225},
    {"\\rVert", 0x2225},     {"\\lgroup", 0x27EE},     {"\\rgroup", 0x27EF},
    {"\\ulcorner", 0x231C},  {"\\urcorner", 0x231D},   {"\\llcorner", 0x231E},
    {"\\lrcorner", 0x231F},  {"\\lmoustache", 0x23B0}, {"\\rmoustache", 0x23B1},
};

// The index of a unit here is what `Dimension::unit` stores and what `toEm` switches on, so the
// order of the two must stay in step.
constexpr std::string_view kUnits[] = {"em", "ex", "mu", "pt", "pc", "cm", "mm", "in",
                                       "bp", "dd", "cc", "nd", "nc", "sp", "px"};

// TeX's largest dimension, 16383.99999 pt, in em: lengths beyond it are
// held there rather than handed to layout as absurd numbers.
constexpr float kMaxEm = 1638.4f;

// The end marker a braced dimension is read up to; recognised by address.
const char kDimensionMarker[] = "";

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that `isHex` accepts. Setting bit 0x20 folds capitals to lower case, so `F`
// and `f` both give 15.
uint32_t hexValue(char c) {
  return c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
}

}  // namespace

// Absolute units are turned into points first and then divided by 10, since one em counts as 10pt:
// 1in is 72.27pt, or 7.227em.
float toEm(const Dimension &d) {
  float v = d.value;
  switch (d.unit) {
    case 0: return v;
    case 1: return v * 0.431f;
    case 2: return v / 18.0f;
    case 3: return v / 10.0f;
    case 4: return v * 12.0f / 10.0f;
    case 5: return v * 72.27f / 2.54f / 10.0f;
    case 6: return v * 72.27f / 25.4f / 10.0f;
    case 7: return v * 72.27f / 10.0f;
    case 8: return v * 72.27f / 72.0f / 10.0f;
    case 9: return v * 1238.0f / 1157.0f / 10.0f;
    case 10: return v * 14856.0f / 1157.0f / 10.0f;
    case 11: return v * 685.0f / 642.0f / 10.0f;
    case 12: return v * 1370.0f / 107.0f / 10.0f;
    case 13: return v * (1.0f / 65536.0f) / 10.0f;
    case 14: return v * 72.27f / 96.0f / 10.0f;
  }
  return v;
}

// Accepts signs, an optional number and a unit. Empty text, a malformed number or an unknown unit
// gives nullopt, leaving the error message to the caller.
std::optional<Dimension> parseDimensionText(std::string_view text) {
  text = trimSpaces(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  while (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    // Signs may repeat and each minus flips the result, so `--2pt` is positive.
    negative ^= text[0] == '-';
    text.remove_prefix(1);
    while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  }
  size_t run = 0;
  while (run < text.size() && ((text[run] >= '0' && text[run] <= '9') || text[run] == '.' || text[run] == ','))
    ++run;
  // A unit without a number counts as one of it: `em` means 1em, `-em` means -1em.
  float number = 1;
  if (run > 0) {
    std::string digits(text.substr(0, std::min<size_t>(run, 32)));
    // TeX allows a decimal comma, but from_chars reads only a point.
    for (char &c : digits)
      if (c == ',') c = '.';
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole run must be consumed, which rejects input such as `1.2.3`, where from_chars stops
    // at the second point.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) return std::nullopt;
  }
  std::string_view unit = trimSpaces(text.substr(run));
  if (unit.size() < 2) return std::nullopt;
  for (size_t i = 0; i < std::size(kUnits); ++i) {
    if (unit.substr(0, 2) != kUnits[i]) continue;
    Dimension d{negative ? -number : number, uint8_t(i)};
    float em = toEm(d);
    if (!std::isfinite(em)) return std::nullopt;
    // Scales the value in its own unit, keeping the sign: 1000in is 7227em, so it becomes about
    // 226.7in, which is 1638.4em.
    if (std::fabs(em) > kMaxEm) d.value = d.value * (kMaxEm / std::fabs(em));
    return d;
  }
  return std::nullopt;
}

// Reads either a braced size, collected up to the closing brace, or a bare one, scanned token by
// token until the unit is complete. Both forms end in the same text parser, and a failure is
// reported at the command.
Dimension Parser::readDimension(const Token &cmd) {
  Token t = ex.fetch();
  while (t.kind == kSpace) t = ex.fetch();
  std::string text;
  if (t.isChar("{")) {
    TokenList group = ex.readBalanced(t.pos, '}');
    Token marker;
    marker.text = kDimensionMarker;
    marker.pos = t.pos;
    // Pushed before the group so that it lies beneath it and comes up once the group is used up.
    // Without it the loop would run on into the input after the brace.
    ex.pushBack(marker);
    ex.pushList(group);
    for (Token x = ex.fetch(); x.kind != kEnd; x = ex.fetch()) text += x.view();
  } else {
    ex.pushBack(t);
    bool inUnit = false;
    int letters = 0;
    for (;;) {
      Token x = ex.fetch();
      if (x.isCommand("\\relax")) continue;
      char c = x.kind == kChar && x.len == 1 ? x.text[0] : 0;
      bool lower = c >= 'a' && c <= 'z';
      if (!inUnit) {
        if (x.kind == kSpace) continue;
        if ((c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.') {
          text += c;
          continue;
        }
        if (lower) {
          text += c;
          inUnit = true;
          letters = 1;
          continue;
        }
      } else {
        if (lower) {
          text += c;
          // Two letters complete a unit, so nothing further is read: in `1emx` the `x` stays in
          // the input.
          if (++letters == 2) break;
          continue;
        }
        if (x.kind == kSpace) break;
      }
      // The token that ended the scan is not part of the size and goes back for the next reader.
      ex.pushBack(x);
      break;
    }
  }
  auto d = parseDimensionText(text);
  if (!d) fail(cmd.pos, {"`", cmd.view(), "` needs a size like `1em`, not `", text, "`"});
  return *d;
}

// Returns the color packed as 0xRRGGBBAA. Accepts `#` with 3, 4, 6 or 8 hex digits, six bare hex
// digits, or a name in either case.
uint32_t Parser::readColor(const Token &cmd) {
  std::string_view text = trimSpaces(joinTokens(ex.readArgument()));
  auto bad = [&] { fail(cmd.pos, {"`", text, "` is not a color"}); };
  auto allHex = [](std::string_view s) {
    for (char c : s)
      if (!isHex(c)) return false;
    return true;
  };
  auto hex = [&](std::string_view digits) -> uint32_t {
    uint32_t v = 0;
    if (digits.size() == 3 || digits.size() == 4) {
      // Multiplying by 17 doubles a hex digit, 8 becoming 0x88, so `#f80` gives 0xFF8800FF. With
      // four digits the last one is the alpha.
      for (char c : digits) v = (v << 8) | (hexValue(c) * 17);
      return digits.size() == 3 ? (v << 8) | 0xFF : v;
    }
    for (char c : digits) v = (v << 4) | hexValue(c);
    return digits.size() == 6 ? (v << 8) | 0xFF : v;
  };
  if (!text.empty() && text[0] == '#') {
    std::string_view digits = text.substr(1);
    size_t n = digits.size();
    if ((n == 3 || n == 4 || n == 6 || n == 8) && allHex(digits)) return hex(digits);
    bad();
  }
  // Tried before the names, so six bare hex digits are never looked up. Other lengths need the `#`
  // to be read as hex.
  if (text.size() == 6 && allHex(text)) return hex(text);
  if (text.size() >= 3 && text.size() <= 20) {
    std::string lower(text);
    for (char &c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (const NamedColor *c = findEntry(namedColors(), lower, &NamedColor::name)) return c->rgba;
  }
  // Calls `fail` directly because it is marked noreturn and the `bad` lambda is not; the function
  // has no value to return here.
  fail(cmd.pos, {"`", text, "` is not a color"});
}

namespace {

// A delimiter named by a symbol or delimiter-table command, 0xFFFFFFFF when
// the name is neither.
uint32_t namedDelimiter(std::string_view v) {
  if (const Symbol *s = findMathSymbol(v)) {
    bool fits = s->cls == kSlanted || s->cls == kUpright || s->cls == kRel || s->cls == kOpen || s->cls == kClose;
    // A symbol with empty text gives 0, the same code as the `.` delimiter, which is why "not
    // found" needs the separate value 0xFFFFFFFF.
    if (fits) return s->text.empty() ? 0 : firstScalar(s->text);
  }
  if (v.size() >= 2 && v.size() <= 11)
    for (const DelimiterName &d : kDelimiters)
      if (d.name == v) return d.scalar;
  return 0xFFFFFFFFu;
}

}  // namespace

uint32_t Parser::readDelimiter(const Token &cmd) {
  // Names such as \ulcorner are also built-in macros; a delimiter position
  // takes the name itself unless the document redefined it.
  Token raw = ex.nextNonSpace();
  if (raw.kind == kControl && !ex.isUserDefined(raw.view())) {
    uint32_t scalar = namedDelimiter(raw.view());
    if (scalar != 0xFFFFFFFFu) return scalar;
  }
  // The raw name did not settle it, so the token goes back and is read again through `fetch`, and
  // the result is tested afresh.
  ex.pushBack(raw);
  Token t = ex.fetch();
  while (t.kind == kSpace) t = ex.fetch();
  std::string_view v = t.view();
  if (t.kind == kChar) {
    if (v == ".") return 0;
    if (v == "{" || v == "}") fail(t.pos, {"use `\\{` or `\\}` as a delimiter"});
    return firstScalar(v);
  }
  if (t.kind == kControl) {
    uint32_t scalar = namedDelimiter(v);
    if (scalar != 0xFFFFFFFFu) return scalar;
  }
  fail(cmd.pos, {"`", v, "` is not a delimiter"});
}

// Unlike `readDelimiter`, this works on plain text and does not report errors: text that is no
// math symbol yields its first character, and empty text or `.` yields 0.
uint32_t delimiterCode(std::string_view text) {
  text = trimSpaces(text);
  if (text.empty() || text == ".") return 0;
  if (const Symbol *s = findMathSymbol(text)) return s->text.empty() ? 0 : firstScalar(s->text);
  return firstScalar(text);
}

// Builds a node with the opening delimiter in `code`, the closing one in `b`, and as children the
// lists between them, with a delimiter node before each list that follows a `\middle`. So
// `\left(a\middle|b\right)` has three children: list, delimiter, list.
uint32_t Parser::parseLeftRight(const Token &left) {
  uint32_t open = readDelimiter(left);
  uint32_t n = node(LUMARD_TEX_LEFT_RIGHT, left);
  b[n].cls = LUMARD_TEX_INNER;
  b[n].code = open;
  uint32_t first = b.list(left.pos);
  b.append(n, first);
  ex.beginGroup();
  StopSet stop;
  // Makes `\middle` end the expression so that the loop below can handle it; `\right` ends one
  // regardless of the stop set.
  stop.middle = true;
  Token end = parseExpression(first, stop);
  while (end.isCommand("\\middle")) {
    Token m = ex.next();
    LumardTexNode d = makeNode(LUMARD_TEX_DELIMITER, m.pos, 7);
    d.code = readDelimiter(m);
    b.append(first, b.add(d));
    uint32_t next = b.list(m.pos);
    b.append(first, next);
    end = parseExpression(next, stop);
  }
  // The expression can also stop at the end of input, a `}` or an `\end`, all of which leave the
  // `\left` open.
  if (!end.isCommand("\\right")) fail(left.pos, {"`\\left` without a matching `\\right`"});
  Token right = ex.next();
  b[n].b = readDelimiter(right);
  // Covers the source from `\left` through the six characters of `\right`, without the closing
  // delimiter. If `\right` has the smaller position, the length is 0 because the unsigned
  // subtraction would wrap.
  b[n].len = right.pos >= left.pos ? right.pos - left.pos + 6 : 0;
  ex.endGroup();
  return n;
}

uint32_t Parser::sizedDelimiter(const Token &t) {
  uint32_t scalar = readDelimiter(t);
  std::string_view v = t.view();
  uint32_t n = node(LUMARD_TEX_BIG_DELIMITER, t);
  b[n].code = scalar;
  // The longer prefixes must be tested first, since `\Bigg` also starts with `\Big`. `\biggr` gets
  // size 3 here and class 5 from its last letter below.
  b[n].a = v.starts_with("\\Bigg") ? 4 : v.starts_with("\\bigg") ? 3 : v.starts_with("\\Big") ? 2 : 1;
  char last = v.back();
  b[n].cls = last == 'l' ? 4 : last == 'r' ? 5 : last == 'm' ? 3 : 0;
  return n;
}

uint32_t Parser::parseEnclose(const Token &t) {
  std::string_view v = t.view();
  uint32_t code = v == "\\fbox" ? 0 : v == "\\colorbox" ? 1 : v == "\\fcolorbox" ? 2 : v == "\\cancel" ? 4
                : v == "\\bcancel" ? 5 : v == "\\xcancel" ? 6 : v == "\\sout" ? 7 : v == "\\angl" ? 8 : 9;
  uint32_t background = 0, frame = 0;
  if (code == 1) background = readColor(t);
  if (code == 2) {
    // Arguments are consumed in source order, so the frame color must be read before the
    // background, and both before the material.
    frame = readColor(t);
    background = readColor(t);
  }
  uint32_t material;
  if (code <= 2) {
    // The box commands, codes 0 to 2, read their argument in text mode and move its items into a
    // text node; the others parse theirs in the current mode.
    uint32_t arg = parseArgumentIn(t, true);
    material = b.add(makeNode(LUMARD_TEX_TEXT, t.pos, 0));
    b[material].font = 15;
    b.moveChildren(arg, material);
  } else {
    material = parseArgument(t);
  }
  uint32_t n = wrap(LUMARD_TEX_ENCLOSE, t, material);
  b[n].code = code;
  b[n].a = background;
  b[n].b = frame;
  return n;
}

}  // namespace lumard::tex
