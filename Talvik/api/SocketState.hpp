#pragma once

#include <optional>
#include <string>

#include "websocket/Error.hpp"

namespace talvik {

// The published state of the realtime WebSocket connection.
struct SocketState {
  enum class Case { error, disconnected, connecting, connected, disconnecting };

  Case state = Case::disconnected;
  // Only for `error`; an error event may come without one.
  std::optional<websocket::Error> error;

  static SocketState makeError(std::optional<websocket::Error> error) { return {Case::error, std::move(error)}; }
  static SocketState disconnected() { return {Case::disconnected, std::nullopt}; }
  static SocketState connecting() { return {Case::connecting, std::nullopt}; }
  static SocketState connected() { return {Case::connected, std::nullopt}; }
  static SocketState disconnecting() { return {Case::disconnecting, std::nullopt}; }

  // Two errors are the same state when their domain and code match, as
  // platform error objects compare; two missing errors match too.
  friend bool operator==(const SocketState& a, const SocketState& b);
};

// The domain and code an error shows as a platform error object.
std::string errorDomain(const websocket::Error& error);
int errorCode(const websocket::Error& error);

std::string describe(const SocketState& state);

}  // namespace talvik
