/*
 * Turns two faces and a few numbers into six ready fonts, a measured text column and a small
 * number that font caches can key on. The constructor takes the fonts from the catalogue, measures
 * "0" in the body font and asks for the number last, because that key is read from the finished
 * fonts. The numbers sit in one map for the whole process, behind a mutex. contentFrame needs only
 * the stored measure and width, so it can be asked again for each view width.
 */
#include "engine/style/PageLayoutStyle.h"

#include "platform/text/AttributedString.h"
#include "platform/text/Line.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace lumard {
namespace {

using text::Font;
using text::makeTag;

// Face-pair numbers: 0, 1, 2, ... in order of first use; never removed.
int facePairNumber(const std::string &key) {
  static std::mutex lock;
  static std::unordered_map<std::string, int> numbers;
  std::lock_guard guard(lock);
  // The size is read before the insertion: with two keys stored, a new one gets 2, while a known
  // key leaves the map alone and returns its old number.
  auto [it, inserted] = numbers.try_emplace(key, static_cast<int>(numbers.size()));
  return it->second;
}

// What the six fonts were made from, so the pair's number changes with them.
std::string resolution(const PageLayoutStyle &style) {
  // No size goes into the key, so styles that differ only in fontSize share a faceID; a cache that
  // depends on size must key on that too.
  std::string text;
  for (const Font *font : {&style.body, &style.bold, &style.italic, &style.boldItalic, &style.mono, &style.monoBold}) {
    text += '|';
    text += font->file().path();
    text += '#';
    text += std::to_string(font->file().index());
  }
  return text;
}

}  // namespace

text::Font PageFonts::mono(const FontFace &face, double size, bool bold) {
  Font base = FontCatalog::font(face, size, bold ? 600 : 400, false);
  // Code shows every character as typed: no ligatures of any kind.
  return base.withFeatures({{makeTag("liga"), 0}, {makeTag("calt"), 0}, {makeTag("dlig"), 0}});
}

// Members are initialised in the order the struct declares them, and later ones read earlier ones:
// the fonts need the faces and sizes, and ch needs body. Keep that order when moving declarations.
PageLayoutStyle::PageLayoutStyle(FontFace pageFace_, FontFace codeFace_, double fontSize_, double lineHeight_,
                                 double codeScale_, double measureCharacters_)
    : pageFace(std::move(pageFace_)),
      codeFace(std::move(codeFace_)),
      faceKey(pageFace.id + "|" + codeFace.id),
      fontSize(fontSize_),
      lineHeight(lineHeight_),
      codeScale(codeScale_),
      measureCharacters(measureCharacters_),
      body(FontCatalog::font(pageFace, fontSize, 400, false)),
      bold(FontCatalog::font(pageFace, fontSize, 700, false)),
      italic(FontCatalog::font(pageFace, fontSize, 400, true)),
      boldItalic(FontCatalog::font(pageFace, fontSize, 700, true)),
      mono(PageFonts::mono(codeFace, fontSize * codeScale, false)),
      monoBold(PageFonts::mono(codeFace, fontSize * codeScale, true)),
      ch(PageFonts::advance(u"0", body)) {
  faceID = facePairNumber(faceKey + resolution(*this));
}

PageLayoutStyle PageLayoutStyle::readerDefault() {
  const FontFace &page = *FontCatalog::face(FontCatalog::defaultPage);
  const FontFace &code = *FontCatalog::face(FontCatalog::defaultCode);
  double factor = FontCatalog::sizeFactor(page);
  // A factor of 1.08 gives 16.2, doubled 32.4, rounded 32, so 16 points.
  double fontSize = std::round(15 * factor * 2) / 2;  // nearest half point
  return PageLayoutStyle(page, code, fontSize, 1.44, 0.92, 80);
}

double PageFonts::advance(std::u16string_view text, const text::Font &font) {
  if (text.empty()) return 0;
  text::Attributes attributes;
  attributes.font = font;
  return text::Line::make(text::AttributedString(std::u16string(text), std::move(attributes))).width();
}

PageLayoutStyle::Frame PageLayoutStyle::contentFrame(double viewWidth) const {
  // With ch 8 and 80 characters, full is 736: a 1000 point view gives x 180 and width 640, a 500
  // point view x 48 and width 404.
  double full = std::min(measureCharacters * ch + 2 * paddingSide, viewWidth);
  double x = std::floor(std::max((viewWidth - full) / 2, 0.0) + paddingSide);
  return {x, std::max(full - 2 * paddingSide, 40.0)};
}

}  // namespace lumard
