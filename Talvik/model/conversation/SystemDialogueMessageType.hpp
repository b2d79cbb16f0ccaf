/*
 * Lists the events of a system dialogue and ties each to its text on the wire. An event that is
 * not in the table is treated as absent, so a new one needs both an enum case and a row.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The event a system dialogue reports.
enum class SystemDialogueMessageType { request, start, end, cancel, liveTranslationStart, liveTranslationEnd };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::SystemDialogueMessageType> {
  using Entry = RawValue<talvik::SystemDialogueMessageType>;
  // Wire text comes first, case name second; they differ only for live translation, as in
  // "live_translation_start" and "liveTranslationStart".
  static constexpr std::array table{
      Entry{talvik::SystemDialogueMessageType::request, "request", "request"},
      Entry{talvik::SystemDialogueMessageType::start, "start", "start"},
      Entry{talvik::SystemDialogueMessageType::end, "end", "end"},
      Entry{talvik::SystemDialogueMessageType::cancel, "cancel", "cancel"},
      Entry{talvik::SystemDialogueMessageType::liveTranslationStart, "live_translation_start", "liveTranslationStart"},
      Entry{talvik::SystemDialogueMessageType::liveTranslationEnd, "live_translation_end", "liveTranslationEnd"},
  };
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::absent;
};
