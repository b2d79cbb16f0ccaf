/*
 * Decodes the feedback settings from nested key tables and picks the form to show for a trigger. A
 * lookup takes the language given by the caller or asks the installed source, searches that
 * language's forms, then falls back to English. The source is shared by the whole process, so
 * installing one affects later lookups that name no language. The tables only decode; nothing here
 * writes the settings back.
 */
#include "Talvik/model/settings/FeedbackForm.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

using platform::coding::Decoder;

namespace {

// Serves twice: as the language when the source gives none, and as the second list that find
// searches.
constexpr const char* fallbackLanguageCode = "en";

// A function-local static is built on first use, so a source can be installed even during the
// start-up of other static objects.
platform::Slot<FeedbackForm::LanguageCodeSource>& languageCodeSource() {
  static platform::Slot<FeedbackForm::LanguageCodeSource> installed;
  return installed;
}

std::string currentLanguageCode() {
  // Called on a copy: the source may read state guarded elsewhere.
  if (auto source = languageCodeSource().get()) {
    // Two things can be missing, the source itself or its answer, and both lead to "en". An empty
    // text counts as an answer and is returned unchanged.
    if (auto code = source()) return *code;
  }
  return fallbackLanguageCode;
}

// Returns a pointer into the caller's map, valid only while that map and its form list stay
// unchanged. Null means either no entry for the language or no form with the trigger. List order
// decides between several matches, and isActive plays no part, so an inactive form can be
// returned.
const FeedbackForm* firstForm(TriggerType triggerType, const std::string& languageCode,
                              const std::map<std::string, LanguageFeedbackSetting>& settings) {
  // The code must match a key exactly: "en-GB" does not find an entry stored under "en".
  const auto setting = settings.find(languageCode);
  if (setting == settings.end()) return nullptr;
  for (const auto& form : setting->second.forms) {
    if (form.triggerType == triggerType) return &form;
  }
  return nullptr;
}

}  // namespace

// The sentiment is kept as plain text, so a value outside the SentimentKey texts survives as
// received.
constexpr auto editLabelFields = fields::table<EditLabel>(
    fields::field("id", &EditLabel::id), fields::field("image", &EditLabel::image),
    fields::field("rating", &EditLabel::rating), fields::field("sentiment", &EditLabel::sentiment),
    fields::field("show_rating", &EditLabel::showRating));

EditLabel EditLabel::decode(const Decoder& decoder) { return editLabelFields.decode(decoder); }

constexpr auto ratingScaleFields = fields::table<RatingScale>(
    fields::field("title", &RatingScale::title), fields::field("edit_labels", &RatingScale::editLabels),
    fields::field("rating_system", &RatingScale::ratingSystem));

RatingScale RatingScale::decode(const Decoder& decoder) { return ratingScaleFields.decode(decoder); }

constexpr auto sentimentButtonFields = fields::table<SentimentButton>(fields::field("id", &SentimentButton::id),
                                                                      fields::field("text", &SentimentButton::text));

SentimentButton SentimentButton::decode(const Decoder& decoder) { return sentimentButtonFields.decode(decoder); }

constexpr auto sentimentFields =
    fields::table<Sentiment>(fields::field("title", &Sentiment::title), fields::field("buttons", &Sentiment::buttons));

Sentiment Sentiment::decode(const Decoder& decoder) { return sentimentFields.decode(decoder); }

// Sentiments are keyed by the enum, so several unrecognised names share one `unknown` key and
// cannot be held side by side.
constexpr auto predefinedButtonsFields =
    fields::table<PredefinedButtons>(fields::field("enable_step", &PredefinedButtons::enableStep),
                                     fields::field("use_sentiment_buttons", &PredefinedButtons::useSentimentButtons),
                                     fields::field("sentiments", &PredefinedButtons::sentiments));

PredefinedButtons PredefinedButtons::decode(const Decoder& decoder) { return predefinedButtonsFields.decode(decoder); }

constexpr auto freeFormFields = fields::table<FreeForm>(fields::field("title", &FreeForm::title),
                                                        fields::field("enable_step", &FreeForm::enableStep),
                                                        fields::field("placeholder", &FreeForm::placeholder));

FreeForm FreeForm::decode(const Decoder& decoder) { return freeFormFields.decode(decoder); }

constexpr auto feedbackFormFields = fields::table<FeedbackForm>(
    fields::field("id", &FeedbackForm::id), fields::field("is_active", &FeedbackForm::isActive),
    fields::field("form_title", &FeedbackForm::formTitle), fields::field("headline", &FeedbackForm::headline),
    fields::field("button_label", &FeedbackForm::buttonLabel), fields::field("next_button", &FeedbackForm::nextButton),
    fields::field("back_button", &FeedbackForm::backButton), fields::field("send_button", &FeedbackForm::sendButton),
    fields::field("thanks_text", &FeedbackForm::thanksText),
    fields::field("feedback_type", &FeedbackForm::feedbackType),
    fields::field("trigger_type", &FeedbackForm::triggerType),
    fields::field("rating_scale", &FeedbackForm::ratingScale),
    fields::field("predefined_buttons", &FeedbackForm::predefinedButtons),
    fields::field("free_form", &FeedbackForm::freeForm),
    fields::field("url_for_feedback", &FeedbackForm::urlForFeedback),
    fields::field("allow_bot_feedback_after_handover_feedback", &FeedbackForm::allowBotFeedbackAfterHandoverFeedback));

FeedbackForm FeedbackForm::decode(const Decoder& decoder) { return feedbackFormFields.decode(decoder); }

// Suppose "de" has only a form for another trigger and "en" has a matching one: the first search
// gives null and the English form is returned. The fallback therefore works per trigger, not only
// when a whole language is missing.
std::optional<FeedbackForm> FeedbackForm::find(TriggerType triggerType, const std::optional<std::string>& languageCode,
                                               const std::map<std::string, LanguageFeedbackSetting>& settings) {
  // The source is asked only when the caller passes no language; a given but empty text is
  // searched as it stands.
  const std::string language = languageCode ? *languageCode : currentLanguageCode();
  const FeedbackForm* form = firstForm(triggerType, language, settings);
  // When the language was already "en", this repeats the same search and again finds nothing.
  if (!form) form = firstForm(triggerType, fallbackLanguageCode, settings);
  if (!form) return std::nullopt;
  // Copies the form, so the result stays valid after the settings map is gone.
  return *form;
}

// The source is later called from within find, on the thread doing the lookup, so whatever it
// captures must live as long as it stays installed.
void FeedbackForm::setCurrentLanguageCodeSource(LanguageCodeSource source) {
  languageCodeSource().set(std::move(source));
}

// The order of "forms" matters, because find takes the first form whose trigger matches.
constexpr auto languageFeedbackSettingFields = fields::table<LanguageFeedbackSetting>(
    fields::field("id", &LanguageFeedbackSetting::id), fields::field("forms", &LanguageFeedbackSetting::forms));

LanguageFeedbackSetting LanguageFeedbackSetting::decode(const Decoder& decoder) {
  return languageFeedbackSettingFields.decode(decoder);
}

}  // namespace talvik
