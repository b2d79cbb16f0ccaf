#pragma once

#include <functional>
#include <string>
#include <thread>

namespace chatcli {

// Standard input and the interrupt signals, read on a thread of their own so
// the main loop never waits for the keyboard. Every handler runs on the main
// queue, in the order the input came.
class TerminalInput {
public:
  struct Handlers {
    std::function<void(const std::string&)> line;  // without its line break
    std::function<void()> endOfInput;
    std::function<void()> interrupt;  // SIGINT or SIGTERM
  };

  // Installs the signal handlers and starts reading.
  explicit TerminalInput(Handlers handlers);
  // Stops reading and restores the signals' earlier handlers.
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

private:
  void run();
  void post(std::function<void()> work) const;

  Handlers handlers_;
  int stopPipe_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace chatcli
