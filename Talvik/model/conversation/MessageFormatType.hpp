/*
 * Lists the two text formats of a message with their wire texts.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The format of a message text.
enum class MessageFormatType { txt, html };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::MessageFormatType> {
  using Entry = RawValue<talvik::MessageFormatType>;
  static constexpr std::array table{
      Entry{talvik::MessageFormatType::txt, "txt", "txt"},
      Entry{talvik::MessageFormatType::html, "html", "html"},
  };
  // An unmatched format leaves the field absent, so it stays distinguishable from a stated "txt".
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::absent;
};
