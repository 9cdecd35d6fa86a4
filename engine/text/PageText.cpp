/*
 * Derives from a flow one string per block, plus the formulas, diagram labels and descriptions
 * that belong to them, and answers find and copy requests from these tables. build makes strings
 * and formula ranges in parallel, then replaces the strings of diagram blocks one by one. The
 * ranges are UTF-16 offsets into the block strings, so blockString and blockFormulas must visit
 * the same pieces in the same order with the same separators. Copying as plain text uses the
 * strings, while copying as Markdown goes back to the document's source.
 */
#include "engine/text/PageText.h"

#include <algorithm>

#include "engine/text/PageCopy.h"
#include "engine/document/SourceText.h"
#include "engine/diagram/DocumentDiagrams.h"
#include "engine/diagram/PageDiagrams.h"
#include "engine/math/PageMath.h"
#include "platform/dispatch/ConcurrentPerform.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using ContentTag = FlowBlock::Content::Tag;
using KindTag = FlowBlock::Kind::Tag;

std::u16string codeText(const MarkdownDocument &document, uint32_t node) {
  std::u16string text;
  bool first = true;
  for (uint32_t line : document.children(node)) {
    // The break goes before each line but the first, so the text has no trailing newline.
    if (!first) text += u'\n';
    first = false;
    sourcetext::appendDecoded(text, document.bytes(line));
  }
  return text;
}

// The same string the text builder lays out for the block.
std::u16string blockString(const PageFlow &flow, const FlowBlock &block) {
  const MarkdownDocument &document = *flow.document;
  const TextBuilder &builder = *flow.textBuilder;
  switch (block.content.tag) {
    case ContentTag::inlines:
      // The bold flag, image sizes and math given here must match those in collectFormulas, or the
      // formula offsets drift from this string.
      return document.inlineText(block.node, block.content.bold, builder.imageSizes, builder.math.get());
    case ContentTag::label:
      return *block.content.label;
    case ContentTag::none:
      return {};
    case ContentTag::code:
      return codeText(document, block.node);
    case ContentTag::table: {
      std::u16string text;
      bool firstRow = true;
      for (uint32_t row : document.children(block.node)) {
        // Rows are parted by a newline and cells by a tab, one unit each; blockFormulas counts on
        // exactly that.
        if (!firstRow) text += u'\n';
        firstRow = false;
        bool firstCell = true;
        for (uint32_t cell : document.children(row)) {
          if (!firstCell) text += u'\t';
          firstCell = false;
          text += document.inlineText(cell, false, builder.imageSizes, builder.math.get());
        }
      }
      return text;
    }
  }
  return {};
}

// Walks a node's inlines with the offsets of its inline text, noting each
// inline formula's characters.
void collectFormulas(const PageFlow &flow, uint32_t node, bool bold, long &offset,
                     std::vector<PageTextFormula> &out) {
  const MarkdownDocument &document = *flow.document;
  const TextBuilder &builder = *flow.textBuilder;
  const PageMath *math = builder.math.get();
  document.walkInlines(node, bold, builder.imageSizes, math, [&](const InlinePiece &piece) {
    if (piece.kind != InlinePiece::Kind::math) {
      offset += textUnits(piece);
      return;
    }
    // A formula takes as many units as its laid out pieces. After two letters, one with 3 pieces
    // gets the range at 2 of length 3, and the next text starts at 5. Without math the range is
    // empty.
    const long count = math ? long(math->pieceCount(piece.node, 16)) : 0;
    out.push_back({{offset, count}, document.tex(piece.node), false});
    offset += count;
  });
}

std::vector<PageTextFormula> blockFormulas(const PageFlow &flow, const FlowBlock &block) {
  const MarkdownDocument &document = *flow.document;
  std::vector<PageTextFormula> out;
  if (block.kind.tag == KindTag::math) {
    // A display formula is the block's only entry and has an empty range; readers recognise it by
    // the flag on the first entry.
    out.push_back({{0, 0}, document.tex(block.kind.node), true});
    return out;
  }
  // One offset runs through all cells of a table: if the first cell has 2 units, the second starts
  // at 3, after the tab.
  long offset = 0;
  switch (block.content.tag) {
    case ContentTag::inlines:
      collectFormulas(flow, block.node, block.content.bold, offset, out);
      break;
    case ContentTag::table: {
      // One unit per row and cell separator, as in the block string.
      bool firstRow = true;
      for (uint32_t row : document.children(block.node)) {
        if (!firstRow) offset += 1;
        firstRow = false;
        bool firstCell = true;
        for (uint32_t cell : document.children(row)) {
          if (!firstCell) offset += 1;
          firstCell = false;
          collectFormulas(flow, cell, false, offset, out);
        }
      }
      break;
    }
    default:
      break;
  }
  return out;
}

// Covers line feed, vertical tab, form feed, carriage return, next line, and the line and
// paragraph separators.
bool isNewline(char16_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The child of the document that holds the node (the node itself when it
// is one); none for a node outside the array.
uint32_t topLevel(const MarkdownDocument &document, uint32_t node) {
  const auto nodes = document.nodes();
  if (node >= nodes.size()) return MarkdownDocument::none;
  // Bounded by the node count, so a malformed parent chain cannot loop.
  for (size_t steps = 0; steps < nodes.size(); ++steps) {
    // Parent 0 stands for the document, so the climb stops just below it: from node 7 with parent
    // 4, whose parent is 0, the answer is 4.
    const uint32_t parent = nodes[node].parent;
    if (parent == 0 || parent >= nodes.size()) break;
    node = parent;
  }
  return node;
}

}  // namespace

PageText::Contents PageText::build(const PageFlow &flow) {
  const std::vector<FlowBlock> &flowBlocks = flow.blocks();
  const size_t count = flowBlocks.size();
  const bool withMath = flow.textBuilder->math != nullptr;
  Contents contents;
  contents.blocks.resize(count);
  // Stays empty without math, which also turns the last loop of this function into a no-op.
  std::vector<std::vector<Formula>> found(withMath ? count : 0);

  // Each chunk fills only its own slots. Formulas are walked here too: the
  // same read-only walk, spread over the workers with the strings.
  const size_t chunks = (count + buildChunk - 1) / buildChunk;
  // The lambda writes to locals by reference and the loops below read them, so all chunks must be
  // done when this call returns.
  dispatch::concurrentPerform(chunks, [&](size_t c) {
    const size_t last = std::min(count, (c + 1) * buildChunk);
    for (size_t i = c * buildChunk; i < last; ++i) {
      contents.blocks[i] = blockString(flow, flowBlocks[i]);
      if (withMath) found[i] = blockFormulas(flow, flowBlocks[i]);
    }
  });

  // Runs after the parallel part because it overwrites strings written there and inserts into
  // maps, which chunks could not do without a lock. A diagram without a scene keeps the string it
  // already has.
  if (const auto &diagrams = flow.textBuilder->diagrams) {
    for (size_t i = 0; i < count; ++i) {
      if (flowBlocks[i].kind.tag != KindTag::diagram) continue;
      const std::shared_ptr<const DiagramScene> scene = diagrams->scene(flowBlocks[i].node);
      if (!scene) continue;
      DiagramText text = diagramText(*scene);
      // Text and labels come from the same diagramText call and must be stored together, since the
      // label ranges index this string.
      contents.blocks[i] = std::move(text.text);
      contents.diagramLabels[long(i)] = std::move(text.labels);
      contents.diagramDescriptions[long(i)] = scene->description;
    }
  }

  // Only blocks with formulas get an entry, so a list found in the map is never empty.
  for (size_t i = 0; i < found.size(); ++i)
    if (!found[i].empty()) contents.formulas.emplace(long(i), std::move(found[i]));
  return contents;
}

// The pointer is copied rather than moved: build reads *flow_ in the same argument list, and the
// order in which arguments are evaluated is not fixed. The flow must not be null.
PageText::PageText(std::shared_ptr<const PageFlow> flow_) : PageText(flow_, build(*flow_)) {}

PageText::PageText(std::shared_ptr<const PageFlow> flow_, Contents contents)
    : flow(std::move(flow_)),
      blocks(std::move(contents.blocks)),
      formulas(std::move(contents.formulas)),
      diagramLabels(std::move(contents.diagramLabels)),
      diagramDescriptions(std::move(contents.diagramDescriptions)) {}

PageText::DiagramText PageText::diagramText(const DiagramScene &scene) {
  DiagramText out;
  for (const DiagramScene::Label &label : scene.labels) {
    // An empty label would add a separator with nothing to find beside it.
    if (label.text.empty()) continue;
    if (!out.text.empty()) out.text += u'\n';
    const long start = long(out.text.size());
    out.text += label.text;
    // Only the label just added is changed, so a newline always marks the border between labels.
    // "A\nB" and "C" give "A B\nC" with ranges 0 to 3 and 4 to 5.
    std::replace(out.text.begin() + start, out.text.end(), u'\n', u' ');
    out.labels.push_back({{start, long(out.text.size()) - start}, label.frame});
  }
  return out;
}

// Hands the selection to pagecopy with a callback that assembles each block from the tables here.
// The blocks carry views and pointers into this object, so no string is copied until its piece is
// written.
std::u16string PageText::plainText(const TextSelection &selection) const {
  const std::vector<FlowBlock> &flowBlocks = flow->blocks();
  std::shared_ptr<const DocumentDiagrams> diagrams;  // looked up on the first diagram block
  const long count = long(std::min(blocks.size(), flowBlocks.size()));
  return pagecopy::plainText(selection, count, [&](long i) {
    const FlowBlock &block = flowBlocks[size_t(i)];
    pagecopy::Block out;
    out.text = blocks[size_t(i)];
    if (auto entry = formulas.find(i); entry != formulas.end()) out.formulas = &entry->second;
    if (block.marker) out.marker = *block.marker;
    if (block.kind.tag == KindTag::diagram) {
      // The pointer lives outside the lambda, so it still holds the diagrams when the returned
      // block's source is read. If there is no source for the block, it is copied as ordinary text
      // made of its labels.
      if (!diagrams) diagrams = flow->document->diagrams();
      if (const DiagramSource *source = diagrams ? (*diagrams)[block.node] : nullptr)
        out.diagramSource = source->source;
    }
    return out;
  });
}

// Returns the source of every top-level block the selection touches, ignoring the offsets within
// blocks: a few letters selected in a nested block bring the whole top-level block around it.
std::u16string PageText::markdown(const TextSelection &selection) const {
  const std::vector<FlowBlock> &flowBlocks = flow->blocks();
  const long count = long(std::min(blocks.size(), flowBlocks.size()));
  const long first = std::max(selection.start().block, 0L);
  const long last = std::min(selection.end().block, count - 1);
  // With no blocks, last is -1 and the function ends here, before any indexing.
  if (first >= count || last < first) return {};
  const MarkdownDocument &document = *flow->document;
  const uint32_t from = topLevel(document, flowBlocks[size_t(first)].node);
  const uint32_t to = topLevel(document, flowBlocks[size_t(last)].node);
  if (from == MarkdownDocument::none || to == MarkdownDocument::none) return {};

  const auto nodes = document.nodes();
  const std::string_view source = document.source();
  const uint32_t next = nodes[to].next_sibling;
  size_t start = std::min<size_t>(nodes[from].start, source.size());
  // The stretch runs up to where the next sibling starts, or to the end of the source if there is
  // none, so it takes in the blank lines between; they are trimmed below.
  size_t end = next < nodes.size() ? nodes[next].start : source.size();
  // Keeps end from falling before start, where the unsigned subtraction below would wrap.
  end = std::max(std::min(end, source.size()), start);

  // The node positions are byte offsets into the UTF-8 source, so the cut has to come before
  // decoding.
  const std::u16string text = unicode::decodeUtf8(source.substr(start, end - start));
  // Only newlines are trimmed; spaces stay, so the first line keeps its indentation.
  size_t a = 0, b = text.size();
  while (a < b && isNewline(text[a])) ++a;
  while (b > a && isNewline(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// Matches inside a formula's TeX come back with the range that build recorded for it, so they too
// point into the block strings.
PageText::FindResult PageText::find(std::u16string_view query) const {
  return pagesearch::find(blocks, formulas, query, matchCap);
}

}  // namespace lumard
