// The typographic style every stage from the text flow to drawing receives:
// faces, sizes, the text column, the six fonts made from them, and a small
// process-wide number for caches keyed by the fonts.
//
// The style stage: takes the reader's style, the theme and the fonts folder;
// gives fonts, sizes and colours to every later stage.
#pragma once

#include <string>
#include <string_view>

#include "engine/style/FontCatalog.h"
#include "platform/text/Font.h"

namespace lumard {

// Font helpers the style and the text flow share.
struct PageFonts {
  // The code face at a size, upright, with ligatures and contextual
  // alternates off; bold asks for weight 600.
  static text::Font mono(const FontFace &face, double size, bool bold);
  // Typographic width of text set on one line in font, in points.
  static double advance(std::u16string_view text, const text::Font &font);
};

struct PageLayoutStyle {
  FontFace pageFace;
  FontFace codeFace;
  std::string faceKey;  // "<page face id>|<code face id>"
  // Number of the face pair and of the fonts it resolved to, for the caches
  // that key on fonts: a pair that resolves to other files (say, system
  // stand-ins before the fonts folder was set) gets another number.
  int faceID = 0;
  double fontSize;           // points
  double lineHeight;         // multiple of fontSize
  double codeScale;          // code size as a multiple of fontSize
  double measureCharacters;  // text column width in ch
  text::Font body;
  text::Font bold;
  text::Font italic;
  text::Font boldItalic;
  text::Font mono;
  text::Font monoBold;
  double ch = 0;  // width of "0" in body

  static constexpr double paddingTop = 40;
  static constexpr double paddingSide = 48;
  static constexpr double paddingBottom = 96;

  PageLayoutStyle(FontFace pageFace, FontFace codeFace, double fontSize, double lineHeight, double codeScale,
                  double measureCharacters);

  // Geist 15 pt with Geist Mono: the style of every preview.
  static PageLayoutStyle readerDefault();

  struct Frame {
    double x;
    double width;
  };
  // The text column in a view: centred at measureCharacters wide, or 48
  // points in from the left in a narrower view, never under 40 points.
  Frame contentFrame(double viewWidth) const;
};

}  // namespace lumard
