/*
 * Pins down how hex text becomes a colour, which theme is current and which text a localization
 * key yields. The colour tests are plain calls. ThemeManagerTest works on the shared manager, so
 * the order of its setter calls is part of what it checks. LocalizedTextTest writes the
 * configuration file that localizedText() reads, and removes it around each test.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "tests/api/ApiTestSupport.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/TalvikTheme.hpp"
#include "tests/support/FreshRunState.hpp"

namespace talvik::test {
namespace {

using Key = LocalizationKey;

// Turns a channel of 0..255 into the 0..1 that ui::Color takes, so 128 becomes about 0.502.
constexpr double step = 1.0 / 255.0;

struct HexCase {
  std::optional<std::string> text;
  std::optional<std::array<int, 4>> rgba;  // 0..255
};

TEST(HexColorTest, ParsesByTrimmedLength) {
  // The digits left after trimming choose the format. Three are doubled, so F00 reads as FF0000;
  // six are red, green, blue; eight put alpha first, so 80FF0000 is red with alpha 128 and
  // FF000080 is opaque with blue 128. Other lengths give opaque black. Digits are read up to the
  // first bad one as a single number: 12GGGG yields 0x12, which falls into the blue byte.
  const HexCase cases[] = {
      {"#FFF", std::array{255, 255, 255, 255}},
      {"F00", std::array{255, 0, 0, 255}},
      {"FFFFFF", std::array{255, 255, 255, 255}},
      {"  #0069FF \n", std::array{0, 0x69, 0xFF, 255}},
      {"#80FF0000", std::array{255, 0, 0, 128}},
      {"#FF000080", std::array{0, 0, 0x80, 255}},
      {"#12345", std::array{0, 0, 0, 255}},
      {"#1234567", std::array{0, 0, 0, 255}},
      {"", std::array{0, 0, 0, 255}},
      {"#", std::array{0, 0, 0, 255}},
      {"#GGGGGG", std::array{0, 0, 0, 255}},
      {"#12GGGG", std::array{0, 0, 0x12, 255}},
      // Decoration outside ASCII: no-break spaces, curly quotes.
      {"\u00a0#0069FF\u00a0", std::array{0, 0x69, 0xFF, 255}},
      {"\u201c#80FF0000\u201d", std::array{255, 0, 0, 128}},
      {"\u2018F00\u2019", std::array{255, 0, 0, 255}},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto color = colorFromHexString(c.text);
    // Fatal, because both optionals are dereferenced below. Only absent text gives no colour;
    // empty or broken text gives black.
    ASSERT_EQ(color.has_value(), c.rgba.has_value()) << c.text.value_or("(absent)");
    if (!color) continue;
    auto [r, g, b, a] = *c.rgba;
    EXPECT_EQ(*color, ui::Color::rgba(r * step, g * step, b * step, a * step)) << *c.text;
  }
}

TEST(HexColorTest, LuminanceAndDistance) {
  auto hex = [](const char* text) { return *colorFromHexString(std::string(text)); };
  EXPECT_DOUBLE_EQ(relativeLuminance(hex("#FFFFFF")), 1.0);
  EXPECT_DOUBLE_EQ(relativeLuminance(hex("#000000")), 0.0);
  // Pure red and pure green show the bare channel weights, since a full channel is 1 after
  // linearisation.
  EXPECT_NEAR(relativeLuminance(hex("#FF0000")), 0.2126, 1e-9);
  EXPECT_NEAR(relativeLuminance(hex("#00FF00")), 0.7152, 1e-9);
  // Here the curve matters: green 0x69 is 105/255 = 0.412, about 0.1413 when linear. 0.7152 *
  // 0.1413 + 0.0722 for the full blue gives 0.1732.
  EXPECT_NEAR(relativeLuminance(hex("#0069FF")), 0.1732, 1e-4);

  auto blue = hex("#0069FF");
  EXPECT_TRUE(isSimilar(blue, blue, 0));
  // The limit is inclusive, so distance 0 passes a limit of 0 but not one of -1.
  EXPECT_FALSE(isSimilar(blue, blue, -1));
  // Distance is counted in 0..255 units: black to white is the square root of 3 * 255 * 255, about
  // 441.673, which lies between the two limits.
  EXPECT_TRUE(isSimilar(hex("#000000"), hex("#FFFFFF"), 441.68));
  EXPECT_FALSE(isSimilar(hex("#000000"), hex("#FFFFFF"), 441.67));
  EXPECT_TRUE(isSimilar(hex("#00000000"), hex("#FF000000"), 0)) << "alpha plays no part";
}

class ThemeManagerTest : public ::testing::Test {
protected:
  // Declared ahead of manager_, so it is built before the shared manager is fetched and destroyed
  // after that pointer is released.
  talvik::testing::FreshRunState freshRun_;
  std::shared_ptr<ThemeManager> manager_ = ThemeManager::shared();
};

TEST_F(ThemeManagerTest, TheBuiltInThemeIsCurrentUntilAnotherArrives) {
  auto theme = manager_->currentTheme();
  ASSERT_TRUE(std::dynamic_pointer_cast<const TalvikTheme>(theme));
  // These roles borrow the colour of another role, so a new background has to carry over to the
  // button, the navigation bar text and the user's message text.
  EXPECT_EQ(theme->buttonBackground(), theme->background());
  EXPECT_EQ(theme->navBarText(), theme->background());
  EXPECT_EQ(theme->userMessageText(), theme->background());
  EXPECT_EQ(theme->inputCursor(), theme->buttonText());
  EXPECT_EQ(theme->buttonOutline(), ui::Color::rgba(0, 0, 0, 0.08));
  EXPECT_EQ(theme->defaultShadow(), ui::Color::black().withAlpha(0.08));
  EXPECT_EQ(theme->userMessageBackground(), *colorFromHexString(std::string("#0069FF")));
}

TEST_F(ThemeManagerTest, TheHostsThemeWinsWholeOverTheSettingsTheme) {
  auto api = std::make_shared<const CustomTheme>(ConfigService::theme(StyleDTO{}));
  manager_->setApiTheme(api);
  // Compares pointers: the manager hands out the very object it was given.
  EXPECT_EQ(manager_->currentTheme(), api);

  CustomTheme host(ThemeColors{.background = ui::Color::white()});
  manager_->setUserTheme(host);
  EXPECT_EQ(manager_->currentTheme()->background(), ui::Color::white());
  // The host set only a background. Its missing input text colour stays empty and is not filled in
  // from the settings theme.
  EXPECT_FALSE(manager_->currentTheme()->inputText().has_value());

  // A settings theme that arrives later must not displace the host's.
  manager_->setApiTheme(std::make_shared<const CustomTheme>());
  EXPECT_EQ(manager_->currentTheme()->background(), ui::Color::white());

  // Sets the current theme directly and leaves the host's theme stored, which is why recomputing
  // brings the white background back.
  manager_->setCurrentTheme(api);
  EXPECT_EQ(manager_->currentTheme(), api) << "until the next recomputation";
  manager_->updateCurrentTheme();
  EXPECT_EQ(manager_->currentTheme()->background(), ui::Color::white());
}

TEST(LocalizationKeyTest, BuiltInTexts) {
  // A new key has to raise this number.
  EXPECT_EQ(allLocalizationKeys().size(), 36u);
  EXPECT_EQ(defaultText(Key::cancelButton), "Cancel");
  EXPECT_EQ(defaultText(Key::settingsButton), defaultText(Key::settingsHeader));
  EXPECT_EQ(defaultText(Key::handoverQueueText), defaultText(Key::takeoverQueueText));
  EXPECT_EQ(defaultText(Key::handoverQueueLink), "Leave queue");
  // The leading space belongs to the text.
  EXPECT_EQ(defaultText(Key::agentLeftText), " An agent has left the conversation.");
  EXPECT_EQ(defaultText(Key::uploadFileFailed), "Failed to upload\nTry again");
  EXPECT_EQ(defaultText(Key::placeholder), "Ask me a question\xE2\x80\xA6");
  EXPECT_EQ(defaultText(Key::linkText), "");
  // The way from key to JSON name and back also catches two keys sharing a name, as one of them
  // would come back as the other.
  for (auto key : allLocalizationKeys()) EXPECT_EQ(localizationKeyNamed(jsonName(key)), key);
}

// Decodes one entry of the file format.
LocalizationText decodeEntry(const std::string& text) { return platform::coding::decodeJSON<LocalizationText>(text); }

TEST(LocalizationKeyTest, KeyObjectsNeedExactlyOneKnownMemberHoldingAnObject) {
  // Unknown members beside the known one are skipped, whatever they hold, and so is the content of
  // the known member's object.
  EXPECT_EQ(decodeEntry(R"({"key": {"placeholder": {}, "other": 1}, "localizations": {}})").key, Key::placeholder);
  EXPECT_EQ(decodeEntry(R"({"key": {"deleteText": {"ignored": true}}, "localizations": {}})").key, Key::deleteText);
  // In order: two known members, none, a known member holding a string, a translation that is a
  // number, and no key at all.
  for (const char* bad :
       {R"({"key": {"placeholder": {}, "deleteText": {}}, "localizations": {}})", R"({"key": {}, "localizations": {}})",
        R"({"key": {"placeholder": "x"}, "localizations": {}})",
        R"({"key": {"placeholder": {}}, "localizations": {"en": 1}})", R"({"localizations": {}})"}) {
    EXPECT_THROW(decodeEntry(bad), platform::coding::CodingError) << bad;
  }
  // The loop above already requires this entry to throw; here only the kind and the reason are of
  // interest.
  try {
    decodeEntry(R"({"key": {}, "localizations": {}})");
  } catch (const platform::coding::CodingError& error) {
    EXPECT_EQ(error.kind(), platform::coding::CodingError::Kind::typeMismatch);
    EXPECT_EQ(error.reason(), "Invalid number of keys found, expected one.");
  }

  LocalizationText entry{Key::placeholder, {{"en", "Type"}, {"fi", "Kirjoita"}}};
  auto text = platform::coding::encodeJSON(entry);
  // Compared as parsed JSON, so spacing and member order play no part.
  EXPECT_EQ(nlohmann::json::parse(text)["key"], nlohmann::json::parse(R"({"placeholder": {}})"));
  EXPECT_EQ(decodeEntry(text), entry);
}

class LocalizedTextTest : public ::testing::Test {
protected:
  // Also clears what an interrupted run left behind; removing a file that does not exist is no
  // error.
  void SetUp() override { std::filesystem::remove(ConfigService::configFileURL()); }
  void TearDown() override { std::filesystem::remove(ConfigService::configFileURL()); }
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // next lookup.
  void writeFile(const std::string& text) { std::ofstream(ConfigService::configFileURL()) << text; }
};

TEST_F(LocalizedTextTest, MissingOrBrokenFilesGiveTheBuiltInTexts) {
  EXPECT_EQ(localizedText(Key::cancelButton), "Cancel");
  EXPECT_EQ(localizedText(Key::linkText), "");

  writeFile(R"({"values": [{"key": {"cancelButton": {}}, "localizations": {"en": "Stop", "nb": "Avbryt"}}]})");
  EXPECT_EQ(localizedText(Key::cancelButton, "nb"), "Avbryt");
  // A language missing from the entry falls back to the built-in text, not to the file's English
  // "Stop". Only a lookup without a language gives "Stop" below.
  EXPECT_EQ(localizedText(Key::cancelButton, "de"), "Cancel");
  EXPECT_EQ(localizedText(Key::cancelButton), "Stop");
  EXPECT_EQ(localizedText(Key::deleteButton, "en"), "Delete chat log");

  // The first entry is valid and the second holds a number for a text. "Stop" would mean that
  // entries are decoded one by one, or that the earlier file is still remembered.
  writeFile(R"({"values": [{"key": {"cancelButton": {}}, "localizations": {"en": "Stop"}},
                           {"key": {"deleteButton": {}}, "localizations": {"en": 3}}]})");
  EXPECT_EQ(localizedText(Key::cancelButton, "en"), "Cancel") << "one bad entry spoils the file";
}

}  // namespace
}  // namespace talvik::test
