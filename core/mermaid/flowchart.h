// The flowchart parser's state, shared by its three readers: statements and
// dialects (flowchart.cpp), nodes and shapes (flowchart_node.cpp) and links
// (flowchart_link.cpp).
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mermaid/ir.h"

namespace lumard::mermaid::flowchart {

// Element kinds.
enum : uint8_t {
  kHeader = 0,
  kNode = 1,
  kEdge = 2,
  kSubgraph = 3,
  kClassDef = 4,
  kLinkStyle = 5,
  kClassAssign = 6,
  kProperty = 7,
  kStyle = 8,
};

// Node flags.
enum : uint8_t { kMarkdown = 1, kImplicit = 2, kHidden = 4, kGlobal = 8 };

struct Link {
  LumardStr label{};
  LumardStr id{};
  std::string_view idText;  // the id as written in the source
  uint32_t line = 0;
  uint8_t shape = 0;
  uint8_t flags = 0;
  uint8_t extra = 0;
  bool found = false;
};

// Thrown once the failure is recorded; the statement loop ends the parse.
struct Stop {};

// Edge budgets. A statement joining node groups emits the product of their
// sizes, so ten kilobytes of `a0&…&a999 --> b0&…&b999` ask for a million
// edges that no drawing can place; past either budget the parse reports the
// diagram too large at that statement.
constexpr size_t kMaxStatementEdges = 10000;
constexpr size_t kMaxDiagramEdges = 100000;

class Parser {
 public:
  Parser(Outcome &outcome, Builder &builder, const Source &source, size_t at, uint8_t dialect);

  void parseAll();

  // ---- statements (flowchart.cpp) ----
  void statement();
  void subgraph(size_t keywordLength);
  std::string_view underscored(std::string_view name);
  void endStatement();
  void direction();
  void styleStatement(std::string_view keyword);
  bool accessibility();
  bool quotedAccessibility();
  void note();
  void json();
  void declared(std::string_view keyword);
  void vertexStatement();
  bool edgeProperties();
  void endOfInput();
  bool keyword(std::string_view word) const;
  bool startsWith(std::string_view literal) const { return src_.text.substr(pos_, literal.size()) == literal; }
  static bool directionAt(std::string_view s, size_t at, uint8_t &code, size_t &after);

  // ---- nodes (flowchart_node.cpp) ----
  std::string_view nodeId();
  uint32_t nodeOrSubgraph(std::string_view id);
  uint32_t node();
  void nodeGroup(std::pmr::vector<uint32_t> &out);
  void shapeText(uint32_t element, size_t openerEnd, std::string_view closer, uint8_t code);
  void setLabel(uint32_t element, std::string_view raw, uint8_t code);
  void suffixes(uint32_t element);
  void propertyBlock(uint32_t element);

  // ---- links (flowchart_link.cpp) ----
  Link link();
  bool linkWithText(size_t from, uint8_t startHead, uint8_t style, Link &out);
  static uint8_t headAt(std::string_view s, size_t at, size_t &length);

  // ---- shared ----
  [[noreturn]] void fail(size_t at, std::string_view message);
  [[noreturn]] void unexpected(size_t at);
  [[noreturn]] void expectedNode(size_t at);
  uint32_t line() const { return src_.line(pos_); }
  uint32_t lineAt(size_t at) const { return src_.line(at); }
  void skipInline();
  void skipSeparators();
  size_t statementEnd(size_t from) const;  // next line feed or ";", or the end
  size_t tokenEnd(size_t from) const;
  bool atEnd() const { return pos_ >= n_; }
  char at(size_t i) const { return i < n_ ? s_[i] : '\0'; }
  uint32_t innermost() const { return open_.empty() ? kNone : open_.back(); }
  void spendEdges(size_t count);
  void emitEdge(uint32_t from, uint32_t to, const Link &l);
  void property(uint32_t element, std::string_view key, std::string_view value, uint32_t line);
  LumardStr label(std::string_view raw, bool keepMarkdown, bool &markdown);

  Outcome &outcome_;
  Builder &b_;
  const Source &src_;
  std::string_view s_;
  size_t n_;
  size_t pos_;
  size_t statementStart_ = 0;
  std::pmr::memory_resource *arena_;
  std::pmr::unordered_map<std::string_view, uint32_t> nodes_;
  std::pmr::unordered_map<std::string_view, uint32_t> subgraphs_;
  std::pmr::unordered_map<std::string_view, uint32_t> edgeIds_;  // the last edge of each id
  std::pmr::vector<uint32_t> open_;
  // The open subgraphs, for the parent rule: the ancestors of the innermost
  // open subgraph are exactly the open ones below it.
  std::pmr::unordered_set<uint32_t> openSet_;
  uint32_t header_ = kNone;
  uint32_t counter_ = 0;
  size_t statementEdges_ = 0;
  size_t diagramEdges_ = 0;
  uint8_t dialect_;
  bool global_ = false;
  // Where the edge-id search last found its stopping byte, so a long line
  // of links is scanned once: [idScanFrom_, idScanHit_] holds no separator,
  // double quote or "@" before idScanHit_.
  size_t idScanFrom_ = 1;
  size_t idScanHit_ = 0;
};

// Character classes.
inline bool isInlineSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isSeparator(char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool isTokenEnd(char c) { return isSeparator(c) || c == ';'; }
inline bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace lumard::mermaid::flowchart
