/*
 * Drives the restart, delete and language rows of the settings against the dev backend. Each
 * outcome is judged from several sides: the screens left on the stack, the connection state and
 * the requests the backend recorded. The tests start a chat first, put the settings above it, and
 * then run the loop until a condition holds. Two of them make an endpoint answer 500 and check
 * that the user stays where they were.
 */
#include <gtest/gtest.h>

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "Talvik/ui/navigation/ChatSettingsViewController.hpp"
#include "Talvik/ui/navigation/LanguageViewController.hpp"
#include "Talvik/ui/navigation/TalvikChatNavigationController.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

// The settings rows that act on the conversation, driven through the
// screens against the dev backend (whose settings carry their own texts).
class SettingsFlowTest : public BackendScreenTest {
protected:
  // Pushes the settings straight onto the presented chat, so startAndDisplay() must have run
  // before.
  std::shared_ptr<ChatSettingsViewController> openSettings() {
    auto chat = presentedChat();
    auto settings = std::make_shared<ChatSettingsViewController>(runningChat());
    chat->pushViewController(settings, false);
    // The condition is never true, so this simply runs the loop for 0.1 s and the result is
    // ignored.
    runUntil([] { return false; }, 0.1);
    return settings;
  }

  // Runs until `done`, failing when the chat leaves the screen meanwhile.
  bool runKeepingTheChat(const std::function<bool()>& done) {
    bool dismissed = false;
    // A dismissal ends the wait at once instead of running into the timeout, and `done` is no
    // longer asked after it.
    bool finished = runUntil([&] {
      dismissed = dismissed || presentedChat() == nullptr;
      return dismissed || done();
    });
    EXPECT_FALSE(dismissed) << "the chat left the screen";
    // The wait also finishes on a dismissal, so `finished` alone does not mean that `done` held.
    return finished && !dismissed;
  }

  // With the settings pushed the stack holds two controllers, so this stays false until they are
  // popped again.
  bool chatScreenOnTop() const {
    auto chat = presentedChat();
    return chat && chat->viewControllers().size() == 1 &&
           std::dynamic_pointer_cast<ChatViewController>(chat->topViewController());
  }
};

TEST_F(SettingsFlowTest, StartOverRestartsUnderTheSameChatAndReturnsToItsScreen) {
  startAndDisplay();
  auto chat = presentedChat();
  auto firstConnects = backend.requests("connect").size();
  auto settings = openSettings();
  // Taken right before the tap, so that the slice below holds only the states of the restart.
  auto statesBefore = observedStates().size();

  tapRow(*settings->buttonStackView(), localizedText(LocalizationKey::startOverButton));
  // All three conditions are needed: the old conversation is still connected when the tap happens,
  // and the request count alone says nothing about the answer or the screen.
  ASSERT_TRUE(runKeepingTheChat([&] {
    return backend.requests("connect").size() == firstConnects + 1 &&
           TalvikChatClient::connectionState() == ChatConnectionState::connected && chatScreenOnTop();
  }));

  // The same navigation controller object is still presented; the restart did not put up a new
  // one.
  EXPECT_EQ(presentedChat(), chat);
  auto observed = observedStates();
  std::vector<ChatConnectionState> restart(observed.begin() + static_cast<long>(statesBefore), observed.end());
  // The comparison is exact, so a repeated or an extra state fails as well.
  EXPECT_EQ(restart,
            (std::vector<ChatConnectionState>{ChatConnectionState::disconnected, ChatConnectionState::connecting,
                                              ChatConnectionState::connected}));
  EXPECT_EQ(backend.requests("user_left").size(), 1u);
}

TEST_F(SettingsFlowTest, DeletingTheChatLogEndsTheChatAndClosesIt) {
  startAndDisplay();
  auto settings = openSettings();
  tapRow(*settings->buttonStackView(), localizedText(LocalizationKey::deleteButton));
  ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
  // The row and the sheet's confirming action carry the same text; this second tap is the one that
  // confirms.
  shownAlert()->tapAction(localizedText(LocalizationKey::deleteButton));

  ASSERT_TRUE(runUntil([this] { return presentedChat() == nullptr; }));
  EXPECT_EQ(backend.requests("privacy/delete").size(), 1u);
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  // Deleting ends the chat without the user_left request that starting over sends.
  EXPECT_TRUE(backend.requests("user_left").empty());
}

TEST_F(SettingsFlowTest, AFailedDeleteLeavesTheChatAndItsSettings) {
  startAndDisplay();
  backend.fail("privacy/delete", 500);
  auto settings = openSettings();
  tapRow(*settings->buttonStackView(), localizedText(LocalizationKey::deleteButton));
  ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
  shownAlert()->tapAction(localizedText(LocalizationKey::deleteButton));

  ASSERT_TRUE(runUntil([this] { return backend.requests("privacy/delete").size() == 1u; }));
  // The recorded request only proves that the backend was asked. The extra 0.5 s lets the failed
  // answer reach the client, so a wrong dismissal would show below.
  runUntil([] { return false; }, 0.5);
  ASSERT_TRUE(presentedChat());
  EXPECT_EQ(presentedChat()->topViewController(), settings);
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
}

TEST_F(SettingsFlowTest, ChangingTheLanguageRestartsInItBehindTheLoaderAndReturnsToTheChat) {
  startAndDisplay();
  auto settings = openSettings();
  tapRow(*settings->buttonStackView(), localizedText(LocalizationKey::changeLanguageButton));
  ASSERT_TRUE(runUntil([this] {
    return std::dynamic_pointer_cast<LanguageViewController>(presentedChat()->topViewController()) != nullptr;
  }));
  auto languages = std::dynamic_pointer_cast<LanguageViewController>(presentedChat()->topViewController());
  languages->languageButtons().at("de")->sendActions(ui::ControlEvents::primaryActionTriggered);
  ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
  shownAlert()->tapAction(localizedText(LocalizationKey::confirmActionButton));

  // Waited for before the restart is awaited, since the loader may be gone once the chat is back.
  ASSERT_TRUE(runUntil([] { return Loader::shared().overlayView() != nullptr; }));
  ASSERT_TRUE(runKeepingTheChat(
      [this] { return chatScreenOnTop() && TalvikChatClient::connectionState() == ChatConnectionState::connected; }));
  // The last connect is the restart's; the first one came from starting the chat.
  auto connect = backend.requests("connect").back();
  EXPECT_NE(connect["query"].dump().find("\"language_code\",\"de\""), std::string::npos) << connect["query"].dump();
  EXPECT_EQ(Session::languageCode(), "de");
  // The result is ignored because the expectation below reports a loader that stays.
  runUntil([] { return Loader::shared().overlayView() == nullptr; }, 2.0);
  EXPECT_EQ(Loader::shared().overlayView(), nullptr);
}

TEST_F(SettingsFlowTest, AFailedLanguageChangeSaysSoAndStaysOnTheLanguageScreen) {
  startAndDisplay();
  auto settings = openSettings();
  auto languages = std::make_shared<LanguageViewController>(runningChat());
  presentedChat()->pushViewController(languages, false);
  runUntil([] { return false; }, 0.1);
  // Set only after the chat has started, so the failure hits the restart and not the first
  // connect.
  backend.fail("connect", 500);

  // Called directly, without the button and its confirmation, so the alert that appears next is
  // the one about the failure.
  languages->changeLanguage(Session::languages().back());
  ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
  EXPECT_EQ(shownAlert()->title(), localizedText(LocalizationKey::changeLanguageButton));
  EXPECT_EQ(shownAlert()->message(), localizedText(LocalizationKey::uploadFileFailed));
  EXPECT_EQ(titlesOf(*shownAlert()), std::vector<std::string>{localizedText(LocalizationKey::confirmActionButton)});
  EXPECT_EQ(presentedChat()->topViewController(), languages);
  runUntil([] { return Loader::shared().overlayView() == nullptr; }, 2.0);
  EXPECT_EQ(Loader::shared().overlayView(), nullptr);
}

}  // namespace
}  // namespace talvik::testing
