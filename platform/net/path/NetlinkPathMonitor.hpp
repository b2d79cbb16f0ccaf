#pragma once

#include <memory>

#include "platform/net/path/PathMonitor.hpp"

namespace platform::net {

// The Linux path monitor: dumps links, addresses and routes over an rtnetlink
// socket, then follows their change messages on the network thread. Only
// changes of the status reach the handler, on the queue given to start().
class NetlinkPathMonitor : public PathMonitor {
public:
  NetlinkPathMonitor();
  ~NetlinkPathMonitor() override;
  NetlinkPathMonitor(const NetlinkPathMonitor&) = delete;
  NetlinkPathMonitor& operator=(const NetlinkPathMonitor&) = delete;

  void setPathUpdateHandler(UpdateHandler handler) override;
  // The socket is opened here, in the calling thread's network namespace. A
  // monitor starts once; a cancelled one stays cancelled.
  void start(std::shared_ptr<dispatch::Queue> queue) override;
  void cancel() override;
  Path currentPath() const override;

private:
  struct Reader;
  std::shared_ptr<Reader> reader_;
};

}  // namespace platform::net
