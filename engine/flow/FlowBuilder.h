// Walks a document's block tree once, in document order, with an explicit
// work stack, and fills a page flow with its blocks, boxes and events. Used
// only while a flow is constructed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/flow/PageFlow.h"

namespace lumard {

class FlowBuilder {
 public:
  explicit FlowBuilder(PageFlow &flow, size_t blockLimit = SIZE_MAX);

  void build();

  // Parses an HTML align attribute: 0 left, 1 centre ("center", "middle"),
  // 2 right, case-insensitive; anything else gives none.
  static std::optional<uint8_t> align(const std::optional<std::u16string> &value);

 private:
  struct Context {
    double indent = 0;
    bool inQuote = false;
    bool tightList = false;
    int listDepth = 0;
    uint8_t align = 0;
    uint32_t summaryOf = MarkdownDocument::none;  // set only on a details' summary child
  };
  struct Work {
    enum class Kind : uint8_t { node, item, close };
    Kind kind;
    uint32_t node = MarkdownDocument::none;
    Context context;
    std::u16string marker;  // item
    bool first = false;     // item: the list's first child
    int box = -1;           // close
    bool siblings = false;  // node: its later siblings follow it, so a long run of them is never all stacked
  };
  using Stack = std::vector<Work>;

  void reserve();
  void expand(uint32_t n, const Context &ctx, Stack &stack);
  void item(const Work &work, Stack &stack);
  void list(uint32_t n, const Context &ctx, Stack &stack);
  void element(uint32_t n, const Context &ctx, Stack &stack);
  void heading(uint32_t n, const Context &ctx);
  void paragraph(uint32_t n, const Context &ctx);
  void code(uint32_t n, const Context &ctx);
  void diagram(uint32_t n, const Context &ctx);
  void displayMath(uint32_t n, const Context &ctx);
  void rule(uint32_t n, const Context &ctx);
  void table(uint32_t n, const Context &ctx);

  // Pushes the node's first child as a node work that brings on its siblings.
  void pushChildren(uint32_t n, const Context &ctx, Stack &stack) const;
  void pushClose(int box, Stack &stack) const;
  // The close of a details' summary box: the summary gets a line of its own
  // there when it built no block.
  void pushSummaryClose(int box, uint32_t summary, const Context &ctx, Stack &stack) const;
  void emptySummary(uint32_t summary, const Context &ctx);
  // A block at n with the pending marker and disclosure taken.
  FlowBlock block(uint32_t n, FlowBlock::Kind kind, const Context &ctx, const text::Font &font);
  void append(FlowBlock block) { flow_.append(std::move(block)); }
  // Past the block limit only the open boxes are closed.
  bool full() const { return flow_.blocks_.size() >= blockLimit_; }
  uint8_t alignment(uint32_t n, const Context &ctx) const;
  bool isOpen(uint32_t details) const { return flow_.isOpen(details); }

  bool showsImages(uint32_t n) const;
  std::optional<std::pair<uint32_t, std::optional<std::u16string>>> soleImage(uint32_t p) const;
  const text::Font &headingFont(int level, double size);
  double codeHangingIndent();

  PageFlow &flow_;
  const MarkdownDocument &document_;
  const PageLayoutStyle &style_;
  const size_t blockLimit_;
  std::optional<std::u16string> pendingMarker_;
  std::optional<uint32_t> pendingDisclosure_;
  int pendingOwner_ = -1;  // the item or summary box that set them
  std::map<int, text::Font> headingFonts_;
  std::optional<double> codeHangingIndent_;
};

}  // namespace lumard
