/*
 * Turns the settings at the front of a diagram's text into title and config elements, then
 * overwrites what it read with spaces in the same buffer. run() handles the front matter first and
 * then walks the lines for `%%` comments and directives. Front matter keys get their dotted path
 * from a stack ordered by indentation; directive values get theirs from one path buffer that
 * JsonReader extends and cuts back as it recurses. Each span is read before it is blanked, because
 * the readers hold views of that buffer. TooLarge is caught here, so a failure stops the reading
 * but not the blanking.
 */
#include "mermaid/preprocess.h"

#include <cstring>

namespace lumard::mermaid::preprocess {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isQuote(char c) { return c == '"' || c == '\''; }

std::string_view trimBy(std::string_view s, bool (*drop)(char)) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

// Every byte of [from, to) but line feeds becomes a space.
void blank(char *text, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (text[i] != '\n') text[i] = ' ';
}

void emit(Builder &b, uint8_t kind, std::string_view key, std::string_view value, uint32_t line) {
  LumardDiagramElement e = element(kind, line);
  if (kind == LUMARD_DIAGRAM_CONFIG) e.id = b.string(key);
  e.label = b.string(value);
  b.add(e);
}

// ---- Front matter ----

struct Parent {
  size_t indent;
  std::string_view key;
};

// The stack holds the valueless keys that enclose the current line, outermost first, with strictly
// growing indents. `config:` at indent 0 followed by `theme: dark` at indent 2 gives
// `config.theme`.
class FrontMatter {
 public:
  FrontMatter(Builder &b, const Source &src) : b_(b), src_(src), stack_(b.arena()) {}

  // One line of YAML-lite at `at`, its bytes `line`.
  void line(std::string_view line, size_t at) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
    // Blank lines, comments and list items leave before the stack is touched, so none of them
    // closes an open parent.
    if (indent == line.size() || line[indent] == '#' || line[indent] == '-') return;
    size_t colon = line.find(':', indent);
    if (colon == std::string_view::npos) return;
    std::string_view key =
        trimBy(line.substr(indent, colon - indent), [](char c) { return c == ' ' || isQuote(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!stack_.empty() && stack_.back().indent >= indent) stack_.pop_back();
    if (value.empty()) {
      stack_.push_back({indent, key});
      return;
    }
    // The length test keeps a lone quote from serving as both ends, which would make the length
    // below wrap around.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    uint32_t lineNo = src_.line(at);
    if (stack_.empty() && key == "title") {
      emit(b_, LUMARD_DIAGRAM_TITLE, {}, value, lineNo);
      return;
    }
    // The full key goes straight into the pool, parents first.
    size_t n = key.size();
    // Each parent adds its key and a dot: `config`, `flowchart` and `curve` need 7 + 10 + 5 = 22
    // bytes, exactly what is appended below.
    for (const Parent &p : stack_) n += p.key.size() + 1;
    LumardDiagramElement e = element(LUMARD_DIAGRAM_CONFIG, lineNo);
    e.id = b_.reserve(n);
    for (const Parent &p : stack_) {
      b_.pool.append(p.key);
      b_.pool.push_back('.');
    }
    b_.pool.append(key);
    e.label = b_.string(value);
    b_.add(e);
  }

 private:
  Builder &b_;
  const Source &src_;
  std::pmr::vector<Parent> stack_;
};

// The front matter, when the text opens with one: read, then blanked.
void frontMatter(char *text, size_t len, Builder &b, const Source &src, Outcome &outcome) {
  std::string_view view(text, len);
  size_t first = 0;
  while (first < len && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r' || text[first] == '\n'))
    ++first;
  if (first == len || !startsLine(view, first)) return;
  size_t bodyStart = lineEnd(view, first);
  size_t at = bodyStart < len ? bodyStart + 1 : len;
  size_t close = len;
  // The closing line has to start in column one, while the opening one may be indented.
  for (size_t line = at; line < len; line = lineEnd(view, line) + 1) {
    if (startsLine(view, line)) {
      close = line;
      break;
    }
  }
  if (close == len) return;  // unclosed: not front matter
  FrontMatter reader(b, src);
  size_t line = at;
  try {
    for (; line < close; line = lineEnd(view, line) + 1) reader.line(view.substr(line, lineEnd(view, line) - line), line);
  } catch (const TooLarge &) {
    outcome.fail(src, line, kTooLarge);
  }
  blank(text, first, lineEnd(view, close));
}

// ---- Directives ----

void directive(std::string_view content, Builder &b, uint32_t line) {
  content = trimBy(content, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  if (content == "wrap") {
    emit(b, LUMARD_DIAGRAM_CONFIG, "config.wrap", "true", line);
    return;
  }
  size_t colon = content.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name =
      trimBy(content.substr(0, colon), [](char c) { return c == ' ' || c == '\t' || isQuote(c); });
  // Other directive names give no element, though run() blanks them all the same.
  if (name != "init" && name != "initialize" && name != "config") return;
  // `init: {"theme": "dark"}` ends as `config.theme`, the same key a front matter `config:` block
  // gives.
  JsonReader(content.substr(colon + 1), b, line).value("config");
}

}  // namespace

bool startsLine(std::string_view text, size_t at) {
  // `at` may equal the text's length but not pass it, since substr throws beyond that.
  if (text.substr(at, 3) != "---") return false;
  for (size_t i = at + 3; i < text.size() && text[i] != '\n'; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
  return true;
}

size_t lineEnd(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  const void *lf = std::memchr(text.data() + at, '\n', text.size() - at);
  return lf ? size_t(static_cast<const char *>(lf) - text.data()) : text.size();
}

void run(char *text, size_t len, Builder &b, const Source &src, Outcome &outcome) {
  // Front matter goes first: a `%%` inside it is already blank when the loop below looks for
  // comments.
  frontMatter(text, len, b, src, outcome);
  std::string_view view(text, len);
  size_t line = 0;
  while (line < len) {
    size_t i = line;
    while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    size_t next = lineEnd(view, i);
    if (i + 1 < len && text[i] == '%' && text[i + 1] == '%') {
      if (i + 2 < len && text[i + 2] == '{') {
        size_t close = view.find("}%%", i + 3);
        // A directive may span lines; one that is never closed takes the rest of the text.
        size_t contentEnd = close == std::string_view::npos ? len : close;
        size_t end = close == std::string_view::npos ? len : close + 3;
        if (!outcome.failed) {
          try {
            directive(view.substr(i + 3, contentEnd - (i + 3)), b, src.line(i));
          } catch (const TooLarge &) {
            outcome.fail(src, i, kTooLarge);
          }
        }
        blank(text, i, end);
        next = lineEnd(view, end);
      } else {
        blank(text, i, next);
      }
    }
    line = next + 1;
  }
}

// ---- JSON-lite ----

JsonReader::JsonReader(std::string_view text, Builder &builder, uint32_t line)
    : text_(text), builder_(builder), line_(line), path_(builder.arena()) {}

void JsonReader::value(std::string_view path) {
  path_.assign(path.begin(), path.end());
  try {
    valueAt(0);
  } catch (const Stop &) {
    // Entries already emitted stay.
  }
}

void JsonReader::skipSpace() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

void JsonReader::valueAt(int depth) {
  skipSpace();
  if (pos_ >= text_.size()) throw Stop{};
  char c = text_[pos_];
  if (c == '{') {
    // The outermost object has depth 0, so 32 nested objects are read and the 33rd stops the
    // reader.
    if (depth >= kMaxDepth) throw Stop{};
    ++pos_;
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size()) throw Stop{};
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return;
      }
      std::string_view key = scalarText();
      skipSpace();
      // This test also ends the loop on a stray `]`, where scalarText() returns nothing and does
      // not advance.
      if (pos_ >= text_.size() || text_[pos_] != ':') throw Stop{};
      ++pos_;
      // With `config` in the buffer, key `theme` grows it to 12 bytes for the nested value and the
      // resize returns it to 6.
      size_t keep = path_.size();
      path_.push_back('.');
      path_.insert(path_.end(), key.begin(), key.end());
      valueAt(depth + 1);
      path_.resize(keep);
    }
  }
  if (c == '[') {
    // The scan starts on the opening bracket, so the count is at least 1 before it can drop:
    // `[1,[2]]` runs 1, 2, 1, 0.
    size_t open = 0;
    for (; pos_ < text_.size(); ++pos_) {
      if (text_[pos_] == '[') ++open;
      if (text_[pos_] == ']' && --open == 0) {
        ++pos_;
        return;
      }
    }
    return;
  }
  std::string_view scalar = scalarText();
  emit(builder_, LUMARD_DIAGRAM_CONFIG, {path_.data(), path_.size()}, scalar, line_);
}

std::string_view JsonReader::scalarText() {
  skipSpace();
  if (pos_ < text_.size() && isQuote(text_[pos_])) {
    char quote = text_[pos_++];
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != quote) pos_ += text_[pos_] == '\\' ? 2 : 1;
    // A backslash as the last byte moves pos_ one past the end; escapes are otherwise left in the
    // result as written.
    if (pos_ > text_.size()) pos_ = text_.size();
    std::string_view out = text_.substr(start, pos_ - start);
    if (pos_ < text_.size()) ++pos_;
    return out;
  }
  size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ':' && text_[pos_] != ']' && text_[pos_] != '}')
    ++pos_;
  return trimBy(text_.substr(start, pos_ - start), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace lumard::mermaid::preprocess
