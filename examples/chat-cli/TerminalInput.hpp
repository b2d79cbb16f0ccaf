#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <termios.h>

namespace chatcli {

// Standard input and the interrupt signals, read on a thread of their own so
// the main loop never waits for the keyboard. Every handler runs on the main
// queue, in the order the input came.
class TerminalInput {
public:
  struct Handlers {
    std::function<void(const std::string&)> bytes;  // as they came
    std::function<void()> endOfInput;
    std::function<void()> interrupt;  // SIGINT, SIGTERM or SIGHUP
  };

  // Installs the signal handlers and starts reading. With `keyByKey` the
  // terminal hands over each key as it is pressed and echoes nothing: the
  // program draws the typed line itself. Ctrl-C still interrupts, and a
  // signal that ends the process (Ctrl-\, a crash) gives the terminal its
  // earlier mode back first.
  TerminalInput(Handlers handlers, bool keyByKey);
  // Stops reading, gives the terminal its earlier mode back and restores the
  // signals' earlier handlers.
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

private:
  void run();
  void post(std::function<void()> work) const;

  Handlers handlers_;
  std::optional<termios> savedTerminal_;
  int stopPipe_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace chatcli
