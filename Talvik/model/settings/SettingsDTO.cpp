/*
 * Turns the settings JSON into plain value structs by means of constant field tables. Each table
 * pairs wire names with member pointers, and each decode method does nothing but run its own table
 * against the decoder it is given. SettingsDTO holds lists of the two language types, so their
 * tables serve the entries of those lists.
 */
#include "Talvik/model/settings/SettingsDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"

namespace talvik {

using platform::coding::Decoder;

// Being constexpr, the table is built at compile time and needs no set-up before the first decode.
// Renaming a member without changing its entry breaks the build, but a mistyped wire name
// compiles.
constexpr auto languageDTOFields =
    fields::table<LanguageDTO>(fields::field("code", &LanguageDTO::code), fields::field("name", &LanguageDTO::name),
                               fields::field("active", &LanguageDTO::active));

LanguageDTO LanguageDTO::decode(const Decoder& decoder) { return languageDTOFields.decode(decoder); }

// The three names share one type, as do the three flags, so swapping two wire names within a group
// still compiles and would silently exchange their values.
constexpr auto supportedLanguageDTOFields = fields::table<SupportedLanguageDTO>(
    fields::field("code", &SupportedLanguageDTO::code), fields::field("name_local", &SupportedLanguageDTO::nameLocal),
    fields::field("name_english", &SupportedLanguageDTO::nameEnglish),
    fields::field("is_active", &SupportedLanguageDTO::isActive),
    fields::field("is_primary", &SupportedLanguageDTO::isPrimary),
    fields::field("is_live_translation", &SupportedLanguageDTO::isLiveTranslation));

SupportedLanguageDTO SupportedLanguageDTO::decode(const Decoder& decoder) {
  return supportedLanguageDTOFields.decode(decoder);
}

// No single rule turns a wire name into its member name: `chatbubble_heartbeat_ttl_s` fills
// `chatBubbleHeartbeatTtlS`, `conversion_page_url` ends in a capital `URL`, and
// `whitelabel_enabled` fills `whiteLabelEnabled`. A new member needs an entry here as well as its
// declaration, or decoding leaves it at its default.
constexpr auto settingsDTOFields = fields::table<SettingsDTO>(
    fields::field("id", &SettingsDTO::id), fields::field("avatar", &SettingsDTO::avatar),
    fields::field("bubble_size", &SettingsDTO::bubbleSize),
    fields::field("chatbubble_heartbeat_enabled", &SettingsDTO::chatBubbleHeartbeatEnabled),
    fields::field("chatbubble_heartbeat_ttl_s", &SettingsDTO::chatBubbleHeartbeatTtlS),
    fields::field("conversion_page_url", &SettingsDTO::conversionPageURL),
    fields::field("disabled_transports", &SettingsDTO::disabledTransports),
    fields::field("email_enabled", &SettingsDTO::emailEnabled),
    fields::field("handover_mode", &SettingsDTO::handoverMode), fields::field("languages", &SettingsDTO::languages),
    fields::field("supported_languages", &SettingsDTO::supportedLanguages),
    fields::field("live_translation_language_codes", &SettingsDTO::liveTranslationLanguageCodes),
    fields::field("name", &SettingsDTO::name),
    fields::field("no_feedback_after_handover", &SettingsDTO::noFeedbackAfterHandover),
    fields::field("refreshed_at", &SettingsDTO::refreshedAt),
    fields::field("seasonal_appearance", &SettingsDTO::seasonalAppearance),
    fields::field("show_handover_queue", &SettingsDTO::showHandoverQueue),
    fields::field("show_takeover_queue", &SettingsDTO::showTakeoverQueue),
    fields::field("split_test_enabled", &SettingsDTO::splitTestEnabled),
    fields::field("global_icons_enabled", &SettingsDTO::globalIconsEnabled),
    fields::field("text_right_to_left", &SettingsDTO::textRightToLeft),
    fields::field("track_utm", &SettingsDTO::trackUtm), fields::field("typing_duration", &SettingsDTO::typingDuration),
    fields::field("typing_indicator", &SettingsDTO::typingIndicator),
    fields::field("updated_at", &SettingsDTO::updatedAt),
    fields::field("use_bubble_outline", &SettingsDTO::useBubbleOutline),
    fields::field("use_chatbubble_text", &SettingsDTO::useChatBubbleText),
    fields::field("user_idle_timeout_seconds", &SettingsDTO::userIdleTimeoutSeconds),
    fields::field("whitelabel_enabled", &SettingsDTO::whiteLabelEnabled),
    fields::field("feedback_settings", &SettingsDTO::feedbackSettings));

// The result owns its texts, lists and map, so it can outlive the decoder.
SettingsDTO SettingsDTO::decode(const Decoder& decoder) { return settingsDTOFields.decode(decoder); }

}  // namespace talvik
