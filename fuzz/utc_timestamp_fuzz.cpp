// format_utc_timestamp over every 64-bit second count: the text always has the layout
// "Y-MM-DDTHH:MM:SSZ" with a valid calendar date, and turning it back into seconds with an
// independent days-from-date computation (128-bit arithmetic) gives the input again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tovarix/db/sqlite.h"

namespace {

using u128 = unsigned __int128;

// Reads the decimal digits of text[begin, end) into a 128-bit number; aborts on anything else.
u128 number(const std::string& text, std::size_t begin, std::size_t end) {
  if (begin >= end) std::abort();
  u128 value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') std::abort();
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

bool is_leap(u128 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to the given date, by whole years and months rather than eras.
u128 days_from_civil(u128 year, unsigned month, unsigned day) {
  // Days before `year` since year 0 (proleptic Gregorian), minus those before 1970.
  const u128 y = year - 1;
  const u128 before_year = year * 365 + y / 4 - y / 100 + y / 400 + 1;  // year 0 is a leap year
  static const unsigned before_month[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  u128 days = before_year + before_month[month - 1] + (day - 1);
  if (month > 2 && is_leap(year)) ++days;
  const u128 before_1970 = 1970 * 365 + 1969 / 4 - 1969 / 100 + 1969 / 400 + 1;
  return days - before_1970;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t seconds = 0;
  std::memcpy(&seconds, data, size < sizeof seconds ? size : sizeof seconds);

  const std::string text = tovarix::db::sqlite::format_utc_timestamp(seconds);
  // Everything after the year has a fixed width: "-MM-DDTHH:MM:SSZ" is 16 characters.
  if (text.size() < 4 + 16) std::abort();
  const std::size_t y = text.size() - 16;
  if (text[y] != '-' || text[y + 3] != '-' || text[y + 6] != 'T' || text[y + 9] != ':' ||
      text[y + 12] != ':' || text.back() != 'Z') {
    std::abort();
  }
  if (y > 4 && text[0] == '0') std::abort();  // no padding beyond four year digits
  const u128 year = number(text, 0, y);
  const auto month = static_cast<unsigned>(number(text, y + 1, y + 3));
  const auto day = static_cast<unsigned>(number(text, y + 4, y + 6));
  const u128 hour = number(text, y + 7, y + 9);
  const u128 minute = number(text, y + 10, y + 12);
  const u128 second = number(text, y + 13, y + 15);

  static const unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1) std::abort();
  if (day > month_days[month - 1] + (month == 2 && is_leap(year) ? 1 : 0)) std::abort();
  if (hour > 23 || minute > 59 || second > 59) std::abort();

  const u128 back = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  if (back != seconds) std::abort();
  return 0;
}
