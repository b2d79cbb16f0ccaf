/*
 * Gathers the sections of a bot's settings into one value. Settings, style and text are held
 * directly, while the other five are optional and must be tested before use.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/ChatBubbleDTO.hpp"
#include "Talvik/model/settings/FeedbackFormDTO.hpp"
#include "Talvik/model/settings/MaintenanceAlert.hpp"
#include "Talvik/model/settings/NotificationsDTO.hpp"
#include "Talvik/model/settings/SettingsDTO.hpp"
#include "Talvik/model/settings/StyleDTO.hpp"
#include "Talvik/model/settings/TextDTO.hpp"
#include "Talvik/model/settings/WelcomePageDTO.hpp"

#include <optional>

namespace talvik {

// The remote settings document of one bot; read only, never written back.
struct ConfigDTO {
  SettingsDTO settings;
  StyleDTO style;
  TextDTO text;
  std::optional<MaintenanceAlert> maintenanceAlert;
  std::optional<NotificationsDTO> notifications;
  std::optional<WelcomePageDTO> welcomePage;
  // An absent section is not equal to a present one whose settings are all unset, so comparing two
  // documents tells these cases apart.
  std::optional<ChatBubbleDTO> chatBubble;
  std::optional<FeedbackFormDTO> feedbackForm;

  static ConfigDTO decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const ConfigDTO&, const ConfigDTO&) = default;
};

}  // namespace talvik
