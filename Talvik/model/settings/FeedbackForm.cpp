#include "Talvik/model/settings/FeedbackForm.hpp"

#include "platform/coding/Decoder.hpp"
#include "platform/foundation/Immortal.hpp"

#include <mutex>

namespace talvik {

using platform::coding::Decoder;

namespace {

constexpr const char* fallbackLanguageCode = "en";

struct CurrentLanguage {
    std::mutex mutex;
    FeedbackForm::LanguageCodeSource source;
};

CurrentLanguage& currentLanguage() {
    static platform::Immortal<CurrentLanguage> shared;
    return *shared;
}

std::string currentLanguageCode() {
    FeedbackForm::LanguageCodeSource source;
    {
        std::lock_guard lock(currentLanguage().mutex);
        source = currentLanguage().source;
    }
    // Called outside the lock: the source may read state guarded elsewhere.
    if (source) {
        if (auto code = source()) return *code;
    }
    return fallbackLanguageCode;
}

const FeedbackForm* firstForm(TriggerType triggerType, const std::string& languageCode,
                              const std::map<std::string, LanguageFeedbackSetting>& settings) {
    const auto setting = settings.find(languageCode);
    if (setting == settings.end()) return nullptr;
    for (const auto& form : setting->second.forms) {
        if (form.triggerType == triggerType) return &form;
    }
    return nullptr;
}

}  // namespace

EditLabel EditLabel::decode(const Decoder& decoder) {
    EditLabel label;
    label.id = decoder.required<std::string>("id");
    label.image = decoder.required<std::string>("image");
    label.rating = decoder.required<std::string>("rating");
    label.sentiment = decoder.required<std::string>("sentiment");
    label.showRating = decoder.required<bool>("show_rating");
    return label;
}

RatingScale RatingScale::decode(const Decoder& decoder) {
    RatingScale scale;
    scale.title = decoder.required<std::string>("title");
    scale.editLabels = decoder.required<std::vector<EditLabel>>("edit_labels");
    scale.ratingSystem = decoder.required<std::int64_t>("rating_system");
    return scale;
}

SentimentButton SentimentButton::decode(const Decoder& decoder) {
    SentimentButton button;
    button.id = decoder.required<std::string>("id");
    button.text = decoder.required<std::string>("text");
    return button;
}

Sentiment Sentiment::decode(const Decoder& decoder) {
    Sentiment sentiment;
    sentiment.title = decoder.required<std::string>("title");
    sentiment.buttons = decoder.required<std::vector<SentimentButton>>("buttons");
    return sentiment;
}

PredefinedButtons PredefinedButtons::decode(const Decoder& decoder) {
    PredefinedButtons buttons;
    buttons.enableStep = decoder.required<bool>("enable_step");
    buttons.useSentimentButtons = decoder.required<bool>("use_sentiment_buttons");
    buttons.sentiments = decoder.required<std::map<SentimentKey, Sentiment>>("sentiments");
    return buttons;
}

FreeForm FreeForm::decode(const Decoder& decoder) {
    FreeForm freeForm;
    freeForm.title = decoder.required<std::string>("title");
    freeForm.enableStep = decoder.required<bool>("enable_step");
    freeForm.placeholder = decoder.required<std::string>("placeholder");
    return freeForm;
}

FeedbackForm FeedbackForm::decode(const Decoder& decoder) {
    FeedbackForm form;
    form.id = decoder.required<std::string>("id");
    form.isActive = decoder.required<bool>("is_active");
    form.formTitle = decoder.required<std::string>("form_title");
    form.headline = decoder.required<std::string>("headline");
    form.buttonLabel = decoder.required<std::string>("button_label");
    form.nextButton = decoder.required<std::string>("next_button");
    form.backButton = decoder.required<std::string>("back_button");
    form.sendButton = decoder.required<std::string>("send_button");
    form.thanksText = decoder.required<std::string>("thanks_text");
    form.feedbackType = decoder.required<std::string>("feedback_type");
    form.triggerType = decoder.required<TriggerType>("trigger_type");
    form.ratingScale = decoder.optional<RatingScale>("rating_scale");
    form.predefinedButtons = decoder.optional<PredefinedButtons>("predefined_buttons");
    form.freeForm = decoder.optional<FreeForm>("free_form");
    form.urlForFeedback = decoder.optional<std::string>("url_for_feedback");
    form.allowBotFeedbackAfterHandoverFeedback = decoder.required<bool>("allow_bot_feedback_after_handover_feedback");
    return form;
}

std::optional<FeedbackForm> FeedbackForm::find(TriggerType triggerType, const std::optional<std::string>& languageCode,
                                               const std::map<std::string, LanguageFeedbackSetting>& settings) {
    const std::string language = languageCode ? *languageCode : currentLanguageCode();
    const FeedbackForm* form = firstForm(triggerType, language, settings);
    if (!form) form = firstForm(triggerType, fallbackLanguageCode, settings);
    if (!form) return std::nullopt;
    return *form;
}

void FeedbackForm::setCurrentLanguageCodeSource(LanguageCodeSource source) {
    std::lock_guard lock(currentLanguage().mutex);
    currentLanguage().source = std::move(source);
}

LanguageFeedbackSetting LanguageFeedbackSetting::decode(const Decoder& decoder) {
    LanguageFeedbackSetting setting;
    setting.id = decoder.required<std::string>("id");
    setting.forms = decoder.required<std::vector<FeedbackForm>>("forms");
    return setting;
}

}  // namespace talvik
