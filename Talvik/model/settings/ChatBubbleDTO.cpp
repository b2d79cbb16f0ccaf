/*
 * Reads and writes the launcher settings through a single table that pairs each wire key with a
 * member. Since both directions share it, changing a key changes what is accepted as well as what
 * is sent.
 */
#include "Talvik/model/settings/ChatBubbleDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

// Each member here is an optional, so an absent setting stays distinct from one that is false or
// 0. For instance, an absent "keep_open" leaves no value, and the code using it must choose the
// default. A new setting needs a member in the struct and an entry here.
constexpr auto chatBubbleDTOFields = fields::table<ChatBubbleDTO>(
    fields::field("domains", &ChatBubbleDTO::domains), fields::field("key", &ChatBubbleDTO::key),
    fields::field("realtime_analytics", &ChatBubbleDTO::realtimeAnalytics),
    fields::field("heartbeat_enabled", &ChatBubbleDTO::heartbeatEnabled),
    fields::field("heartbeat_ttl_s", &ChatBubbleDTO::heartbeatTtlS),
    fields::field("icon_avatar_image", &ChatBubbleDTO::iconAvatarImage),
    fields::field("persist_state", &ChatBubbleDTO::persistState),
    fields::field("persist_state_lifespan_seconds", &ChatBubbleDTO::persistStateLifespanSeconds),
    fields::field("autopopup", &ChatBubbleDTO::autopopup),
    fields::field("autopopup_time", &ChatBubbleDTO::autopopupTime),
    fields::field("keep_open", &ChatBubbleDTO::keepOpen),
    fields::field("keep_open_mobile", &ChatBubbleDTO::keepOpenMobile),
    fields::field("input_limit_enabled", &ChatBubbleDTO::inputLimitEnabled),
    fields::field("input_limit", &ChatBubbleDTO::inputLimit),
    fields::field("auth_public_key", &ChatBubbleDTO::authPublicKey));

ChatBubbleDTO ChatBubbleDTO::decode(const Decoder& decoder) { return chatBubbleDTOFields.decode(decoder); }

void ChatBubbleDTO::encode(Encoder& encoder) const { chatBubbleDTOFields.encode(encoder, *this); }

}  // namespace talvik
