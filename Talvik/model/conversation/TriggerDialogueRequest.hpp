#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Body of "trigger": the dialogue (exchange) the backend is to start.
struct TriggerDialogueRequest {
  std::string exchangeId{};

  void encode(platform::coding::Encoder& encoder) const { encoder.set("exchange_id", exchangeId); }
  friend bool operator==(const TriggerDialogueRequest&, const TriggerDialogueRequest&) = default;
};

}  // namespace talvik
