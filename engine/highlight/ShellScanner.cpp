// Shell scripts and terminal sessions: prompts, commands, options,
// variables, quoting and the shell's keywords.
#include "engine/highlight/Scanner.h"
#include "engine/highlight/WordSet.h"

namespace lumard {

using namespace chars;

namespace {

bool isQuote(char16_t c) { return c == u'\'' || c == u'"'; }

const WordSet &shellKeywords() {
  // Built on the first call and shared by later ones.
  static const WordSet words(
      "if then else elif fi for while until do done case esac in function select time return exit break continue "
      "local export readonly declare typeset unset shift source alias set trap eval exec");
  return words;
}

// Keywords after which the next word is a command again.
bool opensCommand(std::u16string_view word) {
  // After "if" the next word is coloured as a command, as grep is in "if grep"; after "for" it is
  // not.
  static const WordSet words("then do else elif if while until time exec !");
  return words.contains(word);
}

// A quote ends a command word too: it opens a string of its own.
bool endsCommandWord(char16_t c) {
  return isBlank(c) || isNewline(c) || c == u';' || c == u'|' || c == u'&' || c == u')' || c == u'=' ||
         c == u'<' || c == u'>' || isQuote(c);
}

}  // namespace

// Two flags carry the state: lineStart holds until the first non-blank unit of a line, and command
// says that the next word names a command. In "FOO=1 ls -l", FOO becomes a variable and leaves
// command set, 1 a number, ls a function that clears command, and -l an option.
void Scanner::shell() {
  bool lineStart = true;
  bool command = true;
  // An option: "-" after a blank, before a name or another "-".
  auto option = [this](size_t start) {
    // On false pos has not moved, so the caller can try numberOrName from the same start. The scan
    // stops at "=", so "--color=auto" colours "--color" alone.
    const char16_t next = at(start + 1);
    if (start == 0 || !isBlank(text[start - 1]) || !(isNameStart(next) || next == u'-')) return false;
    while (pos < text.size() && !isBlank(text[pos]) && !isNewline(text[pos]) && text[pos] != u'=') ++pos;
    mark(start, TextRole::type);
    return true;
  };
  // Handles what is left once the other cases have declined, and moves pos by at least one unit on
  // each path, which keeps the main loop going.
  auto numberOrName = [this, &command](size_t start) {
    const char16_t c = text[start];
    const char16_t before = start > 0 ? text[start - 1] : 0;
    if (start > 0 && startsNumber() && (isBlank(before) || before == u'=')) {
      while (pos < text.size() && (isDigit(text[pos]) || text[pos] == u'.')) ++pos;
      const char16_t after = at(pos);
      // The digits are passed over either way but coloured only when they stand alone: "10" is a
      // number, while the 10 of "10M" and the 2 of "2>file" stay plain.
      if (atEnd() || isBlank(after) || isNewline(after) || after == u';') mark(start, TextRole::number);
      return;
    }
    if (!isNameStart(c)) {
      ++pos;
      return;
    }
    const std::u16string_view word = identifier();
    // Catches assignments that follow a command word, such as PATH in "export PATH=x".
    if (at(pos) == u'=' && (start == 0 || isBlank(before))) {
      mark(start, TextRole::variable);
      ++pos;
    } else if (word == u"in" || word == u"done" || word == u"fi" || word == u"esac") {
      mark(start, TextRole::keyword);
      command = false;
    } else if (word == u"do" || word == u"then") {
      mark(start, TextRole::keyword);
      command = true;
    }
  };

  while (pos < text.size()) {
    const char16_t c = text[pos];
    if (isBlank(c)) {
      ++pos;
      continue;
    }
    if (isNewline(c)) {
      command = !(pos > 0 && text[pos - 1] == u'\\');  // a continued line goes on with its command
      ++pos;
      lineStart = true;
      continue;
    }
    const bool wasLineStart = lineStart;
    lineStart = false;
    const size_t start = pos;
    const char16_t next = at(pos + 1);

    // The blank after the sign tells a prompt from a variable: "$ ls" starts with a prompt,
    // "$HOME" does not.
    if (wasLineStart && (c == u'$' || c == u'%' || c == u'>') && isBlank(next)) {
      ++pos;  // a prompt
      mark(start, TextRole::comment);
      command = true;
    } else if (c == u'&' || c == u'(' || c == u';' || c == u'`' || c == u'|') {
      // These separate commands or open a nested one, so a command name is expected next. They get
      // no colour.
      ++pos;
      command = true;
    } else if (c == u'\\' && isQuote(next)) {
      pos += 2;  // an escaped quote opens no string
    } else if (c == u'$' && isQuote(next)) {
      ++pos;  // $'…' and $"…": the string starts at the quote, escapes and all
      // The delimiter is the quote found at pos, so one call serves both kinds. The "$" itself
      // stays uncoloured.
      string(text.substr(pos, 1), true, true);
      command = false;
    } else if (c == u'$') {
      // A variable standing where a command name could be takes its place, so the next word is an
      // argument. The "$(" case below sets the flag again, because a command begins inside it.
      command = false;
      if (pos + 1 >= text.size()) {
        pos = text.size();
      } else if (next == u'(') {
        pos += 2;
        command = true;
      } else if (next == u'{') {
        // The span includes the closing "}" when it is on the same line, and otherwise stops
        // before the newline.
        size_t end = pos + 2;
        while (end < text.size() && text[end] != u'}' && !isNewline(text[end])) ++end;
        pos = end < text.size() && text[end] == u'}' ? end + 1 : end;
      } else if (isNameStart(next)) {
        ++pos;
        identifier();
      } else {
        // Names of one character, such as "$1" and "$?".
        pos += 2;
      }
      mark(start, TextRole::variable);
    } else if (c == u'\'') {
      // A backslash has no meaning in single quotes, so the next quote closes the string, on
      // whichever line it is.
      const size_t close = text.find(u'\'', pos + 1);
      pos = close == std::u16string_view::npos ? text.size() : close + 1;
      mark(start, TextRole::string);
      command = false;
    } else if (c == u'"') {
      string(u"\"", true, true);
      command = false;
    } else if (c == u'#' && (pos == 0 || isBlank(text[pos - 1]) || isNewline(text[pos - 1]))) {
      // A "#" inside a word, as in "a#b", opens no comment.
      skipToLineEnd();
      mark(start, TextRole::comment);
    } else if (command && (isNameStart(c) || c == u'.' || c == u'/' || c == u'~')) {
      // Stays true while the word has name characters only, since just such a word can be assigned
      // to: "a=1" is an assignment, "./a=1" a command followed by "=".
      bool name = true;
      for (; pos < text.size() && !endsCommandWord(text[pos]); ++pos) {
        if (!isNameChar(text[pos])) name = false;
        if (text[pos] == u'\\' && isQuote(at(pos + 1))) ++pos;  // an escaped quote stays in the word
      }
      const std::u16string_view word = text.substr(start, pos - start);
      if (at(pos) == u'=' && name) {
        mark(start, TextRole::variable);  // an assignment; a command may follow
        ++pos;
      } else if (shellKeywords().contains(word)) {
        mark(start, TextRole::keyword);
        command = opensCommand(word);
      } else {
        mark(start, TextRole::function);
        command = false;
      }
    } else if (c == u'-' && pos == 0 && command) {
      ++pos;
    } else if (c == u'-' && pos > 0) {
      // The order matters: option must look first, as numberOrName would step over the dash.
      if (!option(start)) numberOrName(start);
    } else {
      numberOrName(start);
    }
  }
}

}  // namespace lumard
