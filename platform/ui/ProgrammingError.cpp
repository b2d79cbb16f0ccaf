/*
 * Hands a misuse message to the installed handler and returns if that does; without a handler it
 * prints the message and aborts.
 */
#include "platform/ui/ProgrammingError.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/foundation/Console.hpp"

namespace ui {

namespace {
std::mutex mutex;
ProgrammingError::Handler installed;
}  // namespace

void ProgrammingError::report(const std::string& message) {
  Handler handler;
  {
    // Copied so that the handler runs unlocked and may itself call setHandler.
    std::lock_guard lock(mutex);
    handler = installed;
  }
  if (handler) {
    handler(message);
    return;
  }
  platform::Console::print("Fatal error: " + message);
  std::abort();
}

ProgrammingError::Handler ProgrammingError::setHandler(Handler handler) {
  std::lock_guard lock(mutex);
  return std::exchange(installed, std::move(handler));
}

}  // namespace ui
