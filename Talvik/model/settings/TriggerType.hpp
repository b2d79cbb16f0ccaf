#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// When a feedback questionnaire is offered.
enum class TriggerType {
    botConversation,
    handoverConversation,
};

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::TriggerType> {
    using E = talvik::TriggerType;
    static constexpr std::array table{
        RawValue<E>{E::botConversation, "bot_conversation", "botConversation"},
        RawValue<E>{E::handoverConversation, "handover_conversation", "handoverConversation"},
    };
    static constexpr UnknownRawValue onUnknown = UnknownRawValue::fail;
};
