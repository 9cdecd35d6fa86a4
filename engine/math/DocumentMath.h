// The parsed formulas of one document, made at most once per document by
// MarkdownDocument::math(). A formula is parsed when first asked for, with
// one TeX macro context walked in document order: the formulas above it are
// parsed first, so a definition reaches exactly the formulas below it, and
// nothing below the formulas asked for is read. Formulas whose source,
// display flag and macro state are equal share one parse number.
//
// Parses are kept up to a budget of nodes, those met last; one dropped is
// parsed again when asked for, in a context that replays the definitions
// made before it. So a page of a million formulas keeps four bytes per
// formula and a few more per distinct one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/document/NodeWalk.h"
#include "engine/math/MathList.h"

namespace lumard {

class MarkdownDocument;

class DocumentMath final {
 public:
  // Nodes of the parses kept at once (each generation of the keep holds
  // half), some 16 MB: a document of many formulas keeps those met last.
  static constexpr size_t defaultNodeBudget = 1 << 19;

  // A formula's parse and its number: formulas with one number share it.
  struct Parsed {
    uint32_t id = 0;
    std::shared_ptr<const MathList> list;
  };

  // Reads `document`, which must outlive it (the document owns it).
  explicit DocumentMath(const MarkdownDocument &document, size_t nodeBudget = defaultNodeBudget);
  // A document without formulas.
  DocumentMath();
  ~DocumentMath();
  DocumentMath(const DocumentMath &) = delete;
  DocumentMath &operator=(const DocumentMath &) = delete;

  // Whether the node is a formula (math block or inline formula) that has
  // a parse; false for every node when no TeX macro context can be made.
  bool holds(uint32_t node) const;
  // The node's parse, made now when it is the first time or was dropped;
  // none for a node that is not a formula. Safe from any thread.
  std::optional<Parsed> find(uint32_t node) const;
  // The node's parse number, without making a dropped parse again.
  std::optional<uint32_t> number(uint32_t node) const;
  // The number of distinct parses made so far (not made again).
  size_t parseCount() const;

 private:
  struct Context;
  // What a parse number stands for: a node holding its source, its display
  // flag and the definitions made before it.
  struct Formula {
    uint32_t node = 0;
    uint32_t definitions = 0;
    bool display = false;
  };

  uint32_t numberLocked(uint32_t node) const;
  void parseUpTo(uint32_t node) const;
  uint32_t parse(uint32_t node) const;
  MathList parseWith(std::string_view source, bool display, LumardTexContext *context) const;
  std::shared_ptr<const MathList> kept(uint32_t id) const;
  void keep(uint32_t id, std::shared_ptr<const MathList> list) const;
  LumardTexContext *contextBefore(uint32_t definitions) const;

  const MarkdownDocument *document_ = nullptr;
  size_t nodeBudget_ = 0;
  mutable std::mutex lock_;
  mutable std::unique_ptr<Context> context_;
  mutable std::optional<PreorderCursor> cursor_;
  // Parse number + 1 by node; 0 while not parsed.
  mutable std::vector<uint32_t> parseOf_;
  mutable std::vector<Formula> formulas_;
  // The formulas whose parse changed the macro context, in order.
  mutable std::vector<uint32_t> definers_;
  // Parse numbers by a hash of (macro state, display, source); a hash that
  // two sources share keeps the first.
  mutable std::unordered_map<uint64_t, uint32_t> shared_;
  // The parses kept, in two generations: when the young one passes half
  // the budget it becomes the old one and the old one is dropped.
  struct Keep {
    std::unordered_map<uint32_t, std::shared_ptr<const MathList>> lists;
    size_t nodes = 0;
  };
  mutable Keep young_, old_;
  // Contexts that replay the definitions made before a formula, by their
  // count; made for parsing dropped formulas again.
  mutable std::map<uint32_t, std::unique_ptr<Context>> replays_;
};

}  // namespace lumard
