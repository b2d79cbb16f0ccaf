/*
 * Runs work on the main or the shared background queue, either blocking the caller or scheduling
 * it and returning at once.
 */
#include "Talvik/core/QueueExecutor.hpp"

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"

namespace talvik {

using platform::dispatch::MainLoop;
using platform::dispatch::Queue;

void runOnMain(std::optional<DispatchInterval> delay, bool sync, std::function<void()> work) {
  if (sync) {
    Queue::main()->sync(work);
    return;
  }
  Queue::main()->asyncAfter(delay.value_or(DispatchInterval::zero()), std::move(work));
}

void runInBackground(std::optional<DispatchInterval> delay, std::optional<double> completionDelay, bool sync,
                     std::function<void()> work, std::function<void()> completion) {
  auto background = Queue::global();
  if (sync) {
    // Capturing by reference is sound here because sync returns only after the block has run,
    // while the caller's arguments still exist.
    background->sync([&] {
      work();
      if (completion) Queue::main()->sync(completion);
    });
    return;
  }
  // The delay elapses once, before the work.
  background->asyncAfter(delay.value_or(DispatchInterval::zero()),
                         [work = std::move(work), completion = std::move(completion), completionDelay] {
                           work();
                           if (!completion) return;
                           // Scheduled only once the work has returned, so its duration adds up: a
                           // delay of 2 s, work of 3 s and a completion delay of 0.5 s start the
                           // completion about 5.5 s after the call.
                           Queue::main()->asyncAfter(platform::dispatch::seconds(completionDelay.value_or(0.0)),
                                                     completion);
                         });
}

}  // namespace talvik
