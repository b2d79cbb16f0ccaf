#pragma once

#include <string_view>

#include "platform/log/Logger.hpp"

namespace talvik {

// The library's system loggers, all under one subsystem.
struct LogConstants {
  static constexpr std::string_view subsystem = "com.talvik.sdk";

  static const platform::log::Logger& defaultLogger();     // "TalvikSDK"
  static const platform::log::Logger& networkingLogger();  // "networking"
  static const platform::log::Logger& miscLogger();        // "misc"
  static const platform::log::Logger& socketLogger();      // "Socket"
};

// A logger category, as the networking and misc loggers are made from.
struct LoggerCategory {
  platform::log::Logger logger;

  static const LoggerCategory& networking();
  static const LoggerCategory& misc();
};

}  // namespace talvik
