#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/Subprocess.hpp"

namespace talvik::test {

// A Node.js peer from tests/support/peers (or another script under the source
// tree) listening on 127.0.0.1. The script prints "PORT <n>" once it listens;
// the peer is killed when this object goes.
class NodePeer {
public:
  // `script` is relative to the source tree, e.g. "tests/support/peers/ws-peer.js".
  // Throws when node or the script's packages are missing or no port shows up.
  NodePeer(const std::string& script, const std::vector<std::string>& arguments = {}, double timeoutSeconds = 15.0);

  int port() const { return port_; }
  // "ws://127.0.0.1:<port>" + path, or "wss://" with TLS.
  std::string url(const std::string& path, bool tls = false, const std::string& host = "127.0.0.1") const;

private:
  std::unique_ptr<Subprocess> process_;
  int port_ = 0;
};

}  // namespace talvik::test
