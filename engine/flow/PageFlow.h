// A parsed document as layout input: a flat list of blocks, the boxes that
// group runs of them and one properly nested stream of events, built once
// for one document, style, set of toggled disclosures and image loader. It
// does not change once built (only the node-to-block map fills lazily, under
// its lock), so layout, drawing and the page text read it from any thread.
//
// The flow stage: takes the document, its math, diagrams and the style; gives
// the blocks and attributed text that layout breaks into lines.
#pragma once

#include <limits>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/flow/FlowBlock.h"
#include "engine/flow/ImageLookup.h"
#include "engine/document/InlinePiece.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/style/PageLayoutStyle.h"
#include "engine/flow/TextBuilder.h"
#include "platform/text/AttributedString.h"

namespace lumard {

class PageFlow final {
 public:
  using NodeSet = std::unordered_set<uint32_t>;
  using ImageURLs = std::unordered_map<uint32_t, std::string>;

  // Builds the whole flow. `expanded` holds the details nodes whose open
  // state is the opposite of their `open` attribute; without an image
  // loader every image shows as its placeholder text.
  PageFlow(std::shared_ptr<const MarkdownDocument> document, PageLayoutStyle style, NodeSet expanded = {},
           std::shared_ptr<const ImageLookup> images = nullptr);
  // Builds at most `blockLimit` blocks, every box still closed: enough for
  // an image of the page's top, without a record for each of a huge
  // document's blocks.
  static std::shared_ptr<const PageFlow> firstBlocks(std::shared_ptr<const MarkdownDocument> document,
                                                     PageLayoutStyle style, size_t blockLimit,
                                                     std::shared_ptr<const ImageLookup> images = nullptr);
  // The blocks a first screen of this height builds: one per point, as no
  // block with its margins is shorter; should one be, the first screen
  // builds the whole flow after all.
  static size_t firstScreenBlockLimit(double height);
  PageFlow(const PageFlow &) = delete;
  PageFlow &operator=(const PageFlow &) = delete;

  const std::vector<FlowBlock> &blocks() const { return blocks_; }
  const std::vector<FlowBox> &boxes() const { return boxes_; }
  const std::vector<FlowEvent> &events() const { return events_; }
  // Block index of each heading by ordinal; -1 for one without a block.
  const std::vector<int> &headingBlocks() const { return headingBlocks_; }
  // Whether the document has blocks past the last one built.
  bool isTruncated() const { return truncated_; }
  // The same flow with every block.
  std::shared_ptr<const PageFlow> whole() const;

  // The text of block i, made anew on each call (callers cache it); none
  // for blocks without text.
  // With `atLeast`, the text of a paragraph or a table may be only a prefix
  // holding that many units.
  std::optional<text::AttributedString> makeText(size_t i, long atLeast = std::numeric_limits<long>::max()) const;
  // The first block showing the node or its nearest ancestor.
  std::optional<int> blockIndex(uint32_t node) const;
  // Whether a details node shows open in this flow.
  bool isOpen(uint32_t node) const;

  // Display sizes and resolved URLs of the images that get a size.
  static std::pair<ImageSizes, ImageURLs> imageSizes(const MarkdownDocument &document, const PageLayoutStyle &style,
                                                     const ImageLookup *images);

  const PageLayoutStyle style;
  const std::shared_ptr<const MarkdownDocument> document;
  const NodeSet expanded;
  const std::shared_ptr<const ImageLookup> images;
  const ImageURLs imageURLs;
  const std::unique_ptr<const TextBuilder> textBuilder;

 private:
  friend class FlowBuilder;

  PageFlow(std::shared_ptr<const MarkdownDocument> document, PageLayoutStyle style, NodeSet expanded,
           std::shared_ptr<const ImageLookup> images, std::pair<ImageSizes, ImageURLs> sized,
           size_t blockLimit = SIZE_MAX);

  void append(FlowBlock block);
  int open(FlowBox box);
  void close(int box) { events_.push_back(FlowEvent::close(box)); }

  std::vector<FlowBlock> blocks_;
  std::vector<FlowBox> boxes_;
  std::vector<FlowEvent> events_;
  std::vector<int> headingBlocks_;
  bool truncated_ = false;

  mutable std::mutex blockByNodeLock_;
  mutable std::shared_ptr<const std::unordered_map<uint32_t, int>> blockByNode_;
};

}  // namespace lumard
