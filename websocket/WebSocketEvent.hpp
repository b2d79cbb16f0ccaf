#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace websocket {

// Everything that happens to a connection, as the caller sees it.
struct WebSocketEvent {
  struct Connected {
    Headers headers;
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Disconnected {
    std::string reason;
    std::uint16_t code = 0;
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
  };
  struct Text {
    std::string string;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Binary {
    Data data;
    friend bool operator==(const Binary&, const Binary&) = default;
  };
  struct Pong {
    std::optional<Data> data;
    friend bool operator==(const Pong&, const Pong&) = default;
  };
  struct Ping {
    std::optional<Data> data;
    friend bool operator==(const Ping&, const Ping&) = default;
  };
  struct ErrorEvent {
    std::optional<Error> error;
    friend bool operator==(const ErrorEvent&, const ErrorEvent&) = default;
  };
  struct ViabilityChanged {
    bool isViable = false;
    friend bool operator==(const ViabilityChanged&, const ViabilityChanged&) = default;
  };
  struct ReconnectSuggested {
    bool isSuggested = false;
    friend bool operator==(const ReconnectSuggested&, const ReconnectSuggested&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct PeerClosed {
    friend bool operator==(const PeerClosed&, const PeerClosed&) = default;
  };

  using Value = std::variant<Connected, Disconnected, Text, Binary, Pong, Ping, ErrorEvent, ViabilityChanged,
                             ReconnectSuggested, Cancelled, PeerClosed>;
  Value value;

  static WebSocketEvent connected(Headers headers) { return {Connected{std::move(headers)}}; }
  static WebSocketEvent disconnected(std::string reason, std::uint16_t code) {
    return {Disconnected{std::move(reason), code}};
  }
  static WebSocketEvent text(std::string string) { return {Text{std::move(string)}}; }
  static WebSocketEvent binary(Data data) { return {Binary{std::move(data)}}; }
  static WebSocketEvent pong(std::optional<Data> data) { return {Pong{std::move(data)}}; }
  static WebSocketEvent ping(std::optional<Data> data) { return {Ping{std::move(data)}}; }
  static WebSocketEvent error(std::optional<Error> error) { return {ErrorEvent{std::move(error)}}; }
  static WebSocketEvent viabilityChanged(bool viable) { return {ViabilityChanged{viable}}; }
  static WebSocketEvent reconnectSuggested(bool suggested) { return {ReconnectSuggested{suggested}}; }
  static WebSocketEvent cancelled() { return {Cancelled{}}; }
  static WebSocketEvent peerClosed() { return {PeerClosed{}}; }

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }

  friend bool operator==(const WebSocketEvent&, const WebSocketEvent&) = default;
};

// "text(hello)", "disconnected(bye, 1000)" and so on, for logs and test output.
std::string describe(const WebSocketEvent& event);

}  // namespace websocket
