// The parsed formulas of one document, made at most once per document by
// MarkdownDocument::math(). A formula is parsed when first asked for, with
// one TeX macro context walked in document order: the formulas above it are
// parsed first, so a definition reaches exactly the formulas below it, and
// nothing below the formulas asked for is read. Formulas whose source,
// display flag and macro state are equal share one parse, so a page of a
// million alike formulas keeps one, and every formula costs four bytes.
#pragma once

#include <cstdint>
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
  // Nodes kept over all parses: past it, formulas stay unparsed and show as
  // source, so one macro used in many small formulas cannot exhaust memory.
  static constexpr size_t defaultNodeBudget = 4'000'000;

  // A formula's parse and its number: formulas with one number share it.
  struct Parsed {
    uint32_t id = 0;
    const MathList *list = nullptr;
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
  // The node's parse, made now when it is the first time; none for a node
  // that is not a formula. Safe from any thread; the list lives as long as
  // this.
  std::optional<Parsed> find(uint32_t node) const;
  // The number of distinct parses made so far.
  size_t parseCount() const;

 private:
  struct Context;
  void parseUpTo(uint32_t node) const;
  uint32_t parse(uint32_t node) const;

  const MarkdownDocument *document_ = nullptr;
  size_t nodeBudget_ = 0;
  mutable std::mutex lock_;
  mutable std::unique_ptr<Context> context_;
  mutable std::optional<PreorderCursor> cursor_;
  // Parse number + 1 by node; 0 while not parsed.
  mutable std::vector<uint32_t> parseOf_;
  // Stable addresses: a list handed out never moves. Beside each, the
  // macro state and display flag it was parsed with.
  mutable std::vector<std::unique_ptr<const MathList>> parses_;
  mutable std::vector<uint64_t> changes_;
  mutable std::vector<bool> requested_;
  // Parse numbers by a hash of (macro state, display, source); a hash that
  // two sources share keeps the first.
  mutable std::unordered_map<uint64_t, uint32_t> shared_;
  mutable size_t kept_ = 0;
};

}  // namespace lumard
