#pragma once

#include <string_view>

namespace talvik {

// The chat's connection as the host and the screens see it; the order is fixed.
enum class ChatConnectionState {
  none = 0,
  connecting = 1,
  connected = 2,
  disconnected = 3,
  failed = 4,
  conversationEnded = 5
};

// The case name, as log lines print it.
constexpr std::string_view caseName(ChatConnectionState state) {
  switch (state) {
    case ChatConnectionState::none: return "none";
    case ChatConnectionState::connecting: return "connecting";
    case ChatConnectionState::connected: return "connected";
    case ChatConnectionState::disconnected: return "disconnected";
    case ChatConnectionState::failed: return "failed";
    case ChatConnectionState::conversationEnded: return "conversationEnded";
  }
  return "none";
}

}  // namespace talvik
