#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The kind of exchange a message belongs to; an unmatched wire text leaves the field absent.
enum class ExchangeType { dialogue, fallback, greeting, systemDialogue, userSays };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::ExchangeType> {
  using Entry = RawValue<talvik::ExchangeType>;
  static constexpr std::array table{
      Entry{talvik::ExchangeType::dialogue, "dialogue", "dialogue"},
      Entry{talvik::ExchangeType::fallback, "fallback", "fallback"},
      Entry{talvik::ExchangeType::greeting, "greeting", "greeting"},
      Entry{talvik::ExchangeType::systemDialogue, "system-dialogue", "systemDialogue"},
      Entry{talvik::ExchangeType::userSays, "user_says", "userSays"},
  };
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::absent;
};
