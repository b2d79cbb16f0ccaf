/*
 * Maps the one category, "takeover", between its enum case and its text. A category not in the
 * table is treated as absent, so code using it must cope with having no value.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The category of a system dialogue.
enum class SystemDialogueCategoryType { takeover };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::SystemDialogueCategoryType> {
  using Entry = RawValue<talvik::SystemDialogueCategoryType>;
  static constexpr std::array table{
      Entry{talvik::SystemDialogueCategoryType::takeover, "takeover", "takeover"},
  };
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::absent;
};
