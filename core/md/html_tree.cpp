#include "md/html_tree.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "md/entities.h"
#include "md/html_scan.h"

namespace lumard::md {
namespace {

// What an open element takes in.
enum class Mode : uint8_t { block = 0, inlines = 1, table = 2 };

struct Open {
  uint32_t node;
  Tag tag;
  Mode mode;
  bool implied;        // a paragraph the pass made for loose text
  bool inlineElement;  // an inline tag's node
};

// One line of an HTML block inside the joined view.
struct Segment {
  uint32_t viewStart;
  uint32_t sourceStart;
  uint32_t len;
};

// The open elements of one container. Each tag's entries and the block-mode
// entries are indexed as they are pushed, so a closing tag or a search
// takes constant time however deep the stack and however many stray
// closing tags follow.
class OpenStack {
 public:
  void reset(const Open &bottom) {
    while (!entries_.empty()) popOne();
    push(bottom);
  }
  size_t size() const { return entries_.size(); }
  const Open &back() const { return entries_.back(); }
  const Open &operator[](size_t i) const { return entries_[i]; }

  void push(const Open &e) {
    uint32_t i = uint32_t(entries_.size());
    entries_.push_back(e);
    if (!e.implied) at_[size_t(e.tag)].push_back(i);
    if (e.mode == Mode::block) blocks_.push_back(i);
  }
  // The bottom entry is never popped.
  void pop() {
    if (entries_.size() > 1) popOne();
  }
  void popFrom(size_t i) {
    while (entries_.size() > std::max<size_t>(i, 1)) popOne();
  }
  // Topmost entry (above the bottom) of a tag that is not an implied one.
  std::optional<size_t> topmost(Tag tag) const {
    const std::vector<uint32_t> &at = at_[size_t(tag)];
    if (at.empty() || at.back() == 0) return std::nullopt;
    return at.back();
  }
  size_t topmostBlock() const { return blocks_.empty() ? 0 : blocks_.back(); }

 private:
  void popOne() {
    const Open &e = entries_.back();
    if (!e.implied) at_[size_t(e.tag)].pop_back();
    if (e.mode == Mode::block) blocks_.pop_back();
    entries_.pop_back();
  }

  std::vector<Open> entries_;
  std::array<std::vector<uint32_t>, kTagCount> at_;
  std::vector<uint32_t> blocks_;
};

bool isInlineContainer(uint8_t kind) {
  return kind == LUMARD_EMPHASIS || kind == LUMARD_STRONG || kind == LUMARD_STRIKE || kind == LUMARD_LINK ||
         kind == LUMARD_IMAGE || kind == LUMARD_SPAN;
}

bool isCell(Tag tag) { return tag == Tag::td || tag == Tag::th; }


// The `start` of an ordered list: an unsigned 32-bit decimal, optionally
// after `+`, with `_` allowed between digits; a minus before nothing but
// zeros reads as 0. Anything else reads as 1.
uint32_t listStart(std::optional<std::string_view> value) {
  if (!value || value->empty()) return 1;
  std::string_view v = *value;
  bool negative = false;
  if (v[0] == '+' || v[0] == '-') {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return 1;
  uint64_t n = 0;
  bool lastDigit = false;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c >= '0' && c <= '9') {
      n = n * 10 + uint64_t(c - '0');
      if (n > 0xFFFFFFFFu) return 1;
      lastDigit = true;
    } else if (c == '_' && lastDigit && i + 1 < v.size()) {
      lastDigit = false;
    } else {
      return 1;
    }
  }
  if (!lastDigit) return 1;
  if (negative) return n == 0 ? 0 : 1;
  return uint32_t(n);
}

uint8_t cellAlignment(std::optional<std::string_view> value) {
  if (!value) return 0;
  if (equalsIgnoringCase(*value, "left")) return 1;
  if (equalsIgnoringCase(*value, "center")) return 2;
  if (equalsIgnoringCase(*value, "right")) return 3;
  return 0;
}

class Pass {
 public:
  Pass(Builder &builder, const uint8_t *source, size_t sourceLen, const PodArray<uint32_t> &htmlContainers)
      : b_(builder), src_(source), srcLen_(sourceLen) {
    words_ = (builder.size() + 63) / 64;
    holdsRawHtml_.ensureRoom(words_);
    std::fill_n(holdsRawHtml_.data(), words_, uint64_t(0));
    for (uint32_t n : htmlContainers) holdsRawHtml_[n / 64] |= uint64_t(1) << (n % 64);
  }

  void run() {
    pending_.push_back(0);
    while (!pending_.empty()) {
      uint32_t container = pending_.back();
      pending_.pop_back();
      blocks(container);
    }
    for (uint32_t pre : preElements_) showPreformatted(pre);
  }

 private:
  // ---- tree editing ----

  LumardNode &node(uint32_t i) { return b_[i]; }

  uint32_t add(uint32_t parent, uint8_t kind, uint8_t flags, uint8_t level, uint32_t start, uint32_t len,
               uint32_t aux = 0, uint32_t auxLen = 0) {
    NodeTemplate t;
    t.kind = kind;
    t.flags = flags;
    t.level = level;
    t.start = start;
    t.len = len;
    t.aux = aux;
    t.auxLen = auxLen;
    return b_.add(parent, t);
  }

  // Leaves a node without children and returns the first of them; the rest
  // still follow through next_sibling, which a child keeps until it is
  // attached again, so a walk reads each link before attaching its child.
  uint32_t takeChildren(uint32_t parent) {
    uint32_t first = node(parent).first_child;
    node(parent).first_child = LUMARD_NONE;
    b_.lastChild()[parent] = LUMARD_NONE;
    return first;
  }

  // The children of a node in order; the node is left without children.
  std::vector<uint32_t> detachChildren(uint32_t parent) {
    std::vector<uint32_t> children;
    for (uint32_t c = node(parent).first_child; c != LUMARD_NONE; c = node(c).next_sibling) children.push_back(c);
    node(parent).first_child = LUMARD_NONE;
    b_.lastChild()[parent] = LUMARD_NONE;
    return children;
  }

  void attach(uint32_t parent, uint32_t child) {
    node(child).parent = parent;
    node(child).next_sibling = LUMARD_NONE;
    uint32_t last = b_.lastChildOf(parent);
    if (last == LUMARD_NONE) node(parent).first_child = child;
    else node(last).next_sibling = child;
    b_.lastChild()[parent] = child;
  }

  std::string_view sourceText(uint32_t start, uint32_t len) const {
    if (start >= srcLen_) return {};
    return {reinterpret_cast<const char *>(src_) + start, std::min<size_t>(len, srcLen_ - start)};
  }

  // Source offset of a value inside the source.
  uint32_t offsetOf(std::string_view value) const {
    return uint32_t(reinterpret_cast<const uint8_t *>(value.data()) - src_);
  }

  std::optional<std::string_view> attribute(uint32_t start, uint32_t len, std::string_view name) const {
    return attributeValue(sourceText(start, len), name);
  }

  // ---- nodes made for tags ----

  uint32_t inlineElementAt(uint32_t parent, Tag tag, uint32_t start, uint32_t len) {
    const uint8_t html = LUMARD_FLAG_HTML;
    switch (tag) {
      case Tag::s:
      case Tag::del:
      case Tag::strike: return add(parent, LUMARD_STRIKE, html, 0, start, len);
      case Tag::b:
      case Tag::strong: return add(parent, LUMARD_STRONG, html, 0, start, len);
      case Tag::i:
      case Tag::em: return add(parent, LUMARD_EMPHASIS, html, 0, start, len);
      case Tag::a: {
        std::optional<std::string_view> href = attribute(start, len, "href");
        if (!href) return add(parent, LUMARD_SPAN, html, uint8_t(Tag::span), start, len);
        if (href->empty()) return add(parent, LUMARD_LINK, html, 0, start, len);
        return add(parent, LUMARD_LINK, html, 0, start, len, offsetOf(*href), uint32_t(href->size()));
      }
      default: return add(parent, LUMARD_SPAN, html, uint8_t(tag), start, len);
    }
  }

  uint32_t imageAt(uint32_t parent, uint32_t start, uint32_t len) {
    std::optional<std::string_view> src = attribute(start, len, "src");
    uint32_t image = (src && !src->empty())
                         ? add(parent, LUMARD_IMAGE, LUMARD_FLAG_HTML, 0, start, len, offsetOf(*src), uint32_t(src->size()))
                         : add(parent, LUMARD_IMAGE, LUMARD_FLAG_HTML, 0, start, len);
    std::optional<std::string_view> alt = attribute(start, len, "alt");
    if (alt && !alt->empty()) add(image, LUMARD_TEXT, LUMARD_FLAG_HTML, 0, offsetOf(*alt), uint32_t(alt->size()));
    return image;
  }

  // ---- block containers ----

  void blocks(uint32_t container) {
    stack_.reset(Open{container, Tag::unknown, Mode::block, false, false});
    for (uint32_t child = takeChildren(container), next; child != LUMARD_NONE; child = next) {
      next = node(child).next_sibling;
      if (node(child).kind == LUMARD_HTML_BLOCK) {
        htmlBlock(child);
      } else {
        markdownChild(child);
      }
    }
  }

  void markdownChild(uint32_t child) {
    popForBlock();
    const Open &top = stack_.back();
    if (isCell(top.tag)) {
      uint8_t kind = node(child).kind;
      if (kind != LUMARD_PARAGRAPH && kind != LUMARD_HEADING) return;  // dropped
      uint32_t cell = top.node;
      if (node(cell).first_child != LUMARD_NONE) add(cell, LUMARD_HARD_BREAK, 0, 0, node(child).start, 0);
      for (uint32_t c : detachChildren(child)) attach(cell, c);
      inlines(cell);
      return;
    }
    size_t i = stack_.size() - 1;
    while (i > 0 && stack_[i].mode == Mode::table) --i;
    attach(stack_[i].node, child);
    process(child);
  }

  // Rebuilds what a Markdown block holds once it sits in its place.
  void process(uint32_t child) {
    switch (node(child).kind) {
      case LUMARD_HEADING:
      case LUMARD_PARAGRAPH:
      case LUMARD_TABLE_CELL: leafInlines(child); break;
      case LUMARD_QUOTE:
      case LUMARD_LIST_ITEM:
      case LUMARD_ELEMENT: pending_.push_back(child); break;
      case LUMARD_LIST:
        for (uint32_t item = node(child).first_child; item != LUMARD_NONE; item = node(item).next_sibling)
          pending_.push_back(item);
        break;
      case LUMARD_TABLE:
        for (uint32_t row = node(child).first_child; row != LUMARD_NONE; row = node(row).next_sibling)
          for (uint32_t cell = node(row).first_child; cell != LUMARD_NONE; cell = node(cell).next_sibling)
            leafInlines(cell);
        break;
      default: break;
    }
  }

  // ---- the open stack ----

  void pop() { stack_.pop(); }
  void popFrom(size_t i) { stack_.popFrom(i); }

  void popInlineElementsAndImplied() {
    while (stack_.size() > 1 && stack_.back().inlineElement) pop();
    if (stack_.size() > 1 && stack_.back().implied) pop();
  }

  // What a block (Markdown child or hr) closes: open inline elements, an
  // implied paragraph, and inline-mode entries other than cells.
  void popForBlock() {
    popInlineElementsAndImplied();
    while (stack_.size() > 1 && stack_.back().mode == Mode::inlines && !isCell(stack_.back().tag)) pop();
  }

  // The node that takes inline content at the top, or none (table structure).
  uint32_t inlineParent(uint32_t sourcePos) {
    const Open &top = stack_.back();
    if (top.mode == Mode::inlines) return top.node;
    if (top.mode == Mode::table) return LUMARD_NONE;
    uint32_t p = add(top.node, LUMARD_PARAGRAPH, LUMARD_FLAG_HTML, 0, sourcePos, 0, 1);
    stack_.push(Open{p, Tag::p, Mode::inlines, true, false});
    return p;
  }

  // Index of the topmost entry (above the bottom) whose tag is in `tags`.
  template <size_t N>
  std::optional<size_t> findDown(const Tag (&tags)[N]) const {
    std::optional<size_t> found;
    for (Tag tag : tags) {
      std::optional<size_t> at = stack_.topmost(tag);
      if (at && (!found || *at > *found)) found = at;
    }
    return found;
  }

  // ---- HTML blocks ----

  void buildView(uint32_t block) {
    view_.clear();
    segments_.clear();
    for (uint32_t line = node(block).first_child; line != LUMARD_NONE; line = node(line).next_sibling) {
      if (line != node(block).first_child) view_.push_back('\n');
      std::string_view text = sourceText(node(line).start, node(line).len);
      segments_.push_back(Segment{uint32_t(view_.size()), node(line).start, uint32_t(text.size())});
      view_.append(text);
    }
  }

  uint32_t toSource(size_t viewPos) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), viewPos,
                               [](size_t pos, const Segment &s) { return pos < s.viewStart; });
    if (it == segments_.begin()) return segments_.empty() ? 0 : segments_.front().sourceStart;
    --it;
    return it->sourceStart + uint32_t(std::min<size_t>(viewPos - it->viewStart, it->len));
  }

  uint32_t sourceLen(size_t from, size_t to) const {
    if (to <= from) return 0;
    return toSource(to - 1) + 1 - toSource(from);
  }

  const uint8_t *viewBytes() const { return reinterpret_cast<const uint8_t *>(view_.data()); }

  // Text nodes for a view range, one per line, with a soft break after each
  // line feed.
  void viewText(uint32_t parent, size_t from, size_t to) {
    size_t lineStart = from;
    for (size_t i = from; i <= to; ++i) {
      if (i < to && view_[i] != '\n') continue;
      if (i > lineStart) add(parent, LUMARD_TEXT, LUMARD_FLAG_HTML, 0, toSource(lineStart), sourceLen(lineStart, i));
      if (i < to) add(parent, LUMARD_SOFT_BREAK, 0, 0, toSource(i + 1), 0);
      lineStart = i + 1;
    }
  }

  // Text with its character references (also the legacy names that need no
  // semicolon) and emoji shortcodes.
  void scanText(uint32_t parent, size_t from, size_t to) {
    size_t run = from;
    size_t pos = from;
    while (pos < to) {
      char c = view_[pos];
      if (c == '&') {
        std::optional<ReferenceMatch> ref = matchReference(viewBytes(), to, pos);
        if (!ref) ref = matchLegacyReference(viewBytes(), to, pos);
        if (ref) {
          viewText(parent, run, pos);
          add(parent, LUMARD_ENTITY, 0, 0, toSource(pos), sourceLen(pos, ref->end), ref->first, ref->second);
          pos = run = ref->end;
          continue;
        }
      } else if (c == ':') {
        std::optional<EmojiMatch> emoji = matchEmoji(viewBytes(), to, pos);
        if (emoji) {
          viewText(parent, run, pos);
          add(parent, LUMARD_EMOJI, 0, 0, toSource(pos), sourceLen(pos, emoji->end), emoji->index);
          pos = run = emoji->end;
          continue;
        }
      }
      ++pos;
    }
    viewText(parent, run, to);
  }

  void htmlBlock(uint32_t block) {
    buildView(block);
    skipDepth_ = 0;
    HtmlTokenizer tokenizer{viewBytes(), view_.size()};
    while (std::optional<HtmlToken> token = tokenizer.next()) handleToken(*token);
    popInlineElementsAndImplied();
  }

  void handleToken(const HtmlToken &token) {
    Tag tag = Tag::unknown;
    if (token.kind == HtmlToken::openTag || token.kind == HtmlToken::closingTag)
      tag = lookupTag(std::string_view(view_).substr(token.nameStart, token.nameEnd - token.nameStart));
    bool open = token.kind == HtmlToken::openTag;
    bool closing = token.kind == HtmlToken::closingTag;

    if (skipDepth_ > 0) {
      if (tag == skipTag_ && open && !token.selfClosing) ++skipDepth_;
      if (tag == skipTag_ && closing) --skipDepth_;
      return;
    }
    if (token.kind == HtmlToken::text) {
      text(token.start, token.end);
      return;
    }
    if (token.kind == HtmlToken::markup) return;

    uint32_t start = toSource(token.start);
    uint32_t len = sourceLen(token.start, token.end);
    switch (tagRole(tag)) {
      case TagRole::unknown: return;
      case TagRole::dropped:
        if (open && !token.selfClosing) {
          skipDepth_ = 1;
          skipTag_ = tag;
        }
        return;
      case TagRole::rawText: {
        uint32_t parent = inlineParent(start);
        if (parent != LUMARD_NONE) viewText(parent, token.start, token.end);
        return;
      }
      case TagRole::inline_:
        if (open) openInline(tag, start, len, token.selfClosing);
        else closeInline(tag);
        return;
      case TagRole::void_:
        if (open) voidTag(tag, start, len);
        return;
      case TagRole::block:
        if (open) openBlock(tag, start, len);
        else closeBlock(tag);
        return;
    }
  }

  void text(size_t from, size_t to) {
    bool blank = std::all_of(view_.begin() + long(from), view_.begin() + long(to),
                             [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    if (blank && stack_.back().mode != Mode::inlines) return;
    uint32_t parent = inlineParent(toSource(from));
    if (parent == LUMARD_NONE) return;
    scanText(parent, from, to);
  }

  void openInline(Tag tag, uint32_t start, uint32_t len, bool selfClosing) {
    uint32_t parent = inlineParent(start);
    if (parent == LUMARD_NONE) return;
    uint32_t n = inlineElementAt(parent, tag, start, len);
    if (!selfClosing) stack_.push(Open{n, tag, Mode::inlines, false, true});
  }

  // Closes the topmost open element of the tag unless a block-mode entry
  // stands above it.
  void closeInline(Tag tag) {
    std::optional<size_t> at = stack_.topmost(tag);
    if (at && *at >= stack_.topmostBlock()) popFrom(*at);
  }

  void voidTag(Tag tag, uint32_t start, uint32_t len) {
    if (tag == Tag::br) {
      uint32_t parent = inlineParent(start);
      if (parent != LUMARD_NONE) add(parent, LUMARD_HARD_BREAK, 0, 0, start, 0);
    } else if (tag == Tag::img) {
      uint32_t parent = inlineParent(start);
      if (parent != LUMARD_NONE) imageAt(parent, start, len);
    } else if (tag == Tag::hr) {
      popForBlock();
      // A rule has no place among rows and cells, like any other block tag.
      if (stack_.back().mode == Mode::table) return;
      add(stack_.back().node, LUMARD_RULE, LUMARD_FLAG_HTML, 0, start, len);
    }
  }

  void push(uint32_t n, Tag tag, Mode mode) { stack_.push(Open{n, tag, mode, false, false}); }

  void openBlock(Tag tag, uint32_t start, uint32_t len) {
    popInlineElementsAndImplied();
    const uint8_t html = LUMARD_FLAG_HTML;
    switch (tag) {
      case Tag::thead:
      case Tag::tbody:
      case Tag::tfoot: return;
      case Tag::li: {
        static constexpr Tag kLists[] = {Tag::ul, Tag::ol, Tag::li};
        std::optional<size_t> found = findDown(kLists);
        if (found && stack_[*found].tag == Tag::li) popFrom(*found);
        if (stack_.back().mode == Mode::table) return;
        if (node(stack_.back().node).kind != LUMARD_LIST) {
          uint32_t list = add(stack_.back().node, LUMARD_LIST, html | LUMARD_FLAG_TIGHT, 0, start, 0, 1);
          push(list, Tag::ul, Mode::block);
        }
        bool ordered = node(stack_.back().node).flags & LUMARD_FLAG_ORDERED;
        uint32_t item = add(stack_.back().node, LUMARD_LIST_ITEM, html, ordered ? 0 : '-', start, len);
        push(item, Tag::li, Mode::block);
        return;
      }
      case Tag::tr: {
        static constexpr Tag kTableParts[] = {Tag::table, Tag::thead, Tag::tbody, Tag::tfoot, Tag::tr};
        std::optional<size_t> found = findDown(kTableParts);
        if (found && stack_[*found].tag == Tag::tr) popFrom(*found);
        if (node(stack_.back().node).kind != LUMARD_TABLE) impliedTable(start);
        uint32_t row = add(stack_.back().node, LUMARD_TABLE_ROW, html, uint8_t(Tag::tr), start, len);
        push(row, Tag::tr, Mode::table);
        return;
      }
      case Tag::td:
      case Tag::th: {
        static constexpr Tag kCellParts[] = {Tag::td, Tag::th, Tag::table, Tag::tr};
        std::optional<size_t> found = findDown(kCellParts);
        if (found && isCell(stack_[*found].tag)) popFrom(*found);
        uint8_t kind = node(stack_.back().node).kind;
        if (kind != LUMARD_TABLE_ROW) {
          if (kind != LUMARD_TABLE) impliedTable(start);
          uint32_t row = add(stack_.back().node, LUMARD_TABLE_ROW, html, 0, start, 0);
          push(row, Tag::tr, Mode::table);
        }
        uint32_t row = stack_.back().node;
        if (tag == Tag::th) node(row).flags |= LUMARD_FLAG_HEADER;
        uint32_t cell = add(row, LUMARD_TABLE_CELL, html, cellAlignment(attribute(start, len, "align")), start, len);
        push(cell, tag, Mode::inlines);
        return;
      }
      default: break;
    }
    while (stack_.size() > 1 && stack_.back().mode == Mode::inlines && !isCell(stack_.back().tag)) pop();
    if (stack_.back().mode == Mode::table) return;
    uint32_t parent = stack_.back().node;
    uint8_t level = uint8_t(tag);
    switch (tag) {
      case Tag::h1:
      case Tag::h2:
      case Tag::h3:
      case Tag::h4:
      case Tag::h5:
      case Tag::h6: push(add(parent, LUMARD_HEADING, html, level, start, len), tag, Mode::inlines); return;
      case Tag::p: push(add(parent, LUMARD_PARAGRAPH, html, level, start, len), tag, Mode::inlines); return;
      case Tag::blockquote: push(add(parent, LUMARD_QUOTE, html, level, start, len), tag, Mode::block); return;
      case Tag::ul:
        push(add(parent, LUMARD_LIST, html | LUMARD_FLAG_TIGHT, level, start, len, 1), tag, Mode::block);
        return;
      case Tag::ol: {
        uint32_t first = listStart(attribute(start, len, "start"));
        uint8_t flags = html | LUMARD_FLAG_TIGHT | LUMARD_FLAG_ORDERED;
        push(add(parent, LUMARD_LIST, flags, level, start, len, first), tag, Mode::block);
        return;
      }
      case Tag::table: push(add(parent, LUMARD_TABLE, html, level, start, len), tag, Mode::table); return;
      case Tag::pre: {
        uint32_t pre = add(parent, LUMARD_ELEMENT, html, level, start, len);
        preElements_.push_back(pre);
        push(pre, tag, Mode::inlines);
        return;
      }
      default: push(add(parent, LUMARD_ELEMENT, html, level, start, len), tag, Mode::block); return;
    }
  }

  void impliedTable(uint32_t start) {
    uint32_t table = add(stack_.back().node, LUMARD_TABLE, LUMARD_FLAG_HTML, 0, start, 0);
    push(table, Tag::table, Mode::table);
  }

  void closeBlock(Tag tag) {
    if (std::optional<size_t> at = stack_.topmost(tag)) popFrom(*at);
  }

  // ---- inline content ----

  // Whether a container still holds what the inline pass made with raw
  // inline HTML beneath it. A container without (and so a leaf in its own
  // place without) would be rebuilt into the same children, links and nodes.
  bool holdsRawHtml(uint32_t n) const {
    return n / 64 < words_ && (holdsRawHtml_[n / 64] >> (n % 64) & 1);
  }

  void leafInlines(uint32_t leaf) {
    if (holdsRawHtml(leaf)) inlines(leaf, true);
  }

  // Rebuilds the inline children of a leaf or inline container: inline tags
  // become nodes around what follows them up to their closing tag. Nested
  // containers are taken from a work list, not by recursion. Children before
  // a container's first raw tag keep their place. `selective`: only the
  // containers that hold raw tags are rebuilt (for a leaf whose content is
  // still as the inline pass made it).
  void inlines(uint32_t root, bool selective = false) {
    auto rebuilt = [&](uint32_t n) { return isInlineContainer(node(n).kind) && (!selective || holdsRawHtml(n)); };
    work_.assign(1, root);
    while (!work_.empty()) {
      uint32_t container = work_.back();
      work_.pop_back();
      uint32_t last = LUMARD_NONE, child = node(container).first_child;
      for (; child != LUMARD_NONE && node(child).kind != LUMARD_HTML_INLINE; child = node(child).next_sibling) {
        if (rebuilt(child)) work_.push_back(child);
        last = child;
      }
      if (child == LUMARD_NONE) continue;
      // From the first raw tag on, children are taken off and put back one
      // by one; a child's link is read before it is attached again.
      if (last == LUMARD_NONE)
        node(container).first_child = LUMARD_NONE;
      else
        node(last).next_sibling = LUMARD_NONE;
      b_.lastChild()[container] = last;
      inlineStack_.reset(Open{container, Tag::unknown, Mode::block, false, false});
      for (uint32_t next; child != LUMARD_NONE; child = next) {
        next = node(child).next_sibling;
        if (node(child).kind == LUMARD_HTML_INLINE) {
          inlineTag(child);
          continue;
        }
        attach(inlineStack_.back().node, child);
        if (rebuilt(child)) work_.push_back(child);
      }
    }
  }

  void inlineTag(uint32_t raw) {
    uint32_t start = node(raw).start;
    uint32_t len = node(raw).len;
    std::string_view bytes = sourceText(start, len);
    HtmlTokenizer tokenizer{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
    std::optional<HtmlToken> token = tokenizer.next();
    if (!token || (token->kind != HtmlToken::openTag && token->kind != HtmlToken::closingTag)) return;
    Tag tag = lookupTag(bytes.substr(token->nameStart, token->nameEnd - token->nameStart));
    bool open = token->kind == HtmlToken::openTag;
    TagRole role = tagRole(tag);
    uint32_t parent = inlineStack_.back().node;
    if (role == TagRole::inline_) {
      if (open) {
        uint32_t n = inlineElementAt(parent, tag, start, len);
        if (!token->selfClosing) inlineStack_.push(Open{n, tag, Mode::inlines, false, true});
      } else if (std::optional<size_t> at = inlineStack_.topmost(tag)) {
        inlineStack_.popFrom(*at);
      }
    } else if (open && tag == Tag::img) {
      imageAt(parent, start, len);
    } else if (open && tag == Tag::br) {
      add(parent, LUMARD_HARD_BREAK, 0, 0, start, 0);
    } else if (role == TagRole::rawText) {
      add(parent, LUMARD_TEXT, 0, 0, start, len);
    }
  }

  // ---- preformatted text ----

  // A pre element takes inline content, which the page flow would not show
  // under an element; its content moves into an implied paragraph whose line
  // ends are hard breaks, so the lines show as written. The line feed right
  // after the opening tag and the one before the closing tag make no line.
  void showPreformatted(uint32_t pre) {
    std::vector<uint32_t> children = detachChildren(pre);
    if (!children.empty() && node(children.front()).kind == LUMARD_SOFT_BREAK) children.erase(children.begin());
    if (!children.empty() && node(children.back()).kind == LUMARD_SOFT_BREAK) children.pop_back();
    if (children.empty()) return;
    uint32_t paragraph = add(pre, LUMARD_PARAGRAPH, LUMARD_FLAG_HTML, 0, node(pre).start, 0, 1);
    for (uint32_t c : children) attach(paragraph, c);
    // Pre-order over the paragraph's subtree through the links.
    uint32_t n = node(paragraph).first_child;
    while (n != LUMARD_NONE) {
      if (node(n).kind == LUMARD_SOFT_BREAK) node(n).kind = LUMARD_HARD_BREAK;
      if (node(n).first_child != LUMARD_NONE) {
        n = node(n).first_child;
        continue;
      }
      while (n != paragraph && node(n).next_sibling == LUMARD_NONE) n = node(n).parent;
      if (n == paragraph) break;
      n = node(n).next_sibling;
    }
  }

  Builder &b_;
  const uint8_t *src_;
  size_t srcLen_;
  PodArray<uint64_t> holdsRawHtml_;  // one bit per node the inline pass made
  size_t words_ = 0;
  std::vector<uint32_t> pending_;  // block containers still to rebuild
  std::vector<uint32_t> work_;     // inline containers still to rebuild
  OpenStack stack_;
  OpenStack inlineStack_;  // inline tags open in one leaf
  std::string view_;
  std::vector<Segment> segments_;
  Tag skipTag_ = Tag::unknown;
  uint32_t skipDepth_ = 0;
  std::vector<uint32_t> preElements_;
};

}  // namespace

void runHtmlTreePass(Builder &builder, const uint8_t *source, size_t sourceLen,
                     const PodArray<uint32_t> &htmlContainers) {
  Pass(builder, source, sourceLen, htmlContainers).run();
}

}  // namespace lumard::md
