// Text conversions the document model needs: source bytes are UTF-8 that may
// be ill-formed, engine text is UTF-16. Every ill-formed sequence becomes one
// U+FFFD (the maximal-subpart rule), so reading node text never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumard::sourcetext {

// UTF-8 bytes as UTF-16, ill-formed sequences repaired.
std::u16string utf16(std::string_view bytes);
// Appends the repaired UTF-16 of `bytes` to `out`.
void appendUtf16(std::u16string &out, std::string_view bytes);
// UTF-8 bytes with ill-formed sequences repaired.
std::string repaired(std::string_view bytes);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(std::u16string_view text);
// Appends one scalar as UTF-16.
void appendScalar(std::u16string &out, char32_t scalar);
bool isValidUtf8(std::string_view bytes);

// Full Unicode lower-casing, not tied to a language.
std::u16string lowercased(std::u16string_view text);

// Percent-decoding; none when a "%" is not followed by two hex digits or the
// decoded bytes are not UTF-8.
std::optional<std::u16string> percentDecoded(std::u16string_view text);

// A scalar an anchor slug keeps: letters, marks, numbers and connector
// punctuation.
bool isSlugScalar(char32_t scalar);
// Horizontal white space: tab and the space separators.
bool isHorizontalSpace(char32_t scalar);

}  // namespace lumard::sourcetext
