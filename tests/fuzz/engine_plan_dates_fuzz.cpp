// The Gantt date functions on (text, format) pairs, split at the first
// zero byte: a date or none, every date finite and within range, lengths
// finite, and adding or writing any of them safe.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/diagram/plans/PlanDates.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace lumard::PlanLayouts;
  const std::string_view all(reinterpret_cast<const char *>(data), size);
  const size_t zero = all.find('\0');
  const std::string_view text = all.substr(0, zero);
  const std::string_view format = zero == std::string_view::npos ? std::string_view() : all.substr(zero + 1);
  const std::optional<Date> date = parseDate(text, format);
  check(!date || (std::isfinite(*date) && std::fabs(*date) <= kDateLimit));
  const Date base = date.value_or(0);
  if (const std::optional<Length> length = duration(text)) {
    check(std::isfinite(length->amount));
    const Date moved = add(*length, base);
    check(std::isfinite(moved) && std::fabs(moved) <= kDateLimit);
  }
  (void)formatDate(base, format);
  return 0;
}
