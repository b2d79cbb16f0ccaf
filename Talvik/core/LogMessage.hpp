#pragma once

#include <string>

#include "platform/log/LogType.hpp"

namespace talvik {

using LogType = platform::log::LogType;

// One record of the log stream.
struct LogMessage {
  std::string message;
  LogType logLevel = LogType::default_;
  std::string filename;
  std::string function;
  int line = 0;

  friend bool operator==(const LogMessage&, const LogMessage&) = default;
};

}  // namespace talvik
