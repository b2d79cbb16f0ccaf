#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace platform::dispatch {

// A unit of work that can be cancelled before it starts. Cancelling does not
// interrupt work already running.
class WorkItem {
public:
  explicit WorkItem(std::function<void()> work) : work_(std::move(work)) {}

  static std::shared_ptr<WorkItem> make(std::function<void()> work) {
    return std::make_shared<WorkItem>(std::move(work));
  }

  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

  // Runs the work once unless it was cancelled; the work is released after it ran.
  void perform() {
    if (cancelled_.load() || performed_.exchange(true)) return;
    auto work = std::move(work_);
    work_ = nullptr;
    if (work) work();
  }

private:
  std::function<void()> work_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> performed_{false};
};

}  // namespace platform::dispatch
