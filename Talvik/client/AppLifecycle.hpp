#pragma once

#include "platform/reactive/PassthroughSubject.hpp"
#include "platform/reactive/Publisher.hpp"

namespace talvik {

// The host tells the library when its application goes to the background and
// comes back; there is no system notification centre to listen to.
class AppLifecycle {
public:
  struct Event {};

  static void applicationDidEnterBackground();
  static void applicationWillEnterForeground();

  static platform::reactive::Publisher<Event> didEnterBackground();
  static platform::reactive::Publisher<Event> willEnterForeground();
};

}  // namespace talvik
