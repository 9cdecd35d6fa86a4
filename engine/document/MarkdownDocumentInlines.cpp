// Inline flattening: the inline subtree of one block as a flat stream of
// pieces with their styles, walked iteratively over the node links.
#include <vector>

#include "engine/document/MarkdownDocument.h"
#include "engine/document/SourceText.h"
#include "platform/unicode/CaseMapping.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using Kind = MarkdownDocument::Kind;
using Flag = MarkdownDocument::Flag;

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool startsWith(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// What an autolink points to: bare addresses get their scheme.
std::u16string autolinkDestination(std::u16string destination) {
  if (destination.find(u'@') != std::u16string::npos && destination.find(u':') == std::u16string::npos)
    return u"mailto:" + destination;
  if (startsWith(destination, u"www.")) return u"https://" + destination;
  return destination;
}

// The walk's state and its delivery rules. One piece object is reused for
// every delivery, so a piece costs no allocation beyond literal text.
class InlineWalker {
 public:
  InlineWalker(const MarkdownDocument &document, uint32_t block, bool bold, const ImageSizes &images,
               const InlineFormulas *math, const std::function<bool(const InlinePiece &)> &deliver)
      : doc_(document),
        block_(block),
        images_(images),
        math_(math),
        deliver_(deliver),
        inCell_(block < document.nodes().size() && document.kind(block) == Kind::tableCell) {
    style_.bold = bold;
    htmlBlock_ = document.flags(block).contains(Flag::html);
    // The implied paragraph of a <pre> keeps its white space as written.
    const uint32_t parent = block < document.nodes().size() ? document[block].parent : MarkdownDocument::none;
    preformatted_ = htmlBlock_ && parent < document.nodes().size() && document.kind(parent) == Kind::element &&
                    document.tagName(parent) == "pre";
  }

  void run() {
    const auto nodes = doc_.nodes();
    const size_t count = nodes.size();
    if (block_ >= count) return;
    // A tree of `count` nodes needs fewer steps than this; a damaged array
    // (a cycle in its links) stops here instead of looping.
    budget_ = 2 * count + 2;
    uint32_t at = nodes[block_].first_child;
    while (at < count && !stopped_ && budget_-- > 0) {
      std::optional<InlineStyle> opened = handle(at);
      if (opened && nodes[at].first_child < count) {
        stack_.push_back({at, std::move(style_)});
        style_ = std::move(*opened);
        at = nodes[at].first_child;
        continue;
      }
      at = advance(at);
    }
  }

 private:
  // The next node after `at` and its subtree, restoring the style of every
  // container climbed out of; none past the block.
  uint32_t advance(uint32_t at) {
    const auto nodes = doc_.nodes();
    while (budget_-- > 0) {
      uint32_t next = nodes[at].next_sibling;
      if (next < nodes.size()) return next;
      at = nodes[at].parent;
      if (at >= nodes.size() || at == block_) return MarkdownDocument::none;
      if (!stack_.empty() && stack_.back().first == at) {
        style_ = std::move(stack_.back().second);
        stack_.pop_back();
      }
    }
    return MarkdownDocument::none;
  }

  // Delivers what the node stands for; gives the style its children take
  // when the node is a container to open.
  std::optional<InlineStyle> handle(uint32_t at) {
    switch (doc_.kind(at)) {
      case Kind::text:
        if (doc_.flags(at).contains(Flag::html) && !preformatted_)
          collapseText(doc_.bytes(at));
        else if (doc_.flags(at).contains(Flag::html))
          sendText(doc_.bytes(at), style_);
        else
          markdownText(doc_.bytes(at));
        return std::nullopt;
      case Kind::softBreak:
        if (htmlBlock_) {
          holdSpace();
        } else if (afterBreak_) {
          // A line end right after a `<br>` is white space at a line's
          // start, which HTML drops.
        } else {
          emitPending();
          send(InlinePiece::Kind::space, style_);
          atLineStart_ = false;
        }
        return std::nullopt;
      case Kind::hardBreak:
        pending_.reset();
        send(InlinePiece::Kind::lineBreak, style_);
        atLineStart_ = true;
        return std::nullopt;
      case Kind::codeSpan:
        codeSpan(doc_.bytes(at));
        return std::nullopt;
      case Kind::image:
        return image(at);
      case Kind::autolink:
        autolink(at);
        return std::nullopt;
      case Kind::entity:
        sendLiteral(doc_.entityText(at));
        return std::nullopt;
      case Kind::emoji:
        sendLiteral(doc_.emojiText(at));
        return std::nullopt;
      case Kind::mathInline: {
        if (math_ && math_->holds(at)) {
          emitPending();
          piece_.kind = InlinePiece::Kind::math;
          piece_.node = at;
          piece_.style = style_;
          deliver(piece_);
          atLineStart_ = false;
          return std::nullopt;
        }
        // Not typeset: its TeX shows as code.
        InlineStyle inner = style_;
        inner.code = true;
        return inner;
      }
      case Kind::emphasis: {
        InlineStyle inner = style_;
        inner.italic = true;
        return inner;
      }
      case Kind::strong: {
        InlineStyle inner = style_;
        inner.bold = true;
        return inner;
      }
      case Kind::strike: {
        InlineStyle inner = style_;
        inner.strike = true;
        return inner;
      }
      case Kind::link: {
        InlineStyle inner = style_;
        if (!inner.link) {
          // The outer link wins; an unsafe destination makes no link.
          std::u16string destination = MarkdownDocument::decode(doc_.auxText(at));
          if (MarkdownDocument::isSafeDestination(destination)) inner.link = std::move(destination);
        }
        return inner;
      }
      case Kind::span:
        return span(at);
      default:
        // Raw HTML the tree pass consumed, block kinds and detached nodes:
        // nothing, and nothing below them.
        return std::nullopt;
    }
  }

  std::optional<InlineStyle> image(uint32_t at) {
    emitPending();
    auto size = images_.find(at);
    if (size != images_.end()) {
      piece_.kind = InlinePiece::Kind::image;
      piece_.node = at;
      piece_.size = size->second;
      piece_.style = style_;
      deliver(piece_);
      atLineStart_ = false;
      return std::nullopt;
    }
    const bool hasAlt = doc_[at].first_child < doc_.nodes().size();
    piece_.kind = InlinePiece::Kind::literal;
    piece_.literal = hasAlt ? u"\u25A3 " : u"\u25A3 image";
    piece_.style = style_;
    piece_.style.image = true;
    deliver(piece_);
    atLineStart_ = false;
    // The alt text follows in image style.
    InlineStyle inner = style_;
    inner.image = true;
    return inner;
  }

  void autolink(uint32_t at) {
    emitPending();
    piece_.kind = InlinePiece::Kind::text;
    piece_.bytes = doc_.bytes(at);
    piece_.style = style_;
    if (!style_.link) {
      // The same safety test as link runs: an autolink may name any scheme.
      std::u16string destination = autolinkDestination(doc_.auxText(at));
      if (MarkdownDocument::isSafeDestination(destination)) {
        piece_.style.link = std::move(destination);
        piece_.style.bare = doc_.flags(at).contains(Flag::bare);
      }
    }
    deliver(piece_);
    atLineStart_ = false;
  }

  InlineStyle span(uint32_t at) {
    InlineStyle inner = style_;
    std::string_view tag = doc_.tagName(at);
    if (tag == "code" || tag == "kbd" || tag == "samp" || tag == "tt")
      inner.code = true;
    else if (tag == "sup")
      inner.script = 1;
    else if (tag == "sub")
      inner.script = -1;
    else if (tag == "small")
      inner.small = true;
    return inner;
  }

  // Markdown text right after a line break (a `<br>`, the only break the
  // text after it may start with a blank) starts at its first other byte.
  void markdownText(std::string_view bytes) {
    if (afterBreak_) {
      const size_t first = bytes.find_first_not_of(" \t");
      if (first == std::string_view::npos) return;
      bytes.remove_prefix(first);
    }
    sendText(bytes, style_);
  }

  // In a table cell `\|` is a pipe that does not end the cell; it reads as
  // a pipe inside code too, as in GitHub's tables. The code goes out in
  // pieces around each dropped backslash, which read as one run of code.
  void codeSpan(std::string_view bytes) {
    emitPending();
    piece_.kind = InlinePiece::Kind::text;
    piece_.style = style_;
    piece_.style.code = true;
    size_t bar = inCell_ ? bytes.find("\\|") : std::string_view::npos;
    for (; bar != std::string_view::npos; bar = bytes.find("\\|")) {
      if (bar > 0) {
        piece_.bytes = bytes.substr(0, bar);
        deliver(piece_);
      }
      bytes.remove_prefix(bar + 1);
    }
    piece_.bytes = bytes;
    deliver(piece_);
    atLineStart_ = false;
  }

  // HTML-made text: each run of white space is at most one space, and none
  // at the start of a line.
  void collapseText(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      if (isHtmlSpace(bytes[i])) {
        holdSpace();
        while (i < bytes.size() && isHtmlSpace(bytes[i])) ++i;
        continue;
      }
      size_t start = i;
      while (i < bytes.size() && !isHtmlSpace(bytes[i])) ++i;
      sendText(bytes.substr(start, i - start), style_);
    }
  }

  void holdSpace() {
    if (!pending_ && !atLineStart_) pending_ = style_;
  }

  // Pieces after a refused one are not delivered.
  void deliver(const InlinePiece &piece) {
    afterBreak_ = piece.kind == InlinePiece::Kind::lineBreak;
    if (!stopped_ && !deliver_(piece)) stopped_ = true;
  }

  void emitPending() {
    if (!pending_) return;
    InlineStyle style = std::move(*pending_);
    pending_.reset();
    send(InlinePiece::Kind::space, style);
  }

  void send(InlinePiece::Kind kind, const InlineStyle &style) {
    piece_.kind = kind;
    piece_.style = style;
    deliver(piece_);
  }

  void sendText(std::string_view bytes, const InlineStyle &style) {
    emitPending();
    piece_.kind = InlinePiece::Kind::text;
    piece_.bytes = bytes;
    piece_.style = style;
    deliver(piece_);
    atLineStart_ = false;
  }

  void sendLiteral(std::u16string text) {
    emitPending();
    piece_.kind = InlinePiece::Kind::literal;
    piece_.literal = std::move(text);
    piece_.style = style_;
    deliver(piece_);
    atLineStart_ = false;
  }

  const MarkdownDocument &doc_;
  const uint32_t block_;
  const ImageSizes &images_;
  const InlineFormulas *math_;
  const std::function<bool(const InlinePiece &)> &deliver_;
  bool stopped_ = false;
  bool htmlBlock_ = false;
  bool preformatted_ = false;
  size_t budget_ = 0;

  InlineStyle style_;
  std::vector<std::pair<uint32_t, InlineStyle>> stack_;
  std::optional<InlineStyle> pending_;
  bool atLineStart_ = true;
  bool afterBreak_ = false;  // the last piece delivered is a line break
  const bool inCell_;
  InlinePiece piece_;
};

}  // namespace

void MarkdownDocument::walkInlines(uint32_t block, bool bold, const ImageSizes &images, const InlineFormulas *math,
                                   const std::function<void(const InlinePiece &)> &deliver) const {
  walkInlinesWhile(block, bold, images, math, [&](const InlinePiece &piece) {
    deliver(piece);
    return true;
  });
}

void MarkdownDocument::walkInlinesWhile(uint32_t block, bool bold, const ImageSizes &images,
                                        const InlineFormulas *math,
                                        const std::function<bool(const InlinePiece &)> &deliver) const {
  InlineWalker(*this, block, bold, images, math, deliver).run();
}

std::u16string MarkdownDocument::inlineText(uint32_t block, bool bold, const ImageSizes &images,
                                            const InlineFormulas *math) const {
  std::u16string text;
  walkInlines(block, bold, images, math, [&](const InlinePiece &piece) {
    switch (piece.kind) {
      case InlinePiece::Kind::text:
        sourcetext::appendDecoded(text, piece.bytes);
        break;
      case InlinePiece::Kind::literal:
        text += piece.literal;
        break;
      case InlinePiece::Kind::space:
        text += u' ';
        break;
      case InlinePiece::Kind::lineBreak:
        text += u'\u2028';
        break;
      case InlinePiece::Kind::image:
        text += u'\uFFFC';
        break;
      case InlinePiece::Kind::math:
        if (math) {
          text.append(math->pieceCount(piece.node, 16), u'\uFFFC');
        }
        break;
    }
  });
  return text;
}

long textUnits(const InlinePiece &piece) {
  switch (piece.kind) {
    case InlinePiece::Kind::text:
      return long(unicode::utf16Length(piece.bytes));
    case InlinePiece::Kind::literal:
      return long(piece.literal.size());
    case InlinePiece::Kind::space:
    case InlinePiece::Kind::lineBreak:
    case InlinePiece::Kind::image:
      return 1;
    case InlinePiece::Kind::math:
      break;
  }
  return 0;
}

bool MarkdownDocument::isSafeDestination(std::u16string_view destination) {
  size_t colon = destination.find(u':');
  if (colon == std::u16string_view::npos) return true;
  size_t separator = destination.find_first_of(u"/?#");
  if (separator != std::u16string_view::npos && separator < colon) return true;
  std::u16string scheme = unicode::toLower(destination.substr(0, colon));
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

}  // namespace lumard
