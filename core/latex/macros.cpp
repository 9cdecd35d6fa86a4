/*
 * Expands a document's own LaTeX macros, environments and file inclusions, and copies the rest
 * through. The work is a loop over a stack of frames: run() copies text from the top frame to the
 * output and passes command words to command(), which records a definition, pushes a frame or
 * copies the word. Since a macro body or an included file becomes a frame, it is scanned in turn,
 * and that is how nested uses expand. Definitions are views into the source or the arena, so they
 * outlive the frame they were read from. Limits on output, work, expansions, frames and open files
 * are shared by the whole run.
 */
#include "latex/macros.h"

#include <array>
#include <new>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace lumard::latex {

namespace {

using Text = std::string_view;

// `@` counts as a letter throughout, so `\foo@bar` is one command word.
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@'; }
bool blank(char c) { return c == ' ' || c == '\t'; }
bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Unlike white(), this also accepts vertical tab and form feed; argument scanning uses it.
bool wide(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

// Judges by the lead byte alone and clamps to the end of the text. `at` must be inside the text.
size_t utf8Length(Text s, size_t at) {
  auto lead = uint8_t(s[at]);
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(n, s.size() - at);
}

Text trimWhite(Text t) {
  while (!t.empty() && white(t.front())) t.remove_prefix(1);
  while (!t.empty() && white(t.back())) t.remove_suffix(1);
  return t;
}

// Gives one key for both spellings of a name: `\foo` and the contents of `{ \foo }` become `foo`.
Text commandName(Text t) {
  t = trimWhite(t);
  if (!t.empty() && t.front() == '\\') t.remove_prefix(1);
  return t;
}

// Whether a text ends in a command word (a backslash that is not itself
// escaped, then letters).
bool endsInCommandWord(Text text) {
  size_t i = text.size();
  while (i > 0 && letter(text[i - 1])) --i;
  if (i == text.size()) return false;
  // An odd run of backslashes starts a command; an even run is made of escaped pairs. So `\foo`
  // qualifies, but `\\foo` is a line break followed by plain letters.
  size_t backslashes = 0;
  while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The pieces of a body with its arguments put in, handed to `put` in order
// until it returns false. TeX read the body into tokens before the
// arguments came, so a command word that ends one piece never runs on into
// letters that start the next: a blank goes between them.
template <class Put>
void forEachPiece(Text body, const Text (&arguments)[9], size_t count, const bool (&argumentEndsInWord)[9],
                  Put &&put) {
  bool wordBefore = false;
  // An empty piece leaves wordBefore alone, so the blank still comes when an empty argument stands
  // between: `\it#1x` with nothing for `#1` gives `\it x`.
  auto emit = [&](Text piece, bool endsInWord) {
    if (piece.empty()) return true;
    if (wordBefore && letter(piece.front()) && !put(Text(" "))) return false;
    wordBefore = endsInWord;
    return put(piece);
  };
  size_t run = 0;
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i] != '#') continue;
    char n = body[i + 1];
    if (n == '#') {
      // `##` is one `#`: the run ends after the first of the two.
      if (!emit(body.substr(run, i + 1 - run), false)) return;
    } else if (n >= '1' && n <= '9') {
      Text literal = body.substr(run, i - run);
      if (!emit(literal, endsInCommandWord(literal))) return;
      size_t k = size_t(n - '1');
      // A parameter beyond the count puts nothing in, but its two bytes are still skipped: with
      // one parameter, `a#2b` gives `ab`.
      if (k < count && !emit(arguments[k], argumentEndsInWord[k])) return;
    } else {
      // A `#` before any other character is ordinary text and stays in the current run.
      continue;
    }
    run = i + 2;
    ++i;
  }
  Text rest = body.substr(std::min(run, body.size()));
  emit(rest, false);
}

// The index of the close byte matching the open byte at `at`, or the size.
size_t closing(Text s, size_t at, char open, char close) {
  // Escaped bytes are skipped, so `\}` closes nothing. When matching square brackets, those inside
  // braces do not count: in `[{]}]` the last bracket is the match.
  size_t depth = 0, braces = 0;
  for (size_t i = at; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      ++i;
    } else if (open == '[' && c == '{') {
      ++braces;
    } else if (open == '[' && c == '}') {
      if (braces) --braces;
    } else if (open == '[' && braces) {
      continue;
    } else if (c == open) {
      ++depth;
    } else if (c == close) {
      // The guard keeps depth from wrapping when the scan starts on a close byte, as verb() may
      // do; that byte is then its own match.
      if (depth) --depth;
      if (depth == 0) return i;
    }
  }
  return s.size();
}

// The kinds of command word that command() handles itself rather than looking up as macros.
enum class Builtin : uint8_t {
  verb,
  begin,
  end,
  newcommand,
  providecommand,
  def,
  let,
  mathOperator,
  newenvironment,
  input,
  import,
  string,
};

// Several words share one handler, so `\newcommand` and `\renewcommand` both overwrite, and
// `\edef` stores its body unexpanded like `\def`.
const std::unordered_map<Text, Builtin> &builtins() {
  static const std::unordered_map<Text, Builtin> table = {
      {"verb", Builtin::verb},
      {"lstinline", Builtin::verb},
      {"begin", Builtin::begin},
      {"end", Builtin::end},
      {"newcommand", Builtin::newcommand},
      {"renewcommand", Builtin::newcommand},
      {"NewDocumentCommand", Builtin::newcommand},
      {"providecommand", Builtin::providecommand},
      {"def", Builtin::def},
      {"gdef", Builtin::def},
      {"edef", Builtin::def},
      {"xdef", Builtin::def},
      {"let", Builtin::let},
      {"DeclareMathOperator", Builtin::mathOperator},
      {"newenvironment", Builtin::newenvironment},
      {"renewenvironment", Builtin::newenvironment},
      {"input", Builtin::input},
      {"include", Builtin::input},
      {"subfile", Builtin::input},
      {"import", Builtin::import},
      {"subimport", Builtin::import},
      {"string", Builtin::string},
  };
  return table;
}

// Environments whose contents begin() copies unread, up to their own `\end`.
constexpr Text kVerbatimLike[] = {"verbatim", "verbatim*", "Verbatim", "BVerbatim",
                                  "lstlisting", "minted", "alltt", "comment"};

// When fallback is set, the first of the params is optional and read from brackets. The views own
// nothing.
struct Macro {
  std::optional<Text> fallback;  // the first parameter's default
  Text body;
  size_t params = 0;
};

// Works like Macro for the begin code; the end code takes no arguments.
struct Environment {
  std::optional<Text> fallback;
  Text begin;
  Text end;
  size_t params = 0;
};

// A text being read and how far reading has come. The path is set only for included files;
// include() relies on that to count open files and spot cycles.
struct Frame {
  Text text;
  size_t pos = 0;
  Text path;
  bool done() const { return pos >= text.size(); }
};

// Holds the state of one expansion. The loader and limits are kept by reference and must outlive
// it.
class Expander {
 public:
  Expander(std::pmr::memory_resource *arena, Text source, Loader &loader, const ExpandLimits &limits)
      : arena_(arena),
        loader_(loader),
        limits_(limits),
        // The output outlives the expander: it lives in the arena, whose
        // release frees its bytes.
        out_(*new (arena->allocate(sizeof(std::pmr::string), alignof(std::pmr::string))) std::pmr::string(arena)),
        frames_(arena),
        macros_(arena),
        environments_(arena),
        includes_(arena) {
    // The source carries no path, so it does not count as an open file.
    frames_.push_back(Frame{source, 0, {}});
    // Most documents come out about as long as they went in.
    out_.reserve(std::min(source.size() + source.size() / 8 + 64, limits.output + 1));
  }

  Text run();

 private:
  // The reference is good only until frames_ grows or shrinks, so handlers finish with their frame
  // before pushing another.
  Frame &top() { return frames_.back(); }
  // The output may hold one byte more than the limit; that extra byte is the sign that the limit
  // was passed.
  bool fits() const { return out_.size() <= limits_.output; }
  void copy(Text text);
  bool charge(size_t bytes);
  std::optional<Text> argument(Frame &f);
  std::optional<Text> bracket(Frame &f);
  void skipBlanks(Frame &f) {
    while (!f.done() && blank(f.text[f.pos])) ++f.pos;
  }
  void skipWhite(Frame &f) {
    while (!f.done() && white(f.text[f.pos])) ++f.pos;
  }
  std::optional<size_t> count(Frame &f);
  bool canExpand() const { return expansions_ < limits_.expansions && frames_.size() < limits_.frames; }

  void command(size_t start, Text name);
  void verb(size_t start);
  void unexpanded(size_t start);
  void begin(size_t start);
  void end(size_t start);
  void defineCommand(bool provide);
  void definePrimitive();
  void alias();
  void mathOperator();
  void defineEnvironment();
  void includeByName();
  void includeByFolder();
  void include(Text name);
  struct Included {
    Text path;
    Text text;  // the body, without a preamble of its own
  };
  // A null pointer means no lookup was allowed; a pointer to an empty optional means the lookup
  // was made and found nothing.
  const std::optional<Included> *included(Text name);
  void missing(Text name);
  void useMacro(const Macro &macro);
  void useEnvironment(const Environment &env);
  bool readArguments(std::optional<Text> fallback, size_t params, bool dropFrames, Text (&args)[9]);
  Text keep(Text text);

  std::pmr::memory_resource *arena_;
  Loader &loader_;
  const ExpandLimits &limits_;
  std::pmr::string &out_;
  std::pmr::vector<Frame> frames_;
  std::pmr::unordered_map<Text, Macro> macros_;
  std::pmr::unordered_map<Text, Environment> environments_;
  std::pmr::unordered_map<Text, std::optional<Included>> includes_;
  size_t expansions_ = 0;
  size_t work_ = 0;
  size_t wordEnd_ = Text::npos;  // the output's length after the last command word copied
  bool cut_ = false;  // text was dropped at the output limit
};

// The tables hold views, so text built in a local string must be copied here before it is stored.
Text Expander::keep(Text text) {
  if (text.empty()) return {};
  auto *bytes = static_cast<char *>(arena_->allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

// Output is capped: nothing is appended once the limit has been passed.
void Expander::copy(Text text) {
  // A command word copied from one frame and letters from the next (the
  // text after a macro use, or a body after the word before the use) are
  // two tokens in TeX: a blank keeps them from reading as one word.
  if (out_.size() == wordEnd_ && !text.empty() && letter(text.front()) && fits()) out_ += ' ';
  // With a limit of 100 and 98 bytes written, room is 3: a 10-byte text brings the output to 101,
  // fits() turns false and cut_ is set.
  size_t room = fits() ? limits_.output + 1 - out_.size() : 0;
  if (text.size() > room) cut_ = true;
  out_.append(text.substr(0, std::min(text.size(), room)));
}

bool Expander::charge(size_t bytes) {
  if (work_ + bytes > limits_.work) {
    // A refused charge also fills the budget, so later checks of work_ fail as well, even where
    // the caller ignored the result. With 90 of 100 used, a charge of 20 leaves 100.
    work_ = limits_.work;
    return false;
  }
  work_ += bytes;
  return true;
}

// Reads one argument the TeX way: a group without its braces, a command with its backslash, or a
// single character. Returns none at the end of the frame or at a `}`, which is left in place
// because it closes a group around the use.
std::optional<Text> Expander::argument(Frame &f) {
  while (!f.done() && wide(f.text[f.pos])) ++f.pos;
  if (f.done() || f.text[f.pos] == '}') return std::nullopt;
  size_t start = f.pos;
  char c = f.text[start];
  if (c == '{') {
    // An unclosed group runs to the end of the frame, and all of that becomes the argument.
    size_t close = closing(f.text, start, '{', '}');
    charge(close - start);
    f.pos = close < f.text.size() ? close + 1 : f.text.size();
    return f.text.substr(start + 1, close - start - 1);
  }
  if (c == '\\') {
    size_t e = start + 1;
    if (e < f.text.size() && letter(f.text[e])) {
      while (e < f.text.size() && letter(f.text[e])) ++e;
    } else if (e < f.text.size()) {
      // The whole character: one byte of it would leave the rest of a
      // multi-byte character stranded in the text.
      e += utf8Length(f.text, e);
    }
    f.pos = e;
    return f.text.substr(start, e - start);
  }
  f.pos += utf8Length(f.text, start);
  return f.text.substr(start, f.pos - start);
}

// A bracket group after white space, when one follows.
std::optional<Text> Expander::bracket(Frame &f) {
  // White space is skipped on a local index, so f.pos stays where it was when no bracket follows.
  size_t p = f.pos;
  while (p < f.text.size() && white(f.text[p])) ++p;
  if (p >= f.text.size() || f.text[p] != '[') return std::nullopt;
  size_t close = closing(f.text, p, '[', ']');
  charge(close - p);
  f.pos = close < f.text.size() ? close + 1 : f.text.size();
  return f.text.substr(p + 1, close - p - 1);
}

// None means there was no bracket at all, and callers then look for no default. A group that is
// not a usable number counts as 0, and larger counts are cut to the nine parameters TeX allows:
// `[2]` gives 2, `[12]` gives 9, `[300]` and `[x]` give 0.
std::optional<size_t> Expander::count(Frame &f) {
  std::optional<Text> group = bracket(f);
  if (!group) return std::nullopt;
  Text digits = trimWhite(*group);
  size_t n = 0;
  bool ok = !digits.empty() && digits.size() <= 3;
  for (char c : digits) ok = ok && c >= '0' && c <= '9';
  if (ok)
    for (char c : digits) n = n * 10 + size_t(c - '0');
  if (!ok || n > 255) n = 0;
  return std::min<size_t>(n, 9);
}

Text Expander::run() {
  for (;;) {
    while (!frames_.empty() && top().done()) frames_.pop_back();
    if (frames_.empty() || !fits()) break;
    Frame &f = top();
    // Only a comment or a backslash needs attention, so the text before it is copied in one go.
    size_t stop = f.text.find_first_of("%\\", f.pos);
    if (stop == Text::npos) stop = f.text.size();
    copy(f.text.substr(f.pos, stop - f.pos));
    f.pos = stop;
    if (f.done()) continue;
    // A comment is copied with its line end and never scanned, so commands inside it neither
    // expand nor define anything.
    if (f.text[stop] == '%') {
      size_t lf = f.text.find('\n', stop);
      f.pos = lf == Text::npos ? f.text.size() : lf + 1;
      copy(f.text.substr(stop, f.pos - stop));
      continue;
    }
    // A backslash that ends its frame is copied alone; it does not join with text from the frame
    // below.
    if (stop + 1 >= f.text.size()) {
      copy("\\");
      f.pos = f.text.size();
      continue;
    }
    // A control symbol is copied together with its character, so the `%` in `\%` starts no comment
    // and the second half of `\\` starts no command.
    if (!letter(f.text[stop + 1])) {
      size_t n = 1 + utf8Length(f.text, stop + 1);
      copy(f.text.substr(stop, n));
      f.pos = stop + n;
      continue;
    }
    size_t e = stop + 1;
    while (e < f.text.size() && letter(f.text[e])) ++e;
    Text name = f.text.substr(stop + 1, e - stop - 1);
    f.pos = e;
    command(stop, name);
  }
  if (cut_ || !fits()) {
    // Cut short: say so where the text stops.
    out_.resize(std::min(out_.size(), limits_.output));
    out_ += kNotReadNote;
  }
  return Text(out_);
}

// On entry the top frame stands just after the name, and `start` is its backslash. Built-in words
// are matched first, so a document's redefinition of one is stored but not used.
void Expander::command(size_t start, Text name) {
  // The shortest word in the table has 3 letters and the longest, DeclareMathOperator, has 19, so
  // other lengths skip the lookup.
  if (name.size() >= 3 && name.size() <= 19) {
    auto it = builtins().find(name);
    if (it != builtins().end()) {
      switch (it->second) {
        case Builtin::verb: verb(start); return;
        case Builtin::begin: begin(start); return;
        case Builtin::end: end(start); return;
        case Builtin::newcommand: defineCommand(false); return;
        case Builtin::providecommand: defineCommand(true); return;
        case Builtin::def: definePrimitive(); return;
        case Builtin::let: alias(); return;
        case Builtin::mathOperator: mathOperator(); return;
        case Builtin::newenvironment: defineEnvironment(); return;
        case Builtin::input: includeByName(); return;
        case Builtin::import: includeByFolder(); return;
        case Builtin::string: unexpanded(start); return;
      }
    }
  }
  auto it = macros_.find(name);
  if (it != macros_.end() && canExpand() && work_ < limits_.work) {
    useMacro(it->second);
    return;
  }
  Frame &f = top();
  // Unknown words are copied as written, and so are known macros once a limit is reached.
  copy(f.text.substr(start, f.pos - start));
  // Lets copy() put a blank before letters that arrive next from another frame.
  wordEnd_ = out_.size();
}

// Steps over an optional star and bracket options, takes the next character as the delimiter and
// copies through its partner: `\verb|a%b|` goes out whole, so run() never sees the `%`.
void Expander::verb(size_t start) {
  Frame &f = top();
  if (!f.done() && f.text[f.pos] == '*') ++f.pos;
  if (!f.done() && f.text[f.pos] == '[') {
    size_t close = closing(f.text, f.pos, '[', ']');
    f.pos = close < f.text.size() ? close + 1 : f.text.size();
  }
  size_t endAt = f.text.size();
  if (!f.done()) {
    char c = f.text[f.pos];
    // A brace delimiter is matched by nesting, other characters by their next occurrence.
    if (c == '{' || c == '}') {
      endAt = closing(f.text, f.pos, '{', '}');
    } else {
      size_t next = f.text.find(c, f.pos + 1);
      endAt = next == Text::npos ? f.text.size() : next;
    }
  }
  f.pos = std::min(endAt + 1, f.text.size());
  copy(f.text.substr(start, f.pos - start));
}

// \string names the control sequence after it: copied, never expanded.
void Expander::unexpanded(size_t start) {
  Frame &f = top();
  skipBlanks(f);
  std::optional<Text> named;
  // Only a control sequence is taken along; other text after `\string` is left for the normal
  // scan.
  if (!f.done() && f.text[f.pos] == '\\') named = argument(f);
  copy(f.text.substr(start, f.pos - start));
  if (!named || letter(named->back())) wordEnd_ = out_.size();
}

void Expander::begin(size_t start) {
  Frame &f = top();
  std::optional<Text> name = argument(f);
  if (!name) {
    copy(f.text.substr(start, f.pos - start));
    return;
  }
  for (Text v : kVerbatimLike) {
    if (*name != v) continue;
    std::pmr::string marker("\\end{", arena_);
    marker += *name;
    marker += '}';
    // The match is literal, so inner commands and comments have no effect. Without the closing
    // marker, the rest of the frame is copied.
    size_t at = f.text.find(marker, f.pos);
    size_t to = at == Text::npos ? f.text.size() : at + marker.size();
    copy("\\begin{");
    copy(*name);
    copy("}");
    copy(f.text.substr(f.pos, to - f.pos));
    f.pos = to;
    return;
  }
  auto it = environments_.find(*name);
  if (it != environments_.end() && canExpand() && work_ < limits_.work) {
    useEnvironment(it->second);
    return;
  }
  // argument() has already passed the name and dropped its braces, so the command is written out
  // anew: `\begin {x}` becomes `\begin{x}`.
  copy("\\begin{");
  copy(*name);
  copy("}");
}

// Does not check that a matching `\begin` came before. A known environment's end code is pushed as
// stored, without substitution, so no work is charged for it.
void Expander::end(size_t start) {
  Frame &f = top();
  std::optional<Text> name = argument(f);
  if (!name) {
    copy(f.text.substr(start, f.pos - start));
    return;
  }
  auto it = environments_.find(*name);
  if (it != environments_.end() && canExpand()) {
    ++expansions_;
    frames_.push_back(Frame{it->second.end, 0, {}});
    return;
  }
  copy("\\end{");
  copy(*name);
  copy("}");
}

// Reads the star, name, count, default and body in that order. The default is looked for only
// after a count, since a bracket there has no other meaning.
void Expander::defineCommand(bool provide) {
  Frame &f = top();
  skipBlanks(f);
  if (!f.done() && f.text[f.pos] == '*') ++f.pos;
  std::optional<Text> name = argument(f);
  if (!name) return;
  Text key = commandName(*name);
  std::optional<size_t> params = count(f);
  std::optional<Text> fallback;
  if (params) fallback = bracket(f);
  std::optional<Text> body = argument(f);
  if (!body) return;
  // An argument specification (`{m O}`) followed by the body.
  size_t p = f.pos;
  while (p < f.text.size() && white(f.text[p])) ++p;
  // `{m O{} m}` holds only specification characters and another group follows, so it is counted as
  // 3 parameters and the next group becomes the body.
  if (p < f.text.size() && f.text[p] == '{' && body->find_first_not_of("mO{} ") == Text::npos) {
    size_t n = 0;
    for (char c : *body) n += c == 'm' || c == 'O';
    params = std::min<size_t>(n, 9);
    body = argument(f);
    if (!body) return;
  }
  // Checked only after the whole definition has been read, so a skipped `\providecommand` leaves
  // none of its text in the output.
  if (provide && macros_.count(key)) return;
  macros_.insert_or_assign(key, Macro{fallback, *body, params.value_or(0)});
}

// The parameter count comes from the `#` signs between the name and the first brace:
// `\def\add#1#2{#1+#2}` has two. Other text in that stretch is passed over and not kept.
void Expander::definePrimitive() {
  Frame &f = top();
  skipBlanks(f);
  if (f.done() || f.text[f.pos] != '\\') return;
  size_t s = f.pos + 1;
  if (s >= f.text.size()) {
    f.pos = s;
    return;
  }
  size_t e = s;
  if (letter(f.text[e])) {
    while (e < f.text.size() && letter(f.text[e])) ++e;
  } else {
    e += utf8Length(f.text, e);
  }
  Text name = f.text.substr(s, e - s);
  f.pos = e;
  size_t brace = f.text.find('{', f.pos);
  if (brace == Text::npos) return;
  size_t hashes = 0;
  for (size_t i = f.pos; i < brace; ++i) hashes += f.text[i] == '#';
  f.pos = brace;
  std::optional<Text> body = argument(f);
  if (!body) return;
  macros_.insert_or_assign(name, Macro{std::nullopt, *body, std::min<size_t>(hashes, 9)});
}

void Expander::alias() {
  Frame &f = top();
  std::optional<Text> fresh = argument(f);
  if (!fresh) return;
  skipBlanks(f);
  if (!f.done() && f.text[f.pos] == '=') ++f.pos;
  std::optional<Text> target = argument(f);
  if (!target) return;
  Text key = commandName(*fresh);
  auto it = macros_.find(commandName(*target));
  if (it != macros_.end()) {
    // The alias takes the definition as it stands now, so redefining the target later does not
    // change it.
    Macro copy = it->second;
    macros_.insert_or_assign(key, copy);
    return;
  }
  // A target that is no macro becomes a body holding the command itself. The blank after it ends
  // the word, so letters after a use of the alias stay separate.
  std::pmr::string body(*target, arena_);
  body += ' ';
  macros_.insert_or_assign(key, Macro{std::nullopt, keep(body), 0});
}

void Expander::mathOperator() {
  Frame &f = top();
  skipBlanks(f);
  bool starred = !f.done() && f.text[f.pos] == '*';
  if (starred) ++f.pos;
  std::optional<Text> name = argument(f);
  if (!name) return;
  std::optional<Text> text = argument(f);
  if (!text) return;
  // `\DeclareMathOperator*{\argmax}{arg\,max}` stores the body `\operatorname*{arg\,max}`, so a
  // use is expanded like any macro without parameters.
  std::pmr::string body("\\operatorname", arena_);
  if (starred) body += '*';
  body += '{';
  body += *text;
  body += '}';
  macros_.insert_or_assign(commandName(*name), Macro{std::nullopt, keep(body), 0});
}

// Takes the same parts as a command definition, but with two bodies. Without begin code nothing is
// stored; missing end code is stored as empty.
void Expander::defineEnvironment() {
  Frame &f = top();
  skipBlanks(f);
  if (!f.done() && f.text[f.pos] == '*') ++f.pos;
  std::optional<Text> name = argument(f);
  if (!name) return;
  std::optional<size_t> params = count(f);
  std::optional<Text> fallback;
  if (params) fallback = bracket(f);
  std::optional<Text> beginCode = argument(f);
  if (!beginCode) return;
  std::optional<Text> endCode = argument(f);
  environments_.insert_or_assign(*name, Environment{fallback, *beginCode, endCode.value_or(Text()), params.value_or(0)});
}

// Fills args from the input after the use; a missing argument becomes empty. Returns false once
// the work budget is spent, which tells the caller not to substitute.
bool Expander::readArguments(std::optional<Text> fallback, size_t params, bool dropFrames, Text (&args)[9]) {
  size_t first = 0;
  if (fallback && params > 0) {
    std::optional<Text> given = bracket(top());
    // A bracket group in the input wins over the default, even when it is empty.
    args[0] = given ? *given : *fallback;
    first = 1;
  }
  for (size_t i = first; i < params; ++i) {
    for (;;) {
      // Arguments may lie beyond the end of a macro body: if `\x` stands for `\bold`, then in
      // `\x{a}` the group is in the frame below. Finished frames are dropped to reach it, but the
      // last one stays so that top() remains valid. The frame is fetched again each round because
      // popping ends the old reference.
      Frame &f = top();
      while (!f.done() && wide(f.text[f.pos])) ++f.pos;
      if (!f.done() || !dropFrames || frames_.size() == 1) break;
      frames_.pop_back();
    }
    args[i] = argument(top()).value_or(Text());
  }
  return work_ < limits_.work;
}

void Expander::useMacro(const Macro &macro) {
  ++expansions_;
  // Blanks after a command word belong to the word in TeX and are not output.
  skipBlanks(top());
  Text args[9];
  Macro m = macro;  // the table may grow while arguments are read
  bool withinBudget = readArguments(m.fallback, m.params, true, args);
  // No more than the output can still take is worth building, plus the one byte that shows the
  // limit was passed.
  size_t room = limits_.output + 1 - std::min(out_.size(), limits_.output + 1);
  Text body = withinBudget ? substitute(arena_, m.body, args, m.params, room) : Text();
  // A body without `#` comes back as the same view, so nothing was built and nothing is charged.
  if (withinBudget && body.data() != m.body.data()) charge(body.size());
  frames_.push_back(Frame{body, 0, {}});
}

void Expander::useEnvironment(const Environment &env) {
  ++expansions_;
  Text args[9];
  Environment e = env;
  // Frames are not dropped here: the arguments must stand in the same frame as the `\begin`.
  bool withinBudget = readArguments(e.fallback, e.params, false, args);
  size_t room = limits_.output + 1 - std::min(out_.size(), limits_.output + 1);
  Text body = withinBudget ? substitute(arena_, e.begin, args, e.params, room) : Text();
  if (withinBudget && body.data() != e.begin.data()) charge(body.size());
  frames_.push_back(Frame{body, 0, {}});
}

// Accepts both `\input{name}` and the plain TeX form `\input name`, where the name ends at white
// space or a `%`.
void Expander::includeByName() {
  Frame &f = top();
  size_t p = f.pos;
  while (p < f.text.size() && white(f.text[p])) ++p;
  if (p < f.text.size() && f.text[p] == '{') {
    f.pos = p;
    include(argument(f).value_or(Text()));
    return;
  }
  skipBlanks(f);
  size_t s = f.pos;
  while (!f.done() && !wide(f.text[f.pos]) && f.text[f.pos] != '%') ++f.pos;
  include(f.text.substr(s, f.pos - s));
}

void Expander::includeByFolder() {
  Frame &f = top();
  std::optional<Text> folder = argument(f);
  if (!folder) return;
  std::optional<Text> file = argument(f);
  if (!file) return;
  std::pmr::string name(*folder, arena_);
  // `\import{ch}{one}` asks for `ch/one`; an empty folder adds no slash, so the name stays
  // relative.
  if (!name.empty() && name.back() != '/') name += '/';
  name += *file;
  include(keep(name));
}

// Writes a marker command where the file would have gone. Braces are left out of the name so that
// the marker's own group stays balanced.
void Expander::missing(Text name) {
  copy("\\LumardMissingFile{");
  for (char c : name)
    if (c != '{' && c != '}') copy(Text(&c, 1));
  copy("}");
}

void Expander::include(Text name) {
  size_t open = 0;
  // Counts the files being read right now, not those already finished, so this bounds nesting
  // depth.
  for (const Frame &f : frames_) open += !f.path.empty();
  if (open >= limits_.openFiles) return missing(name);
  const std::optional<Included> *file = included(name);
  if (!file || !*file) return missing(name);
  for (const Frame &f : frames_)
    if (f.path == (*file)->path) return missing(name);
  // Every include is read again, its definitions rescanned: the work
  // budget bounds them like the substitutions it stands for.
  if (!charge((*file)->text.size() + name.size())) return missing(name);
  frames_.push_back(Frame{(*file)->text, 0, (*file)->path});
}

// The body of the file a name includes, looked up once per name: a
// document may include the same file hundreds of thousands of times. None
// once the work budget or the lookups are spent (nothing more is read then).
const std::optional<Expander::Included> *Expander::included(Text name) {
  // Failed lookups are remembered too, so a missing file is not searched for again under the same
  // name.
  if (auto known = includes_.find(name); known != includes_.end()) return &known->second;
  if (work_ >= limits_.work || includes_.size() >= limits_.lookups) return nullptr;
  static constexpr Text kTex[] = {".tex"};
  std::optional<Included> body;
  if (std::optional<Loaded> file = loader_.read(name, kTex)) {
    Text text = file->text;
    // A file that is a full document gives only what lies between `\begin{document}` (16 bytes)
    // and its last `\end{document}`; definitions in its preamble are not read.
    if (size_t at = text.find("\\begin{document}"); at != Text::npos) {
      text.remove_prefix(at + 16);
      if (size_t last = text.rfind("\\end{document}"); last != Text::npos) text = text.substr(0, last);
    }
    body = Included{file->path, text};
  }
  // The key is copied so that it does not depend on the caller's text. Elements of an
  // unordered_map stay put when it grows, so the pointer remains good.
  return &includes_.emplace(keep(name), body).first->second;
}

}  // namespace

std::string_view substitute(std::pmr::memory_resource *arena, std::string_view body,
                            const std::string_view (&arguments)[9], size_t count, size_t cap) {
  // Callers compare data pointers to learn whether a new text was built, so the body must come
  // back as the same view here.
  if (body.find('#') == std::string_view::npos) return body;
  bool argumentEndsInWord[9] = {};
  for (size_t k = 0; k < count && k < 9; ++k) argumentEndsInWord[k] = endsInCommandWord(arguments[k]);
  // The size first, so nothing past the cap is ever allocated.
  size_t size = 0;
  // The first pass only measures and stops once past the cap; the second fills. For `#1+#2` with
  // `a` and `bc` the pieces add up to 4 bytes.
  forEachPiece(body, arguments, count, argumentEndsInWord, [&](Text piece) {
    size += piece.size();
    return size <= cap;
  });
  std::pmr::string out(arena);
  out.reserve(std::min(size, cap));
  forEachPiece(body, arguments, count, argumentEndsInWord, [&](Text piece) {
    // The last piece is cut to what the cap still allows, so the result may end in the middle of
    // an argument.
    out.append(piece.substr(0, cap - out.size()));
    return out.size() < cap;
  });
  if (out.empty()) return {};
  auto *bytes = static_cast<char *>(arena->allocate(out.size(), 1));
  std::memcpy(bytes, out.data(), out.size());
  return {bytes, out.size()};
}

std::string_view expand(std::pmr::memory_resource *arena, std::string_view source, Loader &loader,
                        const ExpandLimits &limits) {
  // The expander itself ends with this call; the returned text stays in the arena.
  Expander expander(arena, source, loader, limits);
  return expander.run();
}

}  // namespace lumard::latex
