/*
 * Holds the bot's remote settings as values that own their data, with SettingsDTO as the root that
 * nests the language entries and the feedback map. Equality is defaulted, so it compares member by
 * member, goes into the nested lists and picks up new members by itself. Optional members keep "no
 * value" apart from a stored false, zero or empty text.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/FeedbackForm.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// An entry of "languages".
struct LanguageDTO {
  std::string code;
  std::string name;
  bool active = false;

  static LanguageDTO decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const LanguageDTO&, const LanguageDTO&) = default;
};

// An entry of "supported_languages", the richer successor of "languages".
struct SupportedLanguageDTO {
  std::string code;
  std::string nameLocal;
  std::string nameEnglish;
  // As plain bools, these flags cannot tell a false that was sent from the default.
  bool isActive = false;
  bool isPrimary = false;
  bool isLiveTranslation = false;

  static SupportedLanguageDTO decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const SupportedLanguageDTO&, const SupportedLanguageDTO&) = default;
};

// The bot's general settings. `refreshedAt` and `updatedAt` stay text.
struct SettingsDTO {
  std::int64_t id = 0;
  std::optional<std::string> avatar;
  std::optional<std::string> bubbleSize;
  // For an optional flag, `if (flag)` asks whether a value is present, not whether it is true: one
  // that holds false passes the test. Compare with true or use value_or instead.
  std::optional<bool> chatBubbleHeartbeatEnabled;
  std::optional<std::int64_t> chatBubbleHeartbeatTtlS;
  std::optional<std::string> conversionPageURL;
  std::optional<std::vector<std::string>> disabledTransports;
  std::optional<bool> emailEnabled;
  std::optional<std::string> handoverMode;
  std::vector<LanguageDTO> languages;
  // An empty list and no list are different values here, so code that falls back to `languages`
  // must choose which of them it means.
  std::optional<std::vector<SupportedLanguageDTO>> supportedLanguages;
  std::optional<std::vector<std::string>> liveTranslationLanguageCodes;
  std::string name;
  std::optional<bool> noFeedbackAfterHandover;
  std::optional<std::string> refreshedAt;
  std::optional<std::string> seasonalAppearance;
  std::optional<bool> showHandoverQueue;
  std::optional<bool> showTakeoverQueue;
  std::optional<bool> splitTestEnabled;
  std::optional<bool> globalIconsEnabled;
  std::optional<bool> textRightToLeft;
  std::optional<bool> trackUtm;
  std::optional<std::int64_t> typingDuration;
  std::optional<bool> typingIndicator;
  std::optional<std::string> updatedAt;
  std::optional<bool> useBubbleOutline;
  std::optional<bool> useChatBubbleText;
  std::optional<std::int64_t> userIdleTimeoutSeconds;
  std::optional<bool> whiteLabelEnabled;
  // A std::map iterates in the sorted order of its keys, not in the order of the JSON.
  std::optional<std::map<std::string, LanguageFeedbackSetting>> feedbackSettings;

  static SettingsDTO decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const SettingsDTO&, const SettingsDTO&) = default;
};

}  // namespace talvik
