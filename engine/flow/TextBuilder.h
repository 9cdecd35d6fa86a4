// Makes the attributed texts of flow blocks: the inline content of headings
// and paragraphs, code, tables and fixed labels, with fonts, kerning,
// baseline shifts and the flow's named attributes. It also holds what a page
// build shares: image sizes, the math and diagram front ends and one font
// cache, so a page never makes the same font twice.
#pragma once

#include <limits>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "engine/document/InlinePiece.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/style/PageLayoutStyle.h"
#include "platform/graphics/Geometry.h"
#include "platform/text/AttributedString.h"

namespace lumard {

class PageMath;
class PageDiagrams;

// The payload of an inline image's run delegate; layout reads its size back
// from the run.
class ImageExtent final : public text::AttributeObject {
 public:
  explicit ImageExtent(graphics::Size size) : size(size) {}
  const graphics::Size size;
};

class TextBuilder final {
 private:
  struct FontCache;

 public:
  struct FontKey {
    bool bold = false;
    bool italic = false;
    bool mono = false;
    double size = 0;
    bool operator==(const FontKey &) const = default;  // -0 == +0
  };
  struct FontKeyHash {
    size_t operator()(const FontKey &key) const noexcept;
  };

  TextBuilder(std::shared_ptr<const MarkdownDocument> document, PageLayoutStyle style, ImageSizes imageSizes);
  ~TextBuilder();
  TextBuilder(const TextBuilder &) = delete;
  TextBuilder &operator=(const TextBuilder &) = delete;

  // The page font for a style and size, made once per key.
  text::Font font(const FontKey &key) const;

  // The inline content of a block node at a base size; `kern` is added
  // after every character of text runs. With `atLeast`, possibly only a
  // prefix holding that many units: the top of a huge paragraph.
  text::AttributedString inlines(uint32_t node, double baseSize, bool bold, double kern,
                                 long atLeast = std::numeric_limits<long>::max()) const;
  // The text of a code block (or of a display formula shown as code).
  text::AttributedString code(uint32_t node) const;
  // A fixed muted italic text.
  text::AttributedString label(std::u16string_view text) const;
  // Rows separated by "\n", cells by "\t". With `atLeast`, possibly only
  // the first whole rows holding that many units: the top of a huge table.
  text::AttributedString table(uint32_t node, long atLeast = std::numeric_limits<long>::max()) const;

  // A delegate reserving an image's size on the baseline.
  static std::shared_ptr<const text::RunDelegate> imageDelegate(graphics::Size size);

  const std::shared_ptr<const MarkdownDocument> document;
  const PageLayoutStyle style;

 private:
  // Shared with the math front end's font source, which may outlive the
  // builder in a formula someone still holds.
  const std::shared_ptr<FontCache> fonts_;

 public:
  const ImageSizes imageSizes;
  // None when the document has no formula.
  const std::shared_ptr<const PageMath> math;
  // None when the document has no Mermaid code block.
  const std::shared_ptr<const PageDiagrams> diagrams;
  // Tab interval of code text: the width of "0000" in the code font.
  const double tabInterval;

 private:
  // `reuse`, when given, carries the last attributes made from one call to
  // the next, so a table's cells share theirs instead of each making a copy.
  void appendInlines(text::AttributedString &out, uint32_t node, double baseSize, bool bold, double kern,
                     text::AttributesRef *reuse = nullptr) const;
};

}  // namespace lumard
