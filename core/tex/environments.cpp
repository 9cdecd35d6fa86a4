// \begin ... \end: every matrix, cases, alignment and equation environment
// becomes an array node of rows of cells; CD is first rewritten into array
// markup; an unknown environment is shown as its raw source.
#include <algorithm>
#include <string>

#include "tex/parser.h"

namespace lumard::tex {

namespace {

// `code` goes into the array node and is shared by names that differ in flags alone, as `align`
// and `align*` do. `spec` is the column spec used when the source gives none. `starred` means an
// optional [..] spec may follow, not that the name has a star: it is false for `align*`.
struct Environment {
  std::string_view name;
  uint8_t code;
  std::string_view spec;
  bool numbered, display, starred;
};

constexpr Environment kEnvironments[] = {
    {"array", 0, "", false, false, false},     {"darray", 1, "", false, false, false},
    {"matrix", 2, "", false, false, false},    {"matrix*", 2, "", false, false, true},
    {"pmatrix", 3, "", false, false, false},   {"pmatrix*", 3, "", false, false, true},
    {"bmatrix", 4, "", false, false, false},   {"bmatrix*", 4, "", false, false, true},
    {"Bmatrix", 5, "", false, false, false},   {"Bmatrix*", 5, "", false, false, true},
    {"vmatrix", 6, "", false, false, false},   {"vmatrix*", 6, "", false, false, true},
    {"Vmatrix", 7, "", false, false, false},   {"Vmatrix*", 7, "", false, false, true},
    {"smallmatrix", 8, "", false, false, false}, {"subarray", 9, "", false, false, false},
    {"cases", 10, "ll", false, false, false},  {"dcases", 11, "ll", false, false, false},
    {"rcases", 12, "ll", false, false, false}, {"drcases", 13, "ll", false, false, false},
    {"align", 14, "", true, true, false},      {"align*", 14, "", false, true, false},
    {"aligned", 15, "", false, false, false},  {"alignat", 16, "", true, true, false},
    {"alignat*", 16, "", false, true, false},  {"alignedat", 16, "", false, false, false},
    {"gather", 17, "", true, true, false},     {"gather*", 17, "", false, true, false},
    {"gathered", 18, "", false, false, false}, {"split", 19, "", false, false, false},
    {"equation", 20, "", true, true, false},   {"equation*", 20, "", false, true, false},
    {"CD", 21, "", false, false, false},
    // amsmath's long equation, and align spread over the line (read as align)
    {"multline", 22, "", true, true, false},   {"multline*", 22, "", false, true, false},
    {"flalign", 14, "", true, true, false},    {"flalign*", 14, "", false, true, false},
};

const Environment *findEnvironment(std::string_view name) {
  // The bounds are the shortest and longest names in the table, `CD` (2) and `smallmatrix` (11).
  // Adding a longer name means raising the upper one, or it will never be found.
  if (name.size() < 2 || name.size() > 11) return nullptr;
  for (const Environment &e : kEnvironments)
    if (e.name == name) return &e;
  return nullptr;
}

bool isRowSeparator(const Token &t) { return isRowBreak(roleOf(t)); }

}  // namespace

// An environment this parser does not know keeps its whole source, shown as
// an error: a formula is never silently lost. (Text a macro made has no
// source of its own: its opening stands for it.)
uint32_t Parser::skipEnvironment(const Token &begin, std::string_view name) {
  // Counts inner environments of whatever name. In `\begin{foo}\begin{foo}\end{foo}\end{foo}` the
  // first `\end` takes the count from 1 back to 0 and the second one closes. At count 0 an `\end`
  // with another name is passed over.
  uint32_t nest = 0;
  for (;;) {
    Token t = ex.next();
    if (t.kind == kEnd) fail(begin.pos, {"`\\begin{", name, "}` is never ended"});
    if (t.is("\\begin")) {
      ++nest;
    } else if (t.is("\\end")) {
      std::string_view other = trimSpaces(joinTokens(ex.readArgument()));
      if (nest == 0 && other == name) return rawEnvironment(begin, t, name);
      if (nest > 0) --nest;
    }
  }
}

uint32_t Parser::rawEnvironment(const Token &begin, const Token &end, std::string_view name) {
  std::string_view source = ex.lexer().source();
  std::string_view text;
  if (begin.pos < end.pos && source.substr(begin.pos).starts_with("\\begin") &&
      source.substr(end.pos).starts_with("\\end")) {
    // Searching from `\end` finds the brace that closes its name; the + 1 below keeps that brace
    // in the text.
    size_t close = source.find('}', end.pos);
    if (close != std::string_view::npos) text = source.substr(begin.pos, close + 1 - begin.pos);
  }
  // Declared outside the branch because `text` views this string until the node is built.
  std::string opening;
  if (text.empty()) {
    opening = "\\begin{" + std::string(name) + "}";
    text = opening;
  }
  LumardTexNode n = makeNode(LUMARD_TEX_RAW_TEXT, begin.pos, uint32_t(text.size()));
  n.code = b.pool(text);
  n.b = uint32_t(text.size());
  n.a = 2;
  return b.add(n);
}

namespace {

// Reads the labels of a CD arrow code: tokens up to the next `letter` at
// brace depth 0, twice.
bool readLabels(const TokenList &row, size_t &i, std::string_view letter, TokenList &a, TokenList &b) {
  // The caller has already passed `@` and the first letter. For `@>f>g>` this puts f in `a` and g
  // in `b`, and leaves `i` after the last `>`. A letter inside braces stays part of its label. If
  // the row runs out first, the result is false and the labels hold what was read so far.
  for (TokenList *label : {&a, &b}) {
    int depth = 0;
    for (;;) {
      if (i >= row.size()) return false;
      const Token &t = row[i++];
      if (t.isChar("{")) ++depth;
      else if (t.isChar("}")) --depth;
      else if (depth == 0 && t.isChar(letter)) break;
      label->push_back(t);
    }
  }
  return true;
}

}  // namespace

// Collects the tokens up to the matching `\end{CD}`, rewrites them row by row with `&` and arrow
// commands, and pushes the result back to the expander. The row loop in `parseEnvironment` then
// reads it like any other array, so this has to run before the first cell is parsed.
void Parser::rewriteCD(const Token &begin) {
  TokenList body = ex.newList();
  Token endToken;
  uint32_t nest = 0;
  auto charToken = [](const char *text, uint32_t pos) {
    Token t;
    t.text = text;
    t.len = 1;
    t.pos = pos;
    t.kind = kChar;
    return t;
  };
  for (;;) {
    Token t = ex.next();
    if (t.kind == kEnd) fail(begin.pos, {"`\\begin{CD}` is never ended"});
    if (t.is("\\begin")) {
      ++nest;
    } else if (t.is("\\end")) {
      // Reading the argument is the way to learn which environment ends, but it consumes the
      // braces. An inner `\end` is therefore put back together token by token below.
      TokenList arg = ex.readArgument();
      if (nest == 0 && trimSpaces(joinTokens(arg)) == "CD") {
        endToken = t;
        break;
      }
      body.push_back(t);
      body.push_back(charToken("{", t.pos));
      body.insert(body.end(), arg.begin(), arg.end());
      body.push_back(charToken("}", t.pos));
      if (nest > 0) --nest;
      continue;
    }
    body.push_back(t);
  }

  TokenList out = ex.newList();
  // Each piece of markup is lexed by itself, so a brace opened in one call may be closed in a
  // later one, with label tokens in between.
  auto emit = [&](std::string_view text, uint32_t pos) {
    Lexer lx(text, pos);
    for (Token t = lx.next(); t.kind != kEnd; t = lx.next()) out.push_back(t);
  };
  auto emitList = [&](const TokenList &l) { out.insert(out.end(), l.begin(), l.end()); };

  size_t start = 0;
  // The `<=` gives the last row, which has no separator after it, its own pass. There `end` equals
  // the body size, no separator is copied, and `start` moves past the size to stop the loop.
  while (start <= body.size()) {
    // One row: up to a separator outside braces.
    size_t end = start;
    int depth = 0;
    for (; end < body.size(); ++end) {
      const Token &t = body[end];
      if (t.isChar("{")) ++depth;
      else if (t.isChar("}")) --depth;
      else if (depth == 0 && (t.is("\\\\") || t.is("\\cr"))) break;
    }
    TokenList row(body.begin() + long(start), body.begin() + long(end), ex.arena());

    // A vertical-arrow row holds only blanks and @A, @V, @| or @. codes.
    bool vertical = true, anyCode = false;
    for (size_t i = 0; i < row.size() && vertical;) {
      const Token &t = row[i];
      if (t.kind == kSpace) {
        ++i;
        continue;
      }
      if (!t.isChar("@") || i + 1 >= row.size()) {
        vertical = false;
        break;
      }
      std::string_view c = row[i + 1].view();
      i += 2;
      if (c == "A" || c == "V") {
        TokenList a = ex.newList(), b2 = ex.newList();
        // A vertical code with an unfinished label makes the whole row an ordinary one. That is
        // why the second `readLabels` call below can ignore its result for vertical rows.
        if (!readLabels(row, i, c, a, b2)) vertical = false;
      } else if (c != "|" && c != ".") {
        vertical = false;
      }
      anyCode = true;
    }
    vertical = vertical && anyCode;

    bool firstCode = true;
    for (size_t i = 0; i < row.size();) {
      const Token &t = row[i];
      if (!t.isChar("@") || i + 1 >= row.size()) {
        if (!vertical || t.kind == kSpace) out.push_back(t);
        ++i;
        continue;
      }
      uint32_t pos = t.pos;
      std::string_view c = row[i + 1].view();
      i += 2;
      TokenList a = ex.newList(), b2 = ex.newList();
      bool labelled = c == "A" || c == "V" || c == ">" || c == "<";
      if (labelled) readLabels(row, i, c, a, b2);
      if (vertical) {
        // Objects and horizontal arrows alternate, so `A @>>> B` fills columns 1, 2 and 3.
        // Vertical arrows belong under the objects, in columns 1, 3 and so on, hence two `&`
        // between codes. `@.` adds nothing more and leaves its cell empty.
        if (!firstCode) emit("&&", pos);
        firstCode = false;
        if (c == "|") {
          emit("\\Big\\Vert", pos);
        } else if (c == "V" || c == "A") {
          emit("{\\scriptstyle ", pos);
          emitList(a);
          emit(c == "V" ? "}\\Big\\downarrow{\\scriptstyle " : "}\\Big\\uparrow{\\scriptstyle ", pos);
          emitList(b2);
          emit("}", pos);
        }
      } else if (c == ">" || c == "<") {
        emit(c == ">" ? "&\\xrightarrow[" : "&\\xleftarrow[", pos);
        // The first label goes above the arrow and the second below, but the optional argument
        // comes first in the markup: `@>f>g>` becomes `&\xrightarrow[g]{f}&`.
        emitList(b2);
        emit("]{", pos);
        emitList(a);
        emit("}&", pos);
      } else if (c == "=") {
        emit("&\\xlongequal{}&", pos);
      } else {
        emit("&", pos);
      }
    }
    if (end < body.size()) out.push_back(body[end]);
    start = end + 1;
  }
  // The original `\end{CD}` was consumed while collecting the body, and `parseEnvironment` still
  // needs one to close the array.
  emit("\\end{CD}", endToken.pos);
  ex.pushList(out);
}

// Reads the name and its arguments, then builds an array node whose children are rows, each
// holding cells. `parseExpression` fills a cell and returns the token that stopped it without
// consuming it; that token decides between a new cell, a new row and the end.
uint32_t Parser::parseEnvironment(const Token &begin) {
  std::string_view name = trimSpaces(joinTokens(ex.readArgument()));
  const Environment *env = findEnvironment(name);
  if (!env) return skipEnvironment(begin, name);

  std::string_view spec = env->spec;
  uint32_t alignCount = 0;
  if (env->code == 0 || env->code == 1 || env->code == 9) {
    spec = joinTokens(ex.readArgument());
  } else if (env->starred) {
    if (auto opt = ex.readOptional()) spec = joinTokens(*opt);
  } else if (env->code == 16) {
    std::string_view count = trimSpaces(joinTokens(ex.readArgument()));
    bool ok = !count.empty();
    for (char c : count) {
      ok = ok && c >= '0' && c <= '9';
      // The cap keeps the product by ten, and the doubling at the end, within 32 bits however many
      // digits are given.
      if (ok) alignCount = std::min<uint32_t>(alignCount * 10 + uint32_t(c - '0'), 1u << 20);
    }
    if (!ok) fail(begin.pos, {"`alignat` needs a column count"});
  }
  if (env->code == 21) rewriteCD(begin);
  if (env->display && exprDepth < 3) displayForced = true;

  LumardTexNode an = makeNode(LUMARD_TEX_ARRAY, begin.pos, 0);
  an.a = env->code;
  an.code = b.pool(spec);
  // `font` carries the length of the spec here, limited to what eight bits hold.
  an.font = uint8_t(std::min<size_t>(spec.size(), 255));
  an.flags = env->numbered ? 4 : 0;
  uint32_t array = b.add(an);

  // The environment owns the row state while it is open.
  struct RowState {
    // A nested environment inside a cell must not take or clear the tag of the outer row. The
    // constructor saves and resets the three fields; the destructor puts them back, also when an
    // exception leaves the function.
    Parser &p;
    bool hasTag, noNumber;
    uint32_t tag;
    explicit RowState(Parser &p) : p(p), hasTag(p.hasTag), noNumber(p.noNumber), tag(p.tag) {
      p.hasTag = p.noNumber = false;
      p.tag = kNone;
    }
    ~RowState() {
      p.hasTag = hasTag;
      p.noNumber = noNumber;
      p.tag = tag;
    }
  } saved(*this);
  ex.beginGroup();

  StopSet cellStop;
  cellStop.amp = cellStop.row = true;
  uint32_t maxCells = 0;
  uint32_t row = b.add(makeNode(LUMARD_TEX_ROW, begin.pos, 0));
  for (;;) {
    // `rules` counts the lines above the row, while the bits tell which kinds occur:
    // `\hline\hline\hdashline` gives 3 lines and bits 1 | 2 = 3.
    uint32_t rules = 0;
    uint8_t ruleBits = 0;
    for (Token t = peekNonSpace(); t.isCommand("\\hline") || t.isCommand("\\hdashline"); t = peekNonSpace()) {
      ex.next();
      ++rules;
      ruleBits |= t.view() == "\\hline" ? 1 : 2;
    }
    uint32_t cells = 0;
    bool emptyCell = false;
    Token stop;
    for (;;) {
      Token first = peekNonSpace();
      uint32_t cell = b.add(makeNode(LUMARD_TEX_CELL, first.pos, 0));
      stop = parseExpression(cell, cellStop);
      b.append(row, cell);
      ++cells;
      // Overwritten for each cell, so it describes the last one; the test for a trailing row pairs
      // it with `cells == 1`.
      emptyCell = b[cell].first_child == kNone;
      if (!stop.isChar("&")) break;
      ex.next();
    }
    b[row].b = rules;
    b[row].flags = uint8_t(ruleBits | (noNumber ? 8 : 0));
    // Remembered because `hasTag` is cleared for the next row before the trailing-row test needs
    // it. The tag itself is appended after the cells, as the row's last child.
    bool rowTag = hasTag;
    if (hasTag) b.append(row, tag);
    hasTag = noNumber = false;
    tag = kNone;

    if (isRowSeparator(stop) && !stop.noexpand) {
      Token sep = ex.next();
      // A `[` after `\cr` is not taken as spacing and stays for the next cell. After the other
      // separators it is, even with blanks in front of it.
      if (roleOf(sep) != Role::cr && peekNonSpace().isChar("[")) {
        auto opt = ex.readOptional();
        auto d = parseDimensionText(joinTokens(*opt));
        if (!d) fail(sep.pos, {"invalid row spacing"});
        b[row].a = floatBits(toEm(*d));
      }
      b.append(array, row);
      maxCells = std::max(maxCells, cells);
      // The next row is opened before it is known whether anything follows, so a source ending in
      // `\\` reaches `\end` with an empty row in hand.
      row = b.add(makeNode(LUMARD_TEX_ROW, sep.pos, 0));
      continue;
    }
    if (!stop.isCommand("\\end")) fail(begin.pos, {"`\\begin{", name, "}` is never ended"});
    Token end = ex.next();
    std::string_view other = trimSpaces(joinTokens(ex.readArgument()));
    if (other != name) fail(end.pos, {"`\\begin{", name, "}` ended by `\\end{", other, "}`"});

    // A trailing "\\" leaves an empty last row: drop it (a tagged one stays).
    bool trailing = cells == 1 && emptyCell && rules == 0 && b.count() > 0 && b[array].first_child != kNone;
    // With no rules, the one flag that can still be set is 8, from `noNumber`; such a row is kept
    // although its cell is empty.
    if (trailing && !rowTag && b[row].flags == 0) {
      // dropped
    } else if (trailing && !rowTag) {
      b.append(array, row);
    } else {
      b.append(array, row);
      maxCells = std::max(maxCells, cells);
    }
    // The `alignat` family takes its width from the argument, two columns per unit: a count of 3
    // gives 6, whatever the rows hold.
    b[array].b = env->code == 16 ? 2 * alignCount : maxCells;
    // \end{name} is name length + 6 bytes.
    b[array].len = end.pos >= begin.pos ? uint32_t(end.pos - begin.pos + name.size() + 6) : 0;
    ex.endGroup();
    return array;
  }
}

}  // namespace lumard::tex
