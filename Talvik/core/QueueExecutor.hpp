#pragma once

#include <functional>
#include <optional>

#include "platform/dispatch/Time.hpp"

namespace talvik {

using DispatchInterval = platform::dispatch::Duration;

// Runs `work` on the main queue. The asynchronous form always schedules it, even
// on the main thread with no delay; the synchronous form ignores the delay and
// runs inline when already on the main thread.
void runOnMain(std::optional<DispatchInterval> delay, bool sync, std::function<void()> work);
inline void runOnMain(std::function<void()> work) { runOnMain(std::nullopt, false, std::move(work)); }

// Runs `work` on the shared background queue, then `completion` (if any) on the
// main queue `completionDelay` seconds after the work finished. The synchronous
// form ignores both delays and returns after work and completion ran.
void runInBackground(std::optional<DispatchInterval> delay, std::optional<double> completionDelay, bool sync,
                     std::function<void()> work, std::function<void()> completion = nullptr);
inline void runInBackground(std::function<void()> work, std::function<void()> completion = nullptr) {
  runInBackground(std::nullopt, std::nullopt, false, std::move(work), std::move(completion));
}

// The forms the client and the screens call; the same executor underneath.
inline void runOnMainThread(bool sync, std::optional<DispatchInterval> delay, std::function<void()> work) {
  runOnMain(delay, sync, std::move(work));
}
inline void runOnMainAfter(std::optional<double> seconds, std::function<void()> work) {
  runOnMain(platform::dispatch::seconds(seconds.value_or(0.0)), false, std::move(work));
}
inline void runOnBackgroundQueue(bool sync, std::optional<DispatchInterval> delay, std::function<void()> work) {
  runInBackground(delay, std::nullopt, sync, std::move(work));
}

}  // namespace talvik
