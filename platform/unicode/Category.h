// Unicode general categories and the few character properties text layout asks about.
#pragma once

namespace lumard::unicode {

// Values in the order of the Unicode Character Database's short names.
enum class GeneralCategory {
  Lu, Ll, Lt, Lm, Lo,
  Mn, Mc, Me,
  Nd, Nl, No,
  Pc, Pd, Ps, Pe, Pi, Pf, Po,
  Sm, Sc, Sk, So,
  Zs, Zl, Zp,
  Cc, Cf, Cs, Co, Cn,
};

GeneralCategory generalCategory(char32_t scalar);
bool isLetter(char32_t scalar);
bool isPunctuation(char32_t scalar);
bool isWhiteSpace(char32_t scalar);
// Characters drawn as emoji by default (Emoji_Presentation).
bool isEmojiPresentation(char32_t scalar);
// Characters with no glyph of their own: joiners, variation selectors, ...
bool isDefaultIgnorable(char32_t scalar);

}  // namespace lumard::unicode
