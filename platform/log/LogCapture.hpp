#pragma once

#include <string>
#include <vector>

#include "platform/foundation/SinkCapture.hpp"
#include "platform/log/LogSink.hpp"

namespace platform::log {

// Collects system-log entries for a test while it lives.
class LogCapture : public SinkCapture<LogEntry, LogSink> {
public:
  std::vector<LogEntry> entries() const { return items(); }
  std::vector<std::string> messages() const;
};

}  // namespace platform::log
