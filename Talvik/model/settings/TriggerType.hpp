#pragma once

#include "Talvik/model/WireCases.hpp"

namespace talvik {

// When a feedback questionnaire is offered.
enum class TriggerType {
  botConversation,
  handoverConversation,
};

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::TriggerType>
    : talvik::WireCases<talvik::TriggerType, "botConversation handoverConversation", WireSpelling::snakeCase,
                        UnknownRawValue::fail> {};
