// Prints the library's version and the configuration it reads from its resources.
#include <iostream>

#include "Talvik/core/Config.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"

// Queues one task on the main queue and then runs the main loop. The task prints the settings from
// inside that loop and stops it, which lets run return and the process exit with 0.
int main() {
  auto& loop = platform::dispatch::MainLoop::shared();
  platform::dispatch::Queue::main()->async([&loop] {
    using talvik::Config;
    std::cout << "Talvik chat client " << TALVIK_VERSION << "\n"
              << "environment:       " << Config::environmentDisplayName() << "\n"
              << "version:           " << Config::VERSION() << " (" << Config::BUILD() << ")\n"
              << "API base URL:      " << Config::API_BASE_URL() << "\n"
              << "API path:          " << Config::API_PATH() << "\n"
              << "settings base URL: " << Config::SETTINGS_BASE_URL() << "\n"
              << "realtime key:      " << Config::PUSHER_KEY() << "\n";
    // Without this stop, run would keep waiting after the last line is printed.
    loop.stop();
  });
  loop.run();
  return 0;
}
