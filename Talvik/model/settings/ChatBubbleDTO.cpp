#include "Talvik/model/settings/ChatBubbleDTO.hpp"

#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

ChatBubbleDTO ChatBubbleDTO::decode(const Decoder& decoder) {
    ChatBubbleDTO value;
    value.domains = decoder.optional<std::vector<std::string>>("domains");
    value.key = decoder.optional<std::string>("key");
    value.realtimeAnalytics = decoder.optional<bool>("realtime_analytics");
    value.heartbeatEnabled = decoder.optional<bool>("heartbeat_enabled");
    value.heartbeatTtlS = decoder.optional<std::int64_t>("heartbeat_ttl_s");
    value.iconAvatarImage = decoder.optional<std::string>("icon_avatar_image");
    value.persistState = decoder.optional<bool>("persist_state");
    value.persistStateLifespanSeconds = decoder.optional<std::int64_t>("persist_state_lifespan_seconds");
    value.autopopup = decoder.optional<bool>("autopopup");
    value.autopopupTime = decoder.optional<std::int64_t>("autopopup_time");
    value.keepOpen = decoder.optional<bool>("keep_open");
    value.keepOpenMobile = decoder.optional<bool>("keep_open_mobile");
    value.inputLimitEnabled = decoder.optional<bool>("input_limit_enabled");
    value.inputLimit = decoder.optional<std::int64_t>("input_limit");
    value.authPublicKey = decoder.optional<std::string>("auth_public_key");
    return value;
}

void ChatBubbleDTO::encode(Encoder& encoder) const {
    encoder.setIfPresent("domains", domains);
    encoder.setIfPresent("key", key);
    encoder.setIfPresent("realtime_analytics", realtimeAnalytics);
    encoder.setIfPresent("heartbeat_enabled", heartbeatEnabled);
    encoder.setIfPresent("heartbeat_ttl_s", heartbeatTtlS);
    encoder.setIfPresent("icon_avatar_image", iconAvatarImage);
    encoder.setIfPresent("persist_state", persistState);
    encoder.setIfPresent("persist_state_lifespan_seconds", persistStateLifespanSeconds);
    encoder.setIfPresent("autopopup", autopopup);
    encoder.setIfPresent("autopopup_time", autopopupTime);
    encoder.setIfPresent("keep_open", keepOpen);
    encoder.setIfPresent("keep_open_mobile", keepOpenMobile);
    encoder.setIfPresent("input_limit_enabled", inputLimitEnabled);
    encoder.setIfPresent("input_limit", inputLimit);
    encoder.setIfPresent("auth_public_key", authPublicKey);
}

}  // namespace talvik
