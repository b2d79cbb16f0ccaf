// Prints the library's version and where it keeps its files.
#include <iostream>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"

int main() {
  auto& loop = platform::dispatch::MainLoop::shared();
  platform::dispatch::Queue::main()->async([&loop] {
    std::cout << "Talvik chat client " << TALVIK_VERSION << "\n";
    loop.stop();
  });
  loop.run();
  return 0;
}
