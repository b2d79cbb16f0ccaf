/*
 * Turns an event into one line of text by visiting its variant with an overload set that has one
 * function per case. The payloads go through their own `describe` functions, and a missing
 * optional payload is printed as nil.
 */
#include "websocket/WebSocketEvent.hpp"

namespace websocket {

namespace {

// Keeps an absent payload apart from one that is present but empty: only the absent one gives
// "nil".
std::string optionalData(const std::optional<Data>& data) { return data ? describe(*data) : "nil"; }

struct Describer {
  std::string operator()(const WebSocketEvent::Connected& e) const {
    return "connected(" + platform::net::describe(e.headers) + ")";
  }
  std::string operator()(const WebSocketEvent::Disconnected& e) const {
    return "disconnected(" + e.reason + ", " + std::to_string(e.code) + ")";
  }
  std::string operator()(const WebSocketEvent::Text& e) const { return "text(" + e.string + ")"; }
  std::string operator()(const WebSocketEvent::Binary& e) const { return "binary(" + describe(e.data) + ")"; }
  std::string operator()(const WebSocketEvent::Pong& e) const { return "pong(" + optionalData(e.data) + ")"; }
  std::string operator()(const WebSocketEvent::Ping& e) const { return "ping(" + optionalData(e.data) + ")"; }
  std::string operator()(const WebSocketEvent::ErrorEvent& e) const {
    return "error(" + (e.error ? describe(*e.error) : std::string("nil")) + ")";
  }
  std::string operator()(const WebSocketEvent::ViabilityChanged& e) const {
    // The explicit std::string is needed because both operands of the first + would otherwise be
    // character pointers, which cannot be added. With isViable false the result is
    // "viabilityChanged(false)".
    return std::string("viabilityChanged(") + (e.isViable ? "true" : "false") + ")";
  }
  std::string operator()(const WebSocketEvent::ReconnectSuggested& e) const {
    return std::string("reconnectSuggested(") + (e.isSuggested ? "true" : "false") + ")";
  }
  std::string operator()(const WebSocketEvent::Cancelled&) const { return "cancelled"; }
  std::string operator()(const WebSocketEvent::PeerClosed&) const { return "peerClosed"; }
};

}  // namespace

// There is no catch-all overload, so a new case in the variant that none of them accepts stops
// this line from compiling.
std::string describe(const WebSocketEvent& event) { return std::visit(Describer{}, event.value); }

}  // namespace websocket
