/*
 * Shuts the process down in a fixed order: first steps, scheduler, stop steps, thread pool. arm()
 * registers this as an atexit handler, and the two add functions fill the lists that run() works
 * through.
 */
#include "platform/dispatch/ProcessExit.hpp"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/dispatch/Scheduler.hpp"
#include "platform/dispatch/ThreadPool.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform::dispatch {

namespace {

// How long the exit waits for pool tasks already running. A task blocked on
// an answer that will never come is left where it is.
constexpr double poolGraceSeconds = 1.0;

struct ExitState {
  std::atomic<bool> exiting{false};
  std::mutex mutex;
  std::vector<std::function<void()>> firstSteps;
  std::vector<std::function<void()>> stopSteps;
};

ExitState& exitState() {
  static Immortal<ExitState> state;
  return *state;
}

void runAtExit() { ProcessExit::run(); }

}  // namespace

void ProcessExit::arm() {
  static const bool armed = [] {
    // Keeps OpenSSL from registering its own exit cleanup, which could free its state under pool
    // tasks still running. It has to come before other OpenSSL initialisation to take effect.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    exitState();
    std::atexit(runAtExit);
    return true;
  }();
  (void)armed;
}

bool ProcessExit::isExiting() { return exitState().exiting.load(); }

void ProcessExit::addStopStep(std::function<void()> step) {
  auto& state = exitState();
  std::lock_guard lock(state.mutex);
  state.stopSteps.push_back(std::move(step));
}

void ProcessExit::addFirstStep(std::function<void()> step) {
  auto& state = exitState();
  std::lock_guard lock(state.mutex);
  state.firstSteps.push_back(std::move(step));
}

void ProcessExit::run() {
  auto& state = exitState();
  // Only the first caller gets past the exchange; a later one returns at once, even while the
  // first is still at work.
  if (state.exiting.exchange(true)) return;
  std::vector<std::function<void()>> firstSteps;
  {
    std::lock_guard lock(state.mutex);
    // Steps run from a copy, without the lock, so a step may itself add steps without deadlock.
    firstSteps = state.firstSteps;
  }
  for (const auto& step : firstSteps) step();
  Scheduler::shared().stop();
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(state.mutex);
    // Copied only now, so a stop step added by a first step still runs, while one added by a stop
    // step does not.
    steps = state.stopSteps;
  }
  // Steps added as 1, 2, 3 run as 3, 2, 1.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) (*step)();
  ThreadPool::shared().close(poolGraceSeconds);
}

}  // namespace platform::dispatch
