#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/Queue.hpp"
#include "platform/net/io/TcpListener.hpp"
#include "websocket/ServerConnection.hpp"

namespace websocket {

// A small WebSocket server: every connection's events reach `onEvent`, on the
// thread of that connection. A connection stays in the table from its
// acceptance until it is disconnected; releasing the server closes the
// listener and every connection.
class WebSocketServer : public Server, public ConnectionDelegate, public std::enable_shared_from_this<WebSocketServer> {
public:
  static std::shared_ptr<WebSocketServer> make();

  void setOnEvent(std::function<void(const ServerEvent&)> onEvent);
  // Port 0 takes any free port; listeningPort() tells which.
  std::optional<Error> start(const std::string& address, std::uint16_t port) override;
  std::uint16_t listeningPort() const;
  std::size_t connectionCount() const;

  void didReceive(ServerEvent event) override;

private:
  WebSocketServer();
  void accepted(int socket);

  mutable std::mutex mutex_;  // guards the fields below: connections come and go on many threads
  std::function<void(const ServerEvent&)> onEvent_;
  std::map<std::string, std::shared_ptr<ServerConnection>> connections_;
  std::shared_ptr<platform::net::TcpListener> listener_;
  std::shared_ptr<platform::dispatch::Queue> queue_;
};

}  // namespace websocket
