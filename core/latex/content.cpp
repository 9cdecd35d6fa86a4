// The content loop: text, white space, paragraph breaks, comments, braces,
// TeX quotes and dashes, math delimiters, control symbols and words, and
// accents. Commands that no table knows go to otherCommand.
#include <array>
#include <cstring>

#include "latex/accents.h"
#include "latex/reader.h"
#include "latex/tables.h"

namespace lumard::latex {

namespace {

// Bytes that end a plain text run.
constexpr std::array<bool, 256> runStops() {
  // Only ASCII bytes are marked, so a run never stops inside a multi-byte UTF-8 character.
  std::array<bool, 256> t{};
  for (char c : std::string_view(" \t\n\r$%'-\\`{}~")) t[uint8_t(c)] = true;
  return t;
}
constexpr auto kRunStop = runStops();

// Writes at most three bytes, so cp must be below 0x10000. For 0x301 the middle branch gives 0xCC
// 0x81.
void appendUtf8(Buffer &b, char32_t cp) {
  if (cp < 0x80) {
    b += char(cp);
  } else if (cp < 0x800) {
    b += char(0xC0 | (cp >> 6));
    b += char(0x80 | (cp & 0x3F));
  } else {
    b += char(0xE0 | (cp >> 12));
    b += char(0x80 | ((cp >> 6) & 0x3F));
    b += char(0x80 | (cp & 0x3F));
  }
}

Text trimSpaces(Text t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

}  // namespace

// Runs until the range ends, reading is stopped, or command() reports the awaited \end. Every
// branch must move pos forward, or the loop would never finish.
void Reader::content(const Stop &stop) {
  while (pos < end && !stopped_) {
    char c = source_[pos];
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
        ++pos;
        space();
        break;
      case '\n': lineFeed(); break;
      case '%': skipComment(); break;
      case '{': braceGroup(); break;
      case '}': ++pos; break;  // a brace without its opening one
      case '~':
        ++pos;
        raw("\u00A0");
        break;
      case '\'': quotes('\'', "”", "’"); break;
      case '`': quotes('`', "“", "‘"); break;
      case '-': dashes(); break;
      case '$': dollars(); break;
      case '\\':
        if (command(stop)) return;
        break;
      default: {
        // The first byte is taken without a test, which guarantees progress.
        size_t start = pos++;
        while (pos < end && !kRunStop[uint8_t(source_[pos])]) ++pos;
        plain(source_.substr(start, pos - start));
      }
    }
  }
}

void Reader::lineFeed() {
  ++pos;
  size_t p = pos;
  while (p < end && isBlank(source_[p])) ++p;
  // A second line feed with only blanks between makes a paragraph break, and all white space after
  // it is swallowed, so several blank lines count as one break.
  if (p < end && source_[p] == '\n') {
    while (p < end && isWhite(source_[p])) ++p;
    pos = p;
    par();
  } else {
    space();
  }
}

void Reader::skipComment() {
  size_t lf = source_.find('\n', pos);
  // The line feed goes with the comment, and the next line's indentation after it. That joins
  // "foo%" and "  bar" into "foobar", as TeX does.
  pos = lf == Text::npos || lf >= end ? end : lf + 1;
  while (pos < end && (source_[pos] == ' ' || source_[pos] == '\t')) ++pos;
}

// group() reads the inside as its own range. At the nesting cap only the brace is skipped; its
// partner is later dropped by the loop as an unmatched one.
void Reader::braceGroup() {
  if (atCap()) {
    ++pos;  // too deep: the brace is dropped and its text read flat
    return;
  }
  size_t close = closeOf(pos);
  group(pos + 1, close);
  pos = close < end ? close + 1 : end;
}

void Reader::quotes(char mark, Text two, Text one) {
  bool pair = pos + 1 < end && source_[pos + 1] == mark;
  pos += pair ? 2 : 1;
  raw(pair ? two : one);
}

void Reader::dashes() {
  size_t n = 1;
  while (n < 3 && pos + n < end && source_[pos + n] == '-') ++n;
  pos += n;
  // At most three hyphens are taken at once, so four give an em dash and a hyphen. A single one is
  // escaped because it could start a Markdown list.
  raw(n == 3 ? Text("—") : n == 2 ? Text("–") : Text("\\-"));
}

void Reader::dollars() {
  // Tested first, since "$$" would otherwise read as empty inline math. Without a closing "$$" the
  // formula takes the rest of the range.
  if (pos + 1 < end && source_[pos + 1] == '$') {
    size_t start = pos + 2;
    size_t close = source_.substr(0, end).find("$$", start);
    if (close == Text::npos) close = end;
    pos = close < end ? close + 2 : end;
    displayMath(source_.substr(start, close - start));
    return;
  }
  size_t start = pos + 1;
  size_t i = start;
  while (i < end && source_[i] != '$') i += source_[i] == '\\' ? 2 : 1;
  // The scan steps over a backslash and the byte after it, so \$ doesn't close the formula. That
  // step can overshoot the range, hence the min.
  size_t close = std::min(i, end);
  pos = close < end ? close + 1 : end;
  inlineMath(source_.substr(start, close - start));
}

// Returns true when the `\end` of the loop's environment was read.
bool Reader::command(const Stop &stop) {
  ++pos;
  if (pos >= end) return false;  // a backslash as the last byte
  if (!isLetter(source_[pos])) {
    controlSymbol(controlName());
    return false;
  }
  Text name = controlName();
  if (name.size() == 1) {
    char letter = name[0];
    // The result is dereferenced unchecked, so textSymbol() must know each letter in this string.
    if (std::strchr("SjiLlOoP", letter)) {
      raw(*textSymbol(name));
      return false;
    }
    if (std::strchr("Hbcdkrtuv", letter)) {
      accent(letter);
      return false;
    }
  } else if (name == "begin") {
    environment();
    return false;
  } else if (name == "end") {
    std::optional<Range> arg = argument();
    // Only an \end with exactly the awaited name finishes the loop. Any other is consumed and
    // ignored, and so is every \end when no environment is awaited.
    return arg && stop.environment && slice(*arg) == stop.name;
  } else if (std::optional<Text> symbol = textSymbol(name)) {
    raw(*symbol);
    return false;
  }
  word(name);
  return false;
}

// The first table that knows the name wins, so the order matters if a name is in two of them.
// Level 0 is a valid section level; a negative one means no section.
void Reader::word(Text name) {
  if (int level = sectionLevel(name); level >= 0) {
    heading(level);
  } else if (const Tag *tag = styledCommand(name)) {
    styled(*tag);
  } else if (const Tag *font = fontDeclaration(name)) {
    pushTag(*font);
  } else if (std::optional<uint8_t> count = ignoredCommand(name)) {
    skipArguments(*count);
  } else {
    otherCommand(name);
  }
}

void Reader::controlSymbol(Text name) {
  char c = name[0];
  // A name longer than one byte here is a multi-byte character after the backslash, which the
  // switch on a single byte can't handle.
  if (name.size() > 1) {
    plain(name);
    return;
  }
  switch (c) {
    case '"':
    case '\'':
    case '.':
    case '=':
    case '^':
    case '`':
    case '~': accent(c); return;
    case '%': raw("%"); return;
    case '#':
    case '$':
    case '&':
    case '_':
    case '{':
    case '}': plain(name); return;
    case ' ':
    case '\t':
    case '\n':
    case ':':
    case ';':
      // No space is added at the start of a line or before there is any content.
      if (!line.empty() && hasContent) append(" ");
      return;
    case ',': raw("\u2009"); return;
    case '\\':
      // Takes the star and the spacing option of forms such as \\*[2pt], which would otherwise
      // show up as text.
      if (pos < end && source_[pos] == '*') ++pos;
      optional();
      hardBreak();
      return;
    case '[':
    case '(': {
      // Both closers are two bytes long, which the close + 2 below relies on. An unclosed formula
      // runs to the end of the range.
      Text closer = c == '[' ? "\\]" : "\\)";
      size_t close = source_.substr(0, end).find(closer, pos);
      if (close == Text::npos) close = end;
      Text tex = source_.substr(pos, close - pos);
      pos = close < end ? close + 2 : end;
      if (c == '[') {
        displayMath(tex);
      } else {
        inlineMath(tex);
      }
      return;
    }
    case '!':
    case '-':
    case '/':
    case '@': return;
    default: plain(name);
  }
}

// Prefers a single composed character and otherwise writes the base followed by a combining mark,
// which in Unicode comes after its letter.
void Reader::accent(char mark) {
  std::optional<Range> arg = argument();
  Text base = arg ? trimSpaces(slice(*arg)) : Text();
  if (base == "\\i") base = "ı";
  if (base == "\\j") base = "ȷ";
  // A base this long is written without its accent.
  if (base.size() >= 9) {
    plain(base);
    return;
  }
  if (Text composed = precomposed(mark, base); !composed.empty()) {
    raw(composed);
    return;
  }
  // The base is the document's text: escaped, so it cannot become syntax.
  Buffer accented(arena);
  escapeInto(accented, base);
  if (std::optional<char32_t> cp = accentMark(mark)) appendUtf8(accented, *cp);
  raw(accented);
}

}  // namespace lumard::latex
