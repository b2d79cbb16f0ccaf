#include "platform/log/LogSink.hpp"
#include "platform/foundation/Slot.hpp"
#include "platform/foundation/VisibleText.hpp"

#include <cstdio>
#include <utility>

namespace platform::log {

namespace {

Slot<LogSink::Sink> installed;

// A message can carry a peer's text, which must not act on the terminal.
void writeToStandardError(const LogEntry& entry) {
  std::string line = platform::visibleText(entry.subsystem + "[" + entry.category + "] " +
                                           std::string(name(entry.type)) + ": " + entry.message) +
                     "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void LogSink::write(const LogEntry& entry) {
  // Entries are written one at a time, whichever sink takes them.
  installed.with([&entry](const LogSink::Sink& sink) {
    if (sink) {
      sink(entry);
    } else {
      writeToStandardError(entry);
    }
  });
}

LogSink::Sink LogSink::setSink(Sink sink) { return installed.exchange(std::move(sink)); }

void LogSink::resetSink() { setSink(nullptr); }

}  // namespace platform::log
