/*
 * Gives each message button kind its raw texts and says what becomes of a text that matches none
 * of them. Each table entry ties a case to a snake_case and a camelCase spelling, and the
 * RawValues specialization offers the table and the fallback to the generic raw value coding.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// The kind of a message button; a wire button of any other kind is unknown.
enum class ButtonType { abortFollowup, dialogueTrigger, email, link, phone, quickReply, suggestionDialogueTrigger, takeoverRequest, unknown, uploadAttachment };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::ButtonType> {
  using Entry = RawValue<talvik::ButtonType>;
  // A case added to the enum needs its own entry here to have a raw text.
  static constexpr std::array table{
      Entry{talvik::ButtonType::abortFollowup, "abort_followup", "abortFollowup"},
      Entry{talvik::ButtonType::dialogueTrigger, "dialogue_trigger", "dialogueTrigger"},
      Entry{talvik::ButtonType::email, "email", "email"},
      Entry{talvik::ButtonType::link, "link", "link"},
      Entry{talvik::ButtonType::phone, "phone", "phone"},
      Entry{talvik::ButtonType::quickReply, "quick_reply", "quickReply"},
      Entry{talvik::ButtonType::suggestionDialogueTrigger, "suggestion_dialogue_trigger", "suggestionDialogueTrigger"},
      Entry{talvik::ButtonType::takeoverRequest, "takeover_request", "takeoverRequest"},
      Entry{talvik::ButtonType::unknown, "unknown", "unknown"},
      Entry{talvik::ButtonType::uploadAttachment, "upload_attachment", "uploadAttachment"},
  };
  // Unmatched text turns into the case below.
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::unknownCase;
  static constexpr talvik::ButtonType unknownCase = talvik::ButtonType::unknown;
};
