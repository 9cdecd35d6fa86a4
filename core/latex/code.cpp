// Text that is copied rather than converted: inline verbatim as code spans,
// verbatim and listing environments as fenced code blocks, pictures as
// their source in a collapsed block, and links.
#include <string>

#include "latex/reader.h"

namespace lumard::latex {

namespace {

// Callers make their fence one backtick longer than this, so no run inside the text can close it.
size_t longestBacktickRun(Text text) {
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

Text trimmed(Text t, Text bytes) {
  while (!t.empty() && bytes.find(t.front()) != Text::npos) t.remove_prefix(1);
  while (!t.empty() && bytes.find(t.back()) != Text::npos) t.remove_suffix(1);
  return t;
}

// The body's lines, each without its trailing carriage returns.
template <typename Write>
void eachLine(Text body, Write write) {
  // As the test is <=, an empty body still writes one empty line, and "a\n" writes "a" and then an
  // empty line. codeBlock() drops the last line feed for that reason.
  for (size_t from = 0; from <= body.size();) {
    size_t lf = body.find('\n', from);
    if (lf == Text::npos) lf = body.size();
    Text line = body.substr(from, lf - from);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    write(line);
    from = lf + 1;
  }
}

}  // namespace

void codeSpan(Buffer &buffer, Text text) {
  std::string fence(longestBacktickRun(text) + 1, '`');
  // A backtick at either edge would merge with the fence. Markdown strips one space from each side
  // of a padded span, so the padding also preserves a leading space of the text.
  bool pad = !text.empty() && (text.front() == '`' || text.front() == ' ' || text.back() == '`');
  buffer += fence;
  if (pad) buffer += ' ';
  // Line feeds become spaces, since a blank line inside the text would end the paragraph and with
  // it the span.
  for (char c : text) buffer += c == '\n' ? ' ' : c;
  if (pad) buffer += ' ';
  buffer += fence;
}

void Reader::code(Text text) {
  Buffer span(arena);
  codeSpan(span, text);
  raw(span);
}

// The text from `pos` to the end marker of `name` (or the end of the
// text); `pos` moves past the marker.
static Text verbatimBody(Reader &r, Text name) {
  std::pmr::string marker("\\end{", r.arena);
  marker += name;
  marker += '}';
  // The search is cut at r.end, so a marker beyond the current range isn't found. The prefix
  // starts at 0, which keeps the positions valid for source_.
  size_t at = r.source_.substr(0, r.end).find(marker, r.pos);
  size_t stop = at == Text::npos ? r.end : at;
  Text body = r.source_.substr(r.pos, stop - r.pos);
  r.pos = at == Text::npos ? r.end : at + marker.size();
  return body;
}

// The language comes from minted's argument or from a language= option. These must be read before
// verbatimBody(), which takes everything from pos on as code.
void Reader::codeBlock(Text name) {
  Text language;
  if (name == "minted") {
    optional();
    if (std::optional<Range> arg = argument()) language = slice(*arg);
  } else if (std::optional<Range> options = optional()) {
    Text list = slice(*options);
    for (size_t from = 0; from <= list.size();) {
      size_t comma = list.find(',', from);
      if (comma == Text::npos) comma = list.size();
      Text option = list.substr(from, comma - from);
      from = comma + 1;
      size_t eq = option.find('=');
      if (eq == Text::npos || trimmed(option.substr(0, eq), "\t\n ") != "language") continue;
      // Braces are trimmed too, so language={Python} gives Python. A later language option
      // overrides an earlier one.
      language = trimmed(option.substr(eq + 1), "\t\n {}");
    }
  }
  Text body = verbatimBody(*this, name);
  size_t lf = body.find('\n');
  // The rest of the \begin line is dropped only if blank; code that starts on that line is kept.
  if (lf != Text::npos && body.substr(0, lf).find_first_not_of(" \t\r") == Text::npos) body.remove_prefix(lf + 1);
  while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.remove_suffix(1);
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);

  // A fenced block needs lines of its own, which captured text can't provide, so the code becomes
  // an inline span there.
  if (capturing()) {
    code(body);
    return;
  }
  par();
  gap();
  std::string fence(std::max<size_t>(longestBacktickRun(body) + 1, 3), '`');
  // A backtick or control character in the language would break the
  // fence line and let the code be read as Markdown.
  Buffer open(arena);
  open += fence;
  for (char c : language) {
    auto b = uint8_t(c);
    if (c == '`' || b < 0x20 || b == 0x7F) continue;
    open += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  writeLine(open);
  eachLine(body, [&](Text line) { writeLine(line); });
  writeLine(fence);
  pendingBlank = true;
}

// The picture isn't drawn: its source is shown in a collapsed block, or just a short placeholder
// while text is being captured.
void Reader::tikz(Text name) {
  Text body = verbatimBody(*this, name);
  if (capturing()) {
    raw("[figure]");
    return;
  }
  par();
  gap();
  writeLine("<details>");
  Text kind = name == "picture" ? "LaTeX picture" : name == "forest" ? "Forest tree" : "TikZ";
  Buffer summary(arena);
  summary += "<summary>";
  summary += kind;
  summary += " figure (not rendered)</summary>";
  writeLine(summary);
  // Markdown is read again inside <details> only after a blank line. Without it the fence below
  // would show as plain text.
  pendingBlank = true;
  gap();
  Buffer source(arena);
  // verbatimBody() leaves out both markers, so they are put back to show the complete environment.
  source += "\\begin{";
  source += name;
  source += '}';
  source += body;
  source += "\\end{";
  source += name;
  source += '}';
  std::string fence(std::max<size_t>(longestBacktickRun(source) + 1, 3), '`');
  writeLine(fence + "latex");
  eachLine(source, [&](Text line) { writeLine(line); });
  writeLine(fence);
  pendingBlank = true;
  gap();
  writeLine("</details>");
  pendingBlank = true;
}

// The text must already be Markdown, since it is inserted as it is. A url that is empty or can't
// stand between angle brackets leaves only the text.
void Reader::link(Text text, Text url) {
  if (url.empty() || url.find_first_of("\n<>") != Text::npos) {
    raw(text);
    return;
  }
  Buffer md(arena);
  md += '[';
  md += text;
  md += "](<";
  md += url;
  md += ">)";
  raw(md);
}

// Drops spaces and line feeds and removes the backslash before characters LaTeX needs escaped:
// "a\_b c" becomes "a_bc". Any other backslash stays.
Text unescapeUrl(std::pmr::memory_resource *arena, Text url) {
  Buffer copy(arena);
  for (size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (c == ' ' || c == '\n') continue;
    if (c == '\\' && i + 1 < url.size() && Text("_{}~#$%&").find(url[i + 1]) != Text::npos) {
      copy += url[++i];
      continue;
    }
    copy += c;
  }
  return keep(arena, copy);
}

}  // namespace lumard::latex
