/*
 * Checks the feedback feature from the incoming form to the outgoing answer: decoding a form,
 * choosing the form for a trigger and language, encoding the submitted answers, and copying the
 * sentiment buttons into PredefinedButtonsData. Lookup tests build their settings from one decoded
 * form, changing its trigger, id and active switch. FeedbackForm::find may need the current
 * language, which comes from a source set through a static method and therefore shared by the
 * whole process. Each test that sets this source must clear it again, or later tests would depend
 * on the order they run in.
 */
#include "Talvik/model/settings/FeedbackForm.hpp"
#include "Talvik/model/settings/PredefinedButtonsData.hpp"
#include "Talvik/model/settings/SubmitFeedbackRequest.hpp"

#include "platform/coding/Coding.hpp"
#include "tests/model/settings/DecodingErrors.hpp"
#include "tests/model/settings/Fixtures.hpp"

#include <gtest/gtest.h>

namespace settings_test {
namespace {

using nlohmann::json;
using platform::coding::Decoder;
using platform::coding::encodeToJSON;
using talvik::FeedbackForm;
using talvik::LanguageFeedbackSetting;
using talvik::SentimentKey;
using talvik::SentimentKeyCase;
using talvik::TriggerType;
using Kind = CodingError::Kind;

FeedbackForm decodeForm(const json& document) { return Decoder(document).decode<FeedbackForm>(); }

TEST(FeedbackForm, DecodesEveryStep) {
  const auto form = decodeForm(fixtureJSON("feedback-form.json"));
  EXPECT_EQ(form.id, "form-bot-en");
  EXPECT_TRUE(form.isActive);
  EXPECT_EQ(form.formTitle, "How did we do?");
  EXPECT_EQ(form.thanksText, "Thank you!");
  EXPECT_EQ(form.triggerType, TriggerType::botConversation);
  ASSERT_TRUE(form.ratingScale);
  EXPECT_EQ(form.ratingScale->ratingSystem, 3);
  // Stops the test if there are fewer labels, because operator[] on a vector does not check the
  // index used next.
  ASSERT_EQ(form.ratingScale->editLabels.size(), 3U);
  // The label's rating is the text "3", whereas ratingSystem above is the number 3; the two are
  // not interchangeable.
  EXPECT_EQ(form.ratingScale->editLabels[2], (talvik::EditLabel{.id = "l3",
                                                                .image = "https://cdn.example.test/happy.png",
                                                                .rating = "3",
                                                                .sentiment = "positive",
                                                                .showRating = true}));
  ASSERT_TRUE(form.predefinedButtons);
  EXPECT_TRUE(form.predefinedButtons->enableStep);
  EXPECT_TRUE(form.predefinedButtons->useSentimentButtons);
  const auto& sentiments = form.predefinedButtons->sentiments;
  EXPECT_EQ(sentiments.size(), 4U);
  EXPECT_EQ(sentiments.at(SentimentKeyCase::negative).buttons.at(1),
            (talvik::SentimentButton{.id = "b2", .text = "Wrong answer"}));
  // at() throws when the key is missing, so this proves that the entry exists and that its button
  // list is empty.
  EXPECT_TRUE(sentiments.at(SentimentKeyCase::noSentiment).buttons.empty());
  EXPECT_EQ(form.freeForm,
            (talvik::FreeForm{.title = "Anything else?", .enableStep = true, .placeholder = "Type here"}));
  EXPECT_EQ(form.urlForFeedback, "https://feedback.example.test/survey");
  EXPECT_FALSE(form.allowBotFeedbackAfterHandoverFeedback);
}

// Runs the same four optional members through both ways of leaving them out: first the keys are
// removed, then they are set to null. Both must give absent optionals.
TEST(FeedbackForm, OptionalStepsMissingOrNullAreAbsent) {
  auto document = fixtureJSON("feedback-form.json");
  for (const char* key : {"rating_scale", "predefined_buttons", "free_form", "url_for_feedback"}) {
    document.erase(key);
  }
  auto form = decodeForm(document);
  EXPECT_FALSE(form.ratingScale || form.predefinedButtons || form.freeForm || form.urlForFeedback);
  for (const char* key : {"rating_scale", "predefined_buttons", "free_form", "url_for_feedback"}) {
    // The keys were erased above; operator[] on a non-const json object inserts them again, now
    // holding null.
    document[key] = nullptr;
  }
  form = decodeForm(document);
  EXPECT_FALSE(form.ratingScale || form.predefinedButtons || form.freeForm || form.urlForFeedback);
}

TEST(FeedbackForm, SentimentsUnderOtherNamesLandUnderUnknownKeys) {
  auto document = fixtureJSON("feedback-form.json");
  // Replaces the whole object, so the four sentiments of the fixture are gone and one familiar and
  // one unfamiliar name remain.
  document["predefined_buttons"]["sentiments"] = json::parse(R"({
        "positive": {"title": "Liked", "buttons": []},
        "mixed": {"title": "Mixed", "buttons": [{"id": "m", "text": "Both"}]}})");
  // Has to be a copy: the decoded form is a temporary, and a reference into it would dangle after
  // this statement.
  const auto sentiments = decodeForm(document).predefinedButtons->sentiments;
  // A size of 2 shows that the unfamiliar name is neither dropped nor merged with another entry.
  ASSERT_EQ(sentiments.size(), 2U);
  EXPECT_EQ(sentiments.at(SentimentKeyCase::positive).title, "Liked");
  // A key made from the raw text "mixed" must equal the key that decoding made from the same text,
  // otherwise at() throws.
  EXPECT_EQ(sentiments.at(SentimentKey::fromRawValue("mixed")).buttons.at(0).text, "Both");

  // An empty object is valid and gives a present step with no sentiments, unlike a missing member
  // or a list, which are both errors in the cases below.
  document["predefined_buttons"]["sentiments"] = json::object();
  EXPECT_TRUE(decodeForm(document).predefinedButtons->sentiments.empty());
}

class BrokenFeedbackForm : public testing::TestWithParam<BrokenCase> {};

// The form is the root of the document here, so the expected paths start at its own keys, without
// the settings.feedback_settings prefix they have inside a full configuration.
TEST_P(BrokenFeedbackForm, FailsNamingThePath) {
  expectFailure<FeedbackForm>(fixtureJSON("feedback-form.json"), GetParam());
}

// An unknown trigger is text as required but matches no TriggerType, hence dataCorrupted and not
// typeMismatch. url_for_feedback may be missing or null, yet a value of the wrong type still fails
// the form. The null button id shows how a path is built through a map and a list:
// predefined_buttons.sentiments.positive.buttons[0].id.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFeedbackForm,
    testing::Values(BrokenCase{"unknown trigger", "/trigger_type", "chat_end", "trigger_type", Kind::dataCorrupted},
                    BrokenCase{"no is_active", "/is_active", std::nullopt, "is_active", Kind::keyNotFound},
                    BrokenCase{"no hand-over switch", "/allow_bot_feedback_after_handover_feedback", std::nullopt,
                               "allow_bot_feedback_after_handover_feedback", Kind::keyNotFound},
                    BrokenCase{"rating as number", "/rating_scale/edit_labels/1/rating", 2,
                               "rating_scale.edit_labels[1].rating", Kind::typeMismatch},
                    BrokenCase{"no sentiments", "/predefined_buttons/sentiments", std::nullopt,
                               "predefined_buttons.sentiments", Kind::keyNotFound},
                    BrokenCase{"sentiments as list", "/predefined_buttons/sentiments", json::array(),
                               "predefined_buttons.sentiments", Kind::typeMismatch},
                    BrokenCase{"broken sentiment button", "/predefined_buttons/sentiments/positive/buttons/0/id",
                               nullptr, "predefined_buttons.sentiments.positive.buttons[0].id", Kind::valueNotFound},
                    BrokenCase{"url as number", "/url_for_feedback", 1, "url_for_feedback", Kind::typeMismatch}));

// Feedback settings of several languages, each form named "<language>-<trigger>-<n>".
std::map<std::string, LanguageFeedbackSetting> settingsWith(
    const std::map<std::string, std::vector<TriggerType>>& triggersByLanguage) {
  // Decoded once and copied for each form below, so the forms differ in trigger and id alone.
  const auto base = decodeForm(fixtureJSON("feedback-form.json"));
  std::map<std::string, LanguageFeedbackSetting> settings;
  for (const auto& [language, triggers] : triggersByLanguage) {
    LanguageFeedbackSetting setting{.id = language, .forms = {}};
    // The number in the id is the position in the whole list, not a count per trigger. For fi with
    // {handover, bot, bot} the ids are fi-handover-0, fi-bot-1 and fi-bot-2. An empty trigger list
    // gives a setting without forms.
    for (std::size_t i = 0; i < triggers.size(); ++i) {
      FeedbackForm form = base;
      form.triggerType = triggers[i];
      form.isActive = false;  // the lookup does not look at the switch
      form.id = language + (triggers[i] == TriggerType::botConversation ? "-bot-" : "-handover-") + std::to_string(i);
      setting.forms.push_back(form);
    }
    settings.emplace(language, setting);
  }
  return settings;
}

// One lookup: the order of the triggers becomes the order of the forms, an absent language means
// the current one is to be used, and an absent expectedId means that nothing may be found.
struct LookupCase {
  std::string name;
  std::map<std::string, std::vector<TriggerType>> settings;
  TriggerType trigger;
  std::optional<std::string> language;
  std::optional<std::string> expectedId;

  friend std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.name; }
};

class FeedbackFormLookup : public testing::TestWithParam<LookupCase> {
protected:
  // Runs after each case even when a check failed, so the static source does not leak into other
  // tests.
  void TearDown() override { FeedbackForm::setCurrentLanguageCodeSource({}); }
};

constexpr auto bot = TriggerType::botConversation;
constexpr auto handover = TriggerType::handoverConversation;

TEST_P(FeedbackFormLookup, FindsTheFirstFormOfTheTrigger) {
  const auto& c = GetParam();
  // The current language is fi in all cases, so a result in another language comes from the
  // language argument or from the fallback.
  FeedbackForm::setCurrentLanguageCodeSource([] { return std::optional<std::string>("fi"); });
  const auto form = FeedbackForm::find(c.trigger, c.language, settingsWith(c.settings));
  // Reduces the result to an optional id, so a lookup that finds nothing can be compared without
  // dereferencing it.
  EXPECT_EQ(form ? std::optional(form->id) : std::nullopt, c.expectedId);
}

// The lookup tries the given language, or else the current one, and takes its first form with the
// trigger; failing that it tries en, and then gives up. For handover with fi {bot} and en {bot,
// handover}, fi has no match and en gives en-handover-1. Languages outside these two steps are not
// searched: with nothing but de in the settings, a lookup for fi finds nothing even though de has
// the trigger.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedbackFormLookup,
    testing::Values(
        LookupCase{"given language", {{"de", {bot}}, {"fi", {bot}}}, bot, "de", "de-bot-0"},
        LookupCase{
            "current language when none is given", {{"en", {bot}}, {"fi", {bot}}}, bot, std::nullopt, "fi-bot-0"},
        LookupCase{"first of two with the trigger", {{"fi", {handover, bot, bot}}}, bot, std::nullopt, "fi-bot-1"},
        LookupCase{"English when the language has no such trigger",
                   {{"fi", {bot}}, {"en", {bot, handover}}},
                   handover,
                   std::nullopt,
                   "en-handover-1"},
        LookupCase{"English when the language is missing", {{"en", {bot}}}, bot, "sv", "en-bot-0"},
        LookupCase{
            "English when the language's list is empty", {{"fi", {}}, {"en", {bot}}}, bot, std::nullopt, "en-bot-0"},
        LookupCase{"nothing without the language and English", {{"de", {bot}}}, bot, std::nullopt, std::nullopt},
        LookupCase{"nothing when no list has the trigger",
                   {{"fi", {bot}}, {"en", {bot}}},
                   handover,
                   std::nullopt,
                   std::nullopt}));

// Tells apart two ways of having no current language: no source at all, and a source that returns
// nothing. Both must lead to en although fi is available too.
TEST(FeedbackFormLookupLanguage, FallsBackToEnglishWithoutACurrentLanguage) {
  const auto settings = settingsWith({{"en", {bot}}, {"fi", {bot}}});
  FeedbackForm::setCurrentLanguageCodeSource({});
  EXPECT_EQ(FeedbackForm::find(bot, std::nullopt, settings)->id, "en-bot-0");
  FeedbackForm::setCurrentLanguageCodeSource([] { return std::optional<std::string>(); });
  EXPECT_EQ(FeedbackForm::find(bot, std::nullopt, settings)->id, "en-bot-0");
  // This test does not use the FeedbackFormLookup fixture, so no TearDown clears the source for
  // it.
  FeedbackForm::setCurrentLanguageCodeSource({});
}

// A starting answer with no buttons chosen and no free text, which the test changes step by step
// on its own copy.
talvik::SubmitFeedbackFeedbackRequest ratingStepAnswer() {
  return {.language_code = "fi",
          .rating_system = 3,
          .trigger_type = TriggerType::handoverConversation,
          .index = 1,
          .rating = "3",
          .sentiment = "positive",
          .buttons_chosen = {},
          .freeform_text = std::nullopt,
          .formTitle = "How did we do?"};
}

TEST(SubmitFeedbackRequest, EncodesTheAnswersUnderFeedback) {
  auto answer = ratingStepAnswer();
  // Objects compare equal whatever the order of their keys. The empty button list is sent as [],
  // whereas the absent free text has no key at all.
  EXPECT_EQ(encodeToJSON(talvik::SubmitFeedbackRequest{answer}), json::parse(R"({"feedback": {
        "language_code": "fi", "rating_system": 3, "trigger_type": "handover_conversation", "index": 1,
        "rating": "3", "sentiment": "positive", "buttons_chosen": [], "form_title": "How did we do?"}})"));

  answer.buttons_chosen = {"Fast", "Friendly"};
  answer.freeform_text = "";  // sent from the free-text step with nothing typed
  answer.formTitle.reset();
  const auto body = encodeToJSON(talvik::SubmitFeedbackRequest{answer});
  EXPECT_EQ(body["feedback"]["freeform_text"], json(""));
  EXPECT_EQ(body["feedback"]["buttons_chosen"], json({"Fast", "Friendly"}));
  EXPECT_FALSE(body["feedback"].contains("form_title"));

  answer.freeform_text.reset();
  const auto bare = encodeToJSON(talvik::SubmitFeedbackRequest{answer});
  // The request has nine fields; freeform_text and formTitle are absent at this point, which
  // leaves seven keys.
  EXPECT_EQ(bare["feedback"].size(), 7U);  // absent optionals are left out, never null
  // Checked apart from the comparison above because json treats 3 and 3.0 as equal, so equality
  // alone would not notice an integer written as a floating-point number.
  EXPECT_TRUE(bare["feedback"]["rating_system"].is_number_integer());
  EXPECT_TRUE(bare["feedback"]["index"].is_number_integer());
  EXPECT_TRUE(bare["feedback"]["rating"].is_string());
}

TEST(PredefinedButtonsData, CopiesEverySentimentsTitleAndButtonsInOrder) {
  const auto form = decodeForm(fixtureJSON("feedback-form.json"));
  const auto data = talvik::PredefinedButtonsData::from(*form.predefinedButtons);
  ASSERT_EQ(data.sentiments.size(), 4U);
  // The buttons are compared as a list, so b4 before b5 is part of what must be kept.
  EXPECT_EQ(data.sentiments.at(SentimentKeyCase::positive),
            (talvik::SentimentData{.title = "What did you like?",
                                   .buttons = {{.id = "b4", .text = "Fast"}, {.id = "b5", .text = "Friendly"}}}));
}

}  // namespace
}  // namespace settings_test
