#include "Talvik/model/settings/SettingsDTO.hpp"

#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

LanguageDTO LanguageDTO::decode(const Decoder& decoder) {
    LanguageDTO value;
    value.code = decoder.required<std::string>("code");
    value.name = decoder.required<std::string>("name");
    value.active = decoder.required<bool>("active");
    return value;
}

SupportedLanguageDTO SupportedLanguageDTO::decode(const Decoder& decoder) {
    SupportedLanguageDTO value;
    value.code = decoder.required<std::string>("code");
    value.nameLocal = decoder.required<std::string>("name_local");
    value.nameEnglish = decoder.required<std::string>("name_english");
    value.isActive = decoder.required<bool>("is_active");
    value.isPrimary = decoder.required<bool>("is_primary");
    value.isLiveTranslation = decoder.required<bool>("is_live_translation");
    return value;
}

SettingsDTO SettingsDTO::decode(const Decoder& decoder) {
    SettingsDTO value;
    value.id = decoder.required<std::int64_t>("id");
    value.avatar = decoder.optional<std::string>("avatar");
    value.bubbleSize = decoder.optional<std::string>("bubble_size");
    value.chatBubbleHeartbeatEnabled = decoder.optional<bool>("chatbubble_heartbeat_enabled");
    value.chatBubbleHeartbeatTtlS = decoder.optional<std::int64_t>("chatbubble_heartbeat_ttl_s");
    value.conversionPageURL = decoder.optional<std::string>("conversion_page_url");
    value.disabledTransports = decoder.optional<std::vector<std::string>>("disabled_transports");
    value.emailEnabled = decoder.optional<bool>("email_enabled");
    value.handoverMode = decoder.optional<std::string>("handover_mode");
    value.languages = decoder.required<std::vector<LanguageDTO>>("languages");
    value.supportedLanguages = decoder.optional<std::vector<SupportedLanguageDTO>>("supported_languages");
    value.liveTranslationLanguageCodes = decoder.optional<std::vector<std::string>>("live_translation_language_codes");
    value.name = decoder.required<std::string>("name");
    value.noFeedbackAfterHandover = decoder.optional<bool>("no_feedback_after_handover");
    value.refreshedAt = decoder.optional<std::string>("refreshed_at");
    value.seasonalAppearance = decoder.optional<std::string>("seasonal_appearance");
    value.showHandoverQueue = decoder.optional<bool>("show_handover_queue");
    value.showTakeoverQueue = decoder.optional<bool>("show_takeover_queue");
    value.splitTestEnabled = decoder.optional<bool>("split_test_enabled");
    value.globalIconsEnabled = decoder.optional<bool>("global_icons_enabled");
    value.textRightToLeft = decoder.optional<bool>("text_right_to_left");
    value.trackUtm = decoder.optional<bool>("track_utm");
    value.typingDuration = decoder.optional<std::int64_t>("typing_duration");
    value.typingIndicator = decoder.optional<bool>("typing_indicator");
    value.updatedAt = decoder.optional<std::string>("updated_at");
    value.useBubbleOutline = decoder.optional<bool>("use_bubble_outline");
    value.useChatBubbleText = decoder.optional<bool>("use_chatbubble_text");
    value.userIdleTimeoutSeconds = decoder.optional<std::int64_t>("user_idle_timeout_seconds");
    value.whiteLabelEnabled = decoder.optional<bool>("whitelabel_enabled");
    value.feedbackSettings = decoder.optional<std::map<std::string, LanguageFeedbackSetting>>("feedback_settings");
    return value;
}

}  // namespace talvik
