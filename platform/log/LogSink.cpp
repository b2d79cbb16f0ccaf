#include "platform/log/LogSink.hpp"
#include "platform/foundation/Immortal.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform::log {

namespace {

std::mutex mutex;
Immortal<LogSink::Sink> installed;

void writeToStandardError(const LogEntry& entry) {
  std::string line = entry.subsystem + "[" + entry.category + "] " + std::string(name(entry.type)) + ": " +
                     entry.message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void LogSink::write(const LogEntry& entry) {
  std::lock_guard lock(mutex);
  if (*installed) {
    (*installed)(entry);
  } else {
    writeToStandardError(entry);
  }
}

LogSink::Sink LogSink::setSink(Sink sink) {
  std::lock_guard lock(mutex);
  return std::exchange(*installed, std::move(sink));
}

void LogSink::resetSink() { setSink(nullptr); }

}  // namespace platform::log
