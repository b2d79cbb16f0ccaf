/*
 * Keeps the prefix, the verbose switch and the stream that all log entries share.
 */
#include "Talvik/core/LogUtils.hpp"
#include "platform/foundation/Immortal.hpp"
#include "platform/foundation/Slot.hpp"

#include <atomic>

namespace talvik {

namespace {

platform::Slot<std::string> prefix;
// Atomic, so the switch can be flipped while other threads are logging.
std::atomic<bool> verbose{false};

}  // namespace

std::string LogUtils::logPrefix() { return prefix.get(); }

void LogUtils::setLogPrefix(std::string newPrefix) { prefix.set(std::move(newPrefix)); }

platform::reactive::PassthroughSubject<LogMessage>& LogUtils::logStream() {
  // Built on the first call, so even an entry logged during static initialization finds a
  // constructed stream.
  static platform::Immortal<platform::reactive::PassthroughSubject<LogMessage>> stream;
  return *stream;
}

bool LogUtils::verboseLogging() { return verbose.load(); }
void LogUtils::setVerboseLogging(bool on) { verbose.store(on); }

}  // namespace talvik
