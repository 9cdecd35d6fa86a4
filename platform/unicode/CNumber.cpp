/*
 * Parses a whole string as a double under a "C" locale object made once and kept, leaving the
 * process's locale alone.
 */
#include "platform/unicode/CNumber.h"

#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace lumard::unicode {

std::optional<double> readCNumber(std::string_view text) {
  errno = 0;
  if (text.empty()) return std::nullopt;
  const unsigned char first = static_cast<unsigned char>(text.front());
  // strtod would skip leading white space without a word.
  if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  if (c == locale_t(0)) return std::nullopt;
  const std::string copy(text);  // strtod needs the terminator
  char *end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, c);
  // Also rejects an embedded null, where strtod stops early.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace lumard::unicode
