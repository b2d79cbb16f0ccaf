#include "Talvik/model/settings/NotificationsDTO.hpp"

#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

NotificationsPushGreetingsDTO NotificationsPushGreetingsDTO::decode(const Decoder& decoder) {
    NotificationsPushGreetingsDTO value;
    value.enabled = decoder.optional<std::map<std::string, bool>>("enabled");
    value.title = decoder.optional<PerLanguageText>("title");
    value.url = decoder.optional<std::string>("url");
    value.message = decoder.optional<PerLanguageText>("message");
    value.autopopupTime = decoder.optional<std::int64_t>("autopopup_time");
    return value;
}

void NotificationsPushGreetingsDTO::encode(Encoder& encoder) const {
    encoder.setIfPresent("enabled", enabled);
    encoder.setIfPresent("title", title);
    encoder.setIfPresent("url", url);
    encoder.setIfPresent("message", message);
    encoder.setIfPresent("autopopup_time", autopopupTime);
}

NotificationsDTO NotificationsDTO::decode(const Decoder& decoder) {
    NotificationsDTO value;
    value.tabNotification = decoder.optional<bool>("tab_notification");
    value.soundNotification = decoder.optional<bool>("sound_notification");
    value.bubbleNotification = decoder.optional<bool>("bubble_notification");
    value.usePushGreetings = decoder.optional<bool>("use_push_greetings");
    value.pushGreetings = decoder.optional<std::vector<NotificationsPushGreetingsDTO>>("push_greetings");
    return value;
}

void NotificationsDTO::encode(Encoder& encoder) const {
    encoder.setIfPresent("tab_notification", tabNotification);
    encoder.setIfPresent("sound_notification", soundNotification);
    encoder.setIfPresent("bubble_notification", bubbleNotification);
    encoder.setIfPresent("use_push_greetings", usePushGreetings);
    encoder.setIfPresent("push_greetings", pushGreetings);
}

}  // namespace talvik
