#include "Talvik/api/PusherConnectionStatus.hpp"

namespace talvik {

const platform::reactive::CurrentValueSubject<bool>& PusherConnectionStatus::connectedToPusher() {
  static const platform::reactive::CurrentValueSubject<bool> flag{false};
  return flag;
}

}  // namespace talvik
