/*
 * Answers questions about single code points from ICU's character data: the general category by a
 * switch from ICU's constants to this library's, the other properties as plain yes or no.
 */
#include "platform/unicode/Category.h"

#include <unicode/uchar.h>

namespace lumard::unicode {

// The pairs are spelled out because the two enumerations are ordered differently: ICU numbers
// unassigned as 0, where this one has Lu, so a cast would give wrong categories.
GeneralCategory generalCategory(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: return GeneralCategory::Lu;
    case U_LOWERCASE_LETTER: return GeneralCategory::Ll;
    case U_TITLECASE_LETTER: return GeneralCategory::Lt;
    case U_MODIFIER_LETTER: return GeneralCategory::Lm;
    case U_OTHER_LETTER: return GeneralCategory::Lo;
    case U_NON_SPACING_MARK: return GeneralCategory::Mn;
    case U_COMBINING_SPACING_MARK: return GeneralCategory::Mc;
    case U_ENCLOSING_MARK: return GeneralCategory::Me;
    case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::Nd;
    case U_LETTER_NUMBER: return GeneralCategory::Nl;
    case U_OTHER_NUMBER: return GeneralCategory::No;
    case U_CONNECTOR_PUNCTUATION: return GeneralCategory::Pc;
    case U_DASH_PUNCTUATION: return GeneralCategory::Pd;
    case U_START_PUNCTUATION: return GeneralCategory::Ps;
    case U_END_PUNCTUATION: return GeneralCategory::Pe;
    case U_INITIAL_PUNCTUATION: return GeneralCategory::Pi;
    case U_FINAL_PUNCTUATION: return GeneralCategory::Pf;
    case U_OTHER_PUNCTUATION: return GeneralCategory::Po;
    case U_MATH_SYMBOL: return GeneralCategory::Sm;
    case U_CURRENCY_SYMBOL: return GeneralCategory::Sc;
    case U_MODIFIER_SYMBOL: return GeneralCategory::Sk;
    case U_OTHER_SYMBOL: return GeneralCategory::So;
    case U_SPACE_SEPARATOR: return GeneralCategory::Zs;
    case U_LINE_SEPARATOR: return GeneralCategory::Zl;
    case U_PARAGRAPH_SEPARATOR: return GeneralCategory::Zp;
    case U_CONTROL_CHAR: return GeneralCategory::Cc;
    case U_FORMAT_CHAR: return GeneralCategory::Cf;
    case U_SURROGATE: return GeneralCategory::Cs;
    case U_PRIVATE_USE_CHAR: return GeneralCategory::Co;
    // U_UNASSIGNED, the one ICU category without a case above.
    default: return GeneralCategory::Cn;
  }
}

// True for the L categories, so ideographs count, but digits and combining marks do not.
bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }

// Covers the P categories only: unlike C's ispunct, "$" and "+" are symbols here and give false.
bool isPunctuation(char32_t c) { return u_ispunct(static_cast<UChar32>(c)) != 0; }

// Wider than category Zs: tab and line feed, which are Cc, count as well.
bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

bool isEmojiPresentation(char32_t c) {
  // Digits and "#" can form emoji but are drawn as text by default, so they give false.
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION) != 0;
}

bool isDefaultIgnorable(char32_t c) {
  // Not the same as category Cf: the variation selector U+FE0F is Mn and still counts.
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

}  // namespace lumard::unicode
