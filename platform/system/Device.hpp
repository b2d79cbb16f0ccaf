#pragma once

#include <optional>
#include <string>

namespace platform {

// The device's locale and time zone, as identifiers ("de_DE", "Europe/Berlin").
class Device {
public:
  // From LC_ALL, LC_MESSAGES or LANG, without encoding and modifier
  // ("de_DE.UTF-8@euro" gives "de_DE"); "en_US_POSIX" for C and POSIX;
  // "en_US" when none is set.
  static std::string localeIdentifier();
  // From TZ, else /etc/timezone, else the zone that /etc/localtime links to;
  // "UTC" when none tells.
  static std::string timeZoneIdentifier();

  // A host may state either; an empty value restores the system's.
  static void setLocaleIdentifier(std::optional<std::string> identifier);
  static void setTimeZoneIdentifier(std::optional<std::string> identifier);
};

}  // namespace platform
