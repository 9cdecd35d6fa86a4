#include "engine/flow/ImageLookup.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace lumard {
namespace {

// strtod in the C locale over the whole text; leading white space refused.
std::optional<double> parseNumber(const std::string &text) {
  if (text.empty()) return std::nullopt;
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  char *end = nullptr;
  double value = strtod_l(text.c_str(), &end, cLocale);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ImageLookup::length(std::optional<std::u16string_view> value, double reference) {
  if (!value) return std::nullopt;
  std::u16string_view view = *value;
  auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!view.empty() && isBlank(view.front())) view.remove_prefix(1);
  while (!view.empty() && isBlank(view.back())) view.remove_suffix(1);
  if (view.empty()) return std::nullopt;
  while (!view.empty() && view.front() == u';') view.remove_prefix(1);
  while (!view.empty() && view.back() == u';') view.remove_suffix(1);
  // Numbers are ASCII: anything else cannot parse, so it is kept as a byte
  // that strtod refuses.
  std::string text;
  text.reserve(view.size());
  for (char16_t c : view) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    text.push_back(c < 0x80 ? char(c) : '\x7f');
  }
  if (!text.empty() && text.back() == '%') {
    text.pop_back();
    auto n = parseNumber(text);
    if (!n) return std::nullopt;
    return reference * *n / 100;
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "px") == 0) text.resize(text.size() - 2);
  auto n = parseNumber(text);
  if (!n || !(*n > 0)) return std::nullopt;
  return *n;
}

}  // namespace lumard
