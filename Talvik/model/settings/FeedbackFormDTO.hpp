/*
 * Holds the feedback questionnaire as a plain value whose members are all optional, so a key that
 * was not sent stays distinct from an empty text.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/PerLanguageText.hpp"

#include <optional>
#include <string>

namespace talvik {

// The texts of the feedback questionnaire in the remote settings; read only.
struct FeedbackFormDTO {
  std::optional<std::string> type;
  // Has three states. Testing the optional itself asks whether a value is there, not whether it is
  // true: a present false still passes that test.
  std::optional<bool> freeformEnabled;
  std::optional<PerLanguageText> binaryHeadline;
  std::optional<PerLanguageText> binary1;
  std::optional<PerLanguageText> binary0;
  std::optional<PerLanguageText> emojiHeadline;
  std::optional<PerLanguageText> emojiGuideline;
  std::optional<PerLanguageText> freeformDescription;
  std::optional<PerLanguageText> freeformPlaceholder;
  std::optional<PerLanguageText> back;
  std::optional<PerLanguageText> send;
  std::optional<PerLanguageText> thanks;
  std::optional<PerLanguageText> externalLinkHeadline;
  std::optional<PerLanguageText> externalLinkText;
  std::optional<PerLanguageText> externalLinkURL;

  static FeedbackFormDTO decode(const platform::coding::Decoder& decoder);
  // Compares member by member, so an absent text and a present but empty language map are unequal.
  friend bool operator==(const FeedbackFormDTO&, const FeedbackFormDTO&) = default;
};

}  // namespace talvik
