/*
 * Turns date text into seconds since 1970, moves such dates by task lengths and writes them out
 * again. For reading, DateFormat splits the notation into items, and parseDate walks them over the
 * text's characters, gathers numbers in Components and hands these to fromComponents. Month
 * arithmetic and the writer rest on the inverse pair daysFromCivil and civilFromDays. A result
 * beyond kDateLimit becomes nullopt when parsing and leaves the date unmoved when adding. The only
 * state shared between calls is the table of locale names, filled on first use.
 */
#include "engine/diagram/plans/PlanDates.h"

#include <unicode/udat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/diagram/charts/ChartNumbers.h"
#include "platform/unicode/Boundaries.h"
#include "platform/unicode/Category.h"
#include "platform/unicode/Utf.h"

namespace lumard::PlanLayouts {

namespace {

// The calendar is our own civil-date arithmetic on day numbers: proleptic
// Gregorian throughout. (ICU's Gregorian calendar switches to Julian dates
// before 1582-10-15; JavaScript dates, which charts are written for, never do.)
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a date whose month is 1 to 12 and day any.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years run from March here, so a leap day comes last and the month formula needs no leap test;
  // January and February belong to the year before. 1970-01-01 becomes year 1969, era 4, year of
  // era 369, day of year 306, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  // Because floorDiv rounds down, this stays within 0 to 399 for negative years too.
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year, month, day;
};
// Undoes daysFromCivil step by step. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10,
// hence 1 January; the last line adds 1 to the March-based 1969.
Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Leap days come out before the division by 365. The last term is 1 only on the era's final day,
  // 146096, which would otherwise count as year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2), m, d};
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, since it indexes the table.
int64_t monthLength(int64_t y, int64_t m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// NaN and infinities are refused here along with dates past the limit; the limit itself passes.
std::optional<Date> inRange(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > kDateLimit) return std::nullopt;
  return seconds;
}

// Components carried leniently into their neighbours: month 13 is January
// of the next year, day 0 the last day of the month before.
std::optional<Date> fromComponents(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                                   int64_t second, int64_t nanosecond) {
  // The year has to be carried first, while month still holds the value read: month 13 adds 1
  // here, then becomes 1 on the next line.
  year += floorDiv(month - 1, 12);
  month -= floorDiv(month - 1, 12) * 12;
  // Adding the day to the month's first day carries it across month ends, so 30 February 2023
  // becomes 2 March.
  const int64_t days = daysFromCivil(year, month, 1) + day - 1;
  return inRange(double(days) * 86400 + double(hour * 3600 + minute * 60 + second) + double(nanosecond) / 1e9);
}

// White space as dates and lengths are trimmed of it: tab and the space
// separators.
bool isSpace(char32_t c) { return c == '\t' || unicode::generalCategory(c) == unicode::GeneralCategory::Zs; }

std::string_view trimSpace(std::string_view s) {
  size_t first = 0;
  while (first < s.size()) {
    // Decoding advances its cursor, so a copy is used and `first` moves only past characters known
    // to be space.
    size_t next = first;
    if (!isSpace(unicode::decodeUtf8Scalar(s, next))) break;
    first = next;
  }
  s.remove_prefix(first);
  // From the end: step back to each character's lead byte.
  while (!s.empty()) {
    size_t lead = s.size() - 1;
    while (lead > 0 && (uint8_t(s[lead]) & 0xC0) == 0x80 && s.size() - lead < 4) --lead;
    // A throwaway cursor: `lead` must stay put, as it gives the byte count to remove.
    size_t at = lead;
    if (!isSpace(unicode::decodeUtf8Scalar(s, at))) break;
    s.remove_suffix(s.size() - lead);
  }
  return s;
}

bool isNumeric(char32_t c) {
  const auto g = unicode::generalCategory(c);
  return g == unicode::GeneralCategory::Nd || g == unicode::GeneralCategory::Nl || g == unicode::GeneralCategory::No;
}

// Where each character (grapheme cluster) of `text` starts, with the
// length at the end. Plain ASCII needs no segmenter: only CR LF joins.
std::vector<size_t> characterStarts(std::u16string_view text) {
  bool ascii = true;
  for (char16_t c : text) ascii = ascii && c < 0x80;
  if (!ascii) {
    std::vector<size_t> cuts = unicode::boundaries(unicode::BoundaryKind::grapheme, text);
    // With 0 in front, neighbouring entries bracket each character. Either path returns at least
    // one entry, which parseDate needs for its cuts.size() - 1.
    cuts.insert(cuts.begin(), 0);
    return cuts;
  }
  std::vector<size_t> cuts;
  cuts.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i)
    if (!(i > 0 && text[i] == '\n' && text[i - 1] == '\r')) cuts.push_back(i);
  cuts.push_back(text.size());
  return cuts;
}

using Token = DateFormat::Token;
struct TokenName {
  std::u16string_view name;
  Token token;
};
// Tried in this order, so a longer token wins over its one-letter form.
constexpr std::array<TokenName, 19> kTokens = {{
    {u"YYYY", Token::year4}, {u"SSS", Token::milli3},  {u"YY", Token::year2},    {u"MM", Token::month2},
    {u"DD", Token::day2},    {u"HH", Token::hour24_2}, {u"hh", Token::hour12_2}, {u"mm", Token::minute2},
    {u"ss", Token::second2}, {u"SS", Token::centi2},   {u"M", Token::month},     {u"D", Token::day},
    {u"H", Token::hour24},   {u"h", Token::hour12},    {u"m", Token::minute},    {u"s", Token::second},
    {u"S", Token::deci},     {u"A", Token::meridiem},  {u"a", Token::meridiem},
}};

// The most characters a numeric token may take, not the number it must take. One-letter tokens
// fall to the default, so "D" reads up to four digits; literals and meridiems are handled before
// parseDate asks.
size_t tokenWidth(Token t) {
  switch (t) {
    case Token::year4: return 4;
    case Token::milli3: return 3;
    case Token::year2: case Token::month2: case Token::day2: case Token::hour24_2: case Token::hour12_2:
    case Token::minute2: case Token::second2: case Token::centi2: return 2;
    default: return 4;
  }
}

struct Components {
  int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, nanosecond = 0;
  enum { none, am, pm } meridiem = none;

  void store(Token t, int64_t n) {
    switch (t) {
      case Token::year4: year = n; break;
      // Two-digit years all belong to the 2000s: 99 is 2099.
      case Token::year2: year = n + 2000; break;
      case Token::month2: case Token::month: month = n; break;
      case Token::day2: case Token::day: day = n; break;
      case Token::hour24_2: case Token::hour12_2: case Token::hour24: case Token::hour12: hour = n; break;
      case Token::minute2: case Token::minute: minute = n; break;
      case Token::second2: case Token::second: second = n; break;
      // The number read is scaled as a whole, whatever its digit count: "SSS" on "5" means 5 ms,
      // not 500.
      case Token::milli3: nanosecond = n * 1'000'000; break;
      case Token::centi2: nanosecond = n * 10'000'000; break;
      case Token::deci: nanosecond = n * 100'000'000; break;
      default: break;
    }
  }
};

std::optional<Date> epochDate(std::string_view text, char unit) {
  const std::optional<double> n = ChartLayouts::number(text);
  if (!n) return std::nullopt;
  return inRange(unit == 'x' ? *n / 1000 : *n);
}

}  // namespace

DateFormat::DateFormat(std::string_view format) {
  if (format == "X" || format == "x") {
    epoch = format[0];
    return;
  }
  const std::u16string f = unicode::decodeUtf8(format);
  const std::vector<size_t> cuts = characterStarts(f);
  for (size_t at = 0; at < f.size();) {
    const std::u16string_view rest = std::u16string_view(f).substr(at);
    bool matched = false;
    // Token letters count wherever they stand: "Day" reads as a day, a meridiem and the literal
    // "y".
    for (const TokenName &t : kTokens) {
      if (!rest.starts_with(t.name)) continue;
      items.push_back({t.token, {}});
      at += t.name.size();
      matched = true;
      break;
    }
    if (matched) continue;
    // A token match can end inside a character, for instance when a combining mark follows "D".
    // Searching for the next cut after `at` takes just the remainder as the literal.
    const auto next = std::upper_bound(cuts.begin(), cuts.end(), at);
    const size_t end = next == cuts.end() ? f.size() : *next;
    items.push_back({Token::literal, f.substr(at, end - at)});
    at = end;
  }
  // For "hh:mmA" the items are hour, ":", minute and meridiem, so the tail starts at 3.
  meridiemTail = items.size();
  while (meridiemTail > 0 && items[meridiemTail - 1].token == Token::meridiem) --meridiemTail;
}

std::optional<Date> parseDate(std::string_view text, std::string_view format) {
  return parseDate(text, DateFormat(format));
}

std::optional<Date> parseDate(std::string_view text, const DateFormat &format) {
  text = trimSpace(text);
  if (format.epoch) return epochDate(text, format.epoch);
  const std::u16string t = unicode::decodeUtf8(text);
  const std::vector<size_t> cuts = characterStarts(t);
  // Empty text has the single cut 0, so the count is 0 and the loop below stops at its first item.
  const size_t count = cuts.size() - 1;
  auto character = [&](size_t g) { return std::u16string_view(t).substr(cuts[g], cuts[g + 1] - cuts[g]); };
  Components c;
  size_t g = 0;
  // Walks items and characters side by side. Fields without a token keep their 1970-01-01 00:00
  // defaults, a repeated field keeps its last value, and text left after the last item is ignored.
  for (size_t i = 0; i < format.items.size(); ++i) {
    // Used up: only "A" tokens may follow, and they take nothing.
    if (g == count) {
      if (i < format.meridiemTail) return std::nullopt;
      break;
    }
    const DateFormat::Item &item = format.items[i];
    if (item.token == Token::literal) {
      if (character(g) != item.literal) return std::nullopt;
      ++g;
    } else if (item.token == Token::meridiem) {
      // Takes up to two characters whatever they are. Anything but AM or PM in either case leaves
      // the hour as read rather than failing the parse.
      std::u16string two;
      for (int k = 0; k < 2 && g < count; ++k, ++g) two += character(g);
      for (char16_t &ch : two)
        if (ch >= 'a' && ch <= 'z') ch = char16_t(ch - 'a' + 'A');
      c.meridiem = two == u"PM" ? Components::pm : two == u"AM" ? Components::am : Components::none;
    } else {
      std::string digits;
      // Digits are taken greedily up to the token's width, ending early at the first character
      // that isn't numeric. A minus counts only in first place, so the "-" in "2024-1" still ends
      // the year.
      for (size_t k = 0; k < tokenWidth(item.token) && g < count; ++k, ++g) {
        const std::u16string_view ch = character(g);
        size_t at = 0;
        const std::string bytes = unicode::encodeUtf8(ch);
        const char32_t first = unicode::decodeUtf8Scalar(bytes, at);
        if (!isNumeric(first) && !(k == 0 && ch == u"-")) break;
        digits += bytes;
      }
      const std::optional<long long> n = ChartLayouts::integer(digits);
      if (!n || digits.starts_with('+')) return std::nullopt;
      c.store(item.token, *n);
    }
  }
  // 12 PM stays noon; 12 AM is midnight, as clocks read it.
  if (c.meridiem == Components::pm && c.hour <= 11) c.hour += 12;
  // Applied after the walk, so the meridiem may stand before or after the hour in the format.
  if (c.meridiem == Components::am && c.hour == 12) c.hour = 0;
  return fromComponents(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanosecond);
}

std::optional<Length> duration(std::string_view text) {
  // Longest first, so "ms" wins over "s".
  static constexpr std::array<std::string_view, 8> kUnits = {"ms", "s", "m", "h", "d", "w", "M", "y"};
  text = trimSpace(text);
  // A unit that matches the ending but leaves no valid number doesn't end the search. The returned
  // unit views this static table, not the caller's text, so a Length may outlive what it was read
  // from.
  for (std::string_view unit : kUnits) {
    if (!text.ends_with(unit)) continue;
    if (const std::optional<double> n = ChartLayouts::number(text.substr(0, text.size() - unit.size())))
      return Length{*n, unit};
  }
  return std::nullopt;
}

Date add(const Length &length, Date date) {
  static constexpr std::array<std::pair<std::string_view, double>, 6> kSeconds = {
      {{"ms", 0.001}, {"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}, {"w", 604800}}};
  // Fixed-length units are plain addition and keep fractions: 1.5 d adds 129600 seconds.
  for (const auto &[unit, seconds] : kSeconds)
    if (length.unit == unit) return inRange(date + length.amount * seconds).value_or(date);
  // Months and years: whole steps; more than the date range holds keeps the date.
  const double steps = std::trunc(length.amount) * (length.unit == "M" ? 1 : 12);
  // The bound keeps the integer conversion below defined. It excludes no reachable date, as the
  // whole range spans under 7 million months.
  if (!std::isfinite(steps) || std::fabs(steps) > 1e7 || !std::isfinite(date)) return date;
  // Rounding down keeps the time of day within 0 to 86400 for dates before 1970 as well.
  const double days = std::floor(date / 86400);
  const double inDay = date - days * 86400;
  const Civil d = civilFromDays(int64_t(days));
  // Months count from 0 here so that floorDiv can carry years both ways. One month back from
  // January 2024 gives -1, hence year 2023 and month 12.
  const int64_t months = d.month - 1 + int64_t(steps);
  const int64_t year = d.year + floorDiv(months, 12), month = months - floorDiv(months, 12) * 12 + 1;
  // 31 January 2024 plus one month stops at 29 February instead of spilling into March.
  const int64_t day = std::min(d.day, monthLength(year, month));
  return inRange(double(daysFromCivil(year, month, day)) * 86400 + inDay).value_or(date);
}

namespace {

// Full month and weekday names of the default locale, read once: layouts
// run on several threads.
struct LocaleNames {
  std::array<std::string, 12> months;
  std::array<std::string, 7> weekdays;  // Sunday first
};

// Returns an empty string on failure, including a name too long for the buffer, which tells
// localeNames to keep its English one.
std::string symbol(UDateFormat *format, UDateFormatSymbolType type, int32_t index) {
  std::array<UChar, 64> buffer{};
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = udat_getSymbols(format, type, index, buffer.data(), int32_t(buffer.size()), &err);
  if (U_FAILURE(err) || n <= 0) return {};
  return unicode::encodeUtf8(
      std::u16string_view(reinterpret_cast<const char16_t *>(buffer.data()), size_t(std::min<int32_t>(n, 64))));
}

// The function-local static is initialised once even when several threads arrive together, and is
// only read afterwards.
const LocaleNames &localeNames() {
  static const LocaleNames names = [] {
    static constexpr const char *kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    static constexpr const char *kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                            "Saturday"};
    // English names go in first, so a failed open or a missing symbol still leaves every entry
    // filled.
    LocaleNames out;
    for (int i = 0; i < 12; ++i) out.months[i] = kMonths[i];
    for (int i = 0; i < 7; ++i) out.weekdays[i] = kDays[i];
    UErrorCode err = U_ZERO_ERROR;
    UDateFormat *format = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, nullptr, nullptr, -1, nullptr, 0, &err);
    if (U_FAILURE(err)) return out;
    for (int i = 0; i < 12; ++i)
      if (std::string s = symbol(format, UDAT_MONTHS, i); !s.empty()) out.months[i] = s;
    // ICU numbers weekdays from 1, Sunday.
    for (int i = 0; i < 7; ++i)
      if (std::string s = symbol(format, UDAT_WEEKDAYS, i + 1); !s.empty()) out.weekdays[i] = s;
    udat_close(format);
    return out;
  }();
  return names;
}

// The width is a minimum: longer values are written whole.
std::string pad(long long value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
  return buffer;
}

}  // namespace

// January 1970 is 1970 * 12 + 0 = 23640. Rounding down puts instants just before 1970 in December
// 1969.
int64_t monthOf(Date date) {
  const Civil d = civilFromDays(int64_t(std::floor(date / 86400)));
  return d.year * 12 + d.month - 1;
}

// Splits the count with floorDiv so negative months work: -1 is December of year -1.
Date monthStart(int64_t month) { return double(daysFromCivil(floorDiv(month, 12), month - floorDiv(month, 12) * 12 + 1, 1)) * 86400; }

std::string formatDate(Date date, std::string_view format, size_t limit) {
  static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static constexpr const char *kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // A date that isn't finite is written as 1970-01-01; the clamp then keeps the millisecond count
  // within what int64_t and a double hold exactly.
  if (!std::isfinite(date)) date = 0;
  date = std::clamp(date, -kDateLimit, kDateLimit);
  // Milliseconds as the dates were written: a count a float step away from
  // a whole one is that one, so "%L" and "%Q" show no residue.
  const double exact = date * 1000, whole = std::nearbyint(exact);
  const int64_t ms = int64_t(std::fabs(exact - whole) <= 1e-3 ? whole : std::trunc(exact));
  // One millisecond before 1970 is day -1 with 86,399,999 ms in it, so it prints as 23:59:59.999
  // on 31 December.
  const int64_t days = floorDiv(ms, 86'400'000);
  const int64_t inDay = ms - days * 86'400'000;
  const Civil d = civilFromDays(days);
  const int64_t hour = inDay / 3'600'000, minute = inDay / 60'000 % 60, second = inDay / 1000 % 60;
  const int64_t weekday = days + 4 - floorDiv(days + 4, 7) * 7;  // 1970-01-01 was a Thursday
  std::string out;
  // Stops once the output passes the limit, which also marks it for the cut at the end.
  for (size_t i = 0; i < format.size() && out.size() <= limit; ++i) {
    // A lone "%" at the very end is written as it is.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    char c = format[++i];
    const bool plain = c == '-';
    // A flag is stepped over to reach the letter. Only "-" alters the output, and only for "%m"
    // and "%d".
    if (c == '-' || c == '_' || c == '0') {
      if (++i == format.size()) break;
      c = format[i];
    }
    switch (c) {
      case 'Y': out += std::to_string(d.year); break;
      case 'y': out += pad(d.year % 100, 2); break;
      case 'm': out += plain ? std::to_string(d.month) : pad(d.month, 2); break;
      case 'd': out += plain ? std::to_string(d.day) : pad(d.day, 2); break;
      case 'e': out += std::to_string(d.day); break;
      case 'H': out += pad(hour, 2); break;
      // Maps hours 0 and 12 to 12, and 13 to 1.
      case 'I': out += pad((hour + 11) % 12 + 1, 2); break;
      case 'M': out += pad(minute, 2); break;
      case 'S': out += pad(second, 2); break;
      case 'L': out += pad(inDay % 1000, 3); break;
      case 'p': out += hour < 12 ? "AM" : "PM"; break;
      case 'b': case 'h': out += kMonths[d.month - 1]; break;
      case 'B': out += localeNames().months[size_t(d.month - 1)]; break;
      case 'a': out += kDays[weekday]; break;
      case 'A': out += localeNames().weekdays[size_t(weekday)]; break;
      // Day of the year, with 1 January as 001.
      case 'j': out += pad(days - daysFromCivil(d.year, 1, 1) + 1, 3); break;
      case 's': out += std::to_string(ms / 1000); break;  // toward zero
      case 'Q': out += std::to_string(ms); break;
      default: {
        // Any other character stands for itself, whole.
        size_t end = i + 1;
        while (end < format.size() && (uint8_t(format[end]) & 0xC0) == 0x80) ++end;
        out += format.substr(i, end - i);
        // The loop's own increment then moves to the byte after this character.
        i = end - 1;
      }
    }
  }
  if (out.size() > limit) {
    // The output is longer than the limit, so out[cut] is a valid index. Stepping back over
    // continuation bytes avoids splitting a character; the ellipsis is added on top of the limit.
    size_t cut = limit;
    while (cut > 0 && (uint8_t(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "\u2026";
  }
  return out;
}

}  // namespace lumard::PlanLayouts
