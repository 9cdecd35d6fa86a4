/*
 * Rewrites a parsed document as Markdown in one uniform style and hands the result out only after
 * checking it. The emitter walks the node tree and returns each block as lines without their outer
 * prefix, which the enclosing quote or list then adds; what it cannot express again is copied from
 * the source. The text is then parsed again, and must give the same HTML, the same number of
 * definitions and the same text when emitted once more. A first attempt normalises emphasis
 * delimiters, a second keeps those of the source, and if both fail the call is refused.
 */
#include "md/format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "md/html.h"
#include "md/root.h"

namespace lumard::md {
namespace {

using Lines = std::vector<std::string>;

// Containers nest at most as deep as the block parser allows; this bound
// only keeps a malformed tree from exhausting the stack.
constexpr int kMaxContainerDepth = 256;

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// Gives an empty view when the text consists of nothing but `chars`.
std::string_view trimRight(std::string_view s, std::string_view chars) {
  size_t end = s.find_last_not_of(chars);
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view trim(std::string_view s, std::string_view chars) {
  size_t begin = s.find_first_not_of(chars);
  if (begin == std::string_view::npos) return {};
  return trimRight(s.substr(begin), chars);
}

// A line end, and line prefixes that containers write again, are the only
// bytes a gap with a line end may drop; anything else there (raw HTML that
// spans lines) would be lost.
bool onlyLayout(std::string_view gap) {
  return std::all_of(gap.begin(), gap.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>'; });
}

// One block ready to be joined with its siblings. The two flags and `start` are there for join,
// which decides from them whether a blank line goes between neighbours.
struct Item {
  Lines lines;
  uint32_t start = 0;
  bool definition = false;
  bool fromHtml = false;
};

// Borrows the document and its source through views, so both must outlive it. Offsets are source
// bytes throughout, and methods returning Lines leave out the prefix of the enclosing containers.
class Emitter {
 public:
  Emitter(const Document &doc, bool normalise)
      : doc_(doc),
        src_(reinterpret_cast<const char *>(doc.source), doc.sourceLen),
        normalise_(normalise) {
    // Grouping keeps the order of doc.definitions; container merges each group with the children
    // and relies on ascending starts.
    for (const LumardDefinition &d : doc.definitions) definitions_[d.parent].push_back(d);
    // The entry for offset 0 guarantees that lineStartOf finds a line for every position, even in
    // an empty source.
    lineStarts_.push_back(0);
    for (size_t i = 0; i < src_.size(); ++i)
      if (src_[i] == '\n') lineStarts_.push_back(uint32_t(i + 1));
  }

  std::string emit() {
    std::string text;
    if (doc_.nodes.empty()) return text;
    // Node 0 is the document, and its lines carry no prefix.
    Lines lines = container(0, false, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text.push_back('\n');
      text.append(lines[i]);
    }
    if (!text.empty()) text.push_back('\n');
    return text;
  }

 private:
  const LumardNode &node(uint32_t i) const { return doc_.nodes[i]; }
  // The sum is made in size_t so that start + len cannot wrap before it is clamped to the source.
  uint32_t end(const LumardNode &n) const { return uint32_t(std::min<size_t>(size_t(n.start) + n.len, src_.size())); }
  std::string_view bytes(uint32_t from, uint32_t to) const {
    // Both ends are clamped, so a range that is reversed or runs past the source gives a shorter
    // or empty view instead of an exception from substr.
    from = std::min<uint32_t>(from, uint32_t(src_.size()));
    to = std::clamp<uint32_t>(to, from, uint32_t(src_.size()));
    return src_.substr(from, to - from);
  }
  std::string_view text(const LumardNode &n) const { return bytes(n.start, end(n)); }

  // ---- containers ----

  // Where a child's region ends: the next block after it, at any level.
  uint32_t regionEnd(uint32_t child) const {
    // Climbs until an ancestor has a following sibling. The last block of the document finds none,
    // and its region runs to the end of the source.
    for (uint32_t n = child; n != LUMARD_NONE && n != 0; n = node(n).parent)
      if (node(n).next_sibling != LUMARD_NONE) return node(node(n).next_sibling).start;
    return uint32_t(src_.size());
  }

  Lines container(uint32_t parent, bool tight, int depth) {
    // Past the depth bound the whole container is copied from the source instead of being
    // descended into.
    if (depth > kMaxContainerDepth) return verbatim(node(parent).start, regionEnd(parent));
    auto found = definitions_.find(parent);
    std::span<const LumardDefinition> definitions;
    if (found != definitions_.end()) definitions = found->second;

    // Children and definitions in source order: a definition comes before
    // the first child that starts after it.
    struct Entry {
      bool definition;
      uint32_t index;  // node, or definition
      uint32_t start;
    };
    std::vector<Entry> entries;
    // `d` carries on from child to child, so the merge passes over the definitions once.
    size_t d = 0;
    for (uint32_t c = node(parent).first_child; c != LUMARD_NONE; c = node(c).next_sibling) {
      for (; d < definitions.size() && definitions[d].start < node(c).start; ++d)
        entries.push_back(Entry{true, uint32_t(d), definitions[d].start});
      entries.push_back(Entry{false, c, node(c).start});
    }
    for (; d < definitions.size(); ++d) entries.push_back(Entry{true, uint32_t(d), definitions[d].start});

    std::vector<Item> items;
    // The document extends to the end of the source, so HTML dropped after its last block is
    // found. A nested container stops at its own reach; bytes after that are looked at by its
    // parent, which scans from the same point.
    uint32_t containerEnd = parent == 0 ? uint32_t(src_.size()) : reach(parent);
    if (parent == 0 && !entries.empty()) keepDroppedHtml(items, 0, entries.front().start, false);
    // Handed from one child to the next so that neighbouring bullet lists get different markers.
    std::string_view previousBullet;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry &e = entries[i];
      uint32_t next = i + 1 < entries.size() ? entries[i + 1].start : containerEnd;
      if (e.definition) {
        const LumardDefinition &def = definitions[e.index];
        Item item;
        item.lines = verbatim(def.start, def.start + def.len);
        item.start = def.start;
        item.definition = true;
        items.push_back(std::move(item));
        keepDroppedHtml(items, def.start + def.len, next, false);
        continue;
      }
      uint32_t to = regionEnd(e.index);
      // A child copied verbatim must stop before a following definition, which has its own item
      // and would otherwise be written twice.
      if (i + 1 < entries.size() && entries[i + 1].definition) to = std::min(to, next);
      items.push_back(child(e.index, to, depth, previousBullet));
      const LumardNode &n = node(e.index);
      bool fenced = (n.kind == LUMARD_CODE_BLOCK && !(n.flags & LUMARD_FLAG_INDENTED)) || n.kind == LUMARD_MATH_BLOCK;
      // An HTML item was already copied up to `to`, gap included, so scanning that gap again would
      // duplicate it.
      if (!items.back().fromHtml) keepDroppedHtml(items, reach(e.index), next, fenced);
    }
    return join(items, tight);
  }

  // Where a block's content ends: lazy continuation lines can take its last
  // descendants past its own range.
  uint32_t reach(uint32_t n) const {
    // Follows the last child at each level down to the leaf and takes the furthest end met on the
    // way.
    uint32_t furthest = end(node(n));
    for (uint32_t c = node(n).first_child; c != LUMARD_NONE; c = node(c).first_child) {
      while (node(c).next_sibling != LUMARD_NONE) c = node(c).next_sibling;
      furthest = std::max(furthest, end(node(c)));
    }
    return furthest;
  }

  // Raw HTML that made no node (a comment, a dropped element) leaves bytes
  // between one block's end and the next block: keep them as written
  // instead of losing them. A closing fence (or `$$`) is expected there.
  void keepDroppedHtml(std::vector<Item> &items, uint32_t from, uint32_t to, bool fenced) {
    if (to <= from) return;
    std::string_view tail = bytes(from, to);
    // White space and `>` count as layout here; the first other byte is where kept text begins.
    size_t pos = tail.find_first_not_of(" \t\r\n>");
    // Skips the one line that holds the closing fence, then looks for more content after it.
    // Without this the fence would be kept as if it were HTML, next to the one codeBlock writes.
    if (pos != std::string_view::npos && fenced && (tail[pos] == '`' || tail[pos] == '~' || tail[pos] == '$')) {
      size_t lineEnd = tail.find('\n', pos);
      pos = lineEnd == std::string_view::npos ? std::string_view::npos : tail.find_first_not_of(" \t\r\n>", lineEnd);
    }
    if (pos == std::string_view::npos) return;
    Item item;
    item.lines = verbatim(from + uint32_t(pos), to);
    item.start = from + uint32_t(pos);
    item.fromHtml = true;
    items.push_back(std::move(item));
  }

  // The line before the one holding `pos` is blank (or a bare quote prefix).
  bool lineBeforeIsBlank(uint32_t pos) const {
    uint32_t lineStart = lineStartOf(pos);
    if (lineStart == 0) return false;  // no line before
    uint32_t previous = lineStartOf(lineStart - 1);
    std::string_view line = src_.substr(previous, lineStart - 1 - previous);
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '>'; });
  }

  // Start of the source line holding `pos`, looked up, never scanned for.
  uint32_t lineStartOf(uint32_t pos) const {
    // upper_bound finds the first line start beyond `pos`, and the entry before it is the line
    // wanted. With starts 0, 4 and 9, position 4 finds 9 and so returns 4.
    return *(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos) - 1);
  }

  // Moves the lines out of `items`, which are spent afterwards.
  Lines join(std::vector<Item> &items, bool tight) const {
    Lines out;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) {
        const Item &a = items[i - 1];
        const Item &b = items[i];
        // Blocks are separated by one blank line unless the list is tight, both are definitions,
        // or both are HTML that the source had on adjoining lines. A blank line added between such
        // HTML pieces could change how they parse.
        bool touch = tight || (a.definition && b.definition) ||
                     (a.fromHtml && b.fromHtml && !lineBeforeIsBlank(b.start));
        if (!touch) out.emplace_back();
      }
      for (std::string &line : items[i].lines) out.push_back(std::move(line));
    }
    return out;
  }

  Item child(uint32_t c, uint32_t to, int depth, std::string_view &previousBullet) {
    const LumardNode &n = node(c);
    Item item;
    item.start = n.start;
    std::string_view bullet;
    // HTML is copied as written up to `to`, so its descendants are not visited.
    if ((n.flags & LUMARD_FLAG_HTML) || n.kind == LUMARD_HTML_BLOCK || n.kind == LUMARD_ELEMENT) {
      item.lines = verbatim(n.start, to);
      item.fromHtml = true;
    } else {
      switch (n.kind) {
        case LUMARD_HEADING: item.lines = heading(c, to); break;
        case LUMARD_PARAGRAPH: {
          std::optional<std::string> inlines = inlineText(c);
          item.lines = inlines ? splitLines(*inlines) : verbatim(n.start, to);
          break;
        }
        case LUMARD_QUOTE: item.lines = quote(c, depth); break;
        case LUMARD_LIST:
          // Two bullet lists in a row with the same marker would be read back as one list, so the
          // second takes `* ` and a third goes back to `- `.
          if (!(n.flags & LUMARD_FLAG_ORDERED)) bullet = previousBullet == "- " ? "* " : "- ";
          item.lines = list(c, bullet, depth);
          break;
        case LUMARD_CODE_BLOCK: item.lines = codeBlock(c); break;
        // Math of level 1 goes out as a fenced block with its info string, other math between `$$`
        // lines.
        case LUMARD_MATH_BLOCK: item.lines = n.level == 1 ? codeBlock(c) : dollarMath(c); break;
        case LUMARD_RULE: item.lines = {"---"}; break;
        case LUMARD_TABLE: item.lines = table(c, to); break;
        default: item.lines = verbatim(n.start, to); break;
      }
    }
    // Any other block stores an empty bullet here, so alternation applies just to lists that
    // follow each other directly.
    previousBullet = bullet;
    return item;
  }

  Lines heading(uint32_t h, uint32_t to) {
    const LumardNode &n = node(h);
    std::optional<std::string> inlines = inlineText(h);
    if (!inlines) return verbatim(n.start, to);
    // A `#` heading holds a single line, so text with line breaks needs the underlined form, which
    // exists for levels 1 and 2. At deeper levels the breaks become spaces.
    if (inlines->find('\n') != std::string::npos && n.level <= 2) {
      Lines lines = splitLines(*inlines);
      lines.push_back(n.level == 1 ? "===" : "---");
      return lines;
    }
    std::replace(inlines->begin(), inlines->end(), '\n', ' ');
    std::string line(std::clamp<size_t>(n.level, 1, 6), '#');
    // An empty heading is written as bare `#` signs without a trailing space.
    if (!inlines->empty()) line += " " + *inlines;
    return {line};
  }

  Lines quote(uint32_t q, int depth) {
    Lines lines = container(q, false, depth + 1);
    // An empty quote still needs one `>` line, or the block would vanish from the output.
    if (lines.empty()) return {">"};
    for (std::string &line : lines) line = line.empty() ? ">" : "> " + line;
    return lines;
  }

  // The number written before an ordered item's delimiter in the source.
  std::optional<uint64_t> sourceNumber(uint32_t item) const {
    std::string_view s = bytes(node(item).start, uint32_t(src_.size()));
    size_t i = 0;
    while (i < s.size() && isSpaceOrTab(s[i])) ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    uint64_t value = 0;
    // Stops after ten digits, so the value fits easily however long the digit run is.
    for (size_t digits = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 10; ++i, ++digits)
      value = value * 10 + uint64_t(s[i] - '0');
    return value;
  }

  char sourceDelimiter(uint32_t item) const {
    std::string_view s = bytes(node(item).start, uint32_t(src_.size()));
    size_t i = 0;
    while (i < s.size() && isSpaceOrTab(s[i])) ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i < s.size() && s[i] == ')' ? ')' : '.';
  }

  Lines list(uint32_t l, std::string_view bullet, int depth) {
    const LumardNode &n = node(l);
    bool ordered = n.flags & LUMARD_FLAG_ORDERED;
    bool tight = n.flags & LUMARD_FLAG_TIGHT;
    uint32_t first = n.first_child;
    char delimiter = '.';
    bool repeat = false;
    if (ordered && first != LUMARD_NONE) {
      delimiter = sourceDelimiter(first);
      uint32_t second = node(first).next_sibling;
      // When the first two items carry the same number, that style is kept and the number stays
      // fixed: 1, 1, 2 becomes 1, 1, 1. Otherwise the items count up from n.aux, whatever the
      // later ones said.
      repeat = second != LUMARD_NONE && sourceNumber(second) == sourceNumber(first);
    }
    uint64_t number = n.aux;
    Lines out;
    for (uint32_t item = first; item != LUMARD_NONE; item = node(item).next_sibling) {
      std::string marker = ordered ? std::to_string(number) + delimiter + " " : std::string(bullet);
      if (!repeat) ++number;
      if (item != first && !tight) out.emplace_back();
      Lines lines = container(item, tight, depth + 1);
      if (lines.empty()) {
        // An item without content gets its marker minus the trailing space.
        out.push_back(marker.substr(0, marker.size() - 1));
        continue;
      }
      std::string head = marker;
      // The task state lives in the node's flags, so the box is written back from them.
      if (node(item).flags & LUMARD_FLAG_TASK) head += (node(item).flags & LUMARD_FLAG_CHECKED) ? "[x] " : "[ ] ";
      head += lines[0];
      out.emplace_back(trimRight(head, " "));
      // Continuation lines are indented by the width of the marker to stay inside the item: two
      // spaces for `- `, four for `10. `. Empty lines stay empty, so no trailing spaces appear.
      for (size_t i = 1; i < lines.size(); ++i)
        out.push_back(lines[i].empty() ? std::string() : std::string(marker.size(), ' ') + lines[i]);
    }
    return out;
  }

  Lines codeBlock(uint32_t c) {
    const LumardNode &n = node(c);
    std::vector<std::string_view> content;
    // Each child node holds one line of the content.
    for (uint32_t t = n.first_child; t != LUMARD_NONE; t = node(t).next_sibling) content.push_back(text(node(t)));
    Lines out;
    if (n.flags & LUMARD_FLAG_INDENTED) {
      for (std::string_view line : content) out.push_back(line.empty() ? std::string() : "    " + std::string(line));
      return out;
    }
    std::string_view info = n.aux_len ? trim(bytes(n.aux, n.aux + n.aux_len), " \t") : std::string_view();
    // The info string of a backtick fence cannot contain a backtick, so such a block is fenced
    // with `~`.
    char fence = info.find('`') == std::string_view::npos ? '`' : '~';
    size_t fenceLen = 3;
    for (std::string_view line : content) {
      // Looks at the fence characters a line begins with, after any spaces, since such a line
      // could close the block early. A content line starting with four backticks gives a fence of
      // five; runs under three cannot close any fence and are ignored.
      size_t i = line.find_first_not_of(' ');
      if (i == std::string_view::npos) continue;
      size_t run = 0;
      while (i + run < line.size() && line[i + run] == fence) ++run;
      if (run >= 3) fenceLen = std::max(fenceLen, run + 1);
    }
    std::string marker(fenceLen, fence);
    out.push_back(marker + std::string(info));
    for (std::string_view line : content) out.emplace_back(line);
    out.push_back(marker);
    return out;
  }

  Lines dollarMath(uint32_t m) {
    const LumardNode &n = node(m);
    uint32_t first = n.first_child;
    // The one-line form is used when there is a single content node and no line end between the
    // opening `$$` and it.
    if (first != LUMARD_NONE && node(first).next_sibling == LUMARD_NONE &&
        bytes(n.start, node(first).start).find('\n') == std::string_view::npos)
      return {"$$" + std::string(text(node(first))) + "$$"};
    Lines out{"$$"};
    for (uint32_t t = first; t != LUMARD_NONE; t = node(t).next_sibling) out.emplace_back(text(node(t)));
    out.push_back("$$");
    return out;
  }

  Lines table(uint32_t t, uint32_t to) {
    const LumardNode &n = node(t);
    uint32_t header = n.first_child;
    if (header == LUMARD_NONE || node(header).first_child == LUMARD_NONE) return verbatim(n.start, to);
    std::vector<uint8_t> align;
    // The header row fixes the column count and the alignments: 1 is left, 2 centre, 3 right, and
    // other values put no colon in the delimiter row.
    for (uint32_t c = node(header).first_child; c != LUMARD_NONE; c = node(c).next_sibling) align.push_back(node(c).level);
    size_t columns = align.size();
    std::vector<std::vector<std::string>> rows;
    for (uint32_t r = header; r != LUMARD_NONE; r = node(r).next_sibling) {
      std::vector<std::string> cells;
      for (uint32_t c = node(r).first_child; c != LUMARD_NONE && cells.size() < columns; c = node(c).next_sibling) {
        std::optional<std::string> cell = inlineText(c);
        // One cell that cannot be written on a single line sends the whole table back to its
        // source text.
        if (!cell || cell->find('\n') != std::string::npos) return verbatim(n.start, to);
        cells.push_back(std::move(*cell));
      }
      // Short rows are filled with empty cells, while the loop above stops at the header's column
      // count.
      cells.resize(columns);
      rows.push_back(std::move(cells));
    }
    // At least three columns wide, so that a centred delimiter `:-:` keeps a dash between its
    // colons.
    std::vector<size_t> width(columns, 3);
    for (const auto &row : rows)
      for (size_t i = 0; i < columns; ++i) width[i] = std::max(width[i], displayWidth(row[i]));
    Lines out;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::string line;
      for (size_t i = 0; i < columns; ++i) {
        line += i == 0 ? "| " : " | ";
        size_t spare = width[i] - displayWidth(rows[r][i]);
        // Centred text gets the odd space on its right: a spare of 3 puts 1 before and 2 after.
        size_t before = align[i] == 2 ? spare / 2 : align[i] == 3 ? spare : 0;
        line.append(before, ' ');
        line += rows[r][i];
        line.append(spare - before, ' ');
      }
      out.push_back(line + " |");
      if (r == 0) {
        std::string delimiter;
        for (size_t i = 0; i < columns; ++i) {
          delimiter += i == 0 ? "| " : " | ";
          bool left = align[i] == 1 || align[i] == 2;
          bool right = align[i] == 2 || align[i] == 3;
          if (left) delimiter += ':';
          // The colons count towards the width, so a centred column of width 5 gives `:---:` and
          // lines up with the cells.
          delimiter.append(width[i] - size_t(left) - size_t(right), '-');
          if (right) delimiter += ':';
        }
        out.push_back(delimiter + " |");
      }
    }
    return out;
  }

  // The source lines of [from, to), without the container prefix that the
  // first line had in front of it.
  Lines verbatim(uint32_t from, uint32_t to) const {
    std::string_view range = trimRight(bytes(from, to), " \t\r\n");
    Lines out;
    if (range.empty()) return out;
    // The number of bytes in front of the block on its first line, which later lines may carry as
    // well.
    size_t prefix = from - lineStartOf(from);
    size_t pos = 0;
    for (bool first = true;; first = false) {
      size_t nl = range.find('\n', pos);
      std::string_view line = range.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      if (!first) {
        // Removes at most that many bytes, and just `>` and spaces. For a block after `> ` the
        // prefix is 2, so `> x` becomes `x`, while a lazy line `x` loses nothing.
        size_t cut = 0;
        while (cut < prefix && cut < line.size() && (line[cut] == '>' || line[cut] == ' ')) ++cut;
        line.remove_prefix(cut);
      }
      std::string_view kept = trimRight(line, " \t\r");
      // Two spaces before a line end are a hard break: keep them.
      bool hardBreak = nl != std::string_view::npos && line.size() - kept.size() >= 2 &&
                       trimRight(line, "\r").substr(kept.size()).find_first_not_of(' ') == std::string_view::npos;
      out.emplace_back(hardBreak ? std::string(kept) + "  " : std::string(kept));
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
    return out;
  }

  static Lines splitLines(std::string_view s) {
    // Yields at least one line: an empty string gives a single empty one.
    Lines out;
    size_t pos = 0;
    for (;;) {
      size_t nl = s.find('\n', pos);
      out.emplace_back(trimRight(s.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos), " \t"));
      if (nl == std::string_view::npos) return out;
      pos = nl + 1;
    }
  }

  // ---- inline content ----

  std::optional<std::string> inlineText(uint32_t leaf) {
    const LumardNode &n = node(leaf);
    uint32_t from = n.start;
    uint32_t to = end(n);
    if (n.kind == LUMARD_HEADING) {
      // Strips the opening `#` run and the white space on both sides, leaving the range of the
      // heading's text.
      if (from < to && src_[from] == '#') {
        while (from < to && src_[from] == '#') ++from;
        while (from < to && isSpaceOrTab(src_[from])) ++from;
        while (to > from && (isSpaceOrTab(src_[to - 1]) || src_[to - 1] == '\r')) --to;
        uint32_t run = to;
        while (run > from && src_[run - 1] == '#') --run;
        // A closing `#` run counts when white space stands before it: `# a ##` leaves `a`, but `#
        // a#` keeps its `#`. If the run is all there is, the space after the opening signs
        // satisfies the test and the heading is empty.
        if (run < to && isSpaceOrTab(src_[run - 1])) to = run;
      } else {
        // A setext heading's range ends with its underline.
        size_t underline = bytes(from, to).rfind('\n');
        if (underline != std::string_view::npos) to = from + uint32_t(underline);
      }
    }
    std::string out;
    if (!inlineChildren(out, leaf, from, to)) return std::nullopt;
    return std::string(trim(out, " \t"));
  }

  std::pair<uint32_t, uint32_t> extent(const LumardNode &n) const {
    uint32_t s = n.start;
    uint32_t e = end(n);
    // A code span's range covers its content, so it is widened over the backticks on both sides. A
    // padding space is crossed when a backtick lies just beyond it: for ``` `` a `` ``` the extent
    // grows from `a` to the full span.
    if (n.kind == LUMARD_CODE_SPAN) {
      if (s >= 2 && src_[s - 1] == ' ' && src_[s - 2] == '`') --s;
      while (s > 0 && src_[s - 1] == '`') --s;
      if (e + 1 < src_.size() && src_[e] == ' ' && src_[e + 1] == '`') ++e;
      while (e < src_.size() && src_[e] == '`') ++e;
    } else if (n.kind == LUMARD_AUTOLINK && !(n.flags & LUMARD_FLAG_BARE)) {
      if (s > 0) --s;
      if (e < src_.size()) ++e;
    }
    return {s, e};
  }

  bool intraword(uint32_t start, uint32_t len) const {
    // Bytes from 0x80 up count as word characters, so a non-ASCII neighbour makes the emphasis use
    // `*`.
    auto word = [](unsigned char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    };
    return (start > 0 && word(src_[start - 1])) || (start + len < src_.size() && word(src_[start + len]));
  }

  // One inline container being written: its remaining children, the source
  // cursor, where its content ends and what closes it.
  struct Frame {
    uint32_t next;
    uint32_t cursor;
    uint32_t to;
    std::string_view close;
  };

  // Source bytes between nodes: escapes and anything no node covers. A gap
  // across a line end is layout the containers write again.
  bool gap(std::string &out, uint32_t from, uint32_t to) const {
    if (to <= from) return true;
    std::string_view g = bytes(from, to);
    if (std::find_if(g.begin(), g.end(), isLineEnd) == g.end()) {
      out.append(g);
      return true;
    }
    // A gap with a line end is dropped from the output. When it holds more than layout the result
    // is false, and the caller falls back to the source text.
    return onlyLayout(g);
  }

  // Writes the children of `parent` over [from, to). Nested containers are
  // kept on an explicit stack, so emphasis nested to any depth costs no
  // call stack. False when something cannot be re-expressed.
  bool inlineChildren(std::string &out, uint32_t parent, uint32_t from, uint32_t to) {
    std::vector<Frame> stack{Frame{node(parent).first_child, from, to, {}}};
    while (!stack.empty()) {
      Frame &top = stack.back();
      if (top.next == LUMARD_NONE) {
        // Bytes after the last child, such as a trailing escape, must go out before the closing
        // delimiter.
        if (!gap(out, top.cursor, top.to)) return false;
        out.append(top.close);
        stack.pop_back();
        continue;
      }
      uint32_t c = top.next;
      const LumardNode &n = node(c);
      // Advanced before any push, so this frame resumes at the next sibling when the nested one is
      // done.
      top.next = n.next_sibling;
      if (n.kind == LUMARD_SOFT_BREAK || n.kind == LUMARD_HARD_BREAK) {
        // Both source forms of a hard break come out as a backslash at the line end.
        out.append(n.kind == LUMARD_SOFT_BREAK ? "\n" : "\\\n");
        // Set to the start of the break and not its end, so the bytes from there to the next node
        // still pass through the check in gap.
        top.cursor = n.start;
        continue;
      }
      auto [s, e] = extent(n);
      if (!gap(out, top.cursor, s)) return false;
      // The maximum keeps the cursor from moving back, so no source byte is written twice as a
      // gap.
      top.cursor = std::max(top.cursor, e);
      std::optional<Frame> inner;
      if (!inlineNode(out, c, inner)) return false;
      if (inner) stack.push_back(*inner);  // `top` is not used after this
    }
    return true;
  }

  // Writes what comes before a node's children; a node with children to
  // write gives the frame that writes them.
  bool inlineNode(std::string &out, uint32_t c, std::optional<Frame> &inner) {
    const LumardNode &n = node(c);
    // After a false result `out` may hold half-written text; inlineText discards it.
    if (n.flags & LUMARD_FLAG_HTML) return false;
    uint32_t start = n.start;
    uint32_t stop = end(n);
    switch (n.kind) {
      case LUMARD_TEXT:
      case LUMARD_ENTITY:
      case LUMARD_EMOJI: out.append(text(n)); return true;
      case LUMARD_CODE_SPAN:
      case LUMARD_AUTOLINK: {
        auto [s, e] = extent(n);
        out.append(bytes(s, e));
        return true;
      }
      case LUMARD_EMPHASIS:
      case LUMARD_STRONG:
      case LUMARD_STRIKE: {
        // The delimiter length as it stands in the source. Strikethrough may use one or two
        // tildes, so its own text decides.
        uint32_t d = n.kind == LUMARD_EMPHASIS ? 1 : n.kind == LUMARD_STRONG ? 2 : text(n).substr(0, 2) == "~~" ? 2 : 1;
        if (n.len < 2 * d) return false;
        std::string_view open = bytes(start, start + d);
        std::string_view close = bytes(stop - d, stop);
        // Just the delimiters written change; the frame below still steps over the source by `d`.
        // A strike written with single tildes comes out with double ones, and emphasis touching a
        // word takes `*`, because `_` does not open or close inside words.
        if (normalise_) {
          open = close = n.kind == LUMARD_STRONG ? "**" : n.kind == LUMARD_STRIKE ? "~~"
                                                      : intraword(start, n.len) ? "*" : "_";
        }
        out.append(open);
        inner = Frame{n.first_child, start + d, stop - d, close};
        return true;
      }
      case LUMARD_LINK:
      case LUMARD_IMAGE: {
        if (n.first_child == LUMARD_NONE) {
          out.append(text(n));
          return true;
        }
        uint32_t textStart = start + (n.kind == LUMARD_IMAGE ? 2 : 1);
        // A child that starts before the link text, or ends beyond the link, cannot be written by
        // a frame over that text, so the block is copied instead.
        if (extent(node(n.first_child)).first < textStart) return false;
        uint32_t furthest = textStart;
        for (uint32_t k = n.first_child; k != LUMARD_NONE; k = node(k).next_sibling) {
          uint32_t e = extent(node(k)).second;
          if (e > stop) return false;
          furthest = std::max(furthest, e);
        }
        // Searching after the last child keeps brackets inside the children out of it. In `[a](u)`
        // the match is at 2 and the closing part is `](u)`. In `[a][b]` it is the final bracket,
        // and `][b` is copied as a gap before it, so the bytes stay the same.
        size_t bracket = bytes(furthest, stop).rfind(']');
        if (bracket == std::string_view::npos) return false;
        uint32_t close = furthest + uint32_t(bracket);
        out.append(bytes(start, textStart));
        inner = Frame{n.first_child, textStart, close, bytes(close, stop)};
        return true;
      }
      case LUMARD_MATH_INLINE: {
        uint32_t d = n.level == 3 ? 2 : 1;
        // Level 2 has backticks inside its dollar sign, which belong to the delimiter: a dollar
        // and one backtick give d = 2, and the same count is taken off the end.
        if (n.level == 2)
          while (start + d < stop && src_[start + d] == '`') ++d;
        if (n.len < 2 * d) return false;
        out.append(bytes(start, start + d));
        inner = Frame{n.first_child, start + d, stop - d, bytes(stop - d, stop)};
        return true;
      }
      default: return false;  // raw HTML, spans, anything unknown
    }
  }

  const Document &doc_;
  std::string_view src_;
  bool normalise_;
  std::unordered_map<uint32_t, std::vector<LumardDefinition>> definitions_;  // by container
  std::vector<uint32_t> lineStarts_;
};

// Code point ranges of zero and double display width.
struct Range {
  // Both ends are inclusive.
  uint32_t first, last;
};
constexpr Range kZeroWidth[] = {{0x0300, 0x036F}, {0x200D, 0x200D}, {0xFE00, 0xFE0F}};
constexpr Range kDoubleWidth[] = {{0x1100, 0x115F},   {0x2E80, 0xA4CF},   {0xAC00, 0xD7A3},
                                  {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
                                  {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
                                  {0x20000, 0x3FFFD}};

template <size_t N>
bool inRanges(const Range (&ranges)[N], uint32_t cp) {
  for (const Range &r : ranges)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

}  // namespace

size_t displayWidth(std::string_view text) {
  const uint8_t *s = reinterpret_cast<const uint8_t *>(text.data());
  // Invalid UTF-8 is measured in bytes. The check also lets the loop below trust each lead byte
  // for the sequence length without reading past the end.
  if (!isValidUtf8(s, text.size())) return text.size();
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    uint8_t c = s[i];
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    // E4 B8 AD, for example, starts from 4, becomes 0x138 and then 0x4E2D, which lies in a
    // double-width range and adds 2.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += n;
    width += inRanges(kZeroWidth, cp) ? 0 : inRanges(kDoubleWidth, cp) ? 2 : 1;
  }
  return width;
}

std::string emitMarkdown(const Document &doc, bool normaliseDelimiters) {
  return Emitter(doc, normaliseDelimiters).emit();
}

namespace {

std::string_view sourceOf(const Document &doc) {
  return {reinterpret_cast<const char *>(doc.source), doc.sourceLen};
}

std::string render(const Document &doc) { return renderHtml({doc.nodes.data(), doc.nodes.size()}, sourceOf(doc)); }

// One attempt: the rewrite, or nothing when a proof fails.
std::optional<std::string> attempt(const Document &input, const std::string &reference, bool normalise) {
  std::string text = emitMarkdown(input, normalise);
  Document again;
  int32_t status = parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), again);
  // Thrown so that running out of memory is not mistaken for a failed proof; lumard_format turns
  // it back into a status.
  if (status == LUMARD_OUT_OF_MEMORY) throw std::bad_alloc();
  if (status != LUMARD_OK) return std::nullopt;
  // Definitions are kept outside the nodes that render receives, so a lost one that no link uses
  // would not show in the HTML.
  if (again.definitions.size() != input.definitions.size()) return std::nullopt;
  if (render(again) != reference) return std::nullopt;
  // Formatting the result again must change nothing.
  if (emitMarkdown(again, normalise) != text) return std::nullopt;
  return text;
}

int32_t format(const uint8_t *bytes, size_t len, uint8_t **out, size_t *outLen, bool *unchanged) {
  Document input;
  int32_t status = parse(bytes, len, input);
  if (status != LUMARD_OK) return status;
  // Rendered once, since both attempts are measured against the same HTML.
  std::string reference = render(input);
  for (bool normalise : {true, false}) {
    std::optional<std::string> text = attempt(input, reference, normalise);
    if (!text) continue;
    // Never a null pointer on success: an empty text is a real result, and
    // gets a placeholder that is no buffer.
    uint8_t *buffer = reinterpret_cast<uint8_t *>(~uintptr_t(0));
    if (!text->empty()) {
      // Must come from malloc, because lumard_format_free releases it with free. Ownership passes
      // to the caller.
      buffer = static_cast<uint8_t *>(std::malloc(text->size()));
      if (!buffer) return LUMARD_OUT_OF_MEMORY;
      std::memcpy(buffer, text->data(), text->size());
    }
    *out = buffer;
    *outLen = text->size();
    *unchanged = *text == sourceOf(input);
    return LUMARD_OK;
  }
  // Neither attempt passed its checks; the outputs keep the null, zero and false set by
  // lumard_format.
  return LUMARD_REFUSED;
}

}  // namespace
}  // namespace lumard::md

// The three output pointers are written before anything else and must not be null.
extern "C" int32_t lumard_format(const uint8_t *bytes, size_t len, uint8_t **out, size_t *outLen,
                                 bool *unchanged) {
  *out = nullptr;
  *outLen = 0;
  *unchanged = false;
  if (len > LUMARD_MAX_INPUT) return LUMARD_TOO_LARGE;
  // Turns allocation failures into a status, so that these exceptions do not cross the C
  // interface. Containers asked for more than their maximum size throw length_error, which is
  // reported the same way.
  try {
    return lumard::md::format(bytes, len, out, outLen, unchanged);
  } catch (const std::bad_alloc &) {
    return LUMARD_OUT_OF_MEMORY;
  } catch (const std::length_error &) {
    return LUMARD_OUT_OF_MEMORY;
  }
}

// `len` must be the length lumard_format returned, since it is what tells the placeholder from a
// real buffer.
extern "C" void lumard_format_free(uint8_t *ptr, size_t len) {
  // An empty result is a placeholder, not a buffer.
  if (ptr && len) std::free(ptr);
}
