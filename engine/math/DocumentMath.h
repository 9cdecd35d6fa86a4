// The parsed formulas of one document, made at most once per document by
// MarkdownDocument::math(). A formula is parsed when first asked for, with
// one TeX macro context walked in document order: the formulas above it are
// parsed first, so a definition reaches exactly the formulas below it, and
// nothing below the formulas asked for is read. Formulas whose source,
// display flag and macro state are equal share one parse number.
//
// A run of formulas parsed at once is parsed over the cores, each worker in
// a context that stands for the macro state at the run's start, and taken
// in document order: a parse that made a definition, failed, or might have
// met the document's budget is made again in the one context, and the run
// goes on from there one formula at a time. So the result is the one
// formula-by-formula parsing gives.
//
// Parses are kept up to a budget of nodes, those met last; one dropped is
// parsed again when asked for, in a context that replays the definitions
// made before it. So a page of a million formulas keeps four bytes per
// node and a few dozen per distinct formula.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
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
  // The parses of several nodes at once, in their order (none for a node
  // that is not a formula).
  std::vector<Parsed> find(std::span<const uint32_t> nodes) const;
  // The node's parse number, without making a dropped parse again; once
  // known, read without waiting on other threads.
  std::optional<uint32_t> number(uint32_t node) const;
  // The number of distinct parses made so far (not made again).
  size_t parseCount() const;
  // Every parse number is below this (the document's node count).
  size_t numberLimit() const { return numbers_.size(); }

 private:
  struct Context;
  struct Pending;
  // What a parse number stands for: a node holding its source, its display
  // flag and the definitions made before it, and where the keep held its
  // parse last.
  struct Formula {
    uint32_t node = 0;
    uint32_t definitions = 0;
    uint32_t generation = 0;
    uint32_t place = 0;
    bool display = false;
  };

  // Parse number + 1 by node, 0 while not parsed: written under the lock,
  // read without it. Its chunks are made as parsing reaches them.
  class Numbers {
   public:
    explicit Numbers(size_t size = 0);
    ~Numbers();
    Numbers(const Numbers &) = delete;
    Numbers &operator=(const Numbers &) = delete;
    size_t size() const { return size_; }
    uint32_t get(uint32_t node) const;
    void set(uint32_t node, uint32_t value);

   private:
    static constexpr unsigned shift = 14;
    size_t size_ = 0;
    std::unique_ptr<std::atomic<std::atomic<uint32_t> *>[]> chunks_;
  };

  // Numbers by a hash of (macro state, display, source), open addressed:
  // half the hash picks the slot, the other half is kept to tell keys
  // apart. A hash that two sources share keeps the first.
  class Shared {
   public:
    std::optional<uint32_t> find(uint64_t key) const;
    void insert(uint64_t key, uint32_t id);

   private:
    struct Slot {
      uint32_t check = 0;  // 0: empty
      uint32_t id = 0;
    };
    void place(Slot slot);
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  uint32_t numberLocked(uint32_t node) const;
  std::shared_ptr<const MathList> findLocked(uint32_t id) const;
  void parseUpTo(uint32_t node) const;
  void parseRun(std::span<const uint32_t> nodes) const;
  void prepare(std::vector<Pending> &run) const;
  uint32_t parse(uint32_t node) const;
  uint32_t add(uint32_t node, uint64_t key, uint32_t definitions, bool display,
               std::shared_ptr<const MathList> list) const;
  std::optional<uint32_t> sharedNumber(uint64_t key, uint32_t definitions, bool display,
                                       std::string_view source) const;
  MathList parseWith(std::string_view source, bool display, LumardTexContext *context) const;
  std::shared_ptr<const MathList> kept(uint32_t id) const;
  void keep(uint32_t id, std::shared_ptr<const MathList> list) const;
  LumardTexContext *contextBefore(uint32_t definitions) const;
  std::unique_ptr<Context> replay(uint32_t definitions) const;
  // What the one context may still spend, tokens and expansions.
  std::pair<uint64_t, uint64_t> remaining() const;
  void charge(uint64_t tokens, uint64_t expansions) const;

  const MarkdownDocument *document_ = nullptr;
  size_t nodeBudget_ = 0;
  mutable std::mutex lock_;
  mutable std::unique_ptr<Context> context_;
  mutable std::optional<PreorderCursor> cursor_;
  mutable Numbers numbers_;
  mutable std::deque<Formula> formulas_;  // grows without moving
  // The formulas whose parse changed the macro context, in order.
  mutable std::vector<uint32_t> definers_;
  mutable Shared shared_;
  // The keep: the parses of its two generations (`generation_` is the
  // young one's). When the young one passes half the budget it becomes the
  // old one, and the parses of the old one not met since are dropped.
  mutable std::vector<std::shared_ptr<const MathList>> young_, old_;
  mutable size_t youngNodes_ = 0;
  mutable uint32_t generation_ = 1;
  // The one context's budgets, lowered by what parses in other contexts
  // spent on its behalf.
  mutable uint64_t tokenBudget_ = 0, expansionBudget_ = 0;
  // Contexts that replay the definitions made before a formula, by their
  // count; made for parsing dropped formulas again.
  mutable std::map<uint32_t, std::unique_ptr<Context>> replays_;
  // The workers' contexts for runs, standing for `workerDefinitions_`
  // definitions while `workersInStep_`.
  mutable std::vector<std::unique_ptr<Context>> workers_;
  mutable uint32_t workerDefinitions_ = 0;
  mutable bool workersInStep_ = false;
  mutable std::vector<Pending> run_;
};

}  // namespace lumard
