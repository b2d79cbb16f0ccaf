#pragma once

#include <string>
#include <string_view>

#include "platform/log/LogType.hpp"

namespace platform::log {

// A system logger: one subsystem and one category; entries go to the LogSink.
class Logger {
public:
  Logger(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  // Every type is enabled; the sink decides what to keep.
  bool isEnabled(LogType) const { return true; }
  void log(LogType type, std::string_view message) const;

  friend bool operator==(const Logger&, const Logger&) = default;

private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace platform::log
