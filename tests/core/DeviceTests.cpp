/*
 * Checks how Device derives the locale and time zone identifiers from environment variables, with
 * a helper that puts the variables back when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>
#include <optional>
#include <string>

#include "platform/system/Device.hpp"

namespace {

// Sets or clears environment variables for one test and restores them after.
class ScopedEnvironment {
public:
  void set(const char* name, std::optional<std::string> value) {
    // Only the first call for a name saves the old value. A loop that sets TZ four times thus
    // still restores what was there before the test, not the third value.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

private:
  // An entry without a value means the variable was not set, so the destructor unsets it instead
  // of leaving it empty.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DeviceTest, LocaleFromTheFirstSetVariableWithoutEncoding) {
  struct Case {
    std::optional<std::string> all, messages, lang;
    std::string expected;
  };
  // LC_ALL comes before LC_MESSAGES, and that before LANG. "C" in LC_ALL therefore wins over
  // "fi_FI", and "fi_FI.UTF-8@euro" is cut at the dot.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "de_DE.UTF-8", "de_DE"},
      {std::nullopt, "fi_FI.UTF-8@euro", "de_DE.UTF-8", "fi_FI"},
      {"C", "fi_FI", "de_DE", "en_US_POSIX"},
      {"POSIX", std::nullopt, std::nullopt, "en_US_POSIX"},
      {std::nullopt, std::nullopt, std::nullopt, "en_US"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.set("LC_ALL", c.all);
    environment.set("LC_MESSAGES", c.messages);
    environment.set("LANG", c.lang);
    EXPECT_EQ(platform::Device::localeIdentifier(), c.expected);
  }
}

TEST(DeviceTest, TimeZoneFromTZAndHostOverride) {
  ScopedEnvironment environment;
  for (const auto& [tz, expected] :
       std::vector<std::pair<std::string, std::string>>{{"Europe/Helsinki", "Europe/Helsinki"},
                                                        {":America/New_York", "America/New_York"},
                                                        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
                                                        {"/usr/share/zoneinfo/posix/Europe/Oslo", "Europe/Oslo"}}) {
    environment.set("TZ", tz);
    EXPECT_EQ(platform::Device::timeZoneIdentifier(), expected) << tz;
  }
  // TZ still holds the last row's value here, so the result shows that the host's choice wins.
  platform::Device::setTimeZoneIdentifier("Pacific/Auckland");
  EXPECT_EQ(platform::Device::timeZoneIdentifier(), "Pacific/Auckland");
  platform::Device::setTimeZoneIdentifier(std::nullopt);
  environment.set("TZ", std::nullopt);
  // The answer now depends on the machine, so only its presence can be checked.
  EXPECT_FALSE(platform::Device::timeZoneIdentifier().empty());
}

}  // namespace
