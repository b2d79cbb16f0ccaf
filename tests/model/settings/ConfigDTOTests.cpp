/*
 * Decodes whole settings documents into ConfigDTO and checks the fields, then damages single
 * members and checks the error that comes back. The tests start from the small or the full JSON
 * fixture and parse it again for themselves, so a change made to a document in one test cannot
 * reach another. The broken cases run through expectFailure, which changes one member of a valid
 * document and compares the path and kind of the CodingError. The last test runs the other way,
 * encoding decoded sections and comparing them with the JSON they came from.
 */
#include "Talvik/model/settings/ConfigDTO.hpp"

#include "platform/coding/Coding.hpp"
#include "tests/model/settings/DecodingErrors.hpp"
#include "tests/model/settings/Fixtures.hpp"

#include <gtest/gtest.h>

namespace settings_test {
namespace {

using nlohmann::json;
using platform::coding::Decoder;
using talvik::ConfigDTO;
using Kind = CodingError::Kind;

// A CodingError is not caught here, so a document that should decode but does not ends the calling
// test as failed.
ConfigDTO decodeConfig(const json& document) { return Decoder(document).decode<ConfigDTO>(); }

TEST(ConfigDTO, SmallestDocumentLeavesEveryOptionalAbsent) {
  const auto config = decodeConfig(fixtureJSON("settings-minimal.json"));
  // Starts from default-constructed settings and sets just the two values the small document is
  // expected to carry. Any other compared field that decoding fills with something else breaks the
  // equality.
  talvik::SettingsDTO expected;
  expected.id = 42;
  expected.name = "Support bot";
  EXPECT_EQ(config.settings, expected);
  EXPECT_EQ(config.style, talvik::StyleDTO{});
  EXPECT_EQ(config.text, talvik::TextDTO{});
  EXPECT_FALSE(config.maintenanceAlert || config.notifications || config.welcomePage || config.chatBubble ||
               config.feedbackForm);
}

TEST(ConfigDTO, FullDocumentFillsEverySection) {
  const auto config = decodeConfig(fixtureJSON("settings-full.json"));
  const auto& settings = config.settings;
  EXPECT_EQ(settings.id, 42);
  EXPECT_EQ(settings.chatBubbleHeartbeatTtlS, 300);
  EXPECT_EQ(settings.disabledTransports, (std::vector<std::string>{"sse", "polling"}));
  EXPECT_EQ(settings.languages.size(), 3U);
  EXPECT_EQ(settings.languages[2], (talvik::LanguageDTO{.code = "sv", .name = "Svenska", .active = false}));
  // The ASSERT has to stay ahead of the dereference below: it leaves the test when the optional is
  // empty, where EXPECT would carry on into undefined behaviour. The same holds for the other
  // ASSERT_TRUE lines in this test.
  ASSERT_TRUE(settings.supportedLanguages);
  // isPrimary differs from the flags on both sides of it, so filling it from either neighbour's
  // value would show up here.
  EXPECT_EQ(settings.supportedLanguages->at(1), (talvik::SupportedLanguageDTO{.code = "fi",
                                                                              .nameLocal = "Suomi",
                                                                              .nameEnglish = "Finnish",
                                                                              .isActive = true,
                                                                              .isPrimary = false,
                                                                              .isLiveTranslation = true}));
  EXPECT_EQ(settings.refreshedAt, "2024-03-05T14:07:09.123Z");  // stays text
  EXPECT_EQ(settings.typingDuration, 1200);                     // not "bot_typing_duration"
  EXPECT_EQ(settings.whiteLabelEnabled, false);
  ASSERT_TRUE(settings.feedbackSettings);
  EXPECT_EQ(settings.feedbackSettings->at("en").forms.size(), 2U);
  EXPECT_EQ(settings.feedbackSettings->at("fi").forms.at(0).id, "form-bot-fi");

  EXPECT_EQ(config.style.chatLogElements, "#102030");
  EXPECT_EQ(config.style.chatBubbleText, "#1E2E3E");
  EXPECT_EQ(config.style.secondaryButtonBackground, "#213141");
  EXPECT_EQ(config.style.chatBubbleIconAvatarImage, "https://cdn.example.test/avatar.png");
  // Comparing the whole map also rules out extra languages, which the at("fi") checks below do
  // not.
  EXPECT_EQ(config.text.cancelButton, (talvik::PerLanguageText{{"en", "Cancel button"}, {"fi", "fi: cancel_button"}}));
  EXPECT_EQ(config.text.fileSelectorButton->at("fi"), "fi: ios_file_selector_button");
  EXPECT_EQ(config.text.userEndHandoverModalDescriptionText->at("fi"), "fi: user_end_handover_modal_description_text");

  ASSERT_TRUE(config.maintenanceAlert);
  EXPECT_EQ(config.maintenanceAlert->textContent->at("fi"), "Huoltokatko.");
  ASSERT_TRUE(config.notifications);
  // The switch is a map by language rather than one boolean, and the two languages hold opposite
  // values so that mixing them up fails.
  EXPECT_EQ(config.notifications->pushGreetings->at(0).enabled,
            (std::map<std::string, bool>{{"en", true}, {"fi", false}}));
  ASSERT_TRUE(config.welcomePage);
  EXPECT_EQ(config.welcomePage->buttonText->at("fi"), "Aloita");
  ASSERT_TRUE(config.chatBubble);
  EXPECT_EQ(config.chatBubble->key, "bubble-key-1");  // "chat_bubble" is another, ignored key
  EXPECT_EQ(config.chatBubble->heartbeatEnabled, false);
  EXPECT_EQ(config.chatBubble->inputLimit, 500);
  ASSERT_TRUE(config.feedbackForm);
  // binary1 is the yes answer and binary0 the no answer; together with the next line this fails if
  // the two are swapped.
  EXPECT_EQ(config.feedbackForm->binary1, (talvik::PerLanguageText{{"en", "Yes"}, {"fi", "Kyllä"}}));
  EXPECT_EQ(config.feedbackForm->binary0->at("en"), "No");
}

// Covers three inputs that are easy to confuse: null must come out as an absent optional, an empty
// object or array as a present but empty container, and an empty section as a present object with
// absent fields.
TEST(ConfigDTO, NullOrEmptyValuesAreAbsentOrEmptyNotDefaulted) {
  auto document = fixtureJSON("settings-minimal.json");
  document["maintenance_alert"] = nullptr;
  document["settings"]["typing_indicator"] = nullptr;
  // json::object() and json::array() name the kind explicitly, because assigning a bare {} to a
  // json value stores null, which is the absent case set up just above.
  document["settings"]["feedback_settings"] = json::object();
  document["settings"]["supported_languages"] = json::array();
  document["notifications"] = {{"push_greetings", json::array()}};
  document["welcome_page"] = {{"logo", "l.png"}};
  // A welcome page with nothing but a logo must decode too, since an exception would end the test
  // at this call.
  auto config = decodeConfig(document);
  EXPECT_FALSE(config.maintenanceAlert);
  EXPECT_FALSE(config.settings.typingIndicator);
  // An optional holding an empty container is unequal to an absent one, so this check and the two
  // after it fail if empty input is turned into absent.
  EXPECT_EQ(config.settings.feedbackSettings, (std::map<std::string, talvik::LanguageFeedbackSetting>{}));
  EXPECT_EQ(config.settings.supportedLanguages, std::vector<talvik::SupportedLanguageDTO>{});
  EXPECT_EQ(config.notifications->pushGreetings, std::vector<talvik::NotificationsPushGreetingsDTO>{});

  // The same document is changed further, so the earlier edits still apply; maintenance_alert
  // moves from null to an empty object and then to an object with one member.
  document["maintenance_alert"] = json::object();
  config = decodeConfig(document);
  EXPECT_EQ(config.maintenanceAlert, talvik::MaintenanceAlert{});  // present, every field absent
  document["maintenance_alert"] = {{"alert_enabled", false}};
  // Comparing with false tells a present false from a missing value: an absent optional is not
  // equal to false, while EXPECT_FALSE would accept both.
  EXPECT_EQ(decodeConfig(document).maintenanceAlert->alertEnabled, false);
}

// Adds nothing to the gtest base; it gives the parameterised test its suite name and its parameter
// type.
class BrokenSettings : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSettings, FailsTheWholeDocumentNamingThePath) {
  expectFailure<ConfigDTO>(fixtureJSON("settings-full.json"), GetParam());
}

// Each case gives a name, the JSON pointer to change, the new value, the expected coding path and
// the error kind. std::nullopt removes the member and expects keyNotFound, while nullptr stores
// JSON null and expects valueNotFound. For the id, the text "42" is the wrong type and gives
// typeMismatch, but 42.5 is a number that does not fit an integer and gives dataCorrupted.
// Pointers write array positions as /1, paths as [1]; map keys such as fi are joined with dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSettings,
    testing::Values(
        BrokenCase{"no style", "/style", std::nullopt, "style", Kind::keyNotFound},
        BrokenCase{"no text", "/text", std::nullopt, "text", Kind::keyNotFound},
        BrokenCase{"id as text", "/settings/id", "42", "settings.id", Kind::typeMismatch},
        BrokenCase{"id with fraction", "/settings/id", 42.5, "settings.id", Kind::dataCorrupted},
        BrokenCase{"null name", "/settings/name", nullptr, "settings.name", Kind::valueNotFound},
        BrokenCase{"number as boolean", "/settings/typing_indicator", 1, "settings.typing_indicator",
                   Kind::typeMismatch},
        BrokenCase{"language without active", "/settings/languages/1/active", std::nullopt,
                   "settings.languages[1].active", Kind::keyNotFound},
        BrokenCase{"supported language without English name", "/settings/supported_languages/0/name_english",
                   std::nullopt, "settings.supported_languages[0].name_english", Kind::keyNotFound},
        BrokenCase{"transport not text", "/settings/disabled_transports/1", 7, "settings.disabled_transports[1]",
                   Kind::typeMismatch},
        BrokenCase{"colour as number", "/style/color_background", 255, "style.color_background", Kind::typeMismatch},
        BrokenCase{"text as plain string", "/text/placeholder", "Type", "text.placeholder", Kind::typeMismatch},
        BrokenCase{"text with a number", "/text/placeholder/fi", 5, "text.placeholder.fi", Kind::typeMismatch},
        BrokenCase{"alert switch as text", "/maintenance_alert/alert_enabled", "yes", "maintenance_alert.alert_enabled",
                   Kind::typeMismatch},
        BrokenCase{"greeting switch not per language", "/notifications/push_greetings/0/enabled", true,
                   "notifications.push_greetings[0].enabled", Kind::typeMismatch},
        BrokenCase{"launcher limit as text", "/chatbubble/input_limit", "500", "chatbubble.input_limit",
                   Kind::typeMismatch},
        BrokenCase{"feedback texts broken", "/feedback_form/binary_1", json::array(), "feedback_form.binary_1",
                   Kind::typeMismatch},
        BrokenCase{"unknown feedback trigger", "/settings/feedback_settings/fi/forms/0/trigger_type", "after_chat",
                   "settings.feedback_settings.fi.forms[0].trigger_type", Kind::dataCorrupted}));

TEST(ConfigDTO, NoticesEncodeUnderTheirOwnKeysAndDecodeBack) {
  const auto document = fixtureJSON("settings-full.json");
  const auto config = decodeConfig(document);
  using platform::coding::encodeToJSON;
  // Comparing with the fixture's own member, not with a second decode, pins the key names: the
  // encoder must write each key found there and no others.
  EXPECT_EQ(encodeToJSON(*config.maintenanceAlert), document["maintenance_alert"]);
  EXPECT_EQ(encodeToJSON(*config.notifications), document["notifications"]);
  EXPECT_EQ(encodeToJSON(*config.welcomePage), document["welcome_page"]);
  EXPECT_EQ(encodeToJSON(*config.chatBubble), document["chatbubble"]);

  talvik::WelcomePageDTO logoOnly;
  logoOnly.logo = "logo.png";
  const auto encoded = encodeToJSON(logoOnly);
  EXPECT_EQ(encoded, json({{"logo", "logo.png"}}));  // absent fields are left out, never null
  EXPECT_EQ(Decoder(encoded).decode<talvik::WelcomePageDTO>(), logoOnly);
}

}  // namespace
}  // namespace settings_test
