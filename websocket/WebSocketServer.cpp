/*
 * Accepts TCP sockets, wraps each in a connection and relays the events of all connections to one
 * callback. Sockets pass from the listener through a serial queue to `accepted`, which registers
 * and starts the connection; its events return through `didReceive`, which also drops it after a
 * disconnect. The mutex guards the shared fields and is released before connections or the
 * callback are called, since these may call back into the server.
 */
#include "websocket/WebSocketServer.hpp"

#include <unistd.h>

namespace websocket {

WebSocketServer::WebSocketServer()
    : queue_(platform::dispatch::Queue::makeSerial("com.talvik.websocket.server.networkstream")) {}

std::shared_ptr<WebSocketServer> WebSocketServer::make() {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
  // because `start` and `accepted` use weak_from_this().
  return std::shared_ptr<WebSocketServer>(new WebSocketServer());
}

void WebSocketServer::setOnEvent(std::function<void(const ServerEvent&)> onEvent) {
  std::lock_guard lock(mutex_);
  onEvent_ = std::move(onEvent);
}

std::optional<Error> WebSocketServer::start(const std::string& address, std::uint16_t port) {
  // The server owns the listener, so a strong capture here would form a cycle and keep both alive.
  // If the server is gone when the queued block runs, nobody else takes the socket and it is
  // closed there.
  auto listener = platform::net::TcpListener::make([weak = weak_from_this(), queue = queue_](int socket) {
    queue->async([weak, socket] {
      if (auto self = weak.lock()) return self->accepted(socket);
      ::close(socket);
    });
  });
  // A true result means failure. Returning here leaves any earlier listener running and still
  // stored.
  if (listener->listen(address, port)) {
    return WSError{ErrorType::serverError, "unable to start the listener at: " + address + ":" + std::to_string(port),
                   0};
  }
  std::lock_guard lock(mutex_);
  if (listener_) listener_->stop();
  listener_ = std::move(listener);
  return std::nullopt;
}

std::uint16_t WebSocketServer::listeningPort() const {
  std::lock_guard lock(mutex_);
  return listener_ ? listener_->port() : 0;
}

std::size_t WebSocketServer::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void WebSocketServer::accepted(int socket) {
  auto connection = ServerConnection::make(weak_from_this());
  {
    // In the table before any of its events can ask to remove it.
    std::lock_guard lock(mutex_);
    connections_.emplace(connection->id(), connection);
  }
  connection->start(socket);
}

void WebSocketServer::didReceive(ServerEvent event) {
  std::function<void(const ServerEvent&)> onEvent;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the callback runs unlocked and may itself call connectionCount() or
    // setOnEvent(); the mutex is not recursive.
    onEvent = onEvent_;
  }
  if (onEvent) onEvent(event);
  if (!event.is<ServerEvent::Disconnected>()) return;
  std::shared_ptr<ServerConnection> removed;
  if (auto* connection = dynamic_cast<ServerConnection*>(event.connection().get())) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection->id());
    if (it != connections_.end()) {
      // Moving the pointer out keeps the connection alive past the erase, so it is disconnected
      // after the lock is released. A second Disconnected event for the same id finds no entry and
      // does nothing more.
      removed = std::move(it->second);
      connections_.erase(it);
    }
  }
  // The server ends the TCP connection behind a close, whoever still holds the
  // connection; what the receiver wrote (the echoed close frame) goes out first.
  if (removed) removed->disconnect();
}

}  // namespace websocket
