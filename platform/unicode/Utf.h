// UTF-8 and UTF-16 conversion. Ill-formed UTF-8 is repaired, never refused:
// each maximal ill-formed subpart becomes one U+FFFD, the practice Unicode
// recommends, so every reader of source bytes sees the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumard::unicode {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes one scalar starting at bytes[i]; advances i past the well-formed
// sequence, or past the maximal ill-formed subpart (then returns U+FFFD).
char32_t decodeUtf8Scalar(std::string_view bytes, std::size_t& i);

std::u16string decodeUtf8(std::string_view bytes);
std::u32string decodeUtf8Scalars(std::string_view bytes);

// UTF-16 length of the repaired decoding of bytes, without building it.
std::size_t utf16Length(std::string_view bytes);

// Lone surrogates become U+FFFD.
std::string encodeUtf8(std::u16string_view text);
void appendUtf8(std::string& out, char32_t scalar);
void appendUtf16(std::u16string& out, char32_t scalar);

// The scalar at text[i] (a lone surrogate reads as U+FFFD); advances i.
char32_t decodeUtf16Scalar(std::u16string_view text, std::size_t& i);

inline bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace lumard::unicode
