#pragma once

#include <memory>
#include <optional>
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

  // A peer that connects out instead of listening: started without waiting for a port.
  static std::unique_ptr<NodePeer> client(const std::string& script, const std::vector<std::string>& arguments);

  int port() const { return port_; }
  // The next line the peer printed, or nothing after `timeoutSeconds` or its end.
  std::optional<std::string> readLine(double timeoutSeconds = 10.0);
  // Skips lines up to the first that starts with `prefix` and returns it.
  std::optional<std::string> waitForLine(const std::string& prefix, double timeoutSeconds = 10.0);
  // Waits for the peer to end on its own; its exit status, or -1.
  int wait();
  // "ws://127.0.0.1:<port>" + path, or "wss://" with TLS.
  std::string url(const std::string& path, bool tls = false, const std::string& host = "127.0.0.1") const;

private:
  struct ClientTag {};
  NodePeer(ClientTag, const std::string& script, const std::vector<std::string>& arguments);
  static std::vector<std::string> command(const std::string& script, const std::vector<std::string>& arguments);

  std::unique_ptr<Subprocess> process_;
  int port_ = 0;
};

}  // namespace talvik::test
