/*
 * Turns one Mermaid text into a RootOutcome. The text is copied into an arena and preprocessed,
 * its leading keyword is looked up in kKeywords, and the type number found there indexes kDispatch
 * to pick the parser. That parser fills a Builder and, when it fails, an Outcome; both last no
 * longer than the call. What they hold is then copied into malloc buffers that belong to the
 * caller. A diagram error is returned as data beside the elements made so far, while running out
 * of memory is thrown.
 */
#include "mermaid/root.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mermaid/parsers.h"
#include "mermaid/preprocess.h"

namespace lumard::mermaid {

namespace {

// One header word and what it selects; `type` doubles as the index into kDispatch.
struct KeywordRow {
  std::string_view keyword;
  uint8_t type;
  uint8_t subtype;
  // When set, the keyword is refused if a word byte follows it: `usecase-beta2` does not match,
  // `usecase-beta 2` does.
  bool boundary;
  bool caseless;
};

// Tried in order: longer keywords before their prefixes.
constexpr KeywordRow kKeywords[] = {
    {"flowchart-elk", 1, 1, false, false},     {"swimlane-beta", 27, 0, true, false},
    {"graph", 1, 0, false, false},             {"flowchart", 1, 0, false, false},
    {"sequenceDiagram", 2, 0, false, false},   {"classDiagram-v2", 3, 2, false, false},
    {"classDiagram", 3, 0, false, false},      {"stateDiagram-v2", 4, 2, false, false},
    {"stateDiagram", 4, 0, false, false},      {"erDiagram", 5, 0, false, false},
    {"journey", 6, 0, false, false},           {"gantt", 7, 0, false, false},
    {"pie", 8, 0, false, false},               {"quadrantChart", 9, 0, false, false},
    {"requirementDiagram", 10, 0, false, false}, {"requirement", 10, 0, false, false},
    {"gitGraph", 11, 0, false, false},         {"C4Context", 12, 1, false, false},
    {"C4Container", 12, 2, false, false},      {"C4Component", 12, 3, false, false},
    {"C4Dynamic", 12, 4, false, false},        {"C4Deployment", 12, 5, false, false},
    {"mindmap", 13, 0, false, false},          {"timeline", 14, 0, false, false},
    {"zenuml", 15, 0, false, false},           {"sankey-beta", 16, 0, false, false},
    {"sankey", 16, 0, false, false},           {"xychart-beta", 17, 0, false, false},
    {"xychart", 17, 0, false, false},          {"block-beta", 18, 0, false, false},
    {"block", 18, 0, false, false},            {"packet-beta", 19, 0, false, false},
    {"packet", 19, 0, false, false},           {"kanban", 20, 0, false, false},
    {"architecture-beta", 21, 0, false, false}, {"architecture", 21, 0, false, false},
    {"radar-beta", 22, 0, false, false},       {"treemap-beta", 23, 0, false, false},
    {"treemap", 23, 0, false, false},          {"venn-beta", 24, 0, false, false},
    {"ishikawa-beta", 25, 0, false, true},     {"ishikawa", 25, 0, false, true},
    {"usecase-beta", 26, 0, true, false},      {"agentflow-beta", 28, 0, true, false},
    {"eventmodeling", 29, 0, false, false},    {"wardley-beta", 30, 0, false, true},
    {"cynefin-beta", 31, 0, true, false},      {"treeView-beta", 32, 0, false, false},
    {"railroad-ebnf-beta", 33, 1, false, true}, {"railroad-abnf-beta", 33, 2, false, true},
    {"railroad-peg-beta", 33, 3, false, true}, {"railroad-beta", 33, 0, false, true},
    {"info", 34, 0, false, false},
};
// Adding or removing a row means changing this count, and a new type number also needs its entry
// in kDispatch.
static_assert(std::size(kKeywords) == 53);

// Several types share one parser and are told apart by the mode: charts::parse gets 0 for pie, 1
// for xychart, 2 for quadrant and 3 for radar.
struct Dispatch {
  ParserEntry entry;
  uint8_t mode;
  // When set, the keyword's subtype is passed in place of `mode`: `C4Container` is type 12,
  // subtype 2, so c4::parse gets 2.
  bool modeIsSubtype;
};

// By diagram type; type 0 has no parser.
constexpr Dispatch kDispatch[35] = {
    {nullptr, 0, false},                    // 0 unknown
    {flowchart::parseDialect, 0, false},    // 1 flowchart
    {sequence::parse, 0, false},            // 2 sequence
    {classdiagram::parse, 0, false},        // 3 classDiagram
    {state::parse, 0, false},               // 4 state
    {er::parse, 0, false},                  // 5 er
    {plans::parse, 1, false},               // 6 journey
    {plans::parse, 0, false},               // 7 gantt
    {charts::parse, 0, false},              // 8 pie
    {charts::parse, 2, false},              // 9 quadrant
    {requirement::parse, 0, false},         // 10 requirement
    {plans::parse, 2, false},               // 11 gitgraph
    {c4::parse, 0, true},                   // 12 c4
    {outline::parse, 0, false},             // 13 mindmap
    {timeline::parse, 0, false},            // 14 timeline
    {zenuml::parse, 0, false},              // 15 zenuml
    {figures::parse, 0, false},             // 16 sankey
    {charts::parse, 1, false},              // 17 xychart
    {block::parse, 0, false},               // 18 block
    {figures::parse, 2, false},             // 19 packet
    {outline::parse, 1, false},             // 20 kanban
    {architecture::parse, 0, false},        // 21 architecture
    {charts::parse, 3, false},              // 22 radar
    {figures::parse, 1, false},             // 23 treemap
    {figures::parse, 3, false},             // 24 venn
    {outline::parse, 2, false},             // 25 ishikawa
    {flowchart::parseDialect, 2, false},    // 26 usecase
    {flowchart::parseDialect, 0, false},    // 27 swimlane
    {flowchart::parseDialect, 1, false},    // 28 agentflow
    {eventmodel::parse, 0, false},          // 29 eventmodeling
    {wardley::parse, 0, false},             // 30 wardley
    {plans::parse, 3, false},               // 31 cynefin
    {treeview::parse, 0, false},            // 32 treeview
    {railroad::parse, 0, true},             // 33 railroad
    {plans::parse, 4, false},               // 34 info
};

// 0x09 to 0x0D takes in line feeds and carriage returns, so blank lines ahead of the keyword are
// skipped too.
bool isBlank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool startsWith(std::string_view text, std::string_view word, bool caseless) {
  // Keeps text[i] in range in the caseless loop below.
  if (text.size() < word.size()) return false;
  if (!caseless) return text.substr(0, word.size()) == word;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[i]) != lower(word[i])) return false;
  return true;
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

template <class T>
T *copyOut(const T *data, size_t count) {
  // malloc(0) may return null, which the check below would take for a lack of memory.
  if (count == 0) return nullptr;
  // The bytes are copied raw, so T has to be trivially copyable.
  auto *out = static_cast<T *>(std::malloc(count * sizeof(T)));
  if (!out) throw std::bad_alloc();
  std::memcpy(out, data, count * sizeof(T));
  return out;
}

size_t firstNonBlank(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

}  // namespace

// For "\n  sequenceDiagram" the blanks end at 3 and the keyword is 15 bytes long, so `end` is 18,
// counted from the start of `text` and not from the first non-blank.
Keyword detectKeyword(std::string_view text) {
  size_t start = firstNonBlank(text);
  std::string_view rest = text.substr(start);
  for (const KeywordRow &row : kKeywords) {
    if (!startsWith(rest, row.keyword, row.caseless)) continue;
    // A refused row does not end the search; later rows still get their turn. A keyword that ends
    // the text passes without a next byte to check.
    if (row.boundary && rest.size() > row.keyword.size() && isWordByte(rest[row.keyword.size()])) continue;
    return {row.type, row.subtype, start + row.keyword.size()};
  }
  return {};
}

// Resetting to the defaults clears the pointers, so a second call frees nothing twice.
void RootOutcome::release() {
  std::free(elements);
  std::free(pool);
  std::free(message);
  *this = RootOutcome{};
}

RootOutcome parse(const char *text, size_t len) {
  // A longer text is cut here, but `len` keeps the real length for the size check further down.
  const size_t used = len < kMaxDiagramBytes ? len : kMaxDiagramBytes;
  // One arena per parse, released in one step. A pool rather than a bump
  // allocator: the element list and the pool grow by reallocation, and a
  // pool hands the outgrown blocks back instead of keeping every one of
  // them (which, past a few MiB, made each parse fault in fresh pages).
  std::pmr::unsynchronized_pool_resource arena;
  // Asks for at least one byte, so an empty text makes no zero-size request.
  char *copy = static_cast<char *>(arena.allocate(used ? used : 1, 1));
  if (used) std::memcpy(copy, text, used);
  const Source source(std::string_view(copy, used), &arena);
  // `source` and `builder` are declared after the arena, so they are destroyed before it, while
  // their memory still exists.
  Builder builder(&arena);
  // Room for what a text of this size usually makes, taken once: untouched
  // capacity costs nothing, while every outgrown block is fresh memory the
  // parse must fault in again.
  builder.elements.reserve(std::min(used / 4 + 16, kMaxElements));
  builder.pool.reserve(used + 64);
  Outcome outcome;

  // Runs ahead of the size check, so front matter and directives within the first kMaxDiagramBytes
  // are handled even for a text that is then refused as too large.
  preprocess::run(copy, used, builder, source, outcome);
  // Looked up even if preprocessing failed, so the result carries a type beside the error.
  const Keyword keyword = detectKeyword(source.text);
  if (!outcome.failed) {
    if (len > kMaxDiagramBytes) {
      outcome.fail(source, 0, kTooLarge);
    } else if (keyword.type == 0) {
      outcome.fail(source, source.text.size() ? firstNonBlank(source.text) : 0, "not a Mermaid diagram type");
      // Overrides the column that goes with the offset passed to fail, so this error is reported
      // at column 1 even when the word is indented.
      outcome.column = 1;
    } else {
      // In range because the types in kKeywords run from 1 to 34 and kDispatch has 35 entries;
      // type 0 was dealt with above.
      const Dispatch &d = kDispatch[keyword.type];
      try {
        // The parser starts at keyword.end, just past the header word, and so also reads the rest
        // of that line.
        d.entry(outcome, builder, source, keyword.end, d.modeIsSubtype ? keyword.subtype : d.mode);
      } catch (const TooLarge &) {
        // A parser that let its budget failure through: report it at the end
        // of what was read rather than losing the elements.
        outcome.fail(source, source.size(), kTooLarge);
      }
    }
  }

  RootOutcome out;
  out.type = keyword.type;
  out.subtype = keyword.subtype;
  try {
    // Each pointer is stored in `out` before the next copy can throw, so release finds it.
    // Elements are copied whether or not the parse failed.
    out.elements = copyOut(builder.elements.data(), builder.elements.size());
    out.elementCount = builder.elements.size();
    out.pool = copyOut(builder.pool.data(), builder.pool.size());
    out.poolLen = builder.pool.size();
    if (outcome.failed) {
      out.message = copyOut(outcome.message.data(), outcome.message.size());
      out.messageLen = outcome.message.size();
      out.line = outcome.line;
      out.column = outcome.column;
      out.hasError = true;
    }
  } catch (...) {
    // `out` has no destructor; without this, buffers already copied would leak when a later copy
    // throws.
    out.release();
    throw;
  }
  return out;
}

}  // namespace lumard::mermaid
