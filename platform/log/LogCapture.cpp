#include "platform/log/LogCapture.hpp"

#include <mutex>

namespace platform::log {

struct LogCapture::Store {
  mutable std::mutex mutex;
  std::vector<LogEntry> entries;
};

LogCapture::LogCapture() : store_(std::make_shared<Store>()) {
  previous_ = LogSink::setSink([store = store_](const LogEntry& entry) {
    std::lock_guard lock(store->mutex);
    store->entries.push_back(entry);
  });
}

LogCapture::~LogCapture() { LogSink::setSink(std::move(previous_)); }

std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard lock(store_->mutex);
  return store_->entries;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> messages;
  for (auto& entry : entries()) messages.push_back(entry.message);
  return messages;
}

void LogCapture::clear() {
  std::lock_guard lock(store_->mutex);
  store_->entries.clear();
}

}  // namespace platform::log
