#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Talvik/model/settings/PerLanguageText.hpp"
#include "platform/coding/Decoder.hpp"

namespace talvik {

struct TextDTO;

// The fixed texts of the chat interface. Their translations come from the
// remote settings through the translation file; each has a built-in English
// text for when none applies.
enum class LocalizationKey : std::uint8_t {
  cancelButton,
  cancelChatText,
  cancelChatButton,
  changeLanguageButton,
  changeLanguageText,
  chatDeletedHeader,
  chatDeletedText,
  confirmActionButton,
  deleteButton,
  deleteText,
  downloadButton,
  downloadFormatText,
  fileSelectorButton,
  photoSelectorButton,
  placeholder,
  settingsButton,
  settingsHeader,
  startOverButton,
  uploadFileFailed,
  uploadFileSubtext,
  uploadFileText,
  agentJoinedText,
  agentLeftText,
  linkText,
  linkLocation,
  textContent,
  handoverQueueText,
  handoverQueueLink,
  takeoverQueueText,
  takeoverQueueLink,
  leaveQueueText,
  leaveQueueLink,
  chattingWithAgentText,
  userEndHandoverButtonText,
  userEndHandoverModalTitleText,
  userEndHandoverModalDescriptionText,
};

inline constexpr std::size_t localizationKeyCount = 36;

// Every key in declaration order.
const std::array<LocalizationKey, localizationKeyCount>& allLocalizationKeys();

// The case's name, which is also its JSON name.
std::string_view jsonName(LocalizationKey key);
std::optional<LocalizationKey> localizationKeyNamed(std::string_view name);

// The built-in English text.
std::string_view defaultText(LocalizationKey key);

// The key's texts among the remote settings' interface texts; null for the
// maintenance notice's keys, whose texts come with the notice.
const std::optional<PerLanguageText>* interfaceText(const TextDTO& texts, LocalizationKey key);

// The key's text in `languageCode`, else in the chat's current language, else
// in "en", read from the translation file on every call. The built-in text
// when the file, the key's entry or the language is missing; never the text
// of another language.
std::string localizedText(LocalizationKey key, const std::optional<std::string>& languageCode = std::nullopt);

// The JSON form: an object with one member named after the case, holding an
// empty object.
nlohmann::json encodeLocalizationKey(LocalizationKey key);
// Counts only members with a key's name: exactly one must be there, holding
// an object (its content is ignored).
LocalizationKey decodeLocalizationKey(const platform::coding::Decoder& decoder);

}  // namespace talvik
