/*
 * Sends reports of fatal misuse to one process-wide handler, or prints and aborts when none is
 * set.
 */
#include "platform/ui/app/ProgrammingError.hpp"

#include <cstdlib>
#include <utility>

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Slot.hpp"

namespace ui {

namespace {
platform::Slot<ProgrammingError::Handler> installed;
}  // namespace

void ProgrammingError::report(const std::string& message) {
  // The local copy stays callable even if the handler replaces itself through setHandler().
  if (auto handler = installed.get()) {
    handler(message);
    return;
  }
  platform::Console::print("Fatal error: " + message);
  std::abort();
}

ProgrammingError::Handler ProgrammingError::setHandler(Handler handler) {
  return installed.exchange(std::move(handler));
}

}  // namespace ui
