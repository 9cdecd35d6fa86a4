/*
 * Reads a width or height attribute of an HTML image, trimming and lower-casing the text before it
 * takes the percent path or the plain pixel path.
 */
#include "engine/flow/ImageLookup.h"

#include "platform/unicode/CNumber.h"

namespace lumard {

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
    // Lower-casing lets "120PX" lose its suffix just as "120px" does.
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    text.push_back(c < 0x80 ? char(c) : '\x7f');
  }
  if (!text.empty() && text.back() == '%') {
    text.pop_back();
    auto n = unicode::readCNumber(text);
    if (!n) return std::nullopt;
    // A percentage skips the above-0 test made below: "50%" of 640 gives 320, while "0%" gives 0,
    // a size PageFlow::imageSizes later drops.
    return reference * *n / 100;
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "px") == 0) text.resize(text.size() - 2);
  auto n = unicode::readCNumber(text);
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!n || !(*n > 0)) return std::nullopt;
  return *n;
}

}  // namespace lumard
