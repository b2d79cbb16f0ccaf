/*
 * Supplies the two parts of the promise that don't depend on its value type: the default handler
 * queue and the misuse report.
 */
#include "Talvik/core/Promise.hpp"

#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

DispatchQueue promisesQueue() {
  // Initialization of a local static is thread-safe, so concurrent first callers get the same
  // queue.
  static const platform::Immortal<DispatchQueue> queue(platform::dispatch::Queue::makeConcurrent("promises"));
  return *queue;
}

void reportPromiseMisuse(const std::string& message) {
  LogHelper::log(LogHelper::Items{message}, &LogConstants::defaultLogger(), LogType::error);
  SentryHelper::reportError(PromiseError::promiseFailed(), {{"misuse", message}});
}

}  // namespace talvik
