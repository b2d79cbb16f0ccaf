#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace talvik {

using Date = std::chrono::system_clock::time_point;

enum class DateStringFormat {
  monthDayYear,      // "MMMM dd, yyyy"
  dayMonthYearTime,  // "dd MMMM yyyy, hh:mm" (12-hour clock, no marker)
  utcTimestamp,      // "yyyy-MM-dd'T'HH:mm:ss'Z'"
};

// The zones the library writes dates in: UTC, or the device's own.
enum class DateTimeZone { utc, current };

// Backend timestamps, in the "en_US_POSIX" locale and UTC.
class DateUtils {
public:
  // Tries "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", then "yyyy-MM-dd'T'HH:mm:ss.SSSZ" (a
  // numeric offset such as +0100), then the library's own written form
  // "yyyy-MM-dd'T'HH:mm:ss'Z'". Anything else throws a data-corrupted
  // platform::coding::CodingError. Prints "date locale: " on every call.
  static Date date(std::string_view text);
};

// Writes `date` in the pattern; without a zone, in the device's own.
std::string string(Date date, DateStringFormat format, DateTimeZone timeZone = DateTimeZone::current);

}  // namespace talvik
