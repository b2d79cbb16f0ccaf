/*
 * Reads and writes the notification settings and the push greetings inside them. Each of the two
 * records has one table used in both directions, so its keys cannot drift apart between decode and
 * encode.
 */
#include "Talvik/model/settings/NotificationsDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

namespace talvik {

using platform::coding::Decoder;
using platform::coding::Encoder;

// The key autopopup_time has no underscore between auto and popup; member and key spellings are
// matched only by these rows.
constexpr auto notificationsPushGreetingsDTOFields = fields::table<NotificationsPushGreetingsDTO>(
    fields::field("enabled", &NotificationsPushGreetingsDTO::enabled),
    fields::field("title", &NotificationsPushGreetingsDTO::title),
    fields::field("url", &NotificationsPushGreetingsDTO::url),
    fields::field("message", &NotificationsPushGreetingsDTO::message),
    fields::field("autopopup_time", &NotificationsPushGreetingsDTO::autopopupTime));

NotificationsPushGreetingsDTO NotificationsPushGreetingsDTO::decode(const Decoder& decoder) {
  return notificationsPushGreetingsDTOFields.decode(decoder);
}

void NotificationsPushGreetingsDTO::encode(Encoder& encoder) const {
  notificationsPushGreetingsDTOFields.encode(encoder, *this);
}

// use_push_greetings is a single switch and push_greetings the list itself. They are separate
// optionals, so the switch can be true while no list is there.
constexpr auto notificationsDTOFields =
    fields::table<NotificationsDTO>(fields::field("tab_notification", &NotificationsDTO::tabNotification),
                                    fields::field("sound_notification", &NotificationsDTO::soundNotification),
                                    fields::field("bubble_notification", &NotificationsDTO::bubbleNotification),
                                    fields::field("use_push_greetings", &NotificationsDTO::usePushGreetings),
                                    fields::field("push_greetings", &NotificationsDTO::pushGreetings));

NotificationsDTO NotificationsDTO::decode(const Decoder& decoder) { return notificationsDTOFields.decode(decoder); }

void NotificationsDTO::encode(Encoder& encoder) const { notificationsDTOFields.encode(encoder, *this); }

}  // namespace talvik
