#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// Public vocabulary for the host; the projection of a message keeps the internal
// ExchangeType. Note the underscore in "system_dialogue".
enum class ExternalExchangeType { dialogue, fallback, greeting, systemDialogue, userSays };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::ExternalExchangeType> {
  using Entry = RawValue<talvik::ExternalExchangeType>;
  static constexpr std::array table{
      Entry{talvik::ExternalExchangeType::dialogue, "dialogue", "dialogue"},
      Entry{talvik::ExternalExchangeType::fallback, "fallback", "fallback"},
      Entry{talvik::ExternalExchangeType::greeting, "greeting", "greeting"},
      Entry{talvik::ExternalExchangeType::systemDialogue, "system_dialogue", "systemDialogue"},
      Entry{talvik::ExternalExchangeType::userSays, "user_says", "userSays"},
  };
};
