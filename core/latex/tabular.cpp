// Tables: tabular, tabular*, tabularx, tabulary and longtable become pipe
// tables. Rules and spacing commands are dropped, merged cells keep their
// text in their first column, and a caption row is converted before the
// table.
#include "latex/tabular.h"

#include <algorithm>
#include <unordered_map>

#include "latex/reader.h"
#include "latex/verbatim.h"

namespace lumard::latex {

namespace {

// The end of the braced group at `open` (its `}`, or the text's end).
size_t groupEnd(Text text, size_t open) {
  size_t depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return text.size();
}

// Past a braced group right at `at`, or `at` itself.
size_t skipGroup(Text text, size_t at) {
  if (at >= text.size() || text[at] != '{') return at;
  size_t close = groupEnd(text, at);
  return close < text.size() ? close + 1 : close;
}

Text trimWhite(Text t) {
  while (!t.empty() && isWhite(t.front())) t.remove_prefix(1);
  while (!t.empty() && isWhite(t.back())) t.remove_suffix(1);
  return t;
}

// A decimal count; `fallback` when it does not parse; saturates at `cap`.
size_t count(Text text, size_t fallback, size_t cap) {
  text = trimWhite(text);
  if (text.empty()) return fallback;
  size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    n = std::min(n * 10 + size_t(c - '0'), cap);
  }
  return n;
}

void appendAligns(Text spec, std::pmr::vector<char> &out, size_t depth) {
  for (size_t i = 0; i < spec.size() && out.size() < kMaxTableColumns; ++i) {
    switch (char c = spec[i]) {
      case 'l':
      case 'L':
      case 'c':
      case 'C':
      case 'r':
      case 'R': out.push_back(char(c | 0x20)); break;
      case 'p':
      case 'm':
      case 'b':
      case 'X':
      case 'J':
      case 'S':
        out.push_back(c == 'S' ? 'r' : 'l');
        // Options in brackets (siunitx's S[table-format=…]) are no columns.
        if (i + 1 < spec.size() && spec[i + 1] == '[') {
          size_t close = spec.find(']', i + 1);
          i = close == Text::npos ? spec.size() : close;
        }
        i = skipGroup(spec, i + 1) - 1;
        break;
      case '!':
      case '<':
      case '>':
      case '@': i = skipGroup(spec, i + 1) - 1; break;
      case '*': {
        if (i + 1 >= spec.size() || spec[i + 1] != '{') break;
        size_t countEnd = groupEnd(spec, i + 1);
        size_t n = count(spec.substr(i + 2, countEnd - std::min(countEnd, i + 2)), 1, 64);
        size_t innerOpen = countEnd + 1;
        if (innerOpen >= spec.size() || spec[innerOpen] != '{') {
          i = countEnd;
          break;
        }
        size_t innerClose = groupEnd(spec, innerOpen);
        i = innerClose;
        if (depth >= kMaxSpecNesting || n == 0) break;
        std::pmr::vector<char> inner(out.get_allocator());
        appendAligns(spec.substr(innerOpen + 1, innerClose - innerOpen - 1), inner, depth + 1);
        if (inner.empty()) break;
        for (size_t k = 0; k < n && out.size() < kMaxTableColumns; ++k)
          out.insert(out.end(), inner.begin(),
                     inner.begin() + std::min(inner.size(), kMaxTableColumns - out.size()));
        break;
      }
      default: break;  // rules, spaces, stray braces
    }
  }
}

// Row commands dropped wherever they stand, with their braced arguments.
const std::unordered_map<Text, uint8_t> &rowCommands() {
  static const std::unordered_map<Text, uint8_t> table = {
      {"hline", 0},       {"toprule", 0},      {"midrule", 0},        {"bottomrule", 0},   {"hdashline", 0},
      {"endhead", 0},     {"endfoot", 0},      {"endfirsthead", 0},   {"endlastfoot", 0},  {"centering", 0},
      {"raggedright", 0}, {"addlinespace", 0}, {"morecmidrules", 0},  {"arraybackslash", 0}, {"cline", 1},
      {"hhline", 1},      {"cmidrule", 1},     {"noalign", 1},        {"rowcolor", 1},     {"specialrule", 3},
  };
  return table;
}

size_t skipBlanks(Text text, size_t at) {
  while (at < text.size() && isWhite(text[at])) ++at;
  return at;
}

Text cleanRow(std::pmr::memory_resource *arena, Text row) {
  Buffer clean(arena);
  size_t copied = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] != '\\') continue;
    size_t nameEnd = i + 1;
    while (nameEnd < row.size() && isLetter(row[nameEnd])) ++nameEnd;
    if (nameEnd == i + 1) {
      ++i;  // a control symbol stays
      continue;
    }
    auto it = rowCommands().find(row.substr(i + 1, nameEnd - i - 1));
    if (it == rowCommands().end()) {
      i = nameEnd - 1;
      continue;
    }
    size_t at = nameEnd;
    for (;;) {
      size_t p = skipBlanks(row, at);
      if (p >= row.size() || (row[p] != '[' && row[p] != '(')) break;
      size_t close = row.find(row[p] == '[' ? ']' : ')', p);
      at = close == Text::npos ? row.size() : close + 1;
    }
    for (uint8_t k = 0; k < it->second; ++k) {
      size_t p = skipBlanks(row, at);
      if (p >= row.size() || row[p] != '{') break;
      at = skipGroup(row, p);
    }
    clean.append(row.substr(copied, i - copied));
    copied = at;
    i = at - 1;
  }
  if (copied == 0) return row;
  clean.append(row.substr(std::min(copied, row.size())));
  return keep(arena, clean);
}

// `\name` as a whole command word in the text.
bool hasCommand(Text text, Text name) {
  for (size_t at = text.find(name); at != Text::npos; at = text.find(name, at + 1)) {
    size_t after = at + name.size();
    if (at > 0 && text[at - 1] == '\\' && (after >= text.size() || !isLetter(text[after]))) return true;
  }
  return false;
}

// Cells at `&` outside braces and nested environments.
std::pmr::vector<Text> splitCells(std::pmr::memory_resource *arena, Text row) {
  std::pmr::vector<Text> cells(arena);
  size_t braces = 0, environments = 0, start = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    char c = row[i];
    if (c == '\\') {
      Text rest = row.substr(i);
      if (rest.starts_with("\\begin{")) ++environments;
      if (rest.starts_with("\\end{") && environments) --environments;
      ++i;
    } else if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces) --braces;
    } else if (c == '&' && braces == 0 && environments == 0) {
      cells.push_back(row.substr(start, i - start));
      start = i + 1;
    }
  }
  cells.push_back(row.substr(start));
  return cells;
}

// The braced arguments after a command, up to `n`, each after optional
// white space and (where `options`) bracket groups.
std::pmr::vector<Text> bracedArguments(std::pmr::memory_resource *arena, Text text, size_t at, size_t n) {
  std::pmr::vector<Text> args(arena);
  while (args.size() < n) {
    size_t p = skipBlanks(text, at);
    if (p < text.size() && text[p] == '[') {
      size_t close = text.find(']', p);
      at = close == Text::npos ? text.size() : close + 1;
      continue;
    }
    if (p >= text.size() || text[p] != '{') break;
    size_t close = groupEnd(text, p);
    args.push_back(text.substr(p + 1, close - p - 1));
    at = close < text.size() ? close + 1 : close;
  }
  return args;
}

bool startsWithCommand(Text cell, Text name) {
  return cell.starts_with(name) && (cell.size() == name.size() || !isLetter(cell[name.size()]));
}

constexpr Text kAlignCells[] = {" :--- |", " :---: |", " ---: |"};

// A rendered cell as pipe-table text: pipes escaped, one line, trimmed.
Text cellText(std::pmr::memory_resource *arena, Text rendered) {
  Buffer escaped(arena);
  for (size_t i = 0; i < rendered.size(); ++i) {
    char c = rendered[i];
    if (c == '|' && (i == 0 || rendered[i - 1] != '\\')) escaped += '\\';
    escaped += c == '\n' ? ' ' : c;
  }
  Text trimmed = escaped;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  return keep(arena, trimmed);
}

// The cells of a table in one flat array: a merged cell is one entry with
// its span, not a row of empty ones, so memory follows the source.
struct TableCells {
  struct Cell {
    Text text;
    size_t span = 1;  // the cell and the empty ones it leaves behind it
  };
  struct Row {
    size_t first = 0;    // index of its first cell
    size_t columns = 0;  // its cells, merged ones counted by span
  };

  explicit TableCells(std::pmr::memory_resource *arena) : cells(arena), rows(arena) {}

  void startRow() { rows.push_back(Row{cells.size(), 0}); }
  // A merged cell leaves empty cells behind it, up to the column cap.
  void add(Text text, size_t merged) {
    Row &row = rows.back();
    size_t padding = std::min(merged - 1, kMaxTableColumns - std::min(kMaxTableColumns, row.columns + 1));
    cells.push_back(Cell{text, 1 + padding});
    row.columns += 1 + padding;
    bytes += text.size() + 3 * (1 + padding);
  }
  size_t columnsOf(size_t r) const { return rows[r].columns; }
  // Calls f with each of the first `columns` cells of row r, empty ones
  // included (and empty cells past the row's end).
  template <class F>
  void forEachColumn(size_t r, size_t columns, F &&f) const {
    size_t end = r + 1 < rows.size() ? rows[r + 1].first : cells.size();
    size_t done = 0;
    for (size_t i = rows[r].first; i < end && done < columns; ++i) {
      f(cells[i].text);
      for (size_t k = 1; k < cells[i].span && done + k < columns; ++k) f(Text());
      done += cells[i].span;
    }
    for (; done < columns; ++done) f(Text());
  }

  std::pmr::vector<Cell> cells;
  std::pmr::vector<Row> rows;
  size_t bytes = 0;  // the pipe table's text, about
};

}  // namespace

std::pmr::vector<char> columnAligns(std::pmr::memory_resource *arena, Text spec) {
  std::pmr::vector<char> out(arena);
  appendAligns(spec, out, 0);
  return out;
}

void Reader::tabular(Text name) {
  if (name == "tabular*" || name == "tabularx" || name == "tabulary") argument();
  optional();
  std::optional<Range> spec = argument();
  if (!spec) return;
  // Every table level scans its whole body again: past a few levels the
  // inner tables are read as plain content.
  if (tableDepth >= kMaxTableNesting) {
    body(name);
    return;
  }
  std::pmr::vector<char> aligns = columnAligns(arena, slice(*spec));

  // The body, to the matching end of the same environment, as the reader
  // would meet it: an end in a comment or in verbatim text is not it.
  size_t bodyEnd = end, after = end;
  if (auto close = findEnvironmentEnd(source_.substr(0, end), name, pos, true)) {
    bodyEnd = close->at;
    after = close->after;
  }
  // A commented-out row or cell is no row or cell.
  Text body = withoutComments(arena, source_.substr(pos, bodyEnd - pos));
  pos = after;

  TableCells table(arena);
  std::pmr::vector<Text> captions(arena);
  ++tableDepth;
  for (Text row : splitRows(arena, body)) {
    // Rows past what the output can hold are not built: merged cells make
    // a short source into a wide table.
    if (stopped() || table.bytes > budget.output) break;
    row = cleanRow(arena, row);
    if (trimWhite(row).empty()) continue;
    if (hasCommand(row, "caption")) {
      captions.push_back(row);
      continue;
    }
    table.startRow();
    for (Text cell : splitCells(arena, row)) {
      cell = trimWhite(cell);
      size_t merged = 1;
      if (startsWithCommand(cell, "\\multicolumn")) {
        auto args = bracedArguments(arena, cell, 12, 3);
        if (!args.empty()) merged = std::max<size_t>(count(args[0], 1, kMaxTableColumns), 1);
        if (args.size() == 3) cell = args[2];
      } else if (startsWithCommand(cell, "\\multirow")) {
        auto args = bracedArguments(arena, cell, 9, 3);
        if (args.size() == 3) cell = args[2];
      }
      table.add(cellText(arena, renderText(cell)), merged);
    }
  }
  --tableDepth;

  // A caption written among the rows (longtable's) captions a table.
  bool savedTable = floatIsTable, savedInside = insideFloat;
  if (!captions.empty()) floatIsTable = insideFloat = true;
  for (Text caption : captions) {
    Text saved = source_;
    size_t savedPos = pos, savedEnd = end;
    source_ = caption;
    pos = 0;
    end = caption.size();
    ++nesting;
    content(Stop{});
    --nesting;
    source_ = saved;
    pos = stopped() ? savedEnd : savedPos;
    end = savedEnd;
  }
  floatIsTable = savedTable;
  insideFloat = savedInside;
  // The first pass writes nothing: the cells were read for what they record.
  if (table.rows.empty() || !writes()) return;

  if (capturing()) {
    for (size_t r = 0; r < table.rows.size(); ++r) {
      table.forEachColumn(r, table.columnsOf(r), [&](Text cell) {
        raw(cell);
        space();
      });
    }
    return;
  }
  size_t columns = aligns.size();
  for (size_t r = 0; r < table.rows.size(); ++r) columns = std::max(columns, table.columnsOf(r));
  par();
  gap();
  Buffer line(arena);
  for (size_t r = 0; r < table.rows.size() && !stopped(); ++r) {
    line = "|";
    table.forEachColumn(r, columns, [&](Text cell) {
      line += ' ';
      line += cell;
      line += " |";
    });
    writeLine(line);
    if (r > 0) continue;
    line = "|";
    for (size_t c = 0; c < columns; ++c) {
      char a = c < aligns.size() ? aligns[c] : 'l';
      line += kAlignCells[a == 'c' ? 1 : a == 'r' ? 2 : 0];
    }
    writeLine(line);
  }
  pendingBlank = true;
}

}  // namespace lumard::latex
