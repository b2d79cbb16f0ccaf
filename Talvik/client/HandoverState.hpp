#pragma once

#include <optional>

#include "Talvik/model/conversation/TakeoverDTO.hpp"

namespace talvik {

// A hand-over of the chat to a human agent.
enum class HandoverState { none = 0, requested = 1, started = 2, ended = 3 };

// What the session publishes: the state with the takeover event that set it.
struct HandoverStatus {
  HandoverState state = HandoverState::none;
  std::optional<TakeoverDTO> obj{};

  friend bool operator==(const HandoverStatus&, const HandoverStatus&) = default;
};

}  // namespace talvik
