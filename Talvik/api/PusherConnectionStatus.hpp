#pragma once

#include "platform/reactive/CurrentValueSubject.hpp"

namespace talvik {

// Whether the process holds an established realtime connection. The chat
// session publishes this flag; the realtime channel keeps it in line with the
// socket's state. It lives here so that the channel needs nothing above it.
struct PusherConnectionStatus {
  static const platform::reactive::CurrentValueSubject<bool>& connectedToPusher();
};

}  // namespace talvik
