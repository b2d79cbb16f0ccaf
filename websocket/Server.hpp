#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "websocket/Codes.hpp"
#include "websocket/Data.hpp"
#include "websocket/Error.hpp"
#include "websocket/HTTPHandler.hpp"
#include "websocket/WebSocketEvent.hpp"

namespace websocket {

// Listens for WebSocket clients.
class Server {
public:
  virtual ~Server() = default;
  // Nothing when listening started.
  virtual std::optional<Error> start(const std::string& address, std::uint16_t port) = 0;
};

// One accepted client, as the server's user writes to it.
class Connection {
public:
  virtual ~Connection() = default;
  virtual void write(Data data, FrameOpCode opcode) = 0;
};

// One of a connection's cases, with the connection it happened on.
template <class Case>
struct OnConnection : Case {
  std::shared_ptr<Connection> connection;
  friend bool operator==(const OnConnection&, const OnConnection&) = default;
};

// What happens on any of the server's connections.
struct ServerEvent
    : OneOf<OnConnection<cases::Connected>, OnConnection<cases::Closed>, OnConnection<MessageCases::Text>,
            OnConnection<MessageCases::Binary>, OnConnection<MessageCases::Pong>, OnConnection<MessageCases::Ping>> {
  using ConnectionRef = std::shared_ptr<Connection>;
  using Connected = OnConnection<cases::Connected>;
  using Disconnected = OnConnection<cases::Closed>;
  using Text = OnConnection<MessageCases::Text>;
  using Binary = OnConnection<MessageCases::Binary>;
  using Pong = OnConnection<MessageCases::Pong>;
  using Ping = OnConnection<MessageCases::Ping>;
  using OneOf::OneOf;

  const ConnectionRef& connection() const {
    return std::visit([](const auto& c) -> const ConnectionRef& { return c.connection; }, value);
  }
};

// What happens on one connection, as its own receiver sees it.
struct ConnectionEvent : OneOf<cases::Connected, cases::Closed, MessageCases::Text, MessageCases::Binary,
                               MessageCases::Pong, MessageCases::Ping, cases::ErrorCase>,
                         MessageCases {
  using Connected = cases::Connected;
  using Disconnected = cases::Closed;
  using ErrorCase = cases::ErrorCase;
  using OneOf::OneOf;
};

class ConnectionDelegate {
public:
  virtual ~ConnectionDelegate() = default;
  virtual void didReceive(ServerEvent event) = 0;
};

class HTTPServerDelegate {
public:
  virtual ~HTTPServerDelegate() = default;
  virtual void didReceive(HTTPEvent event) = 0;
};

// Reads a client's upgrade request and writes the response.
class HTTPServerHandler {
public:
  virtual ~HTTPServerHandler() = default;
  virtual void registerDelegate(std::weak_ptr<HTTPServerDelegate> delegate) = 0;
  virtual void parse(const Data& data) = 0;
  virtual Data createResponse(const Headers& headers) = 0;
};

}  // namespace websocket
