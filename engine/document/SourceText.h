// Source bytes as engine text. The bytes are UTF-8 that may be ill-formed;
// every reader repairs them the same way (the platform's decoding), so
// reading node text never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/unicode/Utf.h"

namespace lumard::sourcetext {

// Appends the repaired UTF-16 of `bytes` to `out`.
inline void appendDecoded(std::u16string &out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());  // never more units than bytes
  for (size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, most text, are widened as they stand.
    size_t end = i;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
    out.append(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
    if (i < bytes.size()) unicode::appendUtf16(out, unicode::decodeUtf8Scalar(bytes, i));
  }
}

// Drops one leading byte-order mark (U+FEFF, written first by many Windows
// editors), so a file reads as if it had none: its first line is a heading
// or a diagram keyword, and offsets, lines and columns count from after it.
inline void dropByteOrderMark(std::string &bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
}

// UTF-8 with every ill-formed sequence replaced by U+FFFD.
inline std::string repaired(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, most text, are copied as they stand.
    size_t end = i;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
    out.append(bytes.data() + i, end - i);
    i = end;
    if (i < bytes.size()) unicode::appendUtf8(out, unicode::decodeUtf8Scalar(bytes, i));
  }
  return out;
}

}  // namespace lumard::sourcetext
