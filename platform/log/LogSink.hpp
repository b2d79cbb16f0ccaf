#pragma once

#include <functional>
#include <string>

#include "platform/log/LogType.hpp"

namespace platform::log {

struct LogEntry {
  std::string subsystem;
  std::string category;
  LogType type = LogType::default_;
  std::string message;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Where system-log entries go: standard error by default, one line each
// ("subsystem[category] type: message"); a host or a test may install its own.
class LogSink {
public:
  using Sink = std::function<void(const LogEntry&)>;

  // Entries written from several threads never interleave. The sink runs under
  // the log's lock, so it must not log itself.
  static void write(const LogEntry& entry);
  // Installs a sink (an empty one restores standard error); returns the old one.
  static Sink setSink(Sink sink);
  static void resetSink();
};

}  // namespace platform::log
