#pragma once

#include <memory>
#include <vector>

#include "platform/log/LogSink.hpp"

namespace platform::log {

// Collects system-log entries for a test while it lives, then puts back the
// sink that was installed before it.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  std::vector<std::string> messages() const;
  void clear();

private:
  struct Store;
  std::shared_ptr<Store> store_;
  LogSink::Sink previous_;
};

}  // namespace platform::log
