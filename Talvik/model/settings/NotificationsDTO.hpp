/*
 * Holds the notification settings as plain values with optional members, the push greetings being
 * a list nested within them. Both records can be decoded, encoded and compared.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/PerLanguageText.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// One push greeting; `enabled` is a switch per language code.
struct NotificationsPushGreetingsDTO {
  // A language can be off in two ways, by a false entry or by having none, and the whole map may
  // be absent too. Look up with find, as operator[] would insert a false entry.
  std::optional<std::map<std::string, bool>> enabled;
  std::optional<PerLanguageText> title;
  // One address for all languages, unlike title and message.
  std::optional<std::string> url;
  std::optional<PerLanguageText> message;
  std::optional<std::int64_t> autopopupTime;

  static NotificationsPushGreetingsDTO decode(const platform::coding::Decoder& decoder);
  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const NotificationsPushGreetingsDTO&, const NotificationsPushGreetingsDTO&) = default;
};

// The notification settings of the remote settings.
struct NotificationsDTO {
  std::optional<bool> tabNotification;
  std::optional<bool> soundNotification;
  std::optional<bool> bubbleNotification;
  std::optional<bool> usePushGreetings;
  std::optional<std::vector<NotificationsPushGreetingsDTO>> pushGreetings;

  static NotificationsDTO decode(const platform::coding::Decoder& decoder);
  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const NotificationsDTO&, const NotificationsDTO&) = default;
};

}  // namespace talvik
