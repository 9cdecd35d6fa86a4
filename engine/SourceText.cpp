/*
 * Converts text between possibly broken UTF-8 and UTF-16, and adds lower-casing, percent-decoding
 * and two character tests. Reading UTF-8 goes through one strict decoder, which reports an
 * ill-formed sequence with a marker value. The validity test stops at that marker, while the
 * conversions turn it into U+FFFD and carry on. Percent-decoding uses both sides: it gathers
 * bytes, checks them strictly and only then converts them.
 */
#include "engine/SourceText.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace lumard::sourcetext {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Lies above U+10FFFF, so it cannot be mistaken for a decoded character. A genuine U+FFFD in the
// input therefore still counts as valid.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

// Decodes the scalar at `i`, advancing `i`; an ill-formed sequence gives
// kIllFormed and advances past its maximal subpart.
char32_t decodeScalar(std::string_view s, size_t &i) {
  // Needs i < s.size(). At least one byte is consumed on each call, so the loops that call this
  // end.
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, cp = b & 0x0F;
    // The narrowed second byte rejects overlong forms after 0xE0 and surrogates (U+D800 to U+DFFF)
    // after 0xED.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, cp = b & 0x07;
    // Likewise, 0xF0 needs 0x90 or more to avoid overlong forms, and 0xF4 stops at 0x8F to stay
    // within U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return kIllFormed;
  }
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return kIllFormed;
    auto c = static_cast<unsigned char>(s[i]);
    // The offending byte is not consumed, so it is decoded afresh as a lead byte: E2 82 41 gives
    // one U+FFFD and then "A".
    if (c < lo || c > hi) return kIllFormed;
    cp = (cp << 6) | (c & 0x3F);
    ++i;
    // Only the second byte has a special range; later ones take the full 80 to BF.
    lo = 0x80, hi = 0xBF;
  }
  return cp;
}

char32_t nextScalar(std::string_view s, size_t &i) {
  char32_t c = decodeScalar(s, i);
  return c == kIllFormed ? kReplacement : c;
}

// Splits the scalar into six-bit groups from the top: U+20AC becomes E2 82 AC.
void appendUtf8Scalar(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void appendScalar(std::u16string &out, char32_t c) {
  if (c < 0x10000) {
    out += char16_t(c);
  } else {
    // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, then D83D and DE00.
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  }
}

void appendUtf16(std::u16string &out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) appendScalar(out, nextScalar(bytes, i));
}

std::u16string utf16(std::string_view bytes) {
  std::u16string out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(bytes.size());
  appendUtf16(out, bytes);
  return out;
}

std::string repaired(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  // One bad byte grows to the three bytes of U+FFFD, so the extra 16 covers a few repairs before
  // the string must reallocate.
  out.reserve(bytes.size() + 16);
  size_t i = 0;
  while (i < bytes.size()) appendUtf8Scalar(out, nextScalar(bytes, i));
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size())
    if (decodeScalar(bytes, i) == kIllFormed) return false;
  return true;
}

std::string utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8Scalar(out, c);
  }
  return out;
}

std::u16string lowercased(std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string out(text.size(), u'\0');
  UErrorCode err = U_ZERO_ERROR;
  // The empty locale selects ICU's root rules, so "I" becomes "i" even on a Turkish system.
  int32_t n = u_strToLower(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                           reinterpret_cast<const UChar *>(text.data()), int32_t(text.size()), "", &err);
  // Lower-casing can lengthen text (U+0130 becomes two units). ICU then reports the length needed
  // in n, and a second pass runs with a buffer of that size.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(size_t(n), u'\0');
    err = U_ZERO_ERROR;
    n = u_strToLower(reinterpret_cast<UChar *>(out.data()), n, reinterpret_cast<const UChar *>(text.data()),
                     int32_t(text.size()), "", &err);
  }
  // An exactly filled buffer gives only a not-terminated warning, which is no failure. On a real
  // failure the text comes back unchanged.
  if (U_FAILURE(err)) return std::u16string(text);
  out.resize(size_t(n));
  return out;
}

// Bytes are collected before decoding because one character may span several escapes: "%C3%A9" is
// two bytes but one "é".
std::optional<std::u16string> percentDecoded(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      size_t end = i + 1;
      // Takes the unit after a high surrogate along, so that utf8 sees the pair together instead
      // of two lone halves.
      if (text[i] >= 0xD800 && text[i] <= 0xDBFF && end < text.size()) ++end;
      bytes += utf8(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += char(hi * 16 + lo);
    i += 2;
  }
  // Literal text was already encoded as valid UTF-8, so only escaped bytes can fail here.
  if (!isValidUtf8(bytes)) return std::nullopt;
  return utf16(bytes);
}

bool isSlugScalar(char32_t c) {
  switch (u_charType(UChar32(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

// Tab is tested by itself because Unicode classes it as a control character; line feed is one too
// and gives false.
bool isHorizontalSpace(char32_t c) { return c == '\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR; }

}  // namespace lumard::sourcetext
