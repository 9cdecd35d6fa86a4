/*
 * Turns a parsed Markdown document into a list of role-tagged ranges over its source text. A walk
 * from node 0 hands every visited node to Styler, which reads the source bytes around the node to
 * find its punctuation and appends the spans it finds to one output list; definitions are added
 * after the walk. Node positions are byte offsets, while the result is in UTF-16 units, so byte
 * ranges are converted as they are added. Spans overlap by design: a construct's whole range goes
 * in before its markers. Fenced code is also run through the syntax highlighter and mapped back
 * line by line.
 */
#include "engine/highlight/MarkdownSourceStyle.h"

#include <algorithm>
#include <string>

#include "engine/document/MarkdownDocument.h"
#include "engine/document/NodeWalk.h"
#include "engine/document/SourceText.h"
#include "engine/highlight/Scanner.h"
#include "engine/highlight/SyntaxHighlighter.h"

namespace lumard {
namespace {

using Kind = MarkdownDocument::Kind;
using Flag = MarkdownDocument::Flag;
using R = SourceRole::Kind;

// One line of a code block: where it starts in the joined text, its length
// there, and where it starts in the document (UTF-16 units).
struct CodeLine {
  long joined = 0;
  long length = 0;
  long document = 0;
};

// Maps ascending positions of a code block's joined text to the document,
// each through the line it falls in.
class LineMap {
 public:
  // Keeps only a reference, so the vector must outlive the map, and it must hold at least one line
  // because the lookup indexes it unconditionally.
  explicit LineMap(const std::vector<CodeLine> &lines) : lines_(lines) {}
  // The cursor never moves back, hence the need for ascending positions. With lines "ab" and "cd"
  // joined at 0 and 3 and lying at 10 and 20 in the document, position 2 gives 12, the end of the
  // first line, and position 3 gives 20. The strict comparison is what keeps an end on its own
  // line.
  long operator()(long at) {
    while (line_ + 1 < lines_.size() && at > lines_[line_].joined + lines_[line_].length) ++line_;
    return lines_[line_].document + (at - lines_[line_].joined);
  }

 private:
  const std::vector<CodeLine> &lines_;
  size_t line_ = 0;
};

// Holds references and a view into the document, so it must not outlive the document or the
// offsets. Each call only appends to the output list.
class Styler {
 public:
  Styler(const MarkdownDocument &document, const UTF16Offsets &offsets)
      : doc_(document), offsets_(offsets), source_(document.source()) {}

  void node(uint32_t n);
  void definitions();
  std::vector<SourceSpan> out;

 private:
  uint8_t byte(long at) const { return doc_.byte(at); }
  long size() const { return long(source_.size()); }
  // The next line feed at or after `from`, or `limit` when none comes first.
  long lineEnd(long from, long limit) const {
    const size_t lf = source_.find('\n', size_t(std::max(from, 0L)));
    return lf == std::string_view::npos ? limit : std::min(long(lf), limit);
  }
  // Takes byte offsets. Empty and reversed ranges are dropped here, so callers can pass a marker
  // that turned out to have no length.
  void add(long start, long end, SourceRole role) {
    if (end <= start) return;
    add(offsets_.range(start, end - start), role);
  }
  // A range in UTF-16 units, kept inside the text.
  void add(text::TextRange range, SourceRole role) {
    // The last checkpoint serves as the text's length in UTF-16 units. A range running past it is
    // cut short, and one lying wholly beyond it becomes empty and is dropped.
    const long total = offsets_.checkpoints.back();
    const long location = std::clamp(range.location, 0L, total);
    const long end = std::clamp(range.end(), location, total);
    if (end > location) out.push_back({{location, end - location}, role});
  }
  void marker(long start, long end) { add(start, end, SourceRole::of(R::marker)); }

  void quote(long start, long end);
  void listItem(uint32_t n, long start);
  void table(long start, long end);
  void delimited(R role, long start, long end);
  void link(uint32_t n, bool image, long start, long end);
  void codeSpan(long start, long end);
  void mathInline(uint32_t n, long start, long end);
  void displayMath(uint32_t n, long start, long end);
  void codeBlock(uint32_t n, long start, long end);
  void fences(uint32_t n, long start, long end);
  void highlightedLines(uint32_t n);
  void texSpans(uint32_t n);

  const MarkdownDocument &doc_;
  const UTF16Offsets &offsets_;
  const std::string_view source_;
};

void Styler::node(uint32_t n) {
  const LumardNode &x = doc_[n];
  const long start = x.start, end = long(x.start) + long(x.len);
  const Kind kind = doc_.kind(n);
  // The rules below look for Markdown punctuation at the edges of a node, so these kinds get a
  // single span instead when flagged as HTML. Other flagged kinds still go through the second
  // switch.
  const bool html = doc_.flags(n).contains(Flag::html);
  if (html) {
    switch (kind) {
      case Kind::heading: case Kind::emphasis: case Kind::strong: case Kind::strike: case Kind::link:
      case Kind::image: case Kind::element: case Kind::span: case Kind::text:
        add(start, end, SourceRole::of(R::html));
        return;
      default: break;
    }
  }
  switch (kind) {
    case Kind::heading: {
      add(start, end, SourceRole::of(R::heading));
      long p = start;
      while (p < end && byte(p) == '#') ++p;
      marker(start, p);
      break;
    }
    case Kind::quote: quote(start, end); break;
    case Kind::listItem: listItem(n, start); break;
    case Kind::codeBlock: codeBlock(n, start, end); break;
    case Kind::rule: marker(start, end); break;
    case Kind::table: table(start, end); break;
    case Kind::emphasis: delimited(R::emphasis, start, end); break;
    case Kind::strong: delimited(R::strong, start, end); break;
    case Kind::strike: delimited(R::strike, start, end); break;
    case Kind::link: link(n, false, start, end); break;
    case Kind::image: link(n, true, start, end); break;
    case Kind::codeSpan: codeSpan(start, end); break;
    case Kind::autolink: add(start, end, SourceRole::of(R::url)); break;
    case Kind::entity: case Kind::emoji: add(start, end, SourceRole::of(R::entity)); break;
    case Kind::mathInline: mathInline(n, start, end); break;
    case Kind::mathBlock:
      if (x.level == 1)
        codeBlock(n, start, end);  // a math fence
      else
        displayMath(n, start, end);
      break;
    default: break;
  }
}

// Marks at most one ">" per line, the first after any leading spaces; a continuation line written
// without one gets no marker.
void Styler::quote(long start, long end) {
  add(start, end, SourceRole::of(R::quote));
  for (long line = start; line < end;) {
    long p = line;
    while (p < end && byte(p) == ' ') ++p;
    if (p < end && byte(p) == '>') marker(p, p + 1);
    const long lf = lineEnd(line, end);
    if (lf >= end) break;
    line = lf + 1;
  }
}

// For "  12. x" at offset 0, p stops at 2, the digits carry q to 4 and the full stop to 5, so 2 to
// 5 is marked. A bullet has no digits and is marked alone.
void Styler::listItem(uint32_t n, long start) {
  long p = start;
  while (p < size() && byte(p) == ' ') ++p;
  long q = p;
  while (q < size() && byte(q) >= '0' && byte(q) <= '9') ++q;
  const uint8_t delimiter = byte(q);
  if (q < size() && (delimiter == '-' || delimiter == '*' || delimiter == '+' || delimiter == '.' || delimiter == ')'))
    ++q;
  marker(p, q);
  if (!doc_.flags(n).contains(Flag::task)) return;
  while (q < size() && byte(q) == ' ') ++q;
  // Three bytes cover the whole box, such as "[ ]" or "[x]".
  if (byte(q) == '[' && q < size()) marker(q, q + 3);
}

void Styler::table(long start, long end) {
  for (long p = start; p < end; ++p)
    if (byte(p) == '|') marker(p, p + 1);
  const long first = lineEnd(start, end);
  // A table range without a line feed has no second row, which the test rules out.
  if (first < end) marker(first + 1, lineEnd(first + 1, end));  // the delimiter row
}

void Styler::delimited(R role, long start, long end) {
  add(start, end, SourceRole::of(role));
  const long length = end - start;
  long d = role == R::strong ? 2 : 1;
  // The strike delimiter's length is read from the text. In "~~a~~" the run is 2 and half the
  // length is 2, so 0 to 2 and 3 to 5 are marked. Capping at half keeps the two markers from
  // overlapping.
  if (role == R::strike) {
    long run = 0;
    while (start + run < end && byte(start + run) == byte(start)) ++run;
    d = std::max(1L, std::min(run, length / 2));
  }
  marker(start, start + d);
  marker(end - d, end);
}

void Styler::link(uint32_t n, bool image, long start, long end) {
  add(start, end, SourceRole::of(R::link));
  const long open = image ? 2 : 1;
  marker(start, start + open);
  // The last child's end wins, so everything after the link's content is one marker. In "[ab](u)"
  // that is 3 to 7, and the address at 5 to 6 is added later on top of it. A link with no children
  // has its closing marker start right after the opening one.
  long contentEnd = start + open;
  for (uint32_t child : doc_.children(n)) contentEnd = long(doc_[child].start) + long(doc_[child].len);
  marker(contentEnd, end);
  const LumardNode &x = doc_[n];
  // The address is coloured here only when it lies within the link's own range.
  if (x.aux_len != 0 && long(x.aux) >= start && long(x.aux) + long(x.aux_len) <= end)
    add(x.aux, long(x.aux) + long(x.aux_len), SourceRole::of(R::url));
}

void Styler::codeSpan(long start, long end) {
  add(start, end, SourceRole::of(R::code));
  // The node's range leaves out the backticks, so they are sought outward on both sides: content
  // at 2 to 3 in "``a``" yields markers 0 to 2 and 3 to 5.
  long before = start;
  while (before > 0 && byte(before - 1) == '`') --before;
  marker(before, start);
  long after = end;
  while (after < size() && byte(after) == '`') ++after;
  marker(end, after);
}

void Styler::mathInline(uint32_t n, long start, long end) {
  add(start, end, SourceRole::of(R::code));
  texSpans(n);
  // Unlike a code span, this range includes its delimiters: one unit for "$x$", two for "$$x$$",
  // and the dollar plus its backticks otherwise.
  long d = 1;
  if (byte(start + 1) == '$') {
    d = 2;
  } else if (byte(start + 1) == '`') {
    while (start + d < end && byte(start + d) == '`') ++d;  // "$" and its backticks
  }
  d = std::min(d, end - start);
  marker(start, start + d);
  marker(end - d, end);
}

void Styler::displayMath(uint32_t n, long start, long end) {
  add(start, end, SourceRole::of(R::codeBlock));
  texSpans(n);
  marker(start, start + 2);
  // Searches backwards for the closing pair. Starting at end - 2 keeps both bytes in range, and
  // stopping at start + 2 prevents the opening pair from being taken as the closing one.
  for (long p = end - 2; p >= start + 2; --p) {
    if (byte(p) == '$' && byte(p + 1) == '$') {
      marker(p, p + 2);
      break;
    }
  }
}

void Styler::codeBlock(uint32_t n, long start, long end) {
  add(start, end, SourceRole::of(R::codeBlock));
  if (!doc_.flags(n).contains(Flag::indented)) fences(n, start, end);
  highlightedLines(n);
}

void Styler::fences(uint32_t n, long start, long end) {
  const long openingEnd = lineEnd(start, end);
  marker(start, openingEnd);
  long p = start;
  while (p < size() && byte(p) == ' ') ++p;
  const uint8_t fence = byte(p);
  // The closing fence follows the last content line.
  long at = openingEnd;
  // Ends at the last content line; a block without children keeps the end of the opening line.
  for (uint32_t child : doc_.children(n)) at = long(doc_[child].start) + long(doc_[child].len);
  if (byte(at) == '\r' && byte(at + 1) == '\n') ++at;  // a CRLF line end
  if (byte(at) != '\n' && at != openingEnd) return;
  if (byte(at) == '\n') ++at;
  while (at < size() && byte(at) == ' ') ++at;
  // Only a line beginning with the opening fence's character counts, so an unclosed block gets no
  // closing marker. In "```c", "x", "```" on three lines, content ends at 6 and the marker is 7 to
  // 10.
  if (at < size() && fence != 0 && byte(at) == fence) marker(at, lineEnd(at, size()));
}

void Styler::highlightedLines(uint32_t n) {
  const std::u16string info = doc_.auxText(n);
  // Without a language or any content there is nothing to highlight. The child test also
  // guarantees that the line list is not empty, as LineMap requires.
  if (info.empty() || doc_[n].first_child >= doc_.nodes().size()) return;
  std::u16string joined;
  std::vector<CodeLine> lines;
  for (uint32_t child : doc_.children(n)) {
    // Joining with a bare line feed lets the highlighter see constructs that cross lines, free of
    // quote prefixes and indentation.
    if (!lines.empty()) joined.push_back(u'\n');
    CodeLine line{long(joined.size()), 0, offsets_.utf16(doc_[child].start)};
    sourcetext::appendDecoded(joined, doc_.bytes(child));
    line.length = long(joined.size()) - line.joined;
    lines.push_back(line);
  }
  // Both ends of a span go through their own line, so a span over several
  // lines (a block comment, a long string) ends where it ends in the
  // document, inside quotes, lists and CRLF files too.
  LineMap starts(lines), ends(lines);
  for (const SyntaxSpan &span : SyntaxHighlighter::spans(joined, info)) {
    const long location = starts(span.range.location);
    const long end = ends(span.range.end());
    add(text::TextRange{location, end - location}, SourceRole::syntaxOf(span.role));
  }
}

void Styler::texSpans(uint32_t n) {
  for (uint32_t child : doc_.children(n)) {
    if (doc_.kind(child) != Kind::text) continue;
    std::u16string tex;
    sourcetext::appendDecoded(tex, doc_.bytes(child));
    Scanner scanner(tex);
    scanner.tex();
    // Scanner positions count from the child's own text, so each is shifted by where that child
    // starts.
    const long base = offsets_.utf16(doc_[child].start);
    for (const SyntaxSpan &span : scanner.spans)
      add(text::TextRange{base + span.range.location, span.range.length}, SourceRole::syntaxOf(span.role));
  }
}

void Styler::definitions() {
  for (const LumardDefinition &d : doc_.definitions())
    if (d.len != 0) add(d.start, long(d.start) + long(d.len), SourceRole::of(R::url));
}

}  // namespace

namespace MarkdownSourceStyle {

std::vector<SourceSpan> spans(const MarkdownDocument &document) {
  // The temporary offsets live until the call returns, and the returned spans hold no reference to
  // them.
  return spans(document, UTF16Offsets(document));
}

std::vector<SourceSpan> spans(const MarkdownDocument &document, const UTF16Offsets &offsets) {
  Styler styler(document, offsets);
  // The walk starts at node 0, which must exist.
  if (document.nodes().empty()) return {};
  preorder(document.nodes(), 0, [&styler](uint32_t n) {
    styler.node(n);
    return true;
  });
  styler.definitions();
  // The list is a member, so without the explicit move it would be copied.
  return std::move(styler.out);
}

}  // namespace MarkdownSourceStyle
}  // namespace lumard
