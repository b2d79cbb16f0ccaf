#include "Talvik/model/settings/ConfigDTO.hpp"

#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

ConfigDTO ConfigDTO::decode(const Decoder& decoder) {
    ConfigDTO value;
    value.settings = decoder.required<SettingsDTO>("settings");
    value.style = decoder.required<StyleDTO>("style");
    value.text = decoder.required<TextDTO>("text");
    value.maintenanceAlert = decoder.optional<MaintenanceAlert>("maintenance_alert");
    value.notifications = decoder.optional<NotificationsDTO>("notifications");
    value.welcomePage = decoder.optional<WelcomePageDTO>("welcome_page");
    value.chatBubble = decoder.optional<ChatBubbleDTO>("chatbubble");
    value.feedbackForm = decoder.optional<FeedbackFormDTO>("feedback_form");
    return value;
}

}  // namespace talvik
