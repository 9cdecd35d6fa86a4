/*
 * Converts between UTF-8, UTF-16 and single scalars, with one decoder per encoding that the
 * whole-string functions call in a loop. Each decoder takes an index by reference and moves it on
 * by at least one unit per call, which is what ends those loops. The caller must keep the index
 * below the length, as the first read is unchecked. Whatever can't be a scalar comes out as
 * U+FFFD, when decoding and when appending alike.
 */
#include "platform/unicode/Utf.h"

namespace lumard::unicode {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t decodeUtf8Scalar(std::string_view bytes, std::size_t& i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // Length and the allowed range of the second byte (Unicode table 3-7); a
  // second byte outside that range ends the ill-formed subpart at the lead.
  std::size_t length = 0;
  // The narrowed ranges below keep out values that a shorter sequence could hold (E0 80, F0 80),
  // surrogates (ED A0 would start U+D800) and values above U+10FFFF (F4 90 would start U+110000).
  unsigned char low = 0x80, high = 0xBF;
  char32_t scalar = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5 to FF is consumed alone.
    ++i;
    return replacementCharacter;
  }
  std::size_t k = i + 1;
  for (std::size_t n = 1; n < length; ++n, ++k) {
    if (k >= bytes.size()) {
      i = k;
      return replacementCharacter;
    }
    const unsigned char b = at(k);
    const bool ok = n == 1 ? (b >= low && b <= high) : isContinuation(b);
    if (!ok) {
      // The byte that failed is not consumed, since it may start a character itself: E2 82 41
      // gives U+FFFD, then A.
      i = k;
      return replacementCharacter;
    }
    scalar = (scalar << 6) | (b & 0x3F);
  }
  i = k;
  return scalar;
}

std::u16string decodeUtf8(std::string_view bytes) {
  std::u16string out;
  // UTF-16 never needs more units than the input has bytes (four bytes give two units), so this
  // reservation is enough.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else {
      appendUtf16(out, decodeUtf8Scalar(bytes, i));
    }
  }
  return out;
}

std::u32string decodeUtf8Scalars(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) out.push_back(decodeUtf8Scalar(bytes, i));
  return out;
}

std::size_t utf16Length(std::string_view bytes) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      ++length;
    } else {
      length += decodeUtf8Scalar(bytes, i) > 0xFFFF ? 2 : 1;
    }
  }
  return length;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacementCharacter;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    // For U+1F600 the remainder is 0xF600: its top ten bits, 0x3D, give D83D and its low ten,
    // 0x200, give DE00.
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

char32_t decodeUtf16Scalar(std::u16string_view text, std::size_t& i) {
  const char16_t c = text[i++];
  if (isHighSurrogate(c) && i < text.size() && isLowSurrogate(text[i])) {
    const char16_t low = text[i++];
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
  }
  // An unpaired high surrogate consumes only itself, so the next call reads the unit after it on
  // its own.
  if (isHighSurrogate(c) || isLowSurrogate(c)) return replacementCharacter;
  return c;
}

std::string encodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) appendUtf8(out, decodeUtf16Scalar(text, i));
  return out;
}

}  // namespace lumard::unicode
