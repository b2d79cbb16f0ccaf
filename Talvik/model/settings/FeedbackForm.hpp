#pragma once

#include "Talvik/model/CoderDeclarations.hpp"
#include "Talvik/model/settings/SentimentKey.hpp"
#include "Talvik/model/settings/TriggerType.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// One choice of the rating scale, shown as a picture.
struct EditLabel {
  std::string id;
  std::string image;  // address of the picture
  std::string rating;
  std::string sentiment;  // normally one of the SentimentKey texts
  bool showRating = false;

  static EditLabel decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const EditLabel&, const EditLabel&) = default;
};

struct RatingScale {
  std::string title;
  std::vector<EditLabel> editLabels;
  std::int64_t ratingSystem = 0;

  static RatingScale decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const RatingScale&, const RatingScale&) = default;
};

struct SentimentButton {
  std::string id;
  std::string text;

  static SentimentButton decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const SentimentButton&, const SentimentButton&) = default;
};

// The buttons offered for one sentiment.
struct Sentiment {
  std::string title;
  std::vector<SentimentButton> buttons;

  static Sentiment decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const Sentiment&, const Sentiment&) = default;
};

struct PredefinedButtons {
  // A member under an unrecognised name lands under an `unknown` key.
  std::map<SentimentKey, Sentiment> sentiments;
  bool enableStep = false;
  bool useSentimentButtons = false;

  static PredefinedButtons decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const PredefinedButtons&, const PredefinedButtons&) = default;
};

struct FreeForm {
  std::string title;
  bool enableStep = false;
  std::string placeholder;

  static FreeForm decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const FreeForm&, const FreeForm&) = default;
};

struct LanguageFeedbackSetting;

// One feedback questionnaire: rating, predefined buttons and free text, then thanks.
struct FeedbackForm {
  // Where the chat's current language comes from when a lookup names none;
  // the chat client installs it. Without one, or when it answers nothing, "en".
  using LanguageCodeSource = std::function<std::optional<std::string>()>;

  std::string id;
  bool isActive = false;
  std::string formTitle;
  std::string headline;
  std::string buttonLabel;
  std::string nextButton;
  std::string backButton;
  std::string sendButton;
  std::string thanksText;
  std::string feedbackType;
  TriggerType triggerType = TriggerType::botConversation;
  std::optional<RatingScale> ratingScale;
  std::optional<PredefinedButtons> predefinedButtons;
  std::optional<FreeForm> freeForm;
  std::optional<std::string> urlForFeedback;
  bool allowBotFeedbackAfterHandoverFeedback = false;

  static FeedbackForm decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const FeedbackForm&, const FeedbackForm&) = default;

  // The first form with this trigger in the language's list (the current
  // language when none is given), else in the "en" list; absent when neither has one.
  static std::optional<FeedbackForm> find(TriggerType triggerType, const std::optional<std::string>& languageCode,
                                          const std::map<std::string, LanguageFeedbackSetting>& settings);

  static void setCurrentLanguageCodeSource(LanguageCodeSource source);
};

// The feedback settings of one language.
struct LanguageFeedbackSetting {
  std::string id;
  std::vector<FeedbackForm> forms;

  static LanguageFeedbackSetting decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const LanguageFeedbackSetting&, const LanguageFeedbackSetting&) = default;
};

}  // namespace talvik
