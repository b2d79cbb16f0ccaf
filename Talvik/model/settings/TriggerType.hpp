#pragma once

#include "platform/coding/NamedCases.hpp"

namespace talvik {

// When a feedback questionnaire is offered.
enum class TriggerType {
  botConversation,
  handoverConversation,
};

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::TriggerType>
    : NamedCases<talvik::TriggerType, "botConversation handoverConversation", WireSpelling::snakeCase> {
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::fail;
};
