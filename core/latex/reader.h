// The state of one reading pass over expanded LaTeX, and the small
// operations every converter builds on: argument readers, the paragraph
// buffer, output lines with container prefixes, style tags and captures.
// Memory comes from the call's arena; running out throws std::bad_alloc,
// which the entry turns into its out-of-memory status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "latex/facts.h"

namespace lumard::latex {

using Text = std::string_view;
using Buffer = std::pmr::string;

struct Range {
  size_t start = 0;
  size_t stop = 0;
};

// One open quote or list item.
struct Container {
  Text marker;
  bool quote = false;
  bool markerPending = false;
};

// An inline style, kept open across paragraph breaks until its group ends.
struct Tag {
  Text open;
  Text close;
  uint32_t depth = 0;
};

// What ends a call of the content loop.
struct Stop {
  Text name;
  bool environment = false;
};

// Bounds on what one pass writes: the Markdown core refuses more than
// 8 MiB, and captures re-render stored text, so both are capped.
struct Budget {
  size_t output = 8388608;
  size_t capture = size_t(32) << 20;
};

// Nesting past these depths is read flat, so deep input neither exhausts
// the stack nor rescans the rest of the text at every level.
inline constexpr uint32_t kMaxNesting = 256;
inline constexpr size_t kMaxTags = 64;

// The note that ends a document cut short by the budget.
inline constexpr Text kTooLongNote = "<small>The rest of this document is too long to show.</small>";

// A theorem-like environment declared by \newtheorem (or a built-in one).
struct Theorem {
  Text printed;        // the printed name, rendered
  Text counter;        // the counter it advances
  int within = 0;      // sectioning level it is numbered within
  bool numberedWithin = false;
  bool numbered = true;
  uint8_t style = 0;   // 0 plain (italic body), 1 definition, 2 remark
};

// The record of a built-in theorem environment used without \newtheorem.
Theorem builtinTheoremRecord(std::pmr::memory_resource *arena, Text name, Text bare);

// One open list.
struct ListLevel {
  uint32_t counter = 0;
  uint8_t kind = 0;  // 0 bullets, 1 ordered, 2 description
  bool itemOpen = false;
  bool alternate = false;
  size_t container = 0;  // index of the open item's container
};

// A footnote waiting to be written.
struct Note {
  uint32_t number = 0;
  Text text;
};

class Loader;

// One optional source range (title, date).
struct SourceRange {
  bool present = false;
  Range range;
};

// One entry of the byline: an author, or a detail (an affiliation, an
// address) of the authors before it, named by its command.
struct Credit {
  Text command;
  Range range;
};

// Whether a command is front matter that goes into the byline.
bool frontMatterDetail(Text name);

class Reader {
 public:
  Reader(std::pmr::memory_resource *arena, Text source, Text today, Text folder, const Facts *firstPass);

  // ---- Argument readers -------------------------------------------------
  Text controlName();
  std::optional<Range> argument();
  // Skips the white space and comments that may stand before an argument.
  void skipArgumentSpace();
  // A braced group read verbatim, or (when `delimited`) the text between
  // two copies of the character at `pos`.
  std::optional<Text> verbatimArgument(bool braces, bool delimited);
  std::optional<Range> optional();
  void star();
  void skipArguments(uint8_t count);
  void rawBody(Text name);
  void group(size_t start, size_t stop);
  void body(Text name);

  // ---- Paragraphs and lines ----------------------------------------------
  void startPara();
  void par();
  void gap();
  void writeLine(Text text);
  void writeLines(Text text);  // each line of the text, split at line feeds
  void space();
  void hardBreak();

  // ---- Inline writing ----------------------------------------------------
  void raw(Text text);
  void plain(Text text);
  void pushTag(const Tag &tag);
  void closeTags(uint32_t depth);
  void styled(const Tag &tag);
  Text render(Range range);
  Text renderText(Text text);
  Text ownerStart();

  // ---- Passes --------------------------------------------------------------
  void content(const Stop &stop);
  void document();

  // ---- Converters ------------------------------------------------------------
  void accent(char accent);
  void environment();
  void otherCommand(Text name);
  void heading(int level);
  Text sectionNumber(int level);
  void titleLabels(uint32_t headingOwner, Text title);
  void scanStructure(Text body, bool (&used)[7], bool &hasTitle) const;
  // Front matter.
  void frontField(Text name, Range range);  // \title, \author, \date or a detail
  bool frontMatterCommand(Text name);       // false: read it as an unknown command
  void creditCommand(Text name);            // a byline command's arguments, into the byline
  void titleBlock();
  void writeByline();
  Text detailText(const Credit &credit);
  void appendAuthor(Buffer &list, Range range);
  void unshownCredits();  // details never shown go to the closing note

  // Lists and footnotes.
  void list(Text name);
  void item();
  void footnote(Range range);
  // Keeps a note to write at the paragraph's end, or only counts it where
  // none is written (the first pass, a pass cut short).
  void keepNote(uint32_t number, Text text);
  void flushNotes();

  // Code, verbatim, pictures and links.
  void code(Text text);
  void codeBlock(Text name);
  void tikz(Text name);
  void link(Text text, Text url);

  // Math.
  void inlineMath(Text tex);
  void displayMath(Text tex, std::optional<Text> environment = std::nullopt,
                   std::optional<Text> tag = std::nullopt);
  void mathEnvironment(Text name);
  void mathLabels(Text tex, std::optional<Text> number);

  // Labels, references, captions and graphics.
  void recordLabel(Text name);
  void reference(Text command);
  void hyperref();
  void caption(Range text, bool table);
  void subfloat();
  void graphicsPath(Range folders);
  void graphic(Text path);

  // Theorems.
  void newtheorem();
  void theoremStyle(Range style);
  void theorem(Text name, const Theorem &theorem);

  // Citations, bibliographies and tables.
  void citation(Text command);
  void bibitem();
  void bibliographyFiles(Text command);  // \bibliography, \addbibresource
  void printBibliography();
  void referencesHeading();
  void tabular(Text name);
  void printReferences();
  void readBibliography(Text names);
  Text citeNumber(Text key);
  Text citedAuthors(Text key);
  void referenceStart(Text key);
  Text referenceLine(const bib::Entry &entry);
  const bib::Entries &bibEntries() const;

  bool secondPass() const { return firstPass_ != nullptr; }
  bool writes() const { return firstPass_ != nullptr || captureDepth_ > 0; }
  bool capturing() const { return captureDepth_ > 0; }
  bool stopped() const { return stopped_; }
  Text slice(Range r) const { return source_.substr(r.start, r.stop - r.start); }

  // Public state: the converters of the other modules and the entry read
  // and fill it.
  std::pmr::memory_resource *arena;
  Text source_;
  size_t pos = 0;
  size_t end = 0;
  Text today;
  Text folder;
  const Facts *firstPass_;
  Facts facts;  // what this pass collects (the first pass's is kept)
  Budget budget;

  Buffer out;
  Buffer line;
  Text pendingPrefix;
  bool pendingBlank = false;
  bool hasContent = false;
  uint32_t captureDepth_ = 0;
  uint32_t groupDepth = 0;
  uint32_t nesting = 0;  // groups, bodies and captures in progress
  size_t captured = 0;   // bytes appended inside captures in this pass
  bool stopped_ = false;
  bool endingAtCap_ = false;  // the last paragraph is being written

  std::pmr::vector<Container> containers;
  std::pmr::vector<Tag> tags;
  std::pmr::vector<ListLevel> lists;
  uint8_t listToggles[16] = {};
  std::pmr::vector<Note> notes;
  size_t notesCounted = 0;  // kept, or only counted where none is written
  uint32_t footnoteCounter = 0;

  uint32_t owner = 0;
  uint32_t ownerCount = 0;

  // Document structure.
  SourceRange title, date;
  std::pmr::vector<Credit> credits;  // the byline, in the order given
  bool titleShown = false;           // the current title's block is written
  bool creditsShown = false;         // the byline is written: an \author starts another
  uint32_t sectionCounters[7] = {};
  uint32_t equationCounter = 0, figureCounter = 0, tableCounter = 0;
  uint8_t headingDepths[7] = {};
  bool bookMode = false;
  bool appendix = false;
  struct LabelTarget {
    Text number, kind, title;
  } labelTarget;
  bool floatIsTable = false;
  bool insideFloat = false;
  uint32_t subfigureLetter = 0;
  uint32_t subfloatDepth = 0;
  uint32_t tableDepth = 0;  // tables whose cells are being converted
  Text pendingAnchors;
  std::pmr::unordered_map<Text, Theorem> theorems;
  // A theorem counter, with the heading serial it was last counted under.
  struct TheoremCounter {
    uint32_t value = 0;
    uint64_t serial = 0;
  };
  std::pmr::unordered_map<Text, TheoremCounter> theoremCounters;
  // Per sectioning level, the serial of the last numbered heading at that
  // level or above: counters numbered within a level restart when it moves.
  uint64_t sectionSerial[7] = {};
  uint64_t headingSerial = 0;
  uint8_t theoremStyleNow = 0;
  std::pmr::vector<Text> graphicsFolders;
  std::pmr::unordered_set<Text> graphicsFolderSet;
  size_t imageLookups = 0;  // paths tried on the disk for images
  // Reads bibliography files in the first pass, resolves images in the second.
  Loader *loader = nullptr;
  std::pmr::vector<Text> notRendered;
  Text main_;                          // the text the brace cache describes
  std::pmr::vector<uint32_t> closes_;  // per `{` of main_: its `}` + 1, or 0
  std::pmr::unordered_set<Text> notRenderedSet;
  Buffer scratch;

  // ---- Helpers shared by the converters ----------------------------------
  // Appends to the paragraph buffer within the budget; false once stopped.
  bool append(Text text);
  void appendEscaped(Text text);
  // Marks the pass as cut short; nothing more is written.
  void stop();
  void endAtCap(Text text);
  void addNotRendered(Text name);
  void addNotRenderedCommand(Text name);  // the name with its backslash
  // Skips white space without crossing a blank line; returns the position.
  size_t peekPastSpace(size_t from) const;
  bool atCap() const { return nesting >= kMaxNesting; }
  // matchingBrace over `source_` up to `end`, remembered for the main text
  // so that unclosed groups nested in each other are not rescanned.
  size_t closeOf(size_t open);

 private:
  bool command(const Stop &stop);
  void controlSymbol(Text name);
  void word(Text name);
  void lineFeed();
  void skipComment();
  void braceGroup();
  void dashes();
  void quotes(char mark, Text two, Text one);
  void dollars();
  void floatEnvironment(Text name, bool table);
  void otherEnvironment(Text name);
  bool declaredTheorem(Text name);
  void quoteEnvironment(Text name);
  void alignedEnvironment(Text name, bool center);
  void abstractEnvironment(Text name);
  void openingEnvironment(Text name);
  void proofEnvironment(Text name);
  void transparentEnvironment(Text name);
  void subfloatEnvironment(Text name);
  void bibliographyEnvironment(Text name);
  void closeTagText(const Tag &tag);
  bool endsWithOpeningTag() const;
  void appendLine(Text prefix, Text text);
  std::pmr::string containerPrefix(bool forGap) const;
};

// Byte classes.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool isWhite(char c) { return isBlank(c) || c == '\n'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@'; }

// The length of the UTF-8 sequence at `at`, judged by its lead byte and
// clamped to the text's end; an invalid lead byte counts as one.
size_t sequenceLength(Text text, size_t at);

// Skips blanks, then one line feed and the blanks after it unless that line
// feed starts a blank line.
size_t skipLineSpace(Text s, size_t p, size_t end);

// Appends text escaped for Markdown.
void escapeInto(Buffer &buffer, Text text);
// HTML attribute escaping; returns the text itself when nothing needs it.
Text attribute(std::pmr::memory_resource *arena, Text text);
// The end of the balanced group whose `{` is at `open` (the `}` index, or
// `end` when unclosed): backslashes skip a byte, `%` skips its line.
size_t matchingBrace(Text source, size_t open, size_t end);

// The rows of a math or table body, split at top-level double backslashes.
std::pmr::vector<Text> splitRows(std::pmr::memory_resource *arena, Text text);
// The text without every whole-word `\name` (and, with `argument`, the
// blanks and braced group after it); the text itself when there is none.
Text stripCommand(std::pmr::memory_resource *arena, Text text, Text name, bool argument);
// Cleans a URL argument: spaces dropped, backslash escapes removed.
Text unescapeUrl(std::pmr::memory_resource *arena, Text url);

// The number of names the command dispatcher knows.
size_t commandTableSize();

// Appends text as one Markdown code span.
void codeSpan(Buffer &buffer, Text text);
// A rendered text on one line: hard breaks and line feeds become spaces.
Text oneLine(std::pmr::memory_resource *arena, Text text);

// Copies text into the arena (the view stays valid for the call).
Text keep(std::pmr::memory_resource *arena, Text text);

}  // namespace lumard::latex
