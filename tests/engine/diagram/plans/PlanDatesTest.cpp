// Gantt dates: reading dates in `dateFormat` tokens, task lengths, adding
// them, and writing dates in `axisFormat` conversions; all in UTC.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/diagram/plans/PlanDates.h"

namespace lumard {
namespace {

using namespace PlanLayouts;

// A date as "YYYY-MM-DD HH:MM:SS.mmm", "none" when there is none.
std::string show(std::optional<Date> date) {
  return date ? formatDate(*date, "%Y-%m-%d %H:%M:%S.%L") : "none";
}

Date at(std::string_view text) { return *parseDate(text, "YYYY-MM-DD HH:mm:ss"); }

TEST(PlanDates, ParseDate) {
  struct Case {
    const char *text, *format, *expected;
  };
  const Case cases[] = {
      {"2024-03-05", "YYYY-MM-DD", "2024-03-05 00:00:00.000"},
      {" 2024-3-5 ", "YYYY-MM-DD", "2024-03-05 00:00:00.000"},
      {"\t2024-03-05\xE2\x80\x83", "YYYY-MM-DD", "2024-03-05 00:00:00.000"},  // em space is Zs
      {"2024/03/05", "YYYY-MM-DD", "none"},
      {"24-03-05", "YY-MM-DD", "2024-03-05 00:00:00.000"},
      {"2024-03-05 and more", "YYYY-MM-DD", "2024-03-05 00:00:00.000"},
      {"", "YYYY-MM-DD", "none"},
      {"2024-", "YYYY-MM-DD", "none"},
      {"anything", "", "1970-01-01 00:00:00.000"},
      {"07:30 PM", "hh:mm A", "1970-01-01 19:30:00.000"},
      {"12:10 pm", "hh:mm A", "1970-01-01 12:10:00.000"},
      {"12:10 AM", "hh:mm A", "1970-01-01 00:10:00.000"},
      {"12:10", "hh:mmAAa", "1970-01-01 12:10:00.000"},  // "A" past the end takes nothing
      {"12:10 xx", "hh:mm A", "1970-01-01 12:10:00.000"},
      {"1700000000", "X", "2023-11-14 22:13:20.000"},
      {"1700000000000", "x", "2023-11-14 22:13:20.000"},
      {"1700000000.5", "X", "2023-11-14 22:13:20.500"},
      {"soon", "X", "none"},
      {"soon", "x", "none"},
      // Not finite, or past the JavaScript date range: no date.
      {"nan", "X", "none"},
      {"inf", "X", "none"},
      {"1e999", "x", "none"},
      {"8640000000001", "X", "none"},
      {"-8640000000000", "X", "-271821-04-20 00:00:00.000"},
      // Lenient carry: month 13 is January of the next year.
      {"2023-13-32", "YYYY-MM-DD", "2024-02-01 00:00:00.000"},
      {"2024-02-00", "YYYY-MM-DD", "2024-01-31 00:00:00.000"},
      {"-5-01-01", "YYYY-MM-DD", "-5-01-01 00:00:00.000"},
      {"-", "YYYY", "none"},
      {"\xD9\xA3", "D", "none"},  // an Arabic-Indic digit is numeric but not a decimal integer
      {"2024.05.06 1:2:3.45", "YYYY.MM.DD H:m:s.SS", "2024-05-06 01:02:03.450"},
      {"7.123", "s.SSS", "1970-01-01 00:00:07.123"},
      {"7.1", "s.S", "1970-01-01 00:00:07.100"},
      // Literals compare whole characters: e + combining acute is not e.
      {"1e\xCC\x81" "2", "DeM", "none"},
      {"1\xC3\xA9" "2", "D\xC3\xA9M", "1970-02-01 00:00:00.000"},
  };
  for (const Case &c : cases) EXPECT_EQ(show(parseDate(c.text, c.format)), c.expected) << c.text << " / " << c.format;
}

TEST(PlanDates, Duration) {
  auto text = [](std::string_view s) {
    const std::optional<Length> l = duration(s);
    return l ? std::to_string(l->amount) + std::string(l->unit) : "none";
  };
  EXPECT_EQ(text("10ms"), "10.000000ms");
  EXPECT_EQ(text("5m"), "5.000000m");
  EXPECT_EQ(text("2M"), "2.000000M");
  EXPECT_EQ(text(" 1.5d "), "1.500000d");
  EXPECT_EQ(text("-1e1w"), "-10.000000w");
  for (const char *none : {"3x", "d", "", "3 d", "nand", "infd", "1e999d", "0x10s"}) EXPECT_EQ(text(none), "none") << none;
}

TEST(PlanDates, Add) {
  EXPECT_EQ(show(add({1, "M"}, at("2024-01-31 10:00:00"))), "2024-02-29 10:00:00.000");
  EXPECT_EQ(show(add({-1.9, "M"}, at("2024-03-31 00:00:00"))), "2024-02-29 00:00:00.000");
  EXPECT_EQ(show(add({2.9, "y"}, at("2024-02-29 00:00:00"))), "2026-02-28 00:00:00.000");
  EXPECT_EQ(show(add({13, "M"}, at("2024-12-15 00:00:00"))), "2026-01-15 00:00:00.000");
  EXPECT_EQ(add({1.5, "d"}, 0), 129600);
  EXPECT_EQ(add({1, "w"}, 0), 604800);
  EXPECT_EQ(add({250, "ms"}, 0), 0.25);
  // Steps that would leave the date range, or are not finite, keep the date.
  const Date d = at("2024-01-01 00:00:00");
  for (Length l : {Length{1e300, "M"}, Length{NAN, "y"}, Length{INFINITY, "d"}, Length{1e12, "d"},
                   Length{-300000, "y"}, Length{1e20, "y"}})
    EXPECT_EQ(add(l, d), d) << l.amount << l.unit;
}

TEST(PlanDates, FormatDate) {
  const Date d = at("2024-03-05 07:04:09");
  const std::pair<const char *, const char *> cases[] = {
      {"%Y-%m-%d", "2024-03-05"}, {"%H:%M:%S", "07:04:09"}, {"%-m/%-d %e", "3/5 5"},
      {"%I %p", "07 AM"},         {"%b %a %j", "Mar Tue 065"}, {"%q", "q"},
      {"100%", "100%"},           {"x%-", "x"},              {"%_m %0d %-H %%", "03 05 07 %"},
      {"%y %h %s %Q %L", "24 Mar 1709622249 1709622249000 000"}, {"%\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto &[format, expected] : cases) EXPECT_EQ(formatDate(d, format), expected) << format;
  EXPECT_EQ(formatDate(at("2024-03-05 00:30:00"), "%I %p"), "12 AM");
  EXPECT_EQ(formatDate(at("2024-03-05 12:30:00"), "%I %p"), "12 PM");
  EXPECT_EQ(formatDate(NAN, "%Y"), "1970");
  EXPECT_FALSE(formatDate(d, "%B %A").empty());
}

// Weekdays and days of the year as Python's datetime has them.
TEST(PlanDates, CalendarMatchesPython) {
  const std::pair<const char *, const char *> days[] = {
#include "python_calendar.inc"
  };
  for (const auto &[date, expected] : days)
    EXPECT_EQ(formatDate(*parseDate(date, "YYYY-MM-DD"), "%a %j"), expected) << date;
}

// The locale names are read on first use, from whichever thread comes first.
TEST(PlanDates, FirstCallsFromManyThreads) {
  std::vector<std::string> out(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < out.size(); ++i)
    threads.emplace_back([&out, i] { out[i] = formatDate(*parseDate("2024-03-05", "YYYY-MM-DD"), "%B %A"); });
  for (std::thread &t : threads) t.join();
  for (const std::string &s : out) EXPECT_EQ(s, out[0]);
}

}  // namespace
}  // namespace lumard
