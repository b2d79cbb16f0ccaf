/*
 * Names the path statuses and picks the monitor to build: a factory installed through setFactory()
 * wins, and without one make() returns a NetlinkPathMonitor.
 */
#include "platform/net/path/PathMonitor.hpp"

#include "platform/net/path/NetlinkPathMonitor.hpp"
#include "platform/foundation/Slot.hpp"

namespace platform::net {

namespace {

Slot<PathMonitor::Factory> installedFactory;

}  // namespace

std::string toString(PathStatus status) {
  switch (status) {
    case PathStatus::satisfied: return "satisfied";
    case PathStatus::unsatisfied: return "unsatisfied";
    case PathStatus::requiresConnection: return "requiresConnection";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "unknown";
}

std::shared_ptr<PathMonitor> PathMonitor::make() {
  // Called outside the lock: a factory may install another one.
  if (auto factory = installedFactory.get()) return factory();
  return std::make_shared<NetlinkPathMonitor>();
}

void PathMonitor::setFactory(Factory factory) { installedFactory.set(std::move(factory)); }

}  // namespace platform::net
