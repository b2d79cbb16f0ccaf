/*
 * Covers reading date text into Date, writing it back in three patterns, and the debug line
 * printed on the way. A failed read throws a dataCorrupted CodingError whose reason tells two
 * cases apart: text that fits no accepted pattern, and a well-formed date that Date cannot hold.
 */
#include <gtest/gtest.h>

#include "Talvik/core/DateUtils.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "platform/coding/CodingError.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "support/ConfigFixture.hpp"

using namespace talvik;
using namespace std::chrono;

namespace {

// Builds the expected value from calendar parts in UTC. The sum is cast to the system clock's tick
// without a range check, so callers must stay within the dates that tick can hold.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return time_point_cast<system_clock::duration>(sys_days(year{y} / month{mo} / day{d}) + hours(h) + minutes(mi) +
                                                 seconds(s) + milliseconds(ms));
}

TEST(DateUtilsTest, AcceptedPatternsInOrder) {
  // The offset is taken off to reach UTC: 14:07 at +0100 is 13:07, and 14:07 at -0230 is 16:37.
  const std::pair<const char*, Date> cases[] = {
      {"2024-03-05T14:07:09.123Z", utc(2024, 3, 5, 14, 7, 9, 123)},
      {"2024-03-05T14:07:09.123+0100", utc(2024, 3, 5, 13, 7, 9, 123)},
      {"2024-03-05T14:07:09.123-0230", utc(2024, 3, 5, 16, 37, 9, 123)},
      {"2024-03-05T14:07:09Z", utc(2024, 3, 5, 14, 7, 9)},
      {"2024-02-29T23:59:59.999Z", utc(2024, 2, 29, 23, 59, 59, 999)},
      {"2262-04-11T23:47:16.854Z", utc(2262, 4, 11, 23, 47, 16, 854)},  // the last representable millisecond
      {"1677-09-21T00:12:43.146Z", utc(1677, 9, 21, 0, 12, 43, 146)},   // the first
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(DateUtils::date(text), expected) << text;
}

TEST(DateUtilsTest, EverythingElseFailsWithTheFixedSentenceAndTheInput) {
  // Field values are checked as well as the shape: 29 February 2023, hour 24 and second 60 are
  // refused instead of rolling over into the next day or minute.
  for (const std::string& text : std::vector<std::string>{
           "", "2024-03-05T14:07:09", "2024-13-05T14:07:09.123Z", "2023-02-29T10:00:00Z", "2024-03-05T14:07:60Z",
           "2024-03-05T24:00:00Z", "2024-03-05 14:07:09Z", "2024-03-05T14:07:09.12Z", "2024-03-05T14:07:09.123+01:00",
           "2024-03-05T14:07:09.123Zjunk", "２024-03-05T14:07:09Z",
           // A peer's long text is cut for the reason, which logs print.
           std::string(20000, '7')}) {
    try {
      DateUtils::date(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const platform::coding::CodingError& error) {
      EXPECT_EQ(error.kind(), platform::coding::CodingError::Kind::dataCorrupted);
      EXPECT_EQ(error.path(), "");
      EXPECT_EQ(error.reason(), "Date string does not match format expected by formatter. " + platform::excerpt(text));
    }
  }
}

// Well-formed server dates beyond what Date holds must fail, not wrap around.
TEST(DateUtilsTest, DatesOutsideTheRepresentableRangeFail) {
  // The first and fourth rows lie one millisecond outside the limits accepted above: 16.855 after
  // 16.854, and 43.145 before 43.146.
  for (std::string text : {"2262-04-11T23:47:16.855Z", "4048-03-05T14:08:00Z", "9999-12-31T23:59:59.999-2359",
                           "1677-09-21T00:12:43.145Z", "0000-01-01T00:00:00Z"}) {
    try {
      DateUtils::date(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const platform::coding::CodingError& error) {
      EXPECT_EQ(error.kind(), platform::coding::CodingError::Kind::dataCorrupted);
      EXPECT_EQ(error.reason(), "Date is outside the range of representable dates. " + text);
    }
  }
}

// A line on every decode is for debugging: silent at the usual level.
TEST(DateUtilsTest, PrintsTheLocaleOnEveryCallAtDebugLevelOnly) {
  test::ConfigFixture resources;
  auto config = test::ConfigFixture::developmentConfig();
  config["whereami"] = "cloud";
  resources.write(config);
  for (bool verbose : {false, true}) {
    LogUtils::setVerboseLogging(verbose);
    // A new capture for each round keeps the lines of one round out of the next.
    platform::ConsoleCapture console;
    DateUtils::date("2024-03-05T14:07:09.123Z");
    EXPECT_THROW(DateUtils::date("bad"), platform::coding::CodingError);
    // Two lines are expected from two calls although the second one throws, so the line must not
    // depend on the text being valid.
    const auto expected =
        verbose ? std::vector<std::string>(2, "date locale: Optional(en_US_POSIX)") : std::vector<std::string>{};
    EXPECT_EQ(console.lines(), expected) << "verbose " << verbose;
  }
  // The setting outlives this test, so it is switched off again for those that follow.
  LogUtils::setVerboseLogging(false);
}

TEST(DateUtilsTest, WritesTheThreePatterns) {
  // The half second shows that the timestamp is cut, not rounded: 9.5 seconds is written as "09".
  auto date = utc(2024, 3, 5, 14, 5, 9, 500);
  EXPECT_EQ(string(date, DateStringFormat::utcTimestamp, DateTimeZone::utc), "2024-03-05T14:05:09Z");
  EXPECT_EQ(string(date, DateStringFormat::monthDayYear, DateTimeZone::utc), "March 05, 2024");
  // This pattern uses a twelve-hour clock with no morning or afternoon mark: 14:05 becomes
  // "02:05", and half past midnight becomes "12:30".
  EXPECT_EQ(string(date, DateStringFormat::dayMonthYearTime, DateTimeZone::utc), "05 March 2024, 02:05");
  EXPECT_EQ(string(utc(2024, 1, 1, 0, 30, 0), DateStringFormat::dayMonthYearTime, DateTimeZone::utc),
            "01 January 2024, 12:30");
  // The written form reads back, to the whole second.
  EXPECT_EQ(DateUtils::date(string(date, DateStringFormat::utcTimestamp, DateTimeZone::utc)),
            utc(2024, 3, 5, 14, 5, 9));
}

}  // namespace
