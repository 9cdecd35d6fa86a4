/*
 * Turns a Markdown node tree into the flat run of blocks, boxes and open/close events that a page
 * flow holds. build() pops work from an explicit stack, and expand() either appends a block or
 * opens a box, pushes that box's close and then its content, so the close surfaces only once the
 * content is done. Indent, alignment, quote and list state travel down by value in each work's
 * context. A list marker or disclosure triangle waits instead in shared pending fields until
 * block() hands it to the next block built. At the block limit further content is dropped, while
 * boxes already open are still closed.
 */
#include "engine/flow/FlowBuilder.h"

#include <algorithm>

#include "engine/document/NodeWalk.h"
#include "engine/diagram/PageDiagrams.h"
#include "engine/math/PageMath.h"

namespace lumard {
namespace {

using Kind = MarkdownDocument::Kind;
using Flag = MarkdownDocument::Flag;
using BlockTag = FlowBlock::Kind::Tag;
using ContentTag = FlowBlock::Content::Tag;

constexpr uint32_t none = MarkdownDocument::none;

// Bullets by list depth: every enclosing list counts, numbered or not.
std::u16string bullet(int depth) {
  // list() passes the depth with the list itself counted, so an outermost list has depth 1.
  if (depth < 2) return u"\u2022";  // •
  if (depth == 2) return u"\u25E6";  // ◦
  return u"\u25AA";                  // ▪
}

// Gives 12 as "12."; to_string yields ASCII only, so widening each char to char16_t is enough.
std::u16string decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end()) + u".";
}

bool isBlank(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Whether a paragraph shows nothing: no text but blanks, no picture, no
// formula, no break (an HTML block of an empty anchor, say).
bool showsNothing(const MarkdownDocument &document, uint32_t n, const TextBuilder &text) {
  // Starts true, so a paragraph without pieces shows nothing. The walk has to end at the first
  // false returned: a blank text after visible text would otherwise set the flag back to true.
  bool nothing = true;
  document.walkInlinesWhile(n, false, text.imageSizes, text.math.get(), [&](const InlinePiece &piece) {
    switch (piece.kind) {
      case InlinePiece::Kind::space: return true;
      case InlinePiece::Kind::text: nothing = isBlank(piece.bytes); break;
      case InlinePiece::Kind::literal:
        nothing = std::all_of(piece.literal.begin(), piece.literal.end(), [](char16_t c) { return c == u' '; });
        break;
      // Piece kinds not named above count as visible.
      default: nothing = false;
    }
    return nothing;
  });
  return nothing;
}

}  // namespace

// The builder keeps references to the flow, its document and its style, so all three must outlive
// it.
FlowBuilder::FlowBuilder(PageFlow &flow, size_t blockLimit)
    : flow_(flow), document_(*flow.document), style_(flow.style), blockLimit_(blockLimit) {}

void FlowBuilder::build() {
  if (document_.nodes().empty()) return;
  reserve();
  Stack stack;
  // Node 0 is the root; it gets no box of its own, only its children are expanded.
  pushChildren(0, Context{}, stack);
  while (!stack.empty()) {
    // Moved out before the pop, because the handlers below read this work while pushing onto the
    // same stack, which may reallocate.
    Work work = std::move(stack.back());
    stack.pop_back();
    // Closes pass even at the limit, so each open event already written gets its match. Other work
    // is discarded before it can push children or later siblings, and the stack drains quickly.
    if (full() && work.kind != Work::Kind::close) {
      flow_.truncated_ = true;
      continue;
    }
    switch (work.kind) {
      case Work::Kind::node:
        // The next sibling goes on before this node is expanded, so whatever the node pushes lies
        // above it and finishes first. That keeps document order with at most one waiting sibling
        // per run.
        if (work.siblings) {
          const uint32_t next = document_[work.node].next_sibling;
          if (next < document_.nodes().size())
            stack.push_back(Work{Work::Kind::node, next, work.context, {}, false, -1, true});
        }
        expand(work.node, work.context, stack);
        break;
      case Work::Kind::item:
        item(work, stack);
        break;
      // A box that still owns the pending state built no block, since block() clears the owner.
      // Only a summary's close carries a node. The extra line must be appended before the close
      // event to fall inside the box.
      case Work::Kind::close:
        // An empty summary still gets its line, so its details can be toggled.
        if (work.box == pendingOwner_ && pendingDisclosure_ && work.node != none) {
          if (full())
            flow_.truncated_ = true;
          else
            emptySummary(work.node, work.context);
        }
        flow_.close(work.box);
        // A marker whose item built no block must not land on whatever block
        // comes after it.
        if (work.box == pendingOwner_) {
          pendingMarker_.reset();
          pendingDisclosure_.reset();
          pendingOwner_ = -1;
        }
        break;
    }
  }
}

// The counts come from node kinds alone and set capacity, not a limit; the line added for an empty
// summary is not among them.
void FlowBuilder::reserve() {
  // Room for every node that could become a block or a box, so that the
  // arrays grow once instead of moving large blocks around.
  size_t blocks = 0, boxes = 0;
  visitBlocks(document_.nodes(), 0, [&](uint32_t n) {
    switch (document_.kind(n)) {
      case Kind::heading:
      case Kind::paragraph:
      case Kind::codeBlock:
      case Kind::rule:
      case Kind::table:
      case Kind::mathBlock:
        ++blocks;
        break;
      case Kind::quote:
      case Kind::list:
      case Kind::listItem:
      case Kind::element:
        ++boxes;
        break;
      default:
        break;
    }
    return true;
  });
  // Capped so that a flow to be truncated does not reserve room for the whole document.
  blocks = std::min(blocks, blockLimit_);
  boxes = std::min(boxes, blockLimit_);
  flow_.blocks_.reserve(blocks);
  flow_.boxes_.reserve(boxes);
  // A block takes one event and a box two: a quote around three paragraphs needs 3 + 2 = 5.
  flow_.events_.reserve(blocks + 2 * boxes);
}

void FlowBuilder::pushChildren(uint32_t n, const Context &ctx, Stack &stack) const {
  const uint32_t first = document_[n].first_child;
  // A first child outside the node array means there are no children to push.
  if (first < document_.nodes().size()) stack.push_back(Work{Work::Kind::node, first, ctx, {}, false, -1, true});
}

void FlowBuilder::pushClose(int box, Stack &stack) const {
  // Call this before pushing the box's content: the stack is last in, first out, so a close pushed
  // later would run too early.
  stack.push_back(Work{Work::Kind::close, none, Context{}, {}, false, box});
}

void FlowBuilder::pushSummaryClose(int box, uint32_t summary, const Context &ctx, Stack &stack) const {
  // The context travels along so that emptySummary() can give the missing line the right indent
  // and alignment.
  stack.push_back(Work{Work::Kind::close, summary, ctx, {}, false, box});
}

// Leaf kinds append their block at once. Containers open a box and leave their content to later
// turns of build(), so deep nesting does not deepen the call stack.
void FlowBuilder::expand(uint32_t n, const Context &ctx, Stack &stack) {
  switch (document_.kind(n)) {
    case Kind::heading:
      heading(n, ctx);
      break;
    case Kind::paragraph:
      paragraph(n, ctx);
      break;
    case Kind::mathBlock:
      displayMath(n, ctx);
      break;
    case Kind::element:
      element(n, ctx, stack);
      break;
    case Kind::quote: {
      const double f = style_.fontSize;
      // The box keeps the outer indent while the content moves in. With a font size of 16 at
      // indent 0, the margins are 14.4, the paddings 8 and the content starts at 0 + 16 + 3 = 19.
      const int box = flow_.open(FlowBox{FlowBox::Kind::quote, 0.9 * f, 0.9 * f, 0.5 * f, 0.5 * f, ctx.indent});
      pushClose(box, stack);
      Context inner = ctx;
      inner.indent = ctx.indent + f + 3;
      // Stays set for everything nested inside, where paragraph() mutes the text and drops the
      // bottom margin.
      inner.inQuote = true;
      pushChildren(n, inner, stack);
      break;
    }
    case Kind::list:
      list(n, ctx, stack);
      break;
    case Kind::codeBlock: {
      // A diagram is laid out when layout reaches it: one far below the
      // first screen costs that screen nothing.
      const auto &diagrams = flow_.textBuilder->diagrams;
      if (diagrams && diagrams->has(n))
        diagram(n, ctx);
      else
        code(n, ctx);
      break;
    }
    case Kind::rule:
      rule(n, ctx);
      break;
    case Kind::table:
      table(n, ctx);
      break;
    default:
      // The document node, items outside lists, rows and cells, HTML blocks
      // (their markup became element nodes), detached nodes and inlines.
      break;
  }
}

// The context is already the list's inner one, so the item's box and its children share the indent
// that leaves hanging space for the marker. Items after the first stand a quarter of the font size
// lower.
void FlowBuilder::item(const Work &work, Stack &stack) {
  const double f = style_.fontSize;
  const int box =
      flow_.open(FlowBox{FlowBox::Kind::item, work.first ? 0 : 0.25 * f, 0, 0, 0, work.context.indent});
  // A marker still pending from an earlier item is replaced.
  pendingMarker_ = work.marker;
  pendingOwner_ = box;
  pushClose(box, stack);
  pushChildren(work.node, work.context, stack);
}

void FlowBuilder::list(uint32_t n, const Context &ctx, Stack &stack) {
  const double f = style_.fontSize;
  const LumardNode &node = document_[n];
  const int box = flow_.open(FlowBox{FlowBox::Kind::list, 0.6 * f, 0.9 * f, 0, 0, ctx.indent});
  const int depth = ctx.listDepth + 1;
  const bool ordered = document_.flags(n).contains(Flag::ordered);
  Context inner = ctx;
  // Each level adds 1.6 font sizes: at size 16, a list at indent 0 puts its items at 25.6 and a
  // list nested in one of them at 51.2.
  inner.indent = ctx.indent + 1.6 * f;
  // Replaces the outer list's value, so a loose list inside a tight one keeps its paragraph
  // margins.
  inner.tightList = document_.flags(n).contains(Flag::tight);
  inner.listDepth = depth;

  pushClose(box, stack);
  // Items are pushed in document order and the part above this mark is then reversed, so the first
  // item pops first. The close lies below the mark and must stay out of the reversal.
  const size_t mark = stack.size();
  long long counter = node.aux;  // the start number
  bool first = true;
  for (uint32_t child : document_.children(n)) {
    const auto flags = document_.flags(child);
    std::u16string marker;
    if (flags.contains(Flag::task))
      marker = flags.contains(Flag::checked) ? u"\u2611" : u"\u2610";  // ☑ ☐
    else if (ordered)
      marker = decimal(counter);
    else
      marker = bullet(depth);
    stack.push_back(Work{Work::Kind::item, child, inner, std::move(marker), first, -1});
    first = false;
    // Task items advance the number too: a list starting at 3 whose second item is a task shows
    // "3.", a check box, then "5."
    ++counter;
  }
  std::reverse(stack.begin() + long(mark), stack.end());
}

void FlowBuilder::element(uint32_t n, const Context &ctx, Stack &stack) {
  const double f = style_.fontSize;
  const std::string_view name = document_.tagName(n);
  uint8_t a = ctx.align;
  // The center tag wins over its own align attribute. An absent or unknown value leaves the
  // inherited alignment.
  if (name == "center")
    a = 1;
  else if (auto given = align(document_.attribute(n, "align")))
    a = *given;

  if (name == "details") {
    const bool open = isOpen(n);
    const int box = flow_.open(FlowBox{FlowBox::Kind::element, 0, 0.85 * f, 0, 0, ctx.indent});
    pushClose(box, stack);
    const size_t mark = stack.size();
    for (uint32_t child : document_.children(n)) {
      const bool summary = document_.kind(child) == Kind::element && document_.tagName(child) == "summary";
      // Closed details build their summary and nothing else.
      if (!summary && !open) continue;
      // Children are pushed one by one because their contexts differ: only a summary gets
      // summaryOf, whereas pushChildren() would carry one context across all siblings.
      Context inner = ctx;
      inner.align = a;
      inner.summaryOf = summary ? n : none;
      stack.push_back(Work{Work::Kind::node, child, inner, {}, false, -1});
    }
    std::reverse(stack.begin() + long(mark), stack.end());
    return;
  }

  const int box = flow_.open(FlowBox{FlowBox::Kind::element, 0, 0, 0, 0, ctx.indent});
  Context inner = ctx;
  inner.align = a;
  // A summary that is not a direct child of details has no summaryOf and is treated as a plain
  // element, without a triangle.
  if (name == "summary" && ctx.summaryOf != none) {
    pendingMarker_ = isOpen(ctx.summaryOf) ? u"\u25BE" : u"\u25B8";  // ▾ ▸
    pendingDisclosure_ = ctx.summaryOf;
    pendingOwner_ = box;
    pushSummaryClose(box, n, inner, stack);
  } else {
    pushClose(box, stack);
  }
  // Cleared so that a summary element nested further down does not get a triangle for the same
  // details.
  inner.summaryOf = none;
  pushChildren(n, inner, stack);
}

// Takes the pending marker and disclosure, so only the first block after an item or summary opens
// carries them. Clearing the owner tells build() that the box was served. Call it once per block
// and append the result, or the marker is lost.
FlowBlock FlowBuilder::block(uint32_t n, FlowBlock::Kind kind, const Context &ctx, const text::Font &font) {
  FlowBlock b{.node = n, .kind = std::move(kind), .indent = ctx.indent, .baseFont = font};
  b.marker = std::move(pendingMarker_);
  b.disclosure = pendingDisclosure_;
  pendingMarker_.reset();
  pendingDisclosure_.reset();
  pendingOwner_ = -1;
  return b;
}

uint8_t FlowBuilder::alignment(uint32_t n, const Context &ctx) const {
  // A node's own align attribute is read only when the node is flagged as HTML, and it then
  // overrides the context.
  if (document_.flags(n).contains(Flag::html)) {
    if (auto given = align(document_.attribute(n, "align"))) return *given;
  }
  return ctx.align;
}

void FlowBuilder::heading(uint32_t n, const Context &ctx) {
  const double f = style_.fontSize;
  const LumardNode &node = document_[n];
  const int level = node.level;
  // All other measures scale from s. With a font size of 16, level 1 has s = 32, kern -0.64 and
  // line height 36.8; level 2 has s = 22.4, top margin 31.36 and line height 28. Levels 4 and
  // deeper keep the body size and are set apart by bold, muted text.
  const double s = level == 1 ? 2 * f : level == 2 ? 1.4 * f : level == 3 ? 1.1 * f : f;
  const double k = level == 1 ? -0.02 : level == 2 ? -0.01 : 0;
  // The ordinal is capped before the cast, so a large unsigned value cannot turn negative.
  FlowBlock b = block(n, FlowBlock::Kind::heading(level, int(std::min<uint32_t>(node.aux, INT32_MAX))), ctx,
                      headingFont(level, s));
  b.marginTop = level == 1 ? 0 : 1.4 * s;
  b.marginBottom = 0.5 * s;
  if (level == 2) b.paddingBottom = 0.25 * s;
  b.content = FlowBlock::Content::inlines(s, true, k * s);
  b.lineHeight = level == 1 ? 1.15 * s : 1.25 * s;
  if (level >= 4) b.baseRole = TextRole::muted;
  b.bottomRule = level == 2;
  static constexpr std::string_view headingKinds[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
  // The clamp keeps the index inside the six names whatever level the node holds.
  b.geometryKind = headingKinds[std::clamp(level, 1, 6) - 1];
  b.align = alignment(n, ctx);
  b.hasImages = showsImages(n);
  b.characterCount = node.len;
  append(std::move(b));
}

void FlowBuilder::paragraph(uint32_t n, const Context &ctx) {
  const double f = style_.fontSize;
  const LumardNode &node = document_[n];
  const bool implied = document_.flags(n).contains(Flag::html) && node.aux == 1;
  const bool inItem = node.parent < document_.nodes().size() && document_.kind(node.parent) == Kind::listItem;
  const auto &sizes = flow_.textBuilder->imageSizes;

  // A paragraph holding just one image of known size becomes a picture block with that height.
  // Otherwise it goes on as text, where hasImages lets lines grow around inline pictures.
  if (auto sole = soleImage(n)) {
    auto size = sizes.find(sole->first);
    if (size != sizes.end()) {
      FlowBlock b = block(n, FlowBlock::Kind::image(sole->first, size->second, std::move(sole->second)), ctx,
                          style_.body);
      b.marginBottom = implied ? 0 : 0.85 * f;
      b.content = FlowBlock::Content::simple(ContentTag::none);
      b.lineHeight = size->second.height;
      b.geometryKind = "image";
      b.align = alignment(n, ctx);
      append(std::move(b));
      return;
    }
  }

  FlowBlock b = block(n, FlowBlock::Kind::simple(BlockTag::paragraph), ctx, style_.body);
  if (showsNothing(document_, n, *flow_.textBuilder)) {
    // It keeps a block, where links to its anchors land, of no height and
    // no margins: the blocks around it stand as if it were not there.
    b.content = FlowBlock::Content::simple(ContentTag::none);
    b.geometryKind = "p";
    b.characterCount = node.len;
    append(std::move(b));
    return;
  }
  // At size 16 the margin is 13.6, or 0 in a quote, directly in a tight list's item, or for an
  // implied paragraph. A paragraph deeper inside an item, say within an HTML element, does not
  // count as inItem.
  b.marginBottom = (ctx.inQuote || (inItem && ctx.tightList) || implied) ? 0 : 0.85 * f;
  b.content = FlowBlock::Content::inlines(f, false, 0);
  b.lineHeight = f * style_.lineHeight;
  if (ctx.inQuote) b.baseRole = TextRole::muted;
  // The quote is tested first, so a list item's paragraph inside a quote reads as "quote".
  b.geometryKind = ctx.inQuote ? "quote" : inItem ? "list" : "p";
  b.align = alignment(n, ctx);
  b.hasImages = showsImages(n);
  b.characterCount = node.len;
  append(std::move(b));
}

void FlowBuilder::emptySummary(uint32_t summary, const Context &ctx) {
  const double f = style_.fontSize;
  // Going through block() is what gives this line the waiting triangle and the details node to
  // toggle.
  FlowBlock b = block(summary, FlowBlock::Kind::simple(BlockTag::paragraph), ctx, style_.body);
  b.marginBottom = 0;  // as the implied paragraph of a summary with text
  b.content = FlowBlock::Content::inlines(f, false, 0);
  b.lineHeight = f * style_.lineHeight;
  b.geometryKind = "p";
  b.align = ctx.align;
  append(std::move(b));
}

void FlowBuilder::code(uint32_t n, const Context &ctx) {
  // Spacing follows the scaled code size, not the body size: for e = 14 the margins are 12.6, the
  // side paddings 15 and the line height 21.
  const double e = style_.fontSize * style_.codeScale;
  FlowBlock b = block(n, FlowBlock::Kind::simple(BlockTag::code), ctx, style_.mono);
  b.marginTop = 0.9 * e;
  b.marginBottom = 0.9 * e;
  b.paddingTop = b.paddingBottom = 0.8 * e + 1;
  b.paddingLeft = b.paddingRight = e + 1;
  b.content = FlowBlock::Content::simple(ContentTag::code);
  b.lineHeight = 1.5 * e;
  b.hangingIndent = codeHangingIndent();
  b.geometryKind = "code";
  b.characterCount = document_[n].len;
  append(std::move(b));
}

void FlowBuilder::diagram(uint32_t n, const Context &ctx) {
  const double e = style_.fontSize * style_.codeScale;
  // The size of a scene laid out before; none yet for one not.
  const auto scene = flow_.textBuilder->diagrams->laidScene(n);
  const graphics::Size size = scene ? scene->size : graphics::Size{};
  FlowBlock b = block(n, FlowBlock::Kind::diagram(n, size), ctx, style_.body);
  b.marginTop = 0.9 * e;
  b.marginBottom = 0.9 * e;
  b.content = FlowBlock::Content::simple(ContentTag::none);
  // Until the scene is laid out, one and a half code sizes stand in for its height.
  b.lineHeight = scene ? size.height : 1.5 * e;
  b.geometryKind = "diagram";
  b.align = 1;
  b.characterCount = document_[n].len;
  append(std::move(b));
}

void FlowBuilder::displayMath(uint32_t n, const Context &ctx) {
  const double f = style_.fontSize;
  const auto &math = flow_.textBuilder->math;
  // Empty both when the page has no math and when displayBox() gives no box for this formula. The
  // test comes before block() is called, so code() can still take a pending marker.
  const std::optional<MathBox> box = math ? math->displayBox(n, f) : std::nullopt;
  if (!box) {
    // Shown as its source, like code.
    code(n, ctx);
    return;
  }
  const double height = box->ascent + box->descent;
  FlowBlock b = block(n, FlowBlock::Kind::math(n, {box->width, height}), ctx, style_.body);
  b.marginTop = 0.5 * f;
  b.marginBottom = 0.85 * f;
  b.content = FlowBlock::Content::simple(ContentTag::none);
  b.lineHeight = height;
  b.geometryKind = "math";
  b.align = 1;
  b.characterCount = document_[n].len;
  append(std::move(b));
}

void FlowBuilder::rule(uint32_t n, const Context &ctx) {
  const double f = style_.fontSize;
  FlowBlock b = block(n, FlowBlock::Kind::simple(BlockTag::rule), ctx, style_.body);
  b.marginTop = 1.4 * f;
  b.marginBottom = 1.4 * f;
  b.content = FlowBlock::Content::simple(ContentTag::none);
  b.lineHeight = 1;
  b.geometryKind = "rule";
  append(std::move(b));
}

void FlowBuilder::table(uint32_t n, const Context &ctx) {
  const double f = style_.fontSize;
  // Tables are set at 0.92 of the body size, 14.72 for 16, and the line height below shrinks by
  // the same factor.
  FlowBlock b = block(n, FlowBlock::Kind::simple(BlockTag::table), ctx, style_.body.withSize(0.92 * f));
  b.marginTop = 0.9 * f;
  b.marginBottom = 0.9 * f;
  b.content = FlowBlock::Content::simple(ContentTag::table);
  b.lineHeight = 0.92 * f * style_.lineHeight;
  b.geometryKind = "table";
  b.hasImages = showsImages(n);
  b.characterCount = document_[n].len;
  append(std::move(b));
}

std::optional<uint8_t> FlowBuilder::align(const std::optional<std::u16string> &value) {
  if (!value) return std::nullopt;
  std::string lower;
  // Only ASCII gets past the test, so the cast to char loses nothing. Blanks are not trimmed: "
  // right" matches no name.
  for (char16_t c : *value) {
    if (c >= 0x80) return std::nullopt;  // none of the names
    lower.push_back(c >= u'A' && c <= u'Z' ? char(c - u'A' + u'a') : char(c));
  }
  if (lower == "center" || lower == "middle") return 1;
  if (lower == "right") return 2;
  if (lower == "left") return 0;
  return std::nullopt;
}

bool FlowBuilder::showsImages(uint32_t n) const {
  const auto &sizes = flow_.textBuilder->imageSizes;
  const PageMath *math = flow_.textBuilder->math.get();
  // With no math and no sized images nothing can match, so the subtree is not walked.
  if (!math && sizes.empty()) return false;
  // Ends at the first one found: a paragraph of a million formulas is not
  // walked to its end.
  PreorderCursor cursor(document_.nodes(), n);
  for (uint32_t at = cursor.next(); at != PreorderCursor::none; at = cursor.next())
    if (sizes.count(at) != 0 || (math && math->holds(at))) return true;
  return false;
}

std::optional<std::pair<uint32_t, std::optional<std::u16string>>> FlowBuilder::soleImage(uint32_t p) const {
  // The one child that is neither a soft break nor blank text, if there is
  // exactly one.
  auto significant = [&](uint32_t parent) -> uint32_t {
    uint32_t found = none;
    for (uint32_t child : document_.children(parent)) {
      const Kind kind = document_.kind(child);
      if (kind == Kind::softBreak) continue;
      if (kind == Kind::text && isBlank(document_.bytes(child))) continue;
      // A second significant child settles it, so none stands both for no such child and for
      // several.
      if (found != none) return none;
      found = child;
    }
    return found;
  };
  // A picture element around the image is only its wrapping.
  auto unwrapped = [&](uint32_t node) {
    // Loops because picture elements may nest; it ends with none when one of them lacks a single
    // significant child.
    while (node != none && document_.kind(node) == Kind::span && document_.tagName(node) == "picture")
      node = significant(node);
    return node;
  };
  // Peels the wrapping in a fixed order: picture elements, at most one link, then picture elements
  // inside it. A paragraph whose only content is a link around an image thus yields the image and
  // the link's destination.
  uint32_t candidate = unwrapped(significant(p));
  if (candidate == none) return std::nullopt;
  std::optional<std::u16string> link;
  if (document_.kind(candidate) == Kind::link) {
    const uint32_t inner = unwrapped(significant(candidate));
    if (inner == none) return std::nullopt;
    std::u16string destination = MarkdownDocument::decode(document_.auxText(candidate));
    // A destination that fails the test costs only the link; the image still becomes a block.
    if (MarkdownDocument::isSafeDestination(destination)) link = std::move(destination);
    candidate = inner;
  }
  if (document_.kind(candidate) != Kind::image || !flow_.textBuilder->imageSizes.count(candidate))
    return std::nullopt;
  return std::make_pair(candidate, std::move(link));
}

// Cached by level alone, which holds because heading() derives the size from the level and one
// style. The reference stays valid as levels are added, since map elements do not move.
const text::Font &FlowBuilder::headingFont(int level, double size) {
  auto it = headingFonts_.find(level);
  if (it == headingFonts_.end()) it = headingFonts_.emplace(level, style_.bold.withSize(size)).first;
  return it->second;
}

// The width of two zeros in the code font, measured once on first use.
double FlowBuilder::codeHangingIndent() {
  if (!codeHangingIndent_) codeHangingIndent_ = PageFonts::advance(u"00", style_.mono);
  return *codeHangingIndent_;
}

}  // namespace lumard
