/*
 * Supplies the reader's working parts: taking arguments from the source, collecting a paragraph,
 * and writing finished lines within a budget. Reading happens between `pos` and `end` of
 * `source_`; `group` and `render` narrow that window, run `content` on it and restore it. Text
 * goes through `raw` or `plain` into `line`, and `par` closes the open tags and moves the
 * paragraph to `out`, each line prefixed for its containers. `render` swaps in a fresh `line` and
 * tag stack, so its result is returned instead of written. Once `stopped_` is set, `append` and
 * `appendLine` add nothing more.
 */
#include "latex/reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace lumard::latex {

namespace {

// Bytes that Markdown could read as syntax and so get a backslash.
constexpr std::array<uint8_t, 256> escapeClasses() {
  std::array<uint8_t, 256> t{};
  for (char c : std::string_view("!#$&()*+-.:<=>[\\]^_{|}~`")) t[uint8_t(c)] = 1;
  // Class 2 becomes a single space, class 1 gets a backslash and class 0 is copied as it is.
  t['\t'] = t['\n'] = t['\r'] = 2;
  return t;
}
constexpr auto kEscape = escapeClasses();

// Bytes that matter to a brace scan.
constexpr std::array<bool, 256> braceStops() {
  std::array<bool, 256> t{};
  t['\\'] = t['%'] = t['{'] = t['}'] = true;
  return t;
}
constexpr auto kBraceStop = braceStops();

// The longest opening tag `space` looks back over.
constexpr size_t kLongestTag = 64;

}  // namespace

// The UTF-8 length announced by the lead byte, cut to what is left of the text; `at` must be
// inside it. A stray continuation byte counts as one, so a caller always moves forward.
size_t sequenceLength(Text text, size_t at) {
  auto lead = uint8_t(text[at]);
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // Such bytes lead no sequence, but the chain above lets them fall into its three-byte case.
  if (lead >= 0xF8) n = 1;
  return std::min(n, text.size() - at);
}

// Ordinary bytes are copied in runs, each flushed when a special byte is met: `a*b` becomes
// `a\*b`.
void escapeInto(Buffer &buffer, Text text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t kind = kEscape[uint8_t(text[i])];
    if (!kind) continue;
    buffer.append(text.substr(run, i - run));
    if (kind == 2) {
      buffer += ' ';
    } else {
      buffer += '\\';
      buffer += text[i];
    }
    run = i + 1;
  }
  buffer.append(text.substr(run));
}

// Copies the bytes into the arena, so the view outlives the buffer it was built in. The copy has
// no terminating zero.
Text keep(std::pmr::memory_resource *arena, Text text) {
  if (text.empty()) return {};
  auto *bytes = static_cast<char *>(arena->allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

// Text with nothing to escape is returned as the same view, so the result may live only as long as
// its input.
Text attribute(std::pmr::memory_resource *arena, Text text) {
  if (text.find_first_of("\"&<>") == Text::npos) return text;
  Buffer copy(arena);
  for (char c : text) {
    switch (c) {
      case '&': copy += "&amp;"; break;
      case '<': copy += "&lt;"; break;
      case '>': copy += "&gt;"; break;
      case '"': copy += "&quot;"; break;
      default: copy += c;
    }
  }
  return keep(arena, copy);
}

// `open` must stand on a `{`, or the depth count would wrap at a `}`. Escaped braces and those in
// comments do not count. `{a{b}c}` from 0 gives 6; an unclosed group gives `end`.
size_t matchingBrace(Text source, size_t open, size_t end) {
  size_t depth = 0;
  for (size_t i = open; i < end; ++i) {
    while (i < end && !kBraceStop[uint8_t(source[i])]) ++i;
    if (i >= end) break;
    switch (source[i]) {
      case '\\': ++i; break;
      case '%': {
        size_t lf = source.find('\n', i);
        if (lf == Text::npos || lf >= end) return end;
        i = lf;
        break;
      }
      case '{': ++depth; break;
      case '}':
        if (--depth == 0) return i;
        break;
    }
  }
  return end;
}

size_t Reader::closeOf(size_t open) {
  // The remembered positions hold for the main text alone, so a text swapped in by `renderText` is
  // scanned directly.
  if (source_.data() != main_.data() || source_.size() != main_.size()) return matchingBrace(source_, open, end);
  if (closes_.empty()) {
    size_t close = matchingBrace(source_, open, end);
    // Short groups are cheap to scan again; long ones are remembered.
    if (close - open < 4096) return close;
    // Entries hold the closing position plus one, which leaves 0 for "not scanned yet". A group
    // closing at 9 is stored as 10, and one that stays open as the text size plus one.
    closes_.assign(main_.size() + 1, 0);
  }
  if (closes_[open] == 0) {
    // One scan to the end of the text settles every brace it meets: a
    // group that is still open there is unclosed from its own start too.
    std::pmr::vector<uint32_t> open_(arena);
    size_t n = main_.size();
    for (size_t i = open; i < n; ++i) {
      while (i < n && !kBraceStop[uint8_t(main_[i])]) ++i;
      if (i >= n) break;
      char c = main_[i];
      if (c == '\\') {
        ++i;
      } else if (c == '%') {
        size_t lf = main_.find('\n', i);
        if (lf == Text::npos) break;
        i = lf;
      } else if (c == '{') {
        open_.push_back(uint32_t(i));
      } else if (!open_.empty()) {
        closes_[open_.back()] = uint32_t(i + 1);
        open_.pop_back();
        if (open_.empty()) break;
      }
    }
    for (uint32_t at : open_) closes_[at] = uint32_t(n + 1);
  }
  // The table was filled for the whole text, while the caller may be reading a narrower range; a
  // close beyond it counts as unclosed.
  return std::min<size_t>(closes_[open] - 1, end);
}

Reader::Reader(std::pmr::memory_resource *arena, Text source, Text today, Text folder, const Facts *firstPass)
    : arena(arena),
      source_(source),
      end(source.size()),
      today(today),
      folder(folder),
      firstPass_(firstPass),
      facts(arena),
      out(arena),
      line(arena),
      containers(arena),
      tags(arena),
      lists(arena),
      notes(arena),
      credits(arena),
      theorems(arena),
      theoremCounters(arena),
      graphicsFolders(arena),
      graphicsFolderSet(arena),
      notRendered(arena),
      main_(source),
      closes_(arena),
      notRenderedSet(arena),
      scratch(arena) {}

// ---- Argument readers -------------------------------------------------------

size_t skipLineSpace(Text s, size_t p, size_t end) {
  while (p < end && isBlank(s[p])) ++p;
  // One line feed counts as space. At a second one `p` stays before the first, so the blank line
  // is still there to end the paragraph.
  if (p < end && s[p] == '\n') {
    size_t q = p + 1;
    while (q < end && isBlank(s[q])) ++q;
    if (!(q < end && s[q] == '\n')) p = q;
  }
  return p;
}

// Starts just after the backslash. A name of letters also swallows the space behind it, so `\alpha
// x` leaves `pos` on the `x`; any other name is one whole character, and the space after it stays.
Text Reader::controlName() {
  if (pos >= end) return {};
  size_t start = pos;
  if (isLetter(source_[pos])) {
    while (pos < end && isLetter(source_[pos])) ++pos;
    Text name = source_.substr(start, pos - start);
    pos = skipLineSpace(source_, pos, end);
    return name;
  }
  pos += sequenceLength(source_.substr(0, end), pos);
  return source_.substr(start, pos - start);
}

void Reader::skipArgumentSpace() {
  while (pos < end) {
    char c = source_[pos];
    if (isWhite(c)) {
      ++pos;
    } else if (c == '%') {
      size_t lf = source_.find('\n', pos);
      pos = lf == Text::npos || lf >= end ? end : lf + 1;
      while (pos < end && (source_[pos] == ' ' || source_[pos] == '\t')) ++pos;
    } else {
      return;
    }
  }
}

// Takes a braced group without its braces, a command with its backslash, or a single character.
// With `{ab}` at 10 the range is 11 to 13 and `pos` becomes 14. A `}` belongs to the group around,
// so there is no argument.
std::optional<Range> Reader::argument() {
  skipArgumentSpace();
  if (pos >= end || source_[pos] == '}') return std::nullopt;
  size_t start = pos;
  char c = source_[pos];
  if (c == '\\') {
    ++pos;
    Text name = controlName();
    // A backslash that ends the text has an empty name of its own.
    if (name.empty()) return Range{start, pos};
    // `controlName` has already skipped the space after the name, so the end is worked out from
    // the name and not from `pos`.
    return Range{start, size_t(name.data() - source_.data()) + name.size()};
  }
  if (c == '{') {
    size_t close = closeOf(pos);
    pos = close < end ? close + 1 : end;
    return Range{start + 1, close};
  }
  pos += sequenceLength(source_.substr(0, end), pos);
  return Range{start, pos};
}

size_t Reader::peekPastSpace(size_t p) const {
  bool afterLineFeed = false;
  while (p < end) {
    char c = source_[p];
    if (isBlank(c)) {
      ++p;
    } else if (c == '\n') {
      // A second line feed is a blank line, and an optional argument is not looked for beyond it.
      if (afterLineFeed) return end;
      afterLineFeed = true;
      ++p;
    } else {
      return p;
    }
  }
  return end;
}

// `pos` moves only if a `[` is found. A `]` inside braces or inner brackets does not close the
// argument, so `[a[b]{]}c]` runs to its last bracket.
std::optional<Range> Reader::optional() {
  size_t p = peekPastSpace(pos);
  if (p >= end || source_[p] != '[') return std::nullopt;
  size_t braces = 0, brackets = 0;
  size_t i = p;
  for (; i < end; ++i) {
    char c = source_[i];
    if (c == '\\') {
      ++i;
    } else if (c == '%') {
      size_t lf = source_.find('\n', i);
      if (lf == Text::npos || lf >= end) {
        i = end;
        break;
      }
      i = lf;
    } else if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces) --braces;
    } else if (braces == 0 && c == '[') {
      ++brackets;
    } else if (braces == 0 && c == ']') {
      if (--brackets == 0) break;
    }
  }
  // A backslash as the last byte can push `i` past `end`.
  size_t close = std::min(i, end);
  pos = close < end ? close + 1 : end;
  return Range{p + 1, close};
}

void Reader::star() {
  if (pos < end && source_[pos] == '*') pos = skipLineSpace(source_, pos + 1, end);
}

// Optional arguments are taken before, between and after the `count` required ones. The loop ends
// once the next thing is neither an optional argument nor a required one still owed.
void Reader::skipArguments(uint8_t count) {
  star();
  for (;;) {
    if (optional()) continue;
    if (count == 0 || !argument()) return;
    --count;
  }
}

void Reader::rawBody(Text name) {
  std::pmr::string marker("\\end{", arena);
  marker += name;
  marker += '}';
  size_t at = source_.substr(0, end).find(marker, pos);
  pos = at == Text::npos ? end : at + marker.size();
}

// The depth is raised around the call so that `closeTags` ends the tags opened inside the group
// and leaves those of the caller open.
void Reader::group(size_t start, size_t stop) {
  size_t savedPos = pos, savedEnd = end;
  pos = start;
  end = stop;
  ++groupDepth;
  ++nesting;
  content(Stop{});
  closeTags(groupDepth);
  --groupDepth;
  --nesting;
  pos = savedPos;
  end = savedEnd;
}

// Unlike `group`, this does not restore `pos`: reading goes on from where `content` stopped.
void Reader::body(Text name) {
  ++groupDepth;
  ++nesting;
  content(Stop{name, true});
  closeTags(groupDepth);
  --groupDepth;
  --nesting;
}

// ---- Budget -------------------------------------------------------------------

void Reader::stop() {
  stopped_ = true;
  pos = end;
}

// Captured text counts against a budget of its own, added up over all captures. Other text is
// checked together with `out` and `line`, keeping room for the closing note.
bool Reader::append(Text text) {
  if (stopped_ || !writes()) return false;
  if (capturing()) {
    captured += text.size();
    if (captured > budget.capture) {
      stop();
      return false;
    }
  } else if (out.size() + line.size() + text.size() + kTooLongNote.size() + 2 > budget.output) {
    endAtCap(text);
    return false;
  }
  line.append(text);
  return true;
}

namespace {

// Where a text may be cut, at or before `at`: outside a tag, and not
// between a backslash and the byte it escapes.
size_t safeCut(Text text, size_t at) {
  size_t open = text.substr(0, at).rfind('<');
  size_t close = text.substr(0, at).rfind('>');
  if (open != Text::npos && (close == Text::npos || open > close)) at = open;
  size_t backslashes = 0;
  while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
  // An odd run of backslashes means the last one escapes the byte after the cut, so it goes too:
  // `ab\*` cut at 3 becomes `ab`.
  return at - backslashes % 2;
}

// The longest head of `text` within `room` bytes that ends between two
// characters and before any line feed. Markup is kept whole or not at all.
Text headWithin(Text text, size_t room) {
  if (text.size() > room && text.find('<') != Text::npos) return {};
  size_t n = std::min({text.size(), room, text.find('\n')});
  while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n < text.size() ? safeCut(text, n) : n);
}

}  // namespace

// The output cap is met inside a paragraph: the paragraph is written as
// far as it fits, with what writing it adds (its blank line, its lines'
// prefixes, the close texts of its tags), and the pass stops.
void Reader::endAtCap(Text text) {
  // `par` below appends the tags' close texts, which can lead back here; the flag turns that
  // second call into a plain stop.
  if (line.empty() || endingAtCap_) {
    stop();
    return;
  }
  endingAtCap_ = true;
  size_t prefix = 0;
  for (const Container &c : containers) prefix += c.quote ? 2 : c.marker.size();
  size_t lines = 1 + size_t(std::count(line.begin(), line.end(), '\n'));
  // One blank line plus every line, each with its prefix and line feed. A prefix of 2 and 3 lines
  // make 3 + 3 * 3 = 12 bytes, before the close texts.
  size_t extra = prefix + 1 + lines * (prefix + 1);
  for (const Tag &tag : tags) extra += tag.close.size();
  // Both subtractions are clamped, because the sizes are unsigned and would wrap below zero.
  size_t limit = budget.output - std::min(budget.output, kTooLongNote.size() + 2);
  size_t room = limit - std::min(limit, out.size() + extra);
  if (line.size() > room) {
    // Back to the last word that fits.
    size_t space = Text(line).rfind(' ', room);
    line.resize(space == Text::npos ? 0 : safeCut(line, space));
  } else {
    line.append(headWithin(text, room - line.size()));
    hasContent = true;
  }
  par();
  stop();
}

void Reader::appendEscaped(Text text) {
  if (stopped_ || !writes()) return;
  scratch.clear();
  escapeInto(scratch, text);
  append(scratch);
}

// ---- Paragraphs and lines -------------------------------------------------

void Reader::startPara() {
  if (!line.empty()) return;
  if (!pendingPrefix.empty() && !capturing()) {
    append(pendingPrefix);
    pendingPrefix = {};
  }
  // Tags still open from the paragraph before, or pushed while the line was empty, get their
  // opening text here.
  for (const Tag &tag : tags) append(tag.open);
}

// Tells `space` that the blank is already there, in front of the tag: true for `x <b>`, false for
// `x<b>` and `x </b>`. An escaped `\<` or `\>` is text and no tag.
bool Reader::endsWithOpeningTag() const {
  size_t n = line.size();
  if (n < 3 || line[n - 1] != '>' || line[n - 2] == '\\') return false;
  size_t low = n > kLongestTag ? n - kLongestTag : 0;
  for (size_t i = n - 1; i-- > low;) {
    char c = line[i];
    if (c == '>') return false;
    if (c != '<') continue;
    if (i > 0 && line[i - 1] == '\\') return false;
    return line[i + 1] != '/' && i > 0 && line[i - 1] == ' ';
  }
  return false;
}

void Reader::space() {
  if (line.empty() || !hasContent) return;
  char last = line.back();
  if (last == ' ' || last == '\n' || endsWithOpeningTag()) return;
  append(" ");
}

void Reader::par() {
  if (capturing()) {
    space();
    return;
  }
  // Without content the line holds at most prefixes and tags, and is dropped.
  if (!hasContent) {
    line.clear();
    return;
  }
  // Spaces and hard breaks can alternate at the end, so both are removed until neither is left.
  for (;;) {
    if (!line.empty() && line.back() == ' ') {
      line.pop_back();
    } else if (line.size() >= 2 && line.ends_with("\\\n")) {
      line.resize(line.size() - 2);
    } else {
      break;
    }
  }
  hasContent = false;
  if (line.empty()) return;
  // Closed innermost first, but kept on the stack: `startPara` opens them again in the next
  // paragraph.
  for (size_t i = tags.size(); i-- > 0;) append(tags[i].close);
  gap();
  writeLines(line);
  line.clear();
  pendingBlank = true;
}

std::pmr::string Reader::containerPrefix(bool forGap) const {
  std::pmr::string prefix(arena);
  for (const Container &c : containers) {
    if (c.quote) {
      prefix += "> ";
    } else if (c.markerPending && forGap) {
      break;  // the item's first line, with its marker, is yet to come
    } else {
      prefix.append(c.marker.size(), ' ');
    }
  }
  return prefix;
}

void Reader::appendLine(Text prefix, Text text) {
  if (stopped_) return;
  // A line goes in whole or not at all, and the note's room stays reserved.
  if (out.size() + prefix.size() + text.size() + 1 + kTooLongNote.size() + 2 > budget.output) {
    stop();
    return;
  }
  out.append(prefix);
  out.append(text);
  out += '\n';
}

void Reader::gap() {
  // No blank line opens the document. Inside a quote the gap is a bare `>`, as the trailing spaces
  // are trimmed.
  if (secondPass() && pendingBlank && !out.empty()) {
    std::pmr::string prefix = containerPrefix(true);
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    appendLine(prefix, {});
  }
  pendingBlank = false;
}

void Reader::writeLine(Text text) {
  if (!secondPass()) return;
  std::pmr::string prefix(arena);
  for (Container &c : containers) {
    if (c.quote) {
      prefix += "> ";
    } else if (c.markerPending) {
      Text marker = c.marker;
      if (text.empty())
        while (!marker.empty() && marker.back() == ' ') marker.remove_suffix(1);
      prefix += marker;
      // The marker is written once; later lines get spaces of the same width, so under `- ` they
      // are indented by two.
      c.markerPending = false;
    } else {
      prefix.append(c.marker.size(), ' ');
    }
  }
  if (text.empty())
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
  appendLine(prefix, text);
}

void Reader::writeLines(Text text) {
  // With `<=`, an empty text still writes one line, and a final line feed adds an empty one.
  for (size_t from = 0; from <= text.size();) {
    size_t lf = text.find('\n', from);
    if (lf == Text::npos) lf = text.size();
    writeLine(text.substr(from, lf - from));
    from = lf + 1;
  }
}

void Reader::hardBreak() {
  if (capturing() || !hasContent) {
    space();
    return;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // A second break in a row adds nothing.
  if (line.ends_with("\\\n")) return;
  append("\\\n");
}

// ---- Inline writing ---------------------------------------------------------

void Reader::raw(Text text) {
  if (writes()) {
    startPara();
    append(text);
  }
  // Set even when nothing is written, so that paragraph decisions do not depend on whether this
  // pass writes.
  hasContent = true;
}

void Reader::plain(Text text) {
  if (text.empty()) return;
  if (writes()) {
    startPara();
    appendEscaped(text);
  }
  hasContent = true;
}

void Reader::pushTag(const Tag &tag) {
  // Past the limit the tag is ignored and its text stays unstyled.
  if (tags.size() >= kMaxTags) return;
  if (!line.empty()) append(tag.open);
  tags.push_back(Tag{tag.open, tag.close, groupDepth});
}

void Reader::closeTagText(const Tag &tag) {
  if (line.empty()) return;
  // The space moves outside the tag: `<b>a ` becomes `<b>a</b> `.
  if (line.back() == ' ') {
    line.pop_back();
    append(tag.close);
    append(" ");
  } else {
    append(tag.close);
  }
}

void Reader::closeTags(uint32_t depth) {
  while (!tags.empty() && tags.back().depth >= depth) {
    Tag tag = tags.back();
    tags.pop_back();
    closeTagText(tag);
  }
}

void Reader::styled(const Tag &tag) {
  // Past the nesting cap the argument is read flat by the loop.
  if (atCap()) return;
  std::optional<Range> arg = argument();
  if (!arg) return;
  // The tag gets a depth between the caller's and the group's. From depth 2 it is pushed at 3 and
  // `group` runs at 4, so `group` does not close it and the call below does.
  ++groupDepth;
  pushTag(tag);
  group(arg->start, arg->stop);
  closeTags(groupDepth);
  --groupDepth;
}

namespace {

Text trimSpaces(Text t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

}  // namespace

Text Reader::render(Range range) {
  if (atCap()) {
    // Too deep to convert again: the text itself, escaped.
    Buffer flat(arena);
    escapeInto(flat, slice(range));
    return keep(arena, trimSpaces(flat));
  }
  Buffer buffer(arena);
  std::pmr::vector<Tag> outer(arena);
  std::swap(buffer, line);
  std::swap(outer, tags);
  bool outerContent = hasContent;
  hasContent = false;
  size_t savedPos = pos, savedEnd = end;
  uint32_t savedGroup = groupDepth;
  ++captureDepth_;
  ++nesting;
  pos = range.start;
  end = range.stop;
  ++groupDepth;
  content(Stop{});
  closeTags(groupDepth);
  groupDepth = savedGroup;
  --nesting;
  --captureDepth_;
  pos = savedPos;
  end = savedEnd;
  // The result must be copied before the swap below hands `line` back to the outer paragraph.
  Text result = keep(arena, trimSpaces(line));
  std::swap(buffer, line);
  std::swap(outer, tags);
  hasContent = outerContent;
  // A capture stopped by its budget stops the pass.
  if (stopped_) pos = end;
  return result;
}

Text Reader::renderText(Text text) {
  Text saved = source_;
  size_t savedPos = pos, savedEnd = end;
  source_ = text;
  Text result = render(Range{0, text.size()});
  source_ = saved;
  // After a stop, `pos` goes to the end of the outer range, so that its reading ends as well.
  pos = stopped_ ? savedEnd : savedPos;
  end = savedEnd;
  return result;
}

Text Reader::ownerStart() {
  // Counted in both passes, so the same number finds the labels the first pass collected for this
  // owner.
  owner = ++ownerCount;
  if (!secondPass()) return {};
  auto it = firstPass_->ownerLabels.find(owner);
  if (it == firstPass_->ownerLabels.end()) return {};
  Buffer anchors(arena);
  for (Text name : it->second) {
    if (name.find_first_of("\t\n \"#<>") != Text::npos) continue;
    anchors += "<a name=\"";
    anchors += attribute(arena, name);
    anchors += "\"></a>";
  }
  return keep(arena, anchors);
}

void Reader::addNotRenderedCommand(Text name) {
  Buffer listed(arena);
  listed += '\\';
  listed += name;
  addNotRendered(listed);
}

void Reader::addNotRendered(Text name) {
  if (notRenderedSet.count(name)) return;
  // The name may be a view of a caller's temporary buffer, as in `addNotRenderedCommand`, so the
  // set and the list both hold the arena copy. The set rejects duplicates and the list keeps the
  // order of first use.
  Text kept = keep(arena, name);
  notRenderedSet.insert(kept);
  notRendered.push_back(kept);
}

}  // namespace lumard::latex
