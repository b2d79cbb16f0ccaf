/*
 * Checks how ConfigService fetches a bot's settings from the test backend and applies them. One
 * successful fetch has several effects: it sets the static config, replaces the API theme,
 * rewrites the translation file that localizedText reads, and can publish a maintenance alert. The
 * tests serve a settings document, wait for the fetch and inspect those results. Because they are
 * shared by the whole process, the fixture starts from a fresh run state and deletes the saved
 * file first.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "tests/api/ApiTestSupport.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/URL.hpp"
#include "tests/support/FreshRunState.hpp"

namespace talvik::test {
namespace {

using json = nlohmann::json;
using Key = LocalizationKey;

// value() throws if the fixture cannot be read, so a missing file fails the test instead of
// parsing as empty settings.
json fixture(const std::string& name) {
  auto text = platform::readWholeFile(std::string(TALVIK_SOURCE_DIR) + "/tests/support/fixtures/" + name);
  return json::parse(text.value());
}

// The text must be a valid colour, as the parsed result is dereferenced without a check.
ui::Color hex(const char* text) { return *colorFromHexString(std::string(text)); }

class ConfigServiceTest : public BackendTest {
protected:
  // Declared before service_, so the fresh state is in place when the service is made and is torn
  // down after the service is released.
  talvik::testing::FreshRunState freshRun_;

  void SetUp() override {
    BackendTest::SetUp();
    // A file left by an earlier test would otherwise supply its texts here. Removing a file that
    // does not exist is not an error.
    std::filesystem::remove(ConfigService::configFileURL());
  }

  // The key is encoded because it becomes part of the control path, where a slash in it would
  // split the segment.
  void serve(const json& settings, const std::string& botKey = "test-bot") {
    backend().control("PUT", "settings/" + platform::percentEncodeQueryValue(botKey), settings);
  }

  std::shared_ptr<ConfigService> service_ = ConfigService::make();
};

// Colours missing from the document get defaults, and the file still lists all 33 keys, with no
// localizations. localizedText then answers with the built-in text.
TEST_F(ConfigServiceTest, TheSmallestSettingsApplyDefaults) {
  serve(fixture("settings-minimal.json"));
  auto fetched = waitFor(service_->fetchConfig("test-bot"));
  ASSERT_TRUE(fetched.fulfilled());
  EXPECT_EQ(fetched.value->settingsId, "42");
  EXPECT_TRUE(fetched.value->languages.empty());
  ASSERT_TRUE(ConfigService::config());
  EXPECT_EQ(ConfigService::config()->settings.name, "Support bot");

  auto request = backend().requests("settings").at(0);
  EXPECT_EQ(request.at("path"), "/settings/test-bot.json");
  EXPECT_EQ(request.at("headers").at("talvik-chat-client"), "ios");

  auto theme = ThemeManager::shared()->currentTheme();
  EXPECT_EQ(theme, ThemeManager::shared()->apiTheme());
  EXPECT_EQ(theme->navBarBackground(), hex("#445265"));
  EXPECT_EQ(theme->userMessageBackground(), hex("#0069FF"));
  EXPECT_FALSE(theme->buttonOutline().has_value()) << "unlike the built-in theme";
  EXPECT_EQ(theme->buttonSelectedBackground(), hex("#000000").withAlpha(0.18));

  auto file =
      platform::coding::decodeJSON<LocalizationFile>(platform::readWholeFile(ConfigService::configFileURL()).value());
  ASSERT_EQ(file.values.size(), 33u);
  EXPECT_EQ(file.values.front().key, Key::cancelButton);
  EXPECT_EQ(file.values.back().key, Key::userEndHandoverModalDescriptionText);
  for (const auto& value : file.values) EXPECT_TRUE(value.localizations.empty());
  EXPECT_EQ(localizedText(Key::placeholder), "Ask me a question\u2026");
}

TEST_F(ConfigServiceTest, AFullDocumentGivesItsColoursTextsLanguagesAndAlert) {
  std::shared_ptr<const MaintenanceAlert> published;
  // Subscribed before the fetch so that the alert is caught when published; the named variable
  // keeps the subscription for the whole test.
  auto subscription = LifecycleVars::maintenanceAlert().sink([&](const auto& alert) { published = alert; });
  serve(fixture("settings-full.json"));
  auto fetched = waitFor(service_->fetchConfig("test-bot"));
  ASSERT_TRUE(fetched.fulfilled());

  ASSERT_EQ(fetched.value->languages.size(), 2u) << "from supported_languages";
  EXPECT_EQ(fetched.value->languages[1], (Language{"fi", "Suomi", std::string("Finnish"), true, false, true}));

  auto theme = ThemeManager::shared()->currentTheme();
  EXPECT_EQ(theme->background(), hex("#142434"));
  EXPECT_EQ(theme->navBarBackground(), hex("#152535"));
  EXPECT_EQ(theme->navBarText(), hex("#162636"));
  EXPECT_EQ(theme->botMessageText(), hex("#1C2C3C"));
  EXPECT_EQ(theme->userMessageText(), hex("#1A2A3A"));
  EXPECT_EQ(theme->buttonOutline(), hex("#1D2D3D"));
  EXPECT_EQ(theme->inputCursor(), hex("#000000"));
  EXPECT_EQ(theme->maintenanceHeaderBackground(), hex("#F9EF94"));

  EXPECT_EQ(localizedText(Key::cancelButton, "fi"), "fi: cancel_button");
  EXPECT_EQ(localizedText(Key::cancelButton, "en"), "Cancel button");
  EXPECT_EQ(localizedText(Key::cancelButton, "de"), "Cancel") << "no second try in English";
  EXPECT_EQ(localizedText(Key::linkText, "en"), "") << "maintenance texts are never written";
  // Without an explicit language the lookup follows the session's, and falls back to English once
  // that is reset.
  session_->language = "fi";
  EXPECT_EQ(localizedText(Key::cancelButton), "fi: cancel_button");
  session_->language.reset();
  EXPECT_EQ(localizedText(Key::cancelButton), "Cancel button") << "English without a chat language";

  ASSERT_TRUE(published);
  EXPECT_EQ(published->alertEnabled, true);
}

// The translation file must file every remote text under its own key.
TEST_F(ConfigServiceTest, EachRemoteTextIsSavedUnderItsOwnKey) {
  serve(fixture("settings-full.json"));
  ASSERT_TRUE(waitFor(service_->fetchConfig("test-bot")).fulfilled());
  for (auto key : allLocalizationKeys()) {
    // Rebuilds the remote name from the local one: a name spelled cancelButton becomes
    // cancel_button. The two selector buttons also take an ios_ prefix. Comparing against "fi: "
    // plus that name exposes two keys whose texts were swapped.
    std::string remoteName = key == Key::fileSelectorButton || key == Key::photoSelectorButton ? "ios_" : "";
    for (char c : jsonName(key)) {
      if (std::isupper(static_cast<unsigned char>(c))) remoteName += '_';
      remoteName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const bool fromTheNotice = key == Key::linkText || key == Key::linkLocation || key == Key::textContent;
    EXPECT_EQ(localizedText(key, "fi"), fromTheNotice ? "" : "fi: " + remoteName) << jsonName(key);
  }
}

// The space becomes %20 and the slashes %2F, while the dots stay. Unencoded, "/../" would make the
// key climb out of its place in the path.
TEST_F(ConfigServiceTest, TheBotKeyStaysOnePathSegment) {
  serve(fixture("settings-minimal.json"), "odd key/../x");
  ASSERT_TRUE(waitFor(service_->fetchConfig("odd key/../x")).fulfilled());
  EXPECT_EQ(backend().requests("settings").at(0).at("path"), "/settings/odd%20key%2F..%2Fx.json");
}

// With a resource directory that does not exist, both the settings fetch and connect must reject
// before anything reaches the backend.
TEST_F(ConfigServiceTest, ASettingsHostMissingFromTheConfigurationIsAnInvalidURL) {
  BackendConfig withoutHost(backend().port());
  ResourceBundle::setDirectory(std::filesystem::temp_directory_path() / "talvik-no-such-resources");
  EXPECT_EQ(waitFor(service_->fetchConfig("test-bot")).sdkError(), TalvikSDKError::Case::invalidURL);
  EXPECT_EQ(waitFor(ChatAPI::connect()).sdkError(), TalvikSDKError::Case::invalidURL);
  EXPECT_TRUE(backend().control("GET", "requests").at("requests").empty());
}

// The older list keeps its order and drops entries whose flag is false, here sv. Once
// supportedLanguages is set it wins outright: an empty list gives no languages, although
// settings.languages still has three.
TEST_F(ConfigServiceTest, LanguagesComeFromSupportedLanguagesWhenPresentEvenEmpty) {
  SettingsDTO settings;
  settings.languages = {{"en", "English", true}, {"sv", "Svenska", false}, {"fi", "Suomi", true}};
  EXPECT_EQ(ConfigService::languages(settings),
            (std::vector<Language>{{"en", "English", std::nullopt, true, false, false},
                                   {"fi", "Suomi", std::nullopt, true, false, false}}));
  settings.supportedLanguages = std::vector<SupportedLanguageDTO>{};
  EXPECT_TRUE(ConfigService::languages(settings).empty());
}

// Applies a good document, then fails twice: once by status, once with an id that does not decode.
// Config, file and theme must all stay as the good fetch left them.
TEST_F(ConfigServiceTest, AFailedFetchAppliesNothing) {
  serve(fixture("settings-full.json"));
  ASSERT_TRUE(waitFor(service_->fetchConfig("test-bot")).fulfilled());
  auto file = platform::readWholeFile(ConfigService::configFileURL());
  auto theme = ThemeManager::shared()->currentTheme();

  backend().fail("settings", 503);
  EXPECT_EQ(waitFor(service_->fetchConfig("test-bot")).httpStatus(), 503);
  serve(json{{"settings", {{"id", "not a number"}}}, {"style", json::object()}, {"text", json::object()}});
  auto undecodable = waitFor(service_->fetchConfig("test-bot"));
  ASSERT_TRUE(undecodable.error);
  EXPECT_TRUE(undecodable.error->is<platform::coding::CodingError>());

  EXPECT_EQ(ConfigService::config()->settings.name, fixture("settings-full.json")["settings"]["name"]);
  EXPECT_EQ(platform::readWholeFile(ConfigService::configFileURL()), file);
  EXPECT_EQ(ThemeManager::shared()->currentTheme(), theme);
}

// The pending fetch must not keep the service alive. Once the fixture lets go, the late answer
// still settles the promise, with a generic error rather than leaving the caller waiting, and no
// config is set.
TEST_F(ConfigServiceTest, AServiceGoneBeforeTheAnswerAppliesNothing) {
  serve(fixture("settings-minimal.json"));
  // The answer must come after the release, however quickly the request goes out.
  backend().control("POST", "fail", json{{"endpoint", "settings"}, {"delayMs", 300}});
  auto pending = service_->fetchConfig("test-bot");
  service_.reset();
  auto outcome = waitFor(pending);
  ASSERT_EQ(outcome.sdkError(), TalvikSDKError::Case::generic);
  EXPECT_EQ(outcome.error->as<TalvikSDKError>()->text(), "self not available");
  EXPECT_FALSE(ConfigService::config());
}

// Texts are not merged across calls. After the second apply, English cancelButton is the built-in
// "Cancel" rather than "Stop", and the placeholder is back to its default.
TEST_F(ConfigServiceTest, EveryApplicationRewritesTheWholeFile) {
  ConfigDTO first;
  first.text.cancelButton = PerLanguageText{{"en", "Stop"}};
  first.text.placeholder = PerLanguageText{{"en", "Type"}};
  ConfigDTO second;
  second.text.cancelButton = PerLanguageText{{"nb", "Avbryt"}};
  service_->apply(first);
  service_->apply(second);
  EXPECT_EQ(localizedText(Key::cancelButton, "nb"), "Avbryt");
  EXPECT_EQ(localizedText(Key::cancelButton, "en"), "Cancel");
  EXPECT_EQ(localizedText(Key::placeholder, "en"), "Ask me a question\u2026");
}

TEST_F(ConfigServiceTest, AReaderNeverSeesAHalfWrittenFile) {
  ConfigDTO a;
  ConfigDTO b;
  for (auto [config, text] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
    config->text.cancelButton = PerLanguageText{{"en", text}};
    // Long texts make a torn write likely to be seen.
    config->text.chatDeletedText = PerLanguageText{{"en", std::string(100000, text[0])}};
  }
  service_->apply(a);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Starts with b, since a is already in the file, and alternates from there, so successive
    // writes change the content. The reader may see either version but no mixture and no built-in
    // fallback.
    for (int i = 0; i < 40; ++i) service_->apply(i % 2 ? a : b);
    done = true;
  });
  int reads = 0;
  while (!done) {
    auto text = localizedText(Key::cancelButton, "en");
    ASSERT_TRUE(text == "A" || text == "B") << "read " << text;
    ++reads;
  }
  writer.join();
  // Guards against passing without a single read having taken place.
  EXPECT_GT(reads, 0);
  for (const auto& entry : std::filesystem::directory_iterator(ConfigService::configFileURL().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "talvik_config") << "no temporary file stays";
  }
}

// The settings still update the API theme, but the host's theme stays current. Only its background
// is set, and the other colours stay empty instead of being mixed in from the API theme.
TEST_F(ConfigServiceTest, TheHostsThemeStaysCurrentWhenSettingsArrive) {
  CustomTheme host(ThemeColors{.background = hex("#010203")});
  ThemeManager::shared()->setUserTheme(host);
  host.colors.background = hex("#FFFFFF");  // the manager keeps its own copy
  serve(fixture("settings-full.json"));
  ASSERT_TRUE(waitFor(service_->fetchConfig("test-bot")).fulfilled());
  auto current = ThemeManager::shared()->currentTheme();
  EXPECT_EQ(current->background(), hex("#010203"));
  EXPECT_FALSE(current->inputText().has_value()) << "an empty host colour is not filled from the settings";
  EXPECT_EQ(ThemeManager::shared()->apiTheme()->background(), hex("#142434"));
}

}  // namespace
}  // namespace talvik::test
