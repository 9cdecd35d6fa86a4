/*
 * Turns a parsed document into blocks, boxes and an event stream, and answers questions about them
 * afterwards. Image sizes are worked out first, since the text builder is constructed with them;
 * then FlowBuilder fills the flow from within the constructor, through append, open and close.
 * Text is not stored: makeText asks the text builder for it on each call. The node-to-block map is
 * made on the first look-up and shared under a lock.
 */
#include "engine/flow/PageFlow.h"

#include <cmath>

#include "engine/flow/FlowBuilder.h"

namespace lumard {

// The document and style are copied, not moved, because imageSizes reads them in the same argument
// list and the order of evaluation is unspecified.
PageFlow::PageFlow(std::shared_ptr<const MarkdownDocument> document, PageLayoutStyle style, NodeSet expanded,
                   std::shared_ptr<const ImageLookup> images)
    : PageFlow(document, style, std::move(expanded), images, imageSizes(*document, style, images.get())) {}

PageFlow::PageFlow(std::shared_ptr<const MarkdownDocument> document_, PageLayoutStyle style_, NodeSet expanded_,
                   std::shared_ptr<const ImageLookup> images_, std::pair<ImageSizes, ImageURLs> sized,
                   size_t blockLimit)
    : style(std::move(style_)),
      document(std::move(document_)),
      expanded(std::move(expanded_)),
      images(std::move(images_)),
      imageURLs(std::move(sized.second)),
      textBuilder(std::make_unique<const TextBuilder>(document, style, std::move(sized.first))) {
  // Runs once every member is initialized, so the builder can already use the text builder and the
  // block, box and event lists.
  FlowBuilder(*this, blockLimit).build();
}

std::shared_ptr<const PageFlow> PageFlow::firstBlocks(std::shared_ptr<const MarkdownDocument> document,
                                                      PageLayoutStyle style, size_t blockLimit,
                                                      std::shared_ptr<const ImageLookup> images) {
  // Sized in a statement of its own, before the moves below empty the pointers and the style it
  // reads.
  auto sized = imageSizes(*document, style, images.get());
  return std::shared_ptr<const PageFlow>(
      new PageFlow(std::move(document), std::move(style), {}, std::move(images), std::move(sized), blockLimit));
}

size_t PageFlow::firstScreenBlockLimit(double height) {
  constexpr double margin = 400;  // past the first screen's own margin below
  // Zero, negative and NaN heights all end here with 400 blocks.
  if (!(height > 0)) return size_t(margin);
  // The cap keeps the conversion to an integer defined even for an infinite height: 800 gives
  // 1200, and infinity gives 1000400.
  return size_t(std::min(height, 1e6) + margin);
}

std::shared_ptr<const PageFlow> PageFlow::whole() const {
  // Asks the loader for sizes again, so an image loaded since this flow was built can have a size
  // in the new one.
  return std::make_shared<const PageFlow>(document, style, expanded, images);
}

void PageFlow::append(FlowBlock block) {
  if (block.kind.tag == FlowBlock::Kind::Tag::heading) {
    // A document has fewer headings than nodes; an ordinal beyond that
    // comes from a damaged node array and would only grow the table.
    const int ordinal = block.kind.ordinal;
    if (ordinal >= 0 && size_t(ordinal) < document->nodes().size()) {
      // Skipped ordinals hold -1: if ordinal 2 comes first, the table becomes -1, -1 and this
      // block's index.
      if (headingBlocks_.size() <= size_t(ordinal)) headingBlocks_.resize(size_t(ordinal) + 1, -1);
      headingBlocks_[size_t(ordinal)] = int(blocks_.size());
    }
  }
  // The size before the push is the new block's index, so the event has to be recorded first.
  events_.push_back(FlowEvent::block(int(blocks_.size())));
  blocks_.push_back(std::move(block));
}

int PageFlow::open(FlowBox box) {
  boxes_.push_back(box);
  const int index = int(boxes_.size()) - 1;
  // The returned index is what close needs to end this same box.
  events_.push_back(FlowEvent::open(index));
  return index;
}

std::optional<text::AttributedString> PageFlow::makeText(size_t i, long atLeast) const {
  // An index out of range throws here.
  const FlowBlock &block = blocks_.at(i);
  switch (block.content.tag) {
    case FlowBlock::Content::Tag::inlines:
      return textBuilder->inlines(block.node, block.content.size, block.content.bold, block.content.kern, atLeast);
    case FlowBlock::Content::Tag::label:
      // Labels and code ignore `atLeast` and come whole.
      return textBuilder->label(*block.content.label);
    case FlowBlock::Content::Tag::code:
      return textBuilder->code(block.node);
    case FlowBlock::Content::Tag::table:
      return textBuilder->table(block.node, atLeast);
    case FlowBlock::Content::Tag::none:
      break;
  }
  return std::nullopt;
}

std::optional<int> PageFlow::blockIndex(uint32_t node) const {
  std::shared_ptr<const std::unordered_map<uint32_t, int>> map;
  {
    std::lock_guard<std::mutex> lock(blockByNodeLock_);
    if (!blockByNode_ && !blocks_.empty()) {
      auto filled = std::make_shared<std::unordered_map<uint32_t, int>>();
      for (size_t i = 0; i < blocks_.size(); ++i) filled->emplace(blocks_[i].node, int(i));  // first wins
      blockByNode_ = std::move(filled);
    }
    // Copying the pointer under the lock lets the climb below read the finished map without
    // holding it.
    map = blockByNode_;
  }
  if (!map || node == MarkdownDocument::none) return std::nullopt;
  const auto nodes = document->nodes();
  // Climbs at most the depth of the tree; a damaged parent chain cannot
  // make it loop.
  for (size_t steps = 0; steps <= nodes.size(); ++steps) {
    // Looked up before the bounds check and the climb, so a node with its own block gives that
    // block, not an ancestor's.
    auto found = map->find(node);
    if (found != map->end()) return found->second;
    if (node >= nodes.size()) return std::nullopt;
    node = nodes[node].parent;
    // The climb ends before node 0 is looked up, so a node with no shown ancestor below it gives
    // none.
    if (node == 0 || node == MarkdownDocument::none) return std::nullopt;
  }
  return std::nullopt;
}

bool PageFlow::isOpen(uint32_t node) const {
  // Being in `expanded` flips the attribute: a node with `open` that is also in the set shows
  // closed.
  return document->attribute(node, "open").has_value() != (expanded.count(node) != 0);
}

std::pair<ImageSizes, PageFlow::ImageURLs> PageFlow::imageSizes(const MarkdownDocument &document,
                                                                const PageLayoutStyle &style,
                                                                const ImageLookup *images) {
  ImageSizes sizes;
  ImageURLs urls;
  if (!images) return {sizes, urls};
  const double measure = style.measureCharacters * style.ch;
  const auto nodes = document.nodes();
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (document.kind(i) != MarkdownDocument::Kind::image) continue;
    const std::optional<std::string> url = images->resolve(MarkdownDocument::decode(document.auxText(i)));
    if (!url || images->failed(*url)) continue;
    // Asked even when both attributes fix the size, as this call may also start the load.
    const std::optional<graphics::Size> natural = images->naturalSize(*url);

    std::optional<graphics::Size> size = natural;
    if (document.flags(i).contains(MarkdownDocument::Flag::html)) {
      const auto widthText = document.attribute(i, "width");
      const auto heightText = document.attribute(i, "height");
      // Both attributes take percentages of the text measure, heights included: with a measure of
      // 600, a height of "50%" is 300.
      const auto w = ImageLookup::length(widthText ? std::optional<std::u16string_view>(*widthText) : std::nullopt,
                                         measure);
      const auto h = ImageLookup::length(
          heightText ? std::optional<std::u16string_view>(*heightText) : std::nullopt, measure);
      // One attribute alone needs the natural size for the other side: 1200 by 800 with a width of
      // 300 becomes 300 by 200. Until the image loads, it gets no size.
      if (w && h)
        size = graphics::Size{*w, *h};  // known before the image loads
      else if (w && natural)
        size = graphics::Size{*w, natural->height * *w / std::max(natural->width, 1.0)};
      else if (h && natural)
        size = graphics::Size{natural->width * *h / std::max(natural->height, 1.0), *h};
    }
    if (!size) continue;
    double w = size->width, h = size->height;
    // Too wide an image shrinks in proportion: 1200 by 800 in a measure of 600 becomes 600 by 400.
    if (w > measure) {
      h = h * measure / w;
      w = measure;
    }
    // Also refuses sizes that are not numbers (an attribute of "nan%").
    if (!(w >= 1) || !(h >= 1) || !std::isfinite(w) || !std::isfinite(h)) continue;
    // Both maps are filled together, so a node has a URL exactly when it has a size.
    sizes[i] = graphics::Size{w, h};
    urls[i] = *url;
  }
  return {sizes, urls};
}

}  // namespace lumard
