#pragma once

#include <functional>

namespace platform::dispatch {

// The library's part of the process exit. A host may return from main or call
// exit() at any moment, with requests, sockets and timers in flight. The
// library's process-wide objects are never destroyed (see Immortal), and its
// background threads are quieted before the destructors of whatever existed
// when the first of them started. Arming, done by that first thread, also
// keeps OpenSSL from freeing its state in an exit handler of its own while a
// thread may still be inside it. The exit step runs once, from an exit handler:
//   1. the first steps run, in the order they were added: a layer above this
//      one ends its own activity there (the chat runtime's teardown) while
//      timers, network loops and the pool still work,
//   2. timers stop firing (main-queue work that is due already still runs),
//   3. each service with a thread of its own stops it (the network loops),
//      the last registered first,
//   4. the worker pool starts no further task and gives the running ones at
//      most a second to return.
// Work handed over after that is kept, never run.
class ProcessExit {
public:
  // Registers the exit step; every service that starts a thread calls it first.
  static void arm();
  // Runs the exit step now (idempotent); what the exit handler calls.
  static void run();
  static bool isExiting();
  // A service's own thread: how to stop it. Runs on the exiting thread.
  static void addStopStep(std::function<void()> step);
  // Runs on the exiting thread before the platform's steps. It must not wait
  // on the network or on the main loop: nothing serves them any more.
  static void addFirstStep(std::function<void()> step);
};

}  // namespace platform::dispatch
