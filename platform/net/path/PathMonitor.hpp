#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Queue.hpp"

namespace platform::net {

// Whether the device can reach a network at all: a link that is up with a
// usable address and a route out. "requiresConnection" is a route that needs
// something brought up first (a dial-on-demand link).
enum class PathStatus { satisfied, unsatisfied, requiresConnection };

std::string toString(PathStatus status);

struct Path {
  PathStatus status = PathStatus::unsatisfied;
  bool operator==(const Path&) const = default;
};

// Watches the device's network path and reports each change of its status on
// the queue it was started on. Handlers set after start() apply to later
// changes only.
class PathMonitor {
public:
  using UpdateHandler = std::function<void(const Path&)>;

  virtual ~PathMonitor() = default;

  virtual void setPathUpdateHandler(UpdateHandler handler) = 0;
  // Begins watching; the handler hears the first path on the queue soon after.
  virtual void start(std::shared_ptr<dispatch::Queue> queue) = 0;
  virtual void cancel() = 0;
  // The last path seen (unsatisfied before the first reading).
  virtual Path currentPath() const = 0;

  // Makes the monitor the library uses: the Linux one by default, or what a
  // host or a test installed with setFactory.
  static std::shared_ptr<PathMonitor> make();
  using Factory = std::function<std::shared_ptr<PathMonitor>()>;
  // An empty factory restores the default.
  static void setFactory(Factory factory);
};

}  // namespace platform::net
