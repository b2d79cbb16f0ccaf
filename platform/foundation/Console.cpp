#include "platform/foundation/Console.hpp"
#include "platform/foundation/Slot.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The host's standard output is its own (a pipe, a protocol): the library's
// lines go to standard error unless a sink is installed.
void writeToStandardError(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

Slot<Console::Sink>& installedSink() {
  static Slot<Console::Sink> sink(writeToStandardError);
  return sink;
}

}  // namespace

void Console::print(std::string_view line) {
  // Lines are written one at a time, whichever sink takes them.
  installedSink().with([line](const Console::Sink& sink) { sink(line); });
}

Console::Sink Console::setSink(Sink sink) {
  if (!sink) {
    sink = writeToStandardError;
  }
  return installedSink().exchange(std::move(sink));
}

void Console::resetSink() { setSink(nullptr); }

struct ConsoleCapture::Store {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

ConsoleCapture::ConsoleCapture() : store_(std::make_shared<Store>()) {
  // The sink shares the store, so a capture torn down out of order never
  // leaves a sink that points at freed memory.
  previous_ = Console::setSink([store = store_](std::string_view line) {
    std::lock_guard lock(store->mutex);
    store->lines.emplace_back(line);
  });
}

ConsoleCapture::~ConsoleCapture() { Console::setSink(std::move(previous_)); }

std::vector<std::string> ConsoleCapture::lines() const {
  std::lock_guard lock(store_->mutex);
  return store_->lines;
}

bool ConsoleCapture::contains(std::string_view line) const {
  std::lock_guard lock(store_->mutex);
  return std::find(store_->lines.begin(), store_->lines.end(), line) != store_->lines.end();
}

void ConsoleCapture::clear() {
  std::lock_guard lock(store_->mutex);
  store_->lines.clear();
}

}  // namespace platform
