#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/path/PathMonitor.hpp"

namespace talvik::test {

// A path monitor a test drives: it reports the paths the test hands it, on
// the queue it was started on.
class FakePathMonitor : public platform::net::PathMonitor {
public:
  explicit FakePathMonitor(platform::net::PathStatus initial = platform::net::PathStatus::satisfied);

  void setPathUpdateHandler(UpdateHandler handler) override;
  void start(std::shared_ptr<platform::dispatch::Queue> queue) override;
  void cancel() override;
  platform::net::Path currentPath() const override;

  // Changes the path and reports it on the monitor's queue, once started and
  // until cancelled.
  void report(platform::net::PathStatus status);
  // Changes the path without reporting it.
  void setCurrentStatus(platform::net::PathStatus status);

  bool isStarted() const;
  bool isCancelled() const;
  std::string queueLabel() const;

private:
  mutable std::mutex mutex_;
  platform::net::Path path_;
  UpdateHandler handler_;
  std::shared_ptr<platform::dispatch::Queue> queue_;
  bool cancelled_ = false;
};

// Makes every PathMonitor::make() a FakePathMonitor while it lives, starting
// from `initial`; keeps the monitors made weakly, in order.
class FakePathMonitorFactory {
public:
  explicit FakePathMonitorFactory(platform::net::PathStatus initial = platform::net::PathStatus::satisfied);
  ~FakePathMonitorFactory();
  FakePathMonitorFactory(const FakePathMonitorFactory&) = delete;
  FakePathMonitorFactory& operator=(const FakePathMonitorFactory&) = delete;

  void setInitialStatus(platform::net::PathStatus status);
  std::size_t madeCount() const;
  // The latest monitor made, while it lives.
  std::shared_ptr<FakePathMonitor> latest() const;

private:
  struct State {
    std::mutex mutex;
    platform::net::PathStatus initial;
    std::vector<std::weak_ptr<FakePathMonitor>> made;
  };
  std::shared_ptr<State> state_;
};

}  // namespace talvik::test
