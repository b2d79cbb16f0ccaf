/*
 * Holds the wording of the chat interface as one flat struct of optional per-language texts.
 * Equality is defaulted and covers each member, so two values differ as soon as one text in one of
 * them is present and the other's is not.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/PerLanguageText.hpp"

#include <optional>

namespace talvik {

// The bot's interface texts, each per language.
struct TextDTO {
  // Presence has two levels: the optional says whether there is a text at all, and the
  // PerLanguageText inside it concerns the languages. Check the optional first, since
  // dereferencing an empty one is undefined behaviour.
  std::optional<PerLanguageText> cancelButton;
  std::optional<PerLanguageText> cancelChatText;
  std::optional<PerLanguageText> cancelChatButton;
  std::optional<PerLanguageText> changeLanguageButton;
  std::optional<PerLanguageText> changeLanguageText;
  std::optional<PerLanguageText> chatDeletedHeader;
  std::optional<PerLanguageText> chatDeletedText;
  std::optional<PerLanguageText> confirmActionButton;
  std::optional<PerLanguageText> deleteButton;
  std::optional<PerLanguageText> deleteText;
  std::optional<PerLanguageText> downloadButton;
  std::optional<PerLanguageText> downloadFormatText;
  // This member and the next have wire names that begin with `ios_`.
  std::optional<PerLanguageText> fileSelectorButton;
  std::optional<PerLanguageText> photoSelectorButton;
  std::optional<PerLanguageText> placeholder;
  std::optional<PerLanguageText> settingsButton;
  std::optional<PerLanguageText> settingsHeader;
  std::optional<PerLanguageText> startOverButton;
  std::optional<PerLanguageText> uploadFileFailed;
  std::optional<PerLanguageText> uploadFileSubtext;
  std::optional<PerLanguageText> uploadFileText;
  std::optional<PerLanguageText> agentJoinedText;
  std::optional<PerLanguageText> agentLeftText;
  // The queue texts come in pairs of a text and a link, each an optional of its own, so one half
  // can be present without the other.
  std::optional<PerLanguageText> handoverQueueText;
  std::optional<PerLanguageText> handoverQueueLink;
  std::optional<PerLanguageText> takeoverQueueText;
  std::optional<PerLanguageText> takeoverQueueLink;
  std::optional<PerLanguageText> leaveQueueText;
  std::optional<PerLanguageText> leaveQueueLink;
  std::optional<PerLanguageText> chattingWithAgentText;
  std::optional<PerLanguageText> userEndHandoverButtonText;
  std::optional<PerLanguageText> userEndHandoverModalTitleText;
  std::optional<PerLanguageText> userEndHandoverModalDescriptionText;

  static TextDTO decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const TextDTO&, const TextDTO&) = default;
};

}  // namespace talvik
