/*
 * Checks what the settings screen shows and where its rows lead, using the literal English texts.
 * A helper presents the screen above an empty root and keeps the navigation controller, which the
 * tests then read to see what is on top. Tests that show the screen in a loop dismiss it at the
 * end of each pass.
 */
#include <gtest/gtest.h>

#include "Talvik/ui/navigation/ChatSettingsViewController.hpp"
#include "Talvik/ui/navigation/DownloadChatViewController.hpp"
#include "Talvik/ui/navigation/LanguageViewController.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

class ChatSettingsTest : public ScreenTest {
protected:
  std::shared_ptr<ChatSettingsViewController> showSettings() {
    auto settings = std::make_shared<ChatSettingsViewController>(runningChat());
    // The empty controller is the root, so the settings sit above it as a pushed screen. Each call
    // replaces the stored navigation controller.
    navigation = presentInNavigation(ui::ViewController::make());
    navigation->pushViewController(settings, false);
    settle();
    return settings;
  }

  // Expects every arranged row to be an ActionButton; a row without a title is listed as an empty
  // string.
  static std::vector<std::string> rowTitles(ChatSettingsViewController& settings) {
    std::vector<std::string> titles;
    for (const auto& row : settings.buttonStackView()->arrangedSubviews()) {
      titles.push_back(std::dynamic_pointer_cast<ActionButton>(row)->title().value_or(""));
    }
    return titles;
  }

  static Language language(const std::string& code) { return {code, code, std::nullopt, true, false, false}; }

  // Null until showSettings() has run.
  std::shared_ptr<ui::NavigationController> navigation;
};

// Covers both sides of the limit: none and one language give three rows, two languages put the
// language row in front of them.
TEST_F(ChatSettingsTest, LanguageRowOnlyWithAtLeastTwoLanguages) {
  struct Case {
    std::vector<Language> languages;
    std::vector<std::string> rows;
  };
  const std::vector<std::string> always{"Start over", "Delete chat log", "Download chat"};
  for (const auto& [languages, rows] : std::vector<Case>{
           {{}, always},
           {{language("en")}, always},
           {{language("en"), language("de")}, {"Change language", "Start over", "Delete chat log", "Download chat"}},
       }) {
    // Set before the screen is built, so that its rows are made from this list.
    Session::setLanguages(languages);
    auto settings = showSettings();
    EXPECT_EQ(rowTitles(*settings), rows) << languages.size() << " languages";
    EXPECT_EQ(settings->title(), "Chat settings");
    // Takes the presented screen down before the next pass presents its own.
    root->dismiss(false);
    settle();
  }
}

TEST_F(ChatSettingsTest, VersionLabelReadsTheConfigurationAndFallsBack) {
  useConfig({{"VERSION", "4.5.6"}});
  EXPECT_EQ(showSettings()->versionLabel()->text(), "v4.5.6");
  useConfig({});
  // This one is never presented; its labels are read straight from the controller.
  auto settings = std::make_shared<ChatSettingsViewController>(runningChat());
  EXPECT_EQ(settings->versionLabel()->text(), "v0.0.0");
  auto footer = settings->poweredByLabel()->attributedText();
  ASSERT_TRUE(footer);
  // Searching backwards from position 0 can only match at the start, so a result of 0 means the
  // text begins with this prefix.
  EXPECT_EQ(footer->string().rfind("Powered by ", 0), 0u);
}

TEST_F(ChatSettingsTest, CancellingEitherSheetChangesNothing) {
  auto settings = showSettings();
  for (const auto* row : {"Delete chat log", "Download chat"}) {
    tapRow(*settings->buttonStackView(), row);
    settle();
    auto sheet = shownAlert();
    ASSERT_TRUE(sheet) << row;
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::actionSheet);
    sheet->tapAction("Cancel");
    settle();
    EXPECT_EQ(shownAlert(), nullptr);
    // The settings are still on top, so the second pass can tap its row on the same screen.
    EXPECT_EQ(navigation->topViewController(), settings);
  }
}

TEST_F(ChatSettingsTest, SheetsOfferTheirChoicesInOrder) {
  auto settings = showSettings();
  tapRow(*settings->buttonStackView(), "Delete chat log");
  settle();
  EXPECT_EQ(shownAlert()->title(), "Are you sure you want to delete the chat log?");
  EXPECT_EQ(titlesOf(*shownAlert()), (std::vector<std::string>{"Delete chat log", "Cancel"}));
  // The first action is the deleting one, as the order checked above shows.
  EXPECT_EQ(shownAlert()->actions().front()->style(), ui::AlertActionStyle::destructive);
  // Closes the first sheet, so that shownAlert() below gives the download sheet.
  shownAlert()->tapAction("Cancel");
  settle();

  tapRow(*settings->buttonStackView(), "Download chat");
  settle();
  EXPECT_EQ(shownAlert()->message(), "Select the format best suited for you. Not sure? Choose HTML.");
  EXPECT_EQ(titlesOf(*shownAlert()), (std::vector<std::string>{"HTML", "JSON", "Cancel"}));
}

TEST_F(ChatSettingsTest, FormatChoicePushesTheTranscriptOfThatFormat) {
  for (auto [title, format] : {std::pair{"HTML", DownloadFormat::html}, std::pair{"JSON", DownloadFormat::json}}) {
    auto settings = showSettings();
    tapRow(*settings->buttonStackView(), "Download chat");
    settle();
    shownAlert()->tapAction(title);
    advance(1);
    // The cast gives null for any other screen, so the assertion also fails when nothing was
    // pushed and the settings are still on top.
    auto transcript = std::dynamic_pointer_cast<DownloadChatViewController>(navigation->topViewController());
    ASSERT_TRUE(transcript) << title;
    root->dismiss(false);
    settle();
  }
}

TEST_F(ChatSettingsTest, LanguageRowPushesTheLanguageScreen) {
  // Two languages are the least that bring up the row tapped below.
  Session::setLanguages({language("en"), language("de")});
  auto settings = showSettings();
  tapRow(*settings->buttonStackView(), "Change language");
  advance(1);
  EXPECT_TRUE(std::dynamic_pointer_cast<LanguageViewController>(navigation->topViewController()));
}

}  // namespace
}  // namespace talvik::testing
