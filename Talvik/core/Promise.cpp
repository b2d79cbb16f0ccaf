#include "Talvik/core/Promise.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

DispatchQueue promisesQueue() {
  static const platform::Immortal<DispatchQueue> queue(platform::dispatch::Queue::makeConcurrent("promises"));
  return *queue;
}

}  // namespace talvik
