#pragma once

#include <memory>
#include <mutex>

#include "platform/net/PathMonitor.hpp"

namespace platform::net {

// The Linux path monitor: follows link, address and route changes through an
// rtnetlink socket.
class NetlinkPathMonitor : public PathMonitor {
public:
  NetlinkPathMonitor();
  ~NetlinkPathMonitor() override;

  void setPathUpdateHandler(UpdateHandler handler) override;
  void start(std::shared_ptr<dispatch::Queue> queue) override;
  void cancel() override;
  Path currentPath() const override;

private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::net
