#include "Talvik/core/LogUtils.hpp"
#include "platform/foundation/Immortal.hpp"

#include <atomic>
#include <mutex>

namespace talvik {

namespace {

std::mutex prefixMutex;
platform::Immortal<std::string> prefix;
std::atomic<bool> verbose{false};

}  // namespace

std::string LogUtils::logPrefix() {
  std::lock_guard lock(prefixMutex);
  return *prefix;
}

void LogUtils::setLogPrefix(std::string newPrefix) {
  std::lock_guard lock(prefixMutex);
  *prefix = std::move(newPrefix);
}

platform::reactive::PassthroughSubject<LogMessage>& LogUtils::logStream() {
  static platform::Immortal<platform::reactive::PassthroughSubject<LogMessage>> stream;
  return *stream;
}

bool LogUtils::verboseLogging() { return verbose.load(); }
void LogUtils::setVerboseLogging(bool on) { verbose.store(on); }

}  // namespace talvik
