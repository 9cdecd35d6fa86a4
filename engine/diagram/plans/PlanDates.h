// Gantt dates: reading a date in a chart's `dateFormat` notation
// ("YYYY-MM-DD"), reading and adding task lengths ("3d"), and writing a date
// in the `axisFormat` notation ("%Y-%m-%d"). All calendar work is in UTC,
// so a chart draws the same whatever the machine's time zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumard::PlanLayouts {

// An instant: seconds since 1970-01-01 00:00:00 UTC. Every date these
// functions make is finite and within the JavaScript date range.
using Date = double;
inline constexpr double kDateLimit = 8.64e12;  // seconds either side of 1970

// A `dateFormat` read once per chart and applied to every task's dates.
class DateFormat {
 public:
  explicit DateFormat(std::string_view format);

  enum class Token : unsigned char {
    literal, year4, milli3, year2, month2, day2, hour24_2, hour12_2, minute2, second2, centi2,
    month, day, hour24, hour12, minute, second, deci, meridiem,
  };
  struct Item {
    Token token;
    std::u16string literal;  // one whole character, for literals
  };

  // "X" seconds or "x" milliseconds since 1970; 0 for the token walk.
  char epoch = 0;
  std::vector<Item> items;
  // Index of the first item from which every item is "A" or "a": past the
  // text's end those consume nothing, so the walk settles there at once.
  size_t meridiemTail = 0;
};

std::optional<Date> parseDate(std::string_view text, const DateFormat &format);
std::optional<Date> parseDate(std::string_view text, std::string_view format);

// A task length: an amount and one of "ms", "s", "m", "h", "d", "w", "M",
// "y" (case matters: "M" months, "m" minutes).
struct Length {
  double amount;
  std::string_view unit;
};
std::optional<Length> duration(std::string_view text);

// The date moved by the length. Months and years move by whole steps, a day
// past the target month's end falling back to its last day; a step that
// would leave the date range keeps the date.
Date add(const Length &length, Date date);

// Months counted from January of year 0 (proleptic Gregorian, UTC): the
// month that holds a date, and the first instant of a month, so calendar
// steps land on the 1st of a month and 1 January whatever the months' lengths.
int64_t monthOf(Date date);
Date monthStart(int64_t month);

// At most `limit` bytes (whole characters), with an ellipsis when cut; the
// format is read only as far as the bound needs.
std::string formatDate(Date date, std::string_view format, size_t limit = std::string::npos);

}  // namespace lumard::PlanLayouts
