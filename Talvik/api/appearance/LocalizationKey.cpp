/*
 * Ties each interface text key to its JSON name, its built-in English text and, where there is
 * one, its field in the remote settings, and looks up the text to show. One constant table holds
 * these facts, and the accessors read it either by position or by a search on the name. The JSON
 * functions use the names to write and recognise keys, which is how entries of the translation
 * file find their key. The lookup of a text reads that file, picks the key's entry and language,
 * and falls back on the table when any step comes up empty.
 */
#include "Talvik/api/appearance/LocalizationKey.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/LocalizationFile.hpp"
#include "Talvik/model/settings/TextDTO.hpp"
#include "platform/foundation/FileLocations.hpp"

namespace talvik {

namespace {

using InterfaceText = std::optional<PerLanguageText> TextDTO::*;

// The maintenance notice's keys have no interface text.
struct KeyEntry {
  LocalizationKey key;
  std::string_view name;
  std::string_view text;
  // A pointer to a member, not to a value: it says which field to read once a TextDTO is at hand.
  // Rows that leave it out get null.
  InterfaceText interfaceText = nullptr;
};

// Rows must stand in the order of the enum, because entry() uses the enum value as the index. A
// row in the wrong place gives its key another key's name and text. A forgotten row still
// compiles: the array fills its end with empty names and texts. Adding a key therefore means
// changing the enum, the count and this table together.
constexpr std::array<KeyEntry, localizationKeyCount> entries{{
    {LocalizationKey::cancelButton, "cancelButton", "Cancel", &TextDTO::cancelButton},
    {LocalizationKey::cancelChatText, "cancelChatText", "Would you like to cancel the chat?", &TextDTO::cancelChatText},
    {LocalizationKey::cancelChatButton, "cancelChatButton", "Cancel chat", &TextDTO::cancelChatButton},
    {LocalizationKey::changeLanguageButton, "changeLanguageButton", "Change language", &TextDTO::changeLanguageButton},
    {LocalizationKey::changeLanguageText, "changeLanguageText", "The chat will reset when you change the language",
     &TextDTO::changeLanguageText},
    {LocalizationKey::chatDeletedHeader, "chatDeletedHeader", "Your chat has been deleted.",
     &TextDTO::chatDeletedHeader},
    {LocalizationKey::chatDeletedText, "chatDeletedText",
     "The chat closes automatically. Click on the chat bubble to start a new conversation.", &TextDTO::chatDeletedText},
    {LocalizationKey::confirmActionButton, "confirmActionButton", "Confirm", &TextDTO::confirmActionButton},
    {LocalizationKey::deleteButton, "deleteButton", "Delete chat log", &TextDTO::deleteButton},
    {LocalizationKey::deleteText, "deleteText", "Are you sure you want to delete the chat log?", &TextDTO::deleteText},
    {LocalizationKey::downloadButton, "downloadButton", "Download chat", &TextDTO::downloadButton},
    {LocalizationKey::downloadFormatText, "downloadFormatText",
     "Select the format best suited for you. Not sure? Choose HTML.", &TextDTO::downloadFormatText},
    {LocalizationKey::fileSelectorButton, "fileSelectorButton", "Files", &TextDTO::fileSelectorButton},
    {LocalizationKey::photoSelectorButton, "photoSelectorButton", "Photo Library", &TextDTO::photoSelectorButton},
    {LocalizationKey::placeholder, "placeholder", "Ask me a question\u2026", &TextDTO::placeholder},
    {LocalizationKey::settingsButton, "settingsButton", "Chat settings", &TextDTO::settingsButton},
    {LocalizationKey::settingsHeader, "settingsHeader", "Chat settings", &TextDTO::settingsHeader},
    {LocalizationKey::startOverButton, "startOverButton", "Start over", &TextDTO::startOverButton},
    {LocalizationKey::uploadFileFailed, "uploadFileFailed", "Failed to upload\nTry again", &TextDTO::uploadFileFailed},
    {LocalizationKey::uploadFileSubtext, "uploadFileSubtext", "Select source", &TextDTO::uploadFileSubtext},
    {LocalizationKey::uploadFileText, "uploadFileText", "Upload file", &TextDTO::uploadFileText},
    {LocalizationKey::agentJoinedText, "agentJoinedText", "An agent has joined the conversation.",
     &TextDTO::agentJoinedText},
    {LocalizationKey::agentLeftText, "agentLeftText", " An agent has left the conversation.", &TextDTO::agentLeftText},
    {LocalizationKey::linkText, "linkText", ""},
    {LocalizationKey::linkLocation, "linkLocation", ""},
    {LocalizationKey::textContent, "textContent", ""},
    {LocalizationKey::handoverQueueText, "handoverQueueText", "Waiting for manual chat", &TextDTO::handoverQueueText},
    {LocalizationKey::handoverQueueLink, "handoverQueueLink", "Leave queue", &TextDTO::handoverQueueLink},
    {LocalizationKey::takeoverQueueText, "takeoverQueueText", "Waiting for manual chat", &TextDTO::takeoverQueueText},
    {LocalizationKey::takeoverQueueLink, "takeoverQueueLink", "Leave queue", &TextDTO::takeoverQueueLink},
    {LocalizationKey::leaveQueueText, "leaveQueueText", "Leaving queue", &TextDTO::leaveQueueText},
    {LocalizationKey::leaveQueueLink, "leaveQueueLink", "Stay in queue", &TextDTO::leaveQueueLink},
    {LocalizationKey::chattingWithAgentText, "chattingWithAgentText", "Chatting with", &TextDTO::chattingWithAgentText},
    {LocalizationKey::userEndHandoverButtonText, "userEndHandoverButtonText", "End human chat",
     &TextDTO::userEndHandoverButtonText},
    {LocalizationKey::userEndHandoverModalTitleText, "userEndHandoverModalTitleText",
     "Do you wish to end the chat with human?", &TextDTO::userEndHandoverModalTitleText},
    {LocalizationKey::userEndHandoverModalDescriptionText, "userEndHandoverModalDescriptionText",
     "If you leave the chat, you will have to request a new chat with a human again.",
     &TextDTO::userEndHandoverModalDescriptionText},
}};

// The index is not range-checked, so the key must be a declared enumerator, not a number cast to
// the type.
const KeyEntry& entry(LocalizationKey key) { return entries[static_cast<std::size_t>(key)]; }

}  // namespace

const std::array<LocalizationKey, localizationKeyCount>& allLocalizationKeys() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid; C++
  // makes this initialisation happen once even when threads race to it.
  static const auto keys = [] {
    std::array<LocalizationKey, localizationKeyCount> all{};
    for (std::size_t i = 0; i < entries.size(); ++i) all[i] = entries[i].key;
    return all;
  }();
  return keys;
}

// The view points at a string literal, so it may be kept without copying.
std::string_view jsonName(LocalizationKey key) { return entry(key).name; }
std::string_view defaultText(LocalizationKey key) { return entry(key).text; }

const std::optional<PerLanguageText>* interfaceText(const TextDTO& texts, LocalizationKey key) {
  const auto member = entry(key).interfaceText;
  // The result points into `texts` and must not outlive it. Null means the key has no such field,
  // while a pointer to an empty optional means the settings left the text out.
  return member ? &(texts.*member) : nullptr;
}

std::optional<LocalizationKey> localizationKeyNamed(std::string_view name) {
  // The match is exact and case-sensitive: "cancelbutton" finds nothing.
  for (const auto& candidate : entries) {
    if (candidate.name == name) return candidate.key;
  }
  return std::nullopt;
}

nlohmann::json encodeLocalizationKey(LocalizationKey key) {
  // The inner braces form a name and value pair, so the result is an object such as
  // {"cancelButton": {}} rather than an array.
  return nlohmann::json{{std::string(jsonName(key)), nlohmann::json::object()}};
}

LocalizationKey decodeLocalizationKey(const platform::coding::Decoder& decoder) {
  if (!decoder.json().is_object()) decoder.failTypeMismatch("object");
  std::optional<LocalizationKey> found;
  std::size_t count = 0;
  decoder.forEachMember([&](const std::string& name, const platform::coding::Decoder& value) {
    auto key = localizationKeyNamed(name);
    // Unknown names are passed over before their value is looked at, so they neither count nor
    // fail, whatever they hold.
    if (!key) return;
    ++count;
    if (!value.json().is_object()) value.failTypeMismatch("object");
    found = key;
  });
  // The count is kept apart from `found` so that two known keys are refused instead of the last
  // one winning: {"cancelButton": {}, "deleteButton": {}} counts 2 and {} counts 0, and both fail.
  if (count != 1) {
    decoder.fail(platform::coding::CodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
  }
  // A count of 1 means `found` was set. This relies on fail() not returning.
  return *found;
}

std::string localizedText(LocalizationKey key, const std::optional<std::string>& languageCode) {
  // The session is asked only when the caller names no language.
  auto language = languageCode ? languageCode : ChatAPI::sessionSource()->languageCode();
  auto code = language.value_or("en");
  auto text = platform::readWholeFile(ConfigService::configFileURL());
  if (!text) return std::string(defaultText(key));
  try {
    // An exception anywhere in the decoding drops the whole file, not just the entry it came from,
    // and the built-in text is used.
    auto file = platform::coding::decodeJSON<LocalizationFile>(*text);
    for (const auto& value : file.values) {
      if (value.key != key) continue;
      // Language codes must match exactly: "en-US" does not find a text stored under "en". A
      // translation that is present but blank is returned as it is.
      auto translation = value.localizations.find(code);
      if (translation != value.localizations.end()) return translation->second;
      // The first entry for the key decides; a later one for the same key is not tried, even when
      // this one lacks the language.
      break;
    }
  } catch (const std::exception&) {
    // An unreadable file counts as none.
  }
  return std::string(defaultText(key));
}

}  // namespace talvik
