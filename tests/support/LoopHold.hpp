#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace talvik::test {

// Holds the serving thread of the network loop until released (at the latest
// when destroyed), so that what a peer sends meanwhile waits in the socket.
class LoopHold {
public:
  LoopHold();
  ~LoopHold() { release(); }
  LoopHold(const LoopHold&) = delete;
  LoopHold& operator=(const LoopHold&) = delete;

  // False when the loop did not take the hold within 10 seconds.
  bool waitUntilHeld();
  void release();

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace talvik::test
