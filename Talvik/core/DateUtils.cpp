/*
 * Turns backend timestamps into Date values and Date values into text. Parsing tries three strict
 * readers in turn; they walk a position through the text and give a UTC instant in milliseconds or
 * nothing, and the first match is range-checked before it is widened to the clock's own unit.
 * Writing goes the other way: the instant is cut to whole seconds, split into calendar fields for
 * the chosen zone and joined by hand, so month names stay English whatever the locale.
 */
#include "Talvik/core/DateUtils.hpp"

#include <ctime>
#include <optional>

#include "Talvik/core/LogHelper.hpp"
#include "platform/coding/CodingError.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/VisibleText.hpp"

namespace talvik {

namespace {

using namespace std::chrono;

constexpr const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// Reads exactly `count` digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // The position moves only after the last digit has passed, so a failed read leaves it where it
  // was.
  at += count;
  return value;
}

bool literal(std::string_view text, std::size_t& at, char expected) {
  if (at >= text.size() || text[at] != expected) return false;
  ++at;
  return true;
}

// "yyyy-MM-dd'T'HH:mm:ss" as UTC; seconds 60 (a leap second) are refused.
std::optional<sys_time<milliseconds>> dateAndTime(std::string_view text, std::size_t& at) {
  auto y = digits(text, at, 4);
  if (!y || !literal(text, at, '-')) return std::nullopt;
  auto mo = digits(text, at, 2);
  if (!mo || !literal(text, at, '-')) return std::nullopt;
  auto d = digits(text, at, 2);
  if (!d || !literal(text, at, 'T')) return std::nullopt;
  auto h = digits(text, at, 2);
  if (!h || !literal(text, at, ':')) return std::nullopt;
  auto mi = digits(text, at, 2);
  if (!mi || !literal(text, at, ':')) return std::nullopt;
  auto s = digits(text, at, 2);
  if (!s) return std::nullopt;
  year_month_day day{year{*y}, month{static_cast<unsigned>(*mo)}, std::chrono::day{static_cast<unsigned>(*d)}};
  // The calendar check refuses month 00 and days such as 2023-02-29. The time fields are built
  // from digits alone and cannot be negative, so only their upper limits need a test.
  if (!day.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  return sys_days(day) + hours(*h) + minutes(*mi) + seconds(*s);
}

std::optional<sys_time<milliseconds>> withMillisecondsAndZ(std::string_view text) {
  std::size_t at = 0;
  auto base = dateAndTime(text, at);
  if (!base || !literal(text, at, '.')) return std::nullopt;
  auto ms = digits(text, at, 3);
  if (!ms || !literal(text, at, 'Z') || at != text.size()) return std::nullopt;
  return *base + milliseconds(*ms);
}

// At 12:00 an offset of +0100 gives 11:00 UTC, and -0530 gives 17:30 UTC. The form with a colon,
// +01:00, is refused because the minute digits must follow the hour digits directly.
std::optional<sys_time<milliseconds>> withMillisecondsAndOffset(std::string_view text) {
  std::size_t at = 0;
  auto base = dateAndTime(text, at);
  if (!base || !literal(text, at, '.')) return std::nullopt;
  auto ms = digits(text, at, 3);
  if (!ms || at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
  int sign = text[at++] == '+' ? 1 : -1;
  auto oh = digits(text, at, 2);
  // A failed hour read leaves the minutes empty too, so testing om alone covers both.
  auto om = oh ? digits(text, at, 2) : std::nullopt;
  if (!om || at != text.size() || *oh > 23 || *om > 59) return std::nullopt;
  // The offset is local time minus UTC.
  return *base + milliseconds(*ms) - sign * (hours(*oh) + minutes(*om));
}

std::optional<sys_time<milliseconds>> wholeSecondsAndZ(std::string_view text) {
  std::size_t at = 0;
  auto base = dateAndTime(text, at);
  if (!base || !literal(text, at, 'Z') || at != text.size()) return std::nullopt;
  return *base;
}

// Date counts nanoseconds in 64 bits: about the years 1677 to 2262.
bool fitsDate(sys_time<milliseconds> instant) {
  // The comparison stays in milliseconds: a year such as 9999 parses, but converting it to
  // nanoseconds before the test would overflow.
  constexpr auto limit = duration_cast<milliseconds>(system_clock::duration::max());
  return instant.time_since_epoch() <= limit && instant.time_since_epoch() >= -limit;
}

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::tm brokenDown(Date date, DateTimeZone zone) {
  // Rounding down matters before 1970: half a second before it becomes 23:59:59 on 31 December
  // 1969 in UTC, where cutting towards zero would give 1 January 1970.
  auto seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(floor<std::chrono::seconds>(date)));
  std::tm parts{};
  if (zone == DateTimeZone::utc) {
    gmtime_r(&seconds, &parts);
  } else {
    localtime_r(&seconds, &parts);
  }
  return parts;
}

}  // namespace

Date DateUtils::date(std::string_view text) {
  // Said on every decode: a debugging aid only.
  if (LogHelper::shouldLog(LogType::debug)) platform::Console::print("date locale: Optional(en_US_POSIX)");
  // No text fits two of the forms, since after the seconds they need a fraction and Z, a fraction
  // and a sign, or Z at once. The order therefore does not affect the result.
  for (auto parse : {withMillisecondsAndZ, withMillisecondsAndOffset, wholeSecondsAndZ}) {
    auto parsed = parse(text);
    if (!parsed) continue;
    if (!fitsDate(*parsed)) {
      throw platform::coding::CodingError(platform::coding::CodingError::Kind::dataCorrupted, "",
                                          "Date is outside the range of representable dates. " + std::string(text));
    }
    return time_point_cast<system_clock::duration>(*parsed);
  }
  throw platform::coding::CodingError(
      platform::coding::CodingError::Kind::dataCorrupted, "",
      "Date string does not match format expected by formatter. " + platform::excerpt(text));
}

std::string string(Date date, DateStringFormat format, DateTimeZone timeZone) {
  auto t = brokenDown(date, timeZone);
  std::string year = std::to_string(t.tm_year + 1900);
  while (year.size() < 4) year.insert(year.begin(), '0');
  std::string monthName = monthNames[t.tm_mon];
  switch (format) {
    case DateStringFormat::monthDayYear: return monthName + " " + twoDigits(t.tm_mday) + ", " + year;
    case DateStringFormat::dayMonthYearTime: {
      // Hours 0 and 12 both become 12, and 13 becomes 1.
      int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
      return twoDigits(t.tm_mday) + " " + monthName + " " + year + ", " + twoDigits(hour12) + ":" + twoDigits(t.tm_min);
    }
    // The Z is written whatever zone was passed, so this format needs DateTimeZone::utc, which is
    // not the default.
    case DateStringFormat::utcTimestamp:
      return year + "-" + twoDigits(t.tm_mon + 1) + "-" + twoDigits(t.tm_mday) + "T" + twoDigits(t.tm_hour) + ":" +
             twoDigits(t.tm_min) + ":" + twoDigits(t.tm_sec) + "Z";
  }
  return "";
}

}  // namespace talvik
