#include "engine/flow/TextBuilder.h"
#include "engine/math/MathRun.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/style/AttributeKeys.h"
#include "engine/document/SourceText.h"
#include "engine/highlight/SyntaxHighlighter.h"
#include "engine/style/TextRole.h"
#include "engine/diagram/PageDiagrams.h"
#include "engine/math/PageMath.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using Kind = MarkdownDocument::Kind;
using Flag = MarkdownDocument::Flag;
using text::AttributedString;
using text::Attributes;

constexpr char16_t objectReplacement = u'\uFFFC';
constexpr char16_t lineSeparator = u'\u2028';

}  // namespace

// The page's fonts by key, made once each.
struct TextBuilder::FontCache {
  explicit FontCache(const PageLayoutStyle &style)
      : body(style.body),
        bold(style.bold),
        italic(style.italic),
        boldItalic(style.boldItalic),
        mono(style.mono),
        monoBold(style.monoBold) {}

  text::Font font(const FontKey &key) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = fonts.find(key);
      if (it != fonts.end()) return it->second;
    }
    // Made outside the lock: two threads may make the same font, and either
    // result will do.
    const text::Font *pick;
    if (key.mono)
      pick = key.bold ? &monoBold : &mono;  // code has no italic
    else if (key.italic)
      pick = key.bold ? &boldItalic : &italic;
    else
      pick = key.bold ? &bold : &body;
    text::Font made = pick->size() == key.size ? *pick : pick->withSize(key.size);
    std::lock_guard<std::mutex> lock(mutex);
    fonts.insert_or_assign(key, made);
    return made;
  }

  const text::Font body, bold, italic, boldItalic, mono, monoBold;
  std::mutex mutex;
  std::unordered_map<FontKey, text::Font, FontKeyHash> fonts;
};

namespace {

// Only documents that hold a formula, on a system with the math font, get a
// math front end; text inside formulas is set in the page's fonts.
std::shared_ptr<const PageMath> makeMath(const MarkdownDocument &document, const PageLayoutStyle &style,
                                         const std::function<text::Font(bool, bool, bool, double)> &textFont) {
  std::shared_ptr<PageMath> math = PageMath::make(document, style);
  if (math) math->textFont = textFont;
  return math;
}

Attributes base(const text::Font &font, TextRole role) {
  Attributes a;
  a.font = font;
  a.foregroundFromContext = true;
  a.set(std::string(AttributeKey::lumardRole), double(rawValue(role)));
  return a;
}

// Adds `gap` to the kerning of the composed character sequence holding
// index; returns the sequence and its kerning before.
std::pair<text::TextRange, double> addKern(AttributedString &text, long index, double gap) {
  const text::TextRange cluster = text.composedCharacterRange(index);
  if (cluster.length == 0) return {cluster, 0};
  const double before = text.attributesAt(cluster.location).kern;
  text.setKern(cluster, before + gap);
  return {cluster, before};
}

// Turns the pieces of one block's inline walk into runs.
class InlineAppender {
 public:
  InlineAppender(const TextBuilder &builder, AttributedString &out, double baseSize, double kern,
                 text::AttributesRef *reuse, long atLeast = std::numeric_limits<long>::max())
      : builder_(builder), out_(out), base_(baseSize), kern_(kern), reuse_(reuse), atLeast_(atLeast) {}

  void operator()(const InlinePiece &piece) {
    if (out_.length() >= atLeast_) return;
    if (!isCodePiece(piece)) codeEnd_.reset();
    switch (piece.kind) {
      case InlinePiece::Kind::text:
        scratch_.clear();
        sourcetext::appendDecoded(scratch_, enough(piece.bytes));
        append(scratch_, piece.style);
        break;
      case InlinePiece::Kind::literal:
        append(piece.literal, piece.style);
        break;
      case InlinePiece::Kind::space:
        append(u" ", piece.style);
        break;
      case InlinePiece::Kind::lineBreak:
        append(std::u16string_view(&lineSeparator, 1), piece.style);
        break;
      case InlinePiece::Kind::image:
        image(piece);
        break;
      case InlinePiece::Kind::math:
        math(piece);
        break;
    }
  }

 private:
  void append(std::u16string_view s, const InlineStyle &st) {
    if (s.empty()) return;
    const double size = pieceSize(st);
    const long before = out_.length();
    out_.append(s, attributes(st, size));
    if (st.code) {
      // Sets a run of code off on both sides, inside its background: a
      // piece that continues the run takes over its closing gap.
      const double gap = std::round(size * 0.35);
      if (codeEnd_) {
        out_.setKern(codeEnd_->first, codeEnd_->second);
      } else if (before > 0) {
        addKern(out_, before - 1, gap);
      }
      codeEnd_ = addKern(out_, out_.length() - 1, gap);
    }
  }

  double pieceSize(const InlineStyle &st) const {
    double size = st.code ? base_ * builder_.style.codeScale : base_;
    if (st.script != 0) size *= 0.75;
    if (st.small) size *= 0.85;
    return size;
  }

  // The attributes of a style, made once per style in force: a paragraph
  // that switches style at every character (`*a*a*a…`) shares a few
  // attribute objects instead of making one per piece.
  const text::AttributesRef &attributes(const InlineStyle &st, double size) {
    for (const auto &[style, made] : made_) {
      if (style == st) return made;
    }
    Attributes a = makeAttributes(st, size);
    text::AttributesRef ref;
    if (reuse_ && *reuse_ && **reuse_ == a) {
      ref = *reuse_;
    } else {
      ref = std::make_shared<const Attributes>(std::move(a));
      if (reuse_) *reuse_ = ref;
    }
    if (made_.size() == madeLimit) made_.erase(made_.begin());
    made_.emplace_back(st, std::move(ref));
    return made_.back().second;
  }

  Attributes makeAttributes(const InlineStyle &st, double size) const {
    const text::Font font = builder_.font({st.bold, st.italic || st.image, st.code, size});
    TextRole role = TextRole::text;
    if (st.code)
      role = TextRole::code;
    else if (st.link)
      role = TextRole::link;
    else if (st.image)
      role = TextRole::muted;
    Attributes a = base(font, role);
    a.kern = kern_;
    if (st.link) a.set(std::string(AttributeKey::lumardLink), unicode::encodeUtf8(*st.link));
    if (st.bare) a.set(std::string(AttributeKey::lumardBare), true);
    if (st.strike) a.set(std::string(AttributeKey::lumardStrike), true);
    // The shift follows the base size, not the reduced one.
    if (st.script > 0) a.set(std::string(AttributeKey::lumardBaseline), base_ * 0.35);
    if (st.script < 0) a.set(std::string(AttributeKey::lumardBaseline), base_ * -0.2);
    return a;
  }

  // An object run: one U+FFFC in the base font, with a delegate.
  Attributes objectRun(const InlineStyle &st) const {
    Attributes a = base(builder_.font({false, false, false, base_}), TextRole::text);
    if (st.link) a.set(std::string(AttributeKey::lumardLink), unicode::encodeUtf8(*st.link));
    return a;
  }

  void image(const InlinePiece &piece) {
    Attributes a = objectRun(piece.style);
    a.set(std::string(AttributeKey::lumardImage), double(piece.node));
    a.delegate = TextBuilder::imageDelegate(piece.size);
    out_.append(std::u16string_view(&objectReplacement, 1), a);
  }

  void math(const InlinePiece &piece) {
    if (!builder_.math) return;
    const double size = formulaTextSize(piece.style, base_);
    const std::optional<MathBox> box = builder_.math->inlineBox(piece.node, size);
    if (!box) return;
    for (MathBox &segment : box->segments()) {
      auto run = std::make_shared<const MathRun>(std::move(segment));
      Attributes a = objectRun(piece.style);
      a.set(std::string(AttributeKey::lumardMath), text::ObjectRef(run));
      a.delegate = MathRun::delegate(run);
      out_.append(std::u16string_view(&objectReplacement, 1), a);
    }
  }

  // The bytes that give the units still wanted: three bytes at most per
  // unit, cut before a character's lead byte.
  std::string_view enough(std::string_view bytes) const {
    const long wanted = atLeast_ - out_.length();
    if (wanted > long(bytes.size() / 3)) return bytes;
    size_t cut = size_t(wanted) * 3;
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) ++cut;
    return bytes.substr(0, cut);
  }

  const TextBuilder &builder_;
  AttributedString &out_;
  const double base_;
  const double kern_;
  text::AttributesRef *const reuse_;
  const long atLeast_;
  std::u16string scratch_;
  // While a run of code goes on: its last character's sequence and the
  // kerning that sequence had before the run's closing gap.
  std::optional<std::pair<text::TextRange, double>> codeEnd_;
  // The attributes of the styles met last, oldest first.
  static constexpr size_t madeLimit = 8;
  std::vector<std::pair<InlineStyle, text::AttributesRef>> made_;
};

}  // namespace

size_t TextBuilder::FontKeyHash::operator()(const FontKey &key) const noexcept {
  const double size = key.size == 0 ? 0.0 : key.size;  // -0 and +0 alike
  size_t h = std::hash<double>{}(size);
  return h ^ (size_t(key.bold) << 1 | size_t(key.italic) << 2 | size_t(key.mono) << 3) * 0x9E3779B97F4A7C15ull;
}

TextBuilder::TextBuilder(std::shared_ptr<const MarkdownDocument> document_, PageLayoutStyle style_,
                         ImageSizes imageSizes_)
    : document(std::move(document_)),
      style(std::move(style_)),
      fonts_(std::make_shared<FontCache>(style)),
      imageSizes(std::move(imageSizes_)),
      math(makeMath(*document, style,
                    [fonts = fonts_](bool bold, bool italic, bool mono, double size) {
                      return fonts->font({bold, italic, mono, size});
                    })),
      diagrams(PageDiagrams::make(*document, style)),
      tabInterval(PageFonts::advance(u"0000", style.mono)) {}

TextBuilder::~TextBuilder() = default;

text::Font TextBuilder::font(const FontKey &key) const { return fonts_->font(key); }

void TextBuilder::appendInlines(AttributedString &out, uint32_t node, double baseSize, bool bold, double kern,
                                text::AttributesRef *reuse) const {
  InlineAppender appender(*this, out, baseSize, kern, reuse);
  document->walkInlines(node, bold, imageSizes, math.get(), [&](const InlinePiece &piece) { appender(piece); });
}

AttributedString TextBuilder::inlines(uint32_t node, double baseSize, bool bold, double kern, long atLeast) const {
  AttributedString out;
  InlineAppender appender(*this, out, baseSize, kern, nullptr, atLeast);
  document->walkInlinesWhile(node, bold, imageSizes, math.get(), [&](const InlinePiece &piece) {
    appender(piece);
    return out.length() < atLeast;
  });
  return out;
}

namespace {

// How far into a code block colours reach: a megabyte-long line dense in
// tokens would otherwise become millions of coloured runs that no screen
// shows at once. Code past it is drawn in the plain code colour.
constexpr size_t highlightedCodeUnits = size_t(1) << 18;

}  // namespace

AttributedString TextBuilder::code(uint32_t node) const {
  std::u16string text;
  bool first = true;
  for (uint32_t line : document->children(node)) {
    if (!first) text.push_back(u'\n');
    first = false;
    sourcetext::appendDecoded(text, document->bytes(line));
  }
  Attributes a = base(style.mono, TextRole::text);
  a.tabInterval = tabInterval;
  const std::u16string_view all = text;
  const std::vector<SyntaxSpan> spans =
      SyntaxHighlighter::spans(all.substr(0, highlightedCodeUnits), document->auxText(node));
  if (spans.empty()) return AttributedString(std::move(text), std::move(a));
  // The spans ascend and never overlap, so the text is appended piece by
  // piece in one pass rather than re-split for every span; runs of one role
  // share one set of attributes.
  AttributedString out;
  const auto plain = std::make_shared<const Attributes>(a);
  std::array<text::AttributesRef, 11> coloured;
  long at = 0;
  for (const SyntaxSpan &span : spans) {
    out.append(all.substr(size_t(at), size_t(span.range.location - at)), plain);
    text::AttributesRef &role = coloured[std::min(size_t(rawValue(span.role)), coloured.size() - 1)];
    if (!role) {
      Attributes withRole = a;
      withRole.set(std::string(AttributeKey::lumardRole), double(rawValue(span.role)));
      role = std::make_shared<const Attributes>(std::move(withRole));
    }
    out.append(all.substr(size_t(span.range.location), size_t(span.range.length)), role);
    at = span.range.end();
  }
  out.append(all.substr(size_t(at)), plain);
  return out;
}

AttributedString TextBuilder::label(std::u16string_view text) const {
  return AttributedString(std::u16string(text), base(style.italic, TextRole::muted));
}

AttributedString TextBuilder::table(uint32_t node, long atLeast) const {
  const auto separator = std::make_shared<const Attributes>(base(style.body, TextRole::text));
  const double f = style.fontSize;
  AttributedString out;
  text::AttributesRef reuse;
  bool firstRow = true;
  for (uint32_t row : document->children(node)) {
    if (!firstRow && out.length() >= atLeast) break;
    if (!firstRow) out.append(u"\n", separator);
    firstRow = false;
    const bool header = document->flags(row).contains(Flag::header);
    const double size = header ? 0.92 * 0.9 * f : 0.92 * f;
    const double kern = header ? 0.02 * size : 0;
    bool firstCell = true;
    for (uint32_t cell : document->children(row)) {
      if (!firstCell) out.append(u"\t", separator);
      firstCell = false;
      AttributedString text;
      appendInlines(text, cell, size, header, kern, &reuse);
      if (header) {
        // Header text is muted; links and code keep their roles.
        for (long at = 0; at < text.length();) {
          text::TextRange run;
          const Attributes &attributes = text.attributesAt(at, &run);
          if (attributes.number(AttributeKey::lumardRole).value_or(0) == 0)
            text.setNamed(run, std::string(AttributeKey::lumardRole), double(rawValue(TextRole::muted)));
          at = run.end();
        }
      }
      out.append(text);
    }
  }
  return out;
}

std::shared_ptr<const text::RunDelegate> TextBuilder::imageDelegate(graphics::Size size) {
  return std::make_shared<const text::RunDelegate>(
      text::RunDelegate{size.width, size.height, 0, std::make_shared<const ImageExtent>(size)});
}

}  // namespace lumard
