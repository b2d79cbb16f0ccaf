/*
 * Creates the process-wide flag as false on the first call; later calls return the same object.
 */
#include "Talvik/api/PusherConnectionStatus.hpp"
#include "platform/foundation/Immortal.hpp"

namespace talvik {

const platform::reactive::CurrentValueSubject<bool>& PusherConnectionStatus::connectedToPusher() {
  static const platform::Immortal<platform::reactive::CurrentValueSubject<bool>> flag{false};
  return *flag;
}

}  // namespace talvik
