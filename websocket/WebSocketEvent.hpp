/*
 * Defines the event value handed to users of a connection: exactly one of a fixed set of case
 * structs, each carrying its own payload. The case types come from shared bases, some under new
 * names, and the static functions wrap a payload in its case and pass it to the constructors
 * inherited from OneOf.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"
#include "websocket/EventCases.hpp"

namespace websocket {

// The case only the caller's events have, and the names they give the shared ones.
struct WebSocketEventCases : MessageCases, EndCases {
  // Declared in a base rather than in WebSocketEvent itself, because the variant's type list needs
  // the complete type before the body of WebSocketEvent begins.
  struct ReconnectSuggested {
    bool isSuggested = false;
    friend bool operator==(const ReconnectSuggested&, const ReconnectSuggested&) = default;
  };
  using Connected = cases::Connected;
  using Disconnected = cases::Closed;
  using ErrorEvent = cases::Failed;
  using ViabilityChanged = cases::Viability;
};

// Everything that happens to a connection, as the caller sees it.
struct WebSocketEvent : WebSocketEventCases,
                        OneOf<cases::Connected, cases::Closed, MessageCases::Text, MessageCases::Binary,
                              MessageCases::Pong, MessageCases::Ping, cases::Failed, cases::Viability,
                              WebSocketEventCases::ReconnectSuggested, EndCases::Cancelled, EndCases::PeerClosed> {
  using OneOf::OneOf;

  static WebSocketEvent connected(Headers headers) { return {Connected{std::move(headers)}}; }
  static WebSocketEvent disconnected(std::string reason, std::uint16_t code) {
    // Disconnected is an alias of cases::Closed, so this is the same alternative under either
    // name. The braces fill it by position: reason first, then code.
    return {Disconnected{std::move(reason), code}};
  }
  static WebSocketEvent text(std::string string) { return {Text{std::move(string)}}; }
  static WebSocketEvent binary(Data data) { return {Binary{std::move(data)}}; }
  // std::nullopt means that no payload was given, which stays distinct from an empty Data.
  static WebSocketEvent pong(std::optional<Data> data) { return {Pong{std::move(data)}}; }
  static WebSocketEvent ping(std::optional<Data> data) { return {Ping{std::move(data)}}; }
  static WebSocketEvent error(std::optional<Error> error) { return {ErrorEvent{std::move(error)}}; }
  static WebSocketEvent viabilityChanged(bool viable) { return {ViabilityChanged{viable}}; }
  static WebSocketEvent reconnectSuggested(bool suggested) { return {ReconnectSuggested{suggested}}; }
  static WebSocketEvent cancelled() { return {Cancelled{}}; }
  static WebSocketEvent peerClosed() { return {PeerClosed{}}; }
};

// "text(hello)", "disconnected(bye, 1000)" and so on, for logs and test output.
std::string describe(const WebSocketEvent& event);

}  // namespace websocket
