#pragma once

#include <concepts>

#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogMessage.hpp"

namespace talvik {

// A type that logs with a logger and a default level of its own.
template <class T>
concept Loggable = requires {
  { T::logger() } -> std::convertible_to<const platform::log::Logger&>;
  { T::defaultLogLevel() } -> std::convertible_to<LogType>;
};

// What most conformers use: the "TalvikSDK" logger at the default level.
// Derive from it and shadow logger() to log elsewhere.
struct LoggableDefaults {
  static const platform::log::Logger& logger() { return LogConstants::defaultLogger(); }
  static LogType defaultLogLevel() { return LogType::default_; }
};

}  // namespace talvik
