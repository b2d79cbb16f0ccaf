#pragma once

#include <chrono>

namespace platform::dispatch {

// Where the main loop waits when it has nothing to run. The network loop
// installs itself here, so that the host's idle time is spent serving the
// sockets on the host's own thread instead of handing every read over.
class IdleWaiter {
public:
  using Deadline = std::chrono::steady_clock::time_point;

  virtual ~IdleWaiter() = default;
  // On the main thread: waits until `deadline` or until wake(), and runs
  // whatever becomes ready meanwhile. May return early.
  virtual void idleWait(Deadline deadline) = 0;
  // From any thread: a task was posted while the main thread waits.
  virtual void wake() = 0;
  // On the main thread: the host left its loop and serves nothing until it comes back.
  virtual void hostLeft() = 0;
};

}  // namespace platform::dispatch
