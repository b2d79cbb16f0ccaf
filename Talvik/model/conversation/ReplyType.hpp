/*
 * Defines the single reply type and its text mapping: "STANDARD" on the wire, "standard" as the
 * case name. Texts outside the table count as absent.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The reply type of a message.
enum class ReplyType { standard };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::ReplyType> {
  using Entry = RawValue<talvik::ReplyType>;
  static constexpr std::array table{
      Entry{talvik::ReplyType::standard, "STANDARD", "standard"},
  };
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::absent;
};
