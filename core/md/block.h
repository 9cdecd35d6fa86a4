// The block pass: splits the source into lines, keeps the stack of open
// containers (block quotes and list items), and opens, continues and closes
// the leaf blocks (paragraphs, headings, rules, code, math, raw HTML, tables).
// Every block node goes through the tree builder; every leaf with inline
// content is queued for the inline pass with its line segments.
#pragma once

#include <lumard/lumard.h>

#include <cstdint>
#include <string>
#include <vector>

#include "md/definitions.h"
#include "md/inline_queue.h"
#include "md/tree.h"

namespace lumard::md {

// Containers nest at most this deep, the document included.
inline constexpr size_t kMaxContainers = 32;
// Columns a table can have.
inline constexpr uint32_t kMaxTableColumns = 64;

struct BlockOutput {
  Builder &builder;
  InlineQueue &queue;
  ReferenceMap &references;
  std::vector<LumardDefinition> &definitions;
  uint32_t headingCount = 0;  // headings made, in creation order
  uint32_t htmlBlockCount = 0;  // raw HTML blocks made
};

class BlockParser {
 public:
  BlockParser(const uint8_t *src, uint32_t len, BlockOutput &out);
  // Parses the whole source under node 0, which must exist.
  void run();

 private:
  // A position in the current line and its column (tabs to multiples of 4).
  struct Cursor {
    uint32_t pos;
    uint32_t col;
  };

  enum ContainerKind : uint8_t { kDocument = 0, kQuote = 1, kItem = 2 };
  struct Container {
    uint32_t node;
    uint32_t contentColumn;  // list items: where their content begins
    uint32_t lastList;       // list most recently opened directly inside, or none
    uint8_t kind;
    uint8_t lastListOrdered;
    uint8_t lastListMarker;
    uint8_t hasContent;
  };

  enum class Leaf : uint8_t { none, paragraph, fence, indentedCode, table, html, dollarMath };

  struct ListMarker {
    bool ordered = false;
    bool blank = false;  // nothing but white space follows
    uint8_t marker = 0;  // bullet, or `.` / `)` of an ordered marker
    uint32_t number = 1;
    uint32_t contentColumn = 0;
    Cursor content{0, 0};
  };

  // ---- lines and containers ----
  void processLine(uint32_t start, uint32_t end);
  size_t matchContainers(Cursor &cur, bool blank);
  bool continueLeaf(Cursor cur, bool blank);
  bool openContainers(Cursor &cur);
  void openQuote(Cursor before);
  void openItem(Cursor before, const ListMarker &m);
  void extendContainers();
  void blockStarted();
  bool startsBlock(Cursor cur) const;
  bool listMarker(Cursor at, ListMarker &m) const;

  // ---- leaves ----
  void leafStage(Cursor cur, bool blankItem);
  void placeLine(Cursor cur);
  uint32_t startBlock(const NodeTemplate &t);
  void closeLeaf();
  void resetLeaf();
  void closeParagraph();
  void takeDefinitions();
  void unlinkLeaf();
  void trimAndQueue(uint32_t node);
  void takeTaskMarker(uint32_t node);
  void openParagraph(uint32_t from);
  void appendParagraphLine(uint32_t from);
  bool setextHeading(Cursor q);
  bool tableStart(Cursor q);
  void addTableRow(uint32_t from, uint32_t to, bool header);
  void splitCells(uint32_t from, uint32_t to);
  void openIndentedCode(Cursor cur);
  void continueIndentedCode(Cursor cur);
  bool atxHeading(Cursor q);
  bool fenceOpening(Cursor q, uint32_t indent);
  void continueFence(Cursor cur);
  bool dollarMathOpening(Cursor q, uint32_t indent);
  void continueDollarMath(Cursor cur);
  bool htmlBlockOpening(Cursor cur, Cursor q);
  void continueHtml(Cursor cur, bool blank);
  void addLineText(uint32_t parent, uint32_t from, uint32_t to);

  // ---- byte helpers over the current line ----
  bool blankFrom(uint32_t pos) const;
  uint32_t indentation(Cursor cur, Cursor &after) const;
  Cursor skipWhite(Cursor cur) const;
  Cursor advanceTo(Cursor cur, uint32_t column) const;
  Cursor consumeOneColumn(Cursor cur) const;
  bool thematicBreakAt(uint32_t pos) const;
  bool isFenceOpening(uint32_t pos) const { return fenceRun(pos, nullptr, nullptr, nullptr); }
  bool fenceRun(uint32_t pos, uint32_t *run, uint32_t *infoStart, uint32_t *infoEnd) const;
  Cursor upToThreeColumns(Cursor cur) const;
  bool isDollarMathOpening(uint32_t pos, uint32_t *close) const;

  const uint8_t *src_;
  uint32_t len_;
  BlockOutput &out_;
  Builder &b_;

  uint32_t lineStart_ = 0, lineEnd_ = 0;
  bool lastLineBlank_ = false;
  std::vector<Container> containers_;

  // The open leaf.
  Leaf leaf_ = Leaf::none;
  uint32_t leafNode_ = LUMARD_NONE;
  uint32_t leafPrev_ = LUMARD_NONE;  // sibling before the open paragraph
  uint8_t fenceChar_ = 0;
  uint32_t fenceLen_ = 0;
  uint32_t openIndent_ = 0;
  uint32_t pendingBlank_ = 0;
  uint32_t columns_ = 0;
  uint8_t align_[kMaxTableColumns] = {};
  int htmlType_ = 0;

  std::vector<Segment> lines_;  // the open paragraph's lines
  std::vector<Segment> cells_;  // scratch for splitting rows
  std::string scratch_;
};

}  // namespace lumard::md
