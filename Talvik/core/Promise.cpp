#include "Talvik/core/Promise.hpp"

namespace talvik {

DispatchQueue promisesQueue() {
  static const DispatchQueue queue = platform::dispatch::Queue::makeConcurrent("promises");
  return queue;
}

}  // namespace talvik
