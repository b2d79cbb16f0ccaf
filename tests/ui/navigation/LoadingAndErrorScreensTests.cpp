#include <gtest/gtest.h>

#include "Talvik/ui/navigation/ErrorViewController.hpp"
#include "Talvik/ui/navigation/LoadingViewController.hpp"
#include "platform/ui/screens/NavigationItem.hpp"
#include "tests/client/RunningChat.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"

namespace talvik::testing {
namespace {

using LoadingAndErrorScreenTest = ScreenTest;

TEST_F(LoadingAndErrorScreenTest, LoadingScreenCentresAnimatingDotsAndCloses) {
  auto screen = std::make_shared<LoadingViewController>();
  auto navigation = presentInNavigation(screen);
  settle();

  auto dots = screen->bubbleAnimationView();
  EXPECT_EQ(dots->superview(), screen->view());
  EXPECT_EQ(dots->bubbleSize, 12.0);
  EXPECT_FALSE(dots->isHidden());  // started on the next main-loop turn

  auto close = screen->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->title(), "Close");
  ASSERT_TRUE(close->image());
  EXPECT_TRUE(close->press());
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(LoadingAndErrorScreenTest, ErrorScreenShowsItsTextAndOneRetryHandler) {
  auto screen = std::make_shared<ErrorViewController>();
  presentInNavigation(screen);
  settle();

  EXPECT_EQ(screen->titleLabel()->text(), "Failed to start chat.");
  EXPECT_EQ(screen->retryButton()->title(), "Try again");
  EXPECT_EQ(screen->titleLabel()->superview(), screen->view());
  // A retry without a started client does nothing and does not crash.
  screen->retryButton()->sendActions(ui::ControlEvents::primaryActionTriggered);
  settle();

  screen->navigationItem()->rightBarButtonItem()->press();
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace talvik::testing

namespace talvik::testing {
namespace {

class ErrorScreenRetryTest : public BackendScreenTest {
protected:
  // A started chat whose settings failed to load.
  void startFailing() {
    backend.fail("settings", 500);
    TalvikChatClient::start("screens-bot");
    ASSERT_TRUE(runUntil([] { return TalvikChatClient::connectionState() == ChatConnectionState::failed; }));
  }

  void tapRetryUntilConnected(ErrorViewController& screen) {
    screen.retryButton()->sendActions(ui::ControlEvents::primaryActionTriggered);
    ASSERT_TRUE(runUntil([] { return TalvikChatClient::connectionState() == ChatConnectionState::connected; }));
    EXPECT_EQ(backend.requests("connect").size(), 1u);
  }
};

TEST_F(ErrorScreenRetryTest, TryAgainLoadsTheSettingsAndConnectsWhileTheScreenStays) {
  startFailing();
  auto screen = std::make_shared<ErrorViewController>();
  auto navigation = presentInNavigation(screen);
  tapRetryUntilConnected(*screen);
  EXPECT_EQ(root->presentedViewController(), navigation);
}

// A maker that has the chat hands the screen its client; the screen asks
// for it at the tap, so a later start is the one retried.
TEST_F(ErrorScreenRetryTest, AScreenHandedItsClientAsksForItAtTheTap) {
  int asks = 0;
  auto screen = std::make_shared<ErrorViewController>([&asks, chat = runningChat()] {
    ++asks;
    return chat.client();
  });
  presentInNavigation(screen);
  startFailing();
  EXPECT_EQ(asks, 0);
  tapRetryUntilConnected(*screen);
  EXPECT_EQ(asks, 1);
}

}  // namespace
}  // namespace talvik::testing
