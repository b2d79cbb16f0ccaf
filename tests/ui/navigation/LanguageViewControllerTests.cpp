/*
 * Checks the language list: which button is marked as current, when a tap asks for confirmation,
 * and how empty or duplicate lists are laid out. Languages and the current code live in the static
 * Session, so a test sets them there before the screen is built. Taps are sent to the buttons as
 * control events, and the outcome is read from the alert shown.
 */
#include <gtest/gtest.h>

#include "Talvik/ui/navigation/LanguageViewController.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

class LanguageScreenTest : public ScreenTest {
protected:
  // The list is stored first because the screen gets only the running chat and has no parameter
  // for languages.
  std::shared_ptr<LanguageViewController> showLanguages(std::vector<Language> languages) {
    Session::setLanguages(std::move(languages));
    auto screen = std::make_shared<LanguageViewController>(runningChat());
    presentInNavigation(screen);
    settle();
    return screen;
  }

  static Language language(const std::string& code, const std::string& name) {
    return {code, name, std::nullopt, true, false, false};
  }
};

// With no code set, English is marked. The marked button has the theme's background and no border;
// the others are white with a border of 1.
TEST_F(LanguageScreenTest, MarksTheCurrentLanguageEnglishWhenNoneIsSet) {
  auto theme = ThemeManager::shared()->currentTheme();
  for (auto [current, marked] :
       {std::pair{std::optional<std::string>{}, "en"}, std::pair{std::optional<std::string>{"de"}, "de"}}) {
    Session::setLanguageCode(current);
    auto screen = showLanguages({language("en", "English"), language("de", "Deutsch")});
    for (const auto& [code, button] : screen->languageButtons()) {
      if (code == marked) {
        EXPECT_EQ(button->backgroundColor(), theme->buttonBackground()) << code;
        EXPECT_EQ(button->layer()->borderWidth(), 0.0) << code;
      } else {
        EXPECT_EQ(button->backgroundColor(), ui::Color::white()) << code;
        EXPECT_EQ(button->layer()->borderWidth(), 1.0) << code;
      }
    }
    // Closes the screen so that the second round presents a new one with the other code.
    root->dismiss(false);
    settle();
  }
}

// No code is set here, so English is current and tapping it must not raise an alert.
TEST_F(LanguageScreenTest, TappingTheCurrentLanguageAsksNothing) {
  auto screen = showLanguages({language("en", "English"), language("de", "Deutsch")});
  screen->languageButtons().at("en")->sendActions(ui::ControlEvents::primaryActionTriggered);
  advance(1);
  EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(LanguageScreenTest, AnotherLanguageAsksForConfirmationAndCancelKeepsTheChat) {
  auto screen = showLanguages({language("en", "English"), language("de", "Deutsch")});
  screen->languageButtons().at("de")->sendActions(ui::ControlEvents::primaryActionTriggered);
  advance(1);
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Change language");
  EXPECT_EQ(alert->message(), "The chat will reset when you change the language: Deutsch");
  EXPECT_EQ(titlesOf(*alert), (std::vector<std::string>{"Cancel", "Confirm"}));
  alert->tapAction("Cancel");
  advance(1);
  // No loading overlay means that cancelling did not start the reset.
  EXPECT_EQ(Loader::shared().overlayView(), nullptr);
}

TEST_F(LanguageScreenTest, AnEmptyListShowsOnlyTheExplanation) {
  auto screen = showLanguages({});
  // The one remaining subview is the explanation label, which shares the stack with the language
  // buttons.
  ASSERT_EQ(screen->buttonStackView()->arrangedSubviews().size(), 1u);
  EXPECT_EQ(screen->buttonStackView()->arrangedSubviews().front(), screen->infoLabel());
  EXPECT_EQ(screen->poweredByLabel()->superview(), screen->view());
}

// The stack holds the label and both buttons, hence 3, while the map has one entry per code and
// the later button replaces the earlier one.
TEST_F(LanguageScreenTest, ADuplicateCodeKeepsBothButtonsButMapsTheLater) {
  auto screen = showLanguages({language("en", "English"), language("en", "English (UK)")});
  EXPECT_EQ(screen->buttonStackView()->arrangedSubviews().size(), 3u);
  EXPECT_EQ(screen->languageButtons().at("en")->title(), "English (UK)");
}

}  // namespace
}  // namespace talvik::testing
