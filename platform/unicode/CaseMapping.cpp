/*
 * Runs ICU's case mappings over UTF-16 text through one helper that provides the output buffer,
 * and lower-cases UTF-8 either in place, when it is ASCII, or by way of UTF-16. When ICU reports
 * an error, the helper returns the text unchanged.
 */
#include "platform/unicode/CaseMapping.h"

#include "platform/unicode/Utf.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace lumard::unicode {

namespace {

// Runs an ICU mapping that may grow the text: preflight once when the first
// guess is too small.
template <typename Map>
std::u16string mapped(std::u16string_view text, Map map) {
  std::u16string out(text.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                               reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                               &status);
    // ICU still returns the full length needed. Twenty "ß" upper-cased need 40 units but the first
    // buffer has 36, so the second attempt runs with exactly 40.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    // An exactly filled buffer only brings a warning about the missing terminator, which U_FAILURE
    // does not count.
    if (U_FAILURE(status)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::u16string(text);
}

}  // namespace

std::u16string foldCase(std::u16string_view text) {
  return mapped(text, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
    // The default folding takes "I" to "i", not to the Turkic dotless one.
    return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, status);
  });
}

std::u16string toLower(std::u16string_view text) {
  return mapped(text, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
    return u_strToLower(dest, capacity, src, length, "", status);
  });
}

std::u16string toUpper(std::u16string_view text) {
  return mapped(text, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
    return u_strToUpper(dest, capacity, src, length, "", status);
  });
}

std::string toLowerUtf8(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    // ASCII lowers to ASCII, so the length stays the same.
    for (char& c : out) c = static_cast<char>(u_tolower(static_cast<unsigned char>(c)));
    return out;
  }
  return encodeUtf8(toLower(decodeUtf8(text)));
}

}  // namespace lumard::unicode
