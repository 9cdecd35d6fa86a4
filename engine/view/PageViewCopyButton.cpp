// Where the copy button stands and what it copies: the code, the TeX of a
// display formula or the Mermaid source of a diagram under the pointer.
#include <algorithm>

#include "engine/view/CodeCopyButton.h"
#include "engine/view/PageView.h"
#include "engine/diagram/DocumentDiagrams.h"
#include "platform/ui/Pasteboard.h"

namespace lumard {

namespace {

// The button sits this far in from the top-right corner of the block's box.
constexpr double buttonInset = 6;
// A box is never narrower than this, however deeply it is indented.
constexpr double minimumBoxWidth = 40;

bool hasCopyButton(FlowBlock::Kind::Tag tag) {
  using Tag = FlowBlock::Kind::Tag;
  return tag == Tag::code || tag == Tag::math || tag == Tag::diagram;
}

}  // namespace

std::optional<size_t> PageView::codeBlock(ui::Point p) const {
  const auto found = blockAt(p.y);
  if (!found) return std::nullopt;
  const size_t b = *found;
  const FlowBlock &block = layout_->flow->blocks()[b];
  if (!hasCopyButton(block.kind.tag)) return std::nullopt;
  const ui::Rect box{layout_->contentX + block.indent, layout_->tops[b],
                     std::max(layout_->contentWidth - block.indent, minimumBoxWidth), layout_->laid[b].height};
  return box.contains(p) ? std::optional(b) : std::nullopt;
}

void PageView::hideCopyButton() {
  copyButton_->setHidden(true);
  copyBlock_.reset();
}

void PageView::updateCopyButton(ui::Point p) {
  if (!layout_) return hideCopyButton();
  auto b = codeBlock(p);
  if (!b) {
    // Over the button itself (which may stick out of a short block).
    if (copyButton_->isHidden() || !copyButton_->frame().contains(p) || !copyBlock_) return hideCopyButton();
    b = copyBlock_;
  }
  // A tick belongs to the block that was copied.
  if (copyBlock_ != b) copyButton_->clearTick();
  copyBlock_ = b;
  const FlowBlock &block = layout_->flow->blocks()[*b];
  const double right =
      layout_->contentX + block.indent + std::max(layout_->contentWidth - block.indent, minimumBoxWidth);
  copyButton_->setFrame({right - CodeCopyButton::width - buttonInset, layout_->tops[*b] + buttonInset,
                         CodeCopyButton::width, CodeCopyButton::height});
  copyButton_->setHidden(false);
}

bool PageView::copyCodeBlock() {
  if (!copyBlock_ || !layout_ || *copyBlock_ >= layout_->flow->blocks().size()) return false;
  const PageFlow &flow = *layout_->flow;
  const FlowBlock &block = flow.blocks()[*copyBlock_];
  std::u16string copied;
  bool found = false;
  if (block.kind.tag == FlowBlock::Kind::Tag::diagram) {
    if (const DiagramSource *source = (*flow.document->diagrams())[block.node]) {
      copied = source->source;
      found = true;
    }
  } else if (block.kind.tag == FlowBlock::Kind::Tag::math) {
    copied = flow.document->tex(block.node);
    found = true;
  }
  if (!found) {
    const auto render = layout_->render(*copyBlock_);
    if (!render) return false;
    copied = render->text.text();
  }
  // Nothing to copy (an empty block) leaves the pasteboard as it was.
  if (copied.empty()) return false;
  auto pasteboard = ui::Pasteboard::general();
  pasteboard->clearContents();
  pasteboard->setString(ui::Pasteboard::plainTextType, copied);
  return true;
}

}  // namespace lumard
