#include "Talvik/api/appearance/LocalizationKey.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/LocalizationFile.hpp"
#include "platform/foundation/FileLocations.hpp"

namespace talvik {

namespace {

struct KeyEntry {
  LocalizationKey key;
  std::string_view name;
  std::string_view text;
};

constexpr std::array<KeyEntry, localizationKeyCount> entries{{
    {LocalizationKey::cancelButton, "cancelButton", "Cancel"},
    {LocalizationKey::cancelChatText, "cancelChatText", "Would you like to cancel the chat?"},
    {LocalizationKey::cancelChatButton, "cancelChatButton", "Cancel chat"},
    {LocalizationKey::changeLanguageButton, "changeLanguageButton", "Change language"},
    {LocalizationKey::changeLanguageText, "changeLanguageText", "The chat will reset when you change the language"},
    {LocalizationKey::chatDeletedHeader, "chatDeletedHeader", "Your chat has been deleted."},
    {LocalizationKey::chatDeletedText, "chatDeletedText",
     "The chat closes automatically. Click on the chat bubble to start a new conversation."},
    {LocalizationKey::confirmActionButton, "confirmActionButton", "Confirm"},
    {LocalizationKey::deleteButton, "deleteButton", "Delete chat log"},
    {LocalizationKey::deleteText, "deleteText", "Are you sure you want to delete the chat log?"},
    {LocalizationKey::downloadButton, "downloadButton", "Download chat"},
    {LocalizationKey::downloadFormatText, "downloadFormatText",
     "Select the format best suited for you. Not sure? Choose HTML."},
    {LocalizationKey::fileSelectorButton, "fileSelectorButton", "Files"},
    {LocalizationKey::photoSelectorButton, "photoSelectorButton", "Photo Library"},
    {LocalizationKey::placeholder, "placeholder", "Ask me a question\u2026"},
    {LocalizationKey::settingsButton, "settingsButton", "Chat settings"},
    {LocalizationKey::settingsHeader, "settingsHeader", "Chat settings"},
    {LocalizationKey::startOverButton, "startOverButton", "Start over"},
    {LocalizationKey::uploadFileFailed, "uploadFileFailed", "Failed to upload\nTry again"},
    {LocalizationKey::uploadFileSubtext, "uploadFileSubtext", "Select source"},
    {LocalizationKey::uploadFileText, "uploadFileText", "Upload file"},
    {LocalizationKey::agentJoinedText, "agentJoinedText", "An agent has joined the conversation."},
    {LocalizationKey::agentLeftText, "agentLeftText", " An agent has left the conversation."},
    {LocalizationKey::linkText, "linkText", ""},
    {LocalizationKey::linkLocation, "linkLocation", ""},
    {LocalizationKey::textContent, "textContent", ""},
    {LocalizationKey::handoverQueueText, "handoverQueueText", "Waiting for manual chat"},
    {LocalizationKey::handoverQueueLink, "handoverQueueLink", "Leave queue"},
    {LocalizationKey::takeoverQueueText, "takeoverQueueText", "Waiting for manual chat"},
    {LocalizationKey::takeoverQueueLink, "takeoverQueueLink", "Leave queue"},
    {LocalizationKey::leaveQueueText, "leaveQueueText", "Leaving queue"},
    {LocalizationKey::leaveQueueLink, "leaveQueueLink", "Stay in queue"},
    {LocalizationKey::chattingWithAgentText, "chattingWithAgentText", "Chatting with"},
    {LocalizationKey::userEndHandoverButtonText, "userEndHandoverButtonText", "End human chat"},
    {LocalizationKey::userEndHandoverModalTitleText, "userEndHandoverModalTitleText",
     "Do you wish to end the chat with human?"},
    {LocalizationKey::userEndHandoverModalDescriptionText, "userEndHandoverModalDescriptionText",
     "If you leave the chat, you will have to request a new chat with a human again."},
}};

const KeyEntry& entry(LocalizationKey key) { return entries[static_cast<std::size_t>(key)]; }

}  // namespace

const std::array<LocalizationKey, localizationKeyCount>& allLocalizationKeys() {
  static const auto keys = [] {
    std::array<LocalizationKey, localizationKeyCount> all{};
    for (std::size_t i = 0; i < entries.size(); ++i) all[i] = entries[i].key;
    return all;
  }();
  return keys;
}

std::string_view jsonName(LocalizationKey key) { return entry(key).name; }
std::string_view defaultText(LocalizationKey key) { return entry(key).text; }

std::optional<LocalizationKey> localizationKeyNamed(std::string_view name) {
  for (const auto& candidate : entries) {
    if (candidate.name == name) return candidate.key;
  }
  return std::nullopt;
}

nlohmann::json encodeLocalizationKey(LocalizationKey key) {
  return nlohmann::json{{std::string(jsonName(key)), nlohmann::json::object()}};
}

LocalizationKey decodeLocalizationKey(const platform::coding::Decoder& decoder) {
  if (!decoder.json().is_object()) decoder.failTypeMismatch("object");
  std::optional<LocalizationKey> found;
  std::size_t count = 0;
  decoder.forEachMember([&](const std::string& name, const platform::coding::Decoder& value) {
    auto key = localizationKeyNamed(name);
    if (!key) return;
    ++count;
    if (!value.json().is_object()) value.failTypeMismatch("object");
    found = key;
  });
  if (count != 1) {
    decoder.fail(platform::coding::CodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
  }
  return *found;
}

std::string localizedText(LocalizationKey key, const std::optional<std::string>& languageCode) {
  auto language = languageCode ? languageCode : ChatAPI::sessionSource()->languageCode();
  auto code = language.value_or("en");
  auto text = platform::readWholeFile(ConfigService::configFileURL());
  if (!text) return std::string(defaultText(key));
  try {
    auto file = platform::coding::decodeJSON<LocalizationFile>(*text);
    for (const auto& value : file.values) {
      if (value.key != key) continue;
      auto translation = value.localizations.find(code);
      if (translation != value.localizations.end()) return translation->second;
      break;
    }
  } catch (const std::exception&) {
    // An unreadable file counts as none.
  }
  return std::string(defaultText(key));
}

}  // namespace talvik
