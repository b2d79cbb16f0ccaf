/*
 * Builds the library's loggers, which share one subsystem and differ by category. Each is created
 * on first use and kept, so callers can hold the returned reference.
 */
#include "Talvik/core/LogConstants.hpp"
#include "platform/foundation/Immortal.hpp"

#include <string>

namespace talvik {

namespace {

platform::log::Logger makeLogger(std::string category) {
  return platform::log::Logger(std::string(LogConstants::subsystem), std::move(category));
}

}  // namespace

// The static is initialised once even if several threads make the first call together.
const LoggerCategory& LoggerCategory::networking() {
  static const platform::Immortal<LoggerCategory> category{makeLogger("networking")};
  return *category;
}

const LoggerCategory& LoggerCategory::misc() {
  static const platform::Immortal<LoggerCategory> category{makeLogger("misc")};
  return *category;
}

const platform::log::Logger& LogConstants::defaultLogger() {
  static const auto logger = makeLogger("TalvikSDK");
  return logger;
}

const platform::log::Logger& LogConstants::networkingLogger() {
  // Plain auto drops any reference, so this is a separate copy of the category's logger, made on
  // the first call.
  static const auto logger = LoggerCategory::networking().logger;
  return logger;
}

const platform::log::Logger& LogConstants::miscLogger() {
  static const auto logger = LoggerCategory::misc().logger;
  return logger;
}

const platform::log::Logger& LogConstants::socketLogger() {
  static const auto logger = makeLogger("Socket");
  return logger;
}

}  // namespace talvik
