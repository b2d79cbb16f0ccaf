/*
 * Creates path monitors through a replaceable factory, falling back to the netlink monitor when
 * the factory is empty, and turns path states into text.
 */
#include "platform/net/PathMonitor.hpp"

#include <mutex>

#include "platform/net/NetlinkPathMonitor.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform::net {

namespace {

std::mutex factoryMutex;
Immortal<PathMonitor::Factory> installedFactory;

}  // namespace

std::string toString(PathStatus status) {
  switch (status) {
    case PathStatus::satisfied: return "satisfied";
    case PathStatus::unsatisfied: return "unsatisfied";
    case PathStatus::requiresConnection: return "requiresConnection";
  }
  return "unknown";
}

std::shared_ptr<PathMonitor> PathMonitor::make() {
  Factory factory;
  {
    std::lock_guard lock(factoryMutex);
    // Copied under the lock and called outside it, so a factory may itself call setFactory()
    // without deadlock.
    factory = *installedFactory;
  }
  if (factory) return factory();
  return std::make_shared<NetlinkPathMonitor>();
}

void PathMonitor::setFactory(Factory factory) {
  std::lock_guard lock(factoryMutex);
  *installedFactory = std::move(factory);
}

}  // namespace platform::net
