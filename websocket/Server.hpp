#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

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

// What happens on any of the server's connections.
struct ServerEvent {
  using ConnectionRef = std::shared_ptr<Connection>;
  struct Connected {
    ConnectionRef connection;
    Headers headers;
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Disconnected {
    ConnectionRef connection;
    std::string reason;
    std::uint16_t code = 0;
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
  };
  struct Text {
    ConnectionRef connection;
    std::string string;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Binary {
    ConnectionRef connection;
    Data data;
    friend bool operator==(const Binary&, const Binary&) = default;
  };
  struct Pong {
    ConnectionRef connection;
    std::optional<Data> data;
    friend bool operator==(const Pong&, const Pong&) = default;
  };
  struct Ping {
    ConnectionRef connection;
    std::optional<Data> data;
    friend bool operator==(const Ping&, const Ping&) = default;
  };

  using Value = std::variant<Connected, Disconnected, Text, Binary, Pong, Ping>;
  Value value;

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  const ConnectionRef& connection() const {
    return std::visit([](const auto& c) -> const ConnectionRef& { return c.connection; }, value);
  }
  friend bool operator==(const ServerEvent&, const ServerEvent&) = default;
};

// What happens on one connection, as its own receiver sees it.
struct ConnectionEvent {
  // The cases a connection has in common with the client's events.
  using Connected = WebSocketEvent::Connected;
  using Disconnected = WebSocketEvent::Disconnected;
  using Text = WebSocketEvent::Text;
  using Binary = WebSocketEvent::Binary;
  using Pong = WebSocketEvent::Pong;
  using Ping = WebSocketEvent::Ping;
  struct ErrorCase {
    Error error;
    friend bool operator==(const ErrorCase&, const ErrorCase&) = default;
  };

  using Value = std::variant<Connected, Disconnected, Text, Binary, Pong, Ping, ErrorCase>;
  Value value;

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  friend bool operator==(const ConnectionEvent&, const ConnectionEvent&) = default;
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
