/*
 * Lists the one known message handler with its wire text.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The handler of a message.
enum class HandlerType { greeting };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::HandlerType> {
  using Entry = RawValue<talvik::HandlerType>;
  static constexpr std::array table{
      Entry{talvik::HandlerType::greeting, "GREETING", "greeting"},
  };
  // With no unknown case to fall back on, any text other than "GREETING" leaves the field absent.
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::absent;
};
