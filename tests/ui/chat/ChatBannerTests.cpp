/*
 * Checks which banners and covers the chat screen shows as connection state, network, maintenance
 * and hand-over change. Tests either send values on the session's shared subjects or call the
 * screen's own methods, then advance the clock and read the views, the console and the recorded
 * feedback requests. What the screen shows can depend on the state before as well as the new one,
 * so the order of the sends and of the table rows matters.
 */
#include <gtest/gtest.h>

#include "ChatScreenTestSupport.hpp"

namespace talvik::testing {
namespace {

// The screen is shown in the constructor, so it is already up when a test sends its first value.
class ChatBannerTest : public ChatScreenTest {
protected:
  ChatBannerTest() { showScreen(); }

  // Asks the banner for its own decision instead of looking at a view's hidden flag.
  bool shown(const StatusBarProtocol& banner) const { return banner.shouldBeVisible(); }

  // A hand-over that started, followed by `after` messages.
  void conversationWithTakeover(int after) {
    // The start message sits at position 1, behind one ordinary message that must not count as
    // following it. With after = 3, agent0 to agent2 come next, numbered 2, 3 and 4.
    auto fields = messageFields("takeover-start", 1);
    fields.systemDialogueCategory = SystemDialogueCategoryType::takeover;
    fields.systemDialogueMessageType = SystemDialogueMessageType::start;
    MessageList list{chatText("before", 0, "hello"), ChatMessage::make(std::move(fields))};
    for (int i = 0; i < after; ++i) list.push_back(chatText("agent" + std::to_string(i), 2 + i, "agent says"));
    Session::submit(MessageOperation::replace(list));
    // Gives the submitted list time to reach the screen before a test ends the hand-over.
    advance(0.3);
  }
};

// A chat's state is disconnected from the client's start on, while its
// settings load: only an attempt that failed, or the loss of an open
// conversation, is a failure to report.
TEST_F(ChatBannerTest, AScreenShownBeforeTheFirstConnectionAttemptReportsNoFailure) {
  // Both preconditions matter: the same disconnected state with an open conversation would be
  // reported as a lost connection.
  ASSERT_EQ(Session::connectionState().value(), ChatConnectionState::disconnected);
  ASSERT_FALSE(Session::hasConnection().value());
  EXPECT_FALSE(shown(*screen->connectionErrorView()));
  EXPECT_FALSE(screen->loadingView()->isHidden()) << "the cover stays until the chat connects or fails";

  Session::connectionState().send(ChatConnectionState::connecting);
  advance(0.1);
  EXPECT_FALSE(shown(*screen->connectionErrorView()));
  Session::connectionState().send(ChatConnectionState::failed);
  advance(0.1);
  EXPECT_TRUE(shown(*screen->connectionErrorView())) << "the first attempt failed";
  EXPECT_TRUE(screen->loadingView()->isHidden());
}

TEST_F(ChatBannerTest, TheConnectionStateDecidesTheCoverAndTheBanners) {
  struct Case {
    const char* name;
    ChatConnectionState state;
    bool conversationOpen;
    bool cover;
    bool connectionError;
  };
  // The rows share one screen and build on each other, so they must not be reordered. Disconnected
  // occurs four times: after none the cover stays, after connecting it goes, with an open
  // conversation the error banner shows, and after conversationEnded neither appears.
  const std::vector<Case> cases{
      {"connected", ChatConnectionState::connected, true, false, false},
      {"failed", ChatConnectionState::failed, false, false, true},
      {"none", ChatConnectionState::none, false, true, false},
      {"no conversation yet, the cover stays", ChatConnectionState::disconnected, false, true, false},
      {"connecting", ChatConnectionState::connecting, false, true, false},
      {"the chat ended while connecting, the cover goes", ChatConnectionState::disconnected, false, false, false},
      {"an open conversation dropped", ChatConnectionState::disconnected, true, false, true},
      {"conversation ended", ChatConnectionState::conversationEnded, false, false, false},
      {"no conversation any more, the table stays", ChatConnectionState::disconnected, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Raises the offline banner anew for each state; without this, the check that it is hidden
    // would prove nothing after the first row.
    screen->setNoInternetViewVisible(true);
    console.clear();
    // Sent before the state, because what disconnected means depends on whether a conversation is
    // open at that moment.
    Session::hasConnection().send(c.conversationOpen);
    Session::connectionState().send(c.state);
    // Goes 0.1 past minimumVisibleTime, so a hide that was put off for that long has taken effect
    // before the checks.
    advance(NoInternetView::minimumVisibleTime + 0.1);
    EXPECT_EQ(consoleCount("ChatViewController: Connection state changed to: " + std::string(caseName(c.state))), 1);
    EXPECT_EQ(screen->loadingView()->isHidden(), !c.cover);
    EXPECT_EQ(shown(*screen->connectionErrorView()), c.connectionError);
    EXPECT_FALSE(shown(*screen->noInternetView())) << "every state hides the offline banner";
    EXPECT_FALSE(screen->tableView()->isHidden()) << "the table stays once it was shown";
  }
}

TEST_F(ChatBannerTest, TheOfflineAndMaintenanceBannersFollowThePresenter) {
  screen->setNoInternetViewVisible(true);
  EXPECT_TRUE(shown(*screen->noInternetView()));
  EXPECT_EQ(consoleCount("ChatViewController: setNoInternetViewVisible(true)"), 1);
  EXPECT_EQ(consoleCount("ChatViewController: Showing NoInternetView"), 1);
  screen->setNoInternetViewVisible(false);
  EXPECT_EQ(consoleCount("ChatViewController: Hiding NoInternetView"), 1);

  auto notice = std::make_shared<MaintenanceAlert>();
  notice->alertEnabled = true;
  notice->textContent = PerLanguageText{{"en", "Back at noon."}};
  screen->setMaintenanceModeVisible(true, notice);
  EXPECT_TRUE(shown(*screen->maintenanceModeView()));
  screen->setMaintenanceModeVisible(false, nullptr);
  EXPECT_FALSE(shown(*screen->maintenanceModeView()));
  // Hiding passed no model and showing passes none either, so the notice must have survived both
  // calls.
  screen->setMaintenanceModeVisible(true, nullptr);
  EXPECT_TRUE(shown(*screen->maintenanceModeView()));
  EXPECT_EQ(screen->maintenanceModeView()->model, notice) << "no model keeps the previous content";
}

TEST_F(ChatBannerTest, TheHandoverBannerFollowsThePresenterAndOnlyStartOnTheSharedSubject) {
  struct Case {
    const char* name;
    bool fromPresenter;
    HandoverState state;
    bool before;
    bool after;
  };
  // The same state can act differently by route: requested shows the banner when it comes from the
  // presenter and does nothing on the subject. The hiding rows start with the banner up, since it
  // would otherwise be down already.
  const std::vector<Case> cases{
      {"requested from the presenter shows", true, HandoverState::requested, false, true},
      {"none from the presenter hides", true, HandoverState::none, true, false},
      {"requested on the subject changes nothing", false, HandoverState::requested, false, false},
      {"started on the subject shows", false, HandoverState::started, false, true},
      {"ended on the subject hides", false, HandoverState::ended, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& manager = *screen->statusBarManager();
    // Sets the starting point directly in the manager, so that the result does not depend on the
    // row before.
    c.before ? manager.show("HandoverStateView") : manager.hide("HandoverStateView");
    if (c.fromPresenter) {
      screen->updateHandoverState(c.state, "Kim");
    } else {
      screen->handleHandoverStateChange(c.state);
    }
    EXPECT_EQ(shown(*screen->handoverStateView()), c.after);
  }
}

TEST_F(ChatBannerTest, AnEndedHandoverOffersTheFeedbackFormOnceAfterEnoughMessages) {
  struct Case {
    const char* name;
    bool handoverForm;
    int messagesAfterStart;
    bool offered;
    const char* line;
  };
  // The limit lies between two and three messages after the start. A count of -1 stands for a
  // conversation without a start message, and a null line means that no printed reason is checked.
  const std::vector<Case> cases{
      {"three messages after the start", true, 3, true, nullptr},
      {"two messages after the start", true, 2, false,
       "Won't start feedback form, not enough messages after takeover start."},
      {"no takeover start", true, -1, false, "No takeover start message found."},
      {"no hand-over form in the settings", false, 3, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    installFeedbackForms(true, c.handoverForm);
    if (c.messagesAfterStart >= 0) {
      conversationWithTakeover(c.messagesAfterStart);
    } else {
      // Five messages would be enough by number, so the missing start alone has to prevent the
      // offer.
      Session::submit(MessageOperation::replace(chatTexts(5)));
      advance(0.3);
    }
    screen->updateHandoverState(HandoverState::started, "Kim");
    // Cleared after the start and before the end, so only what the end of the hand-over causes is
    // counted.
    navigation->feedbackRequests.clear();
    clearStreamedLines();
    screen->updateHandoverState(HandoverState::ended, std::nullopt);
    // 1.9 and then 0.2 seconds bracket the two second delay: nothing may have been asked for at
    // 1.9, and the request must be there by 2.1.
    advance(1.9);
    EXPECT_TRUE(navigation->feedbackRequests.empty()) << "the offer waits two seconds";
    advance(0.2);
    // Stops the test on a wrong count, which also keeps front() from being called on an empty
    // list.
    ASSERT_EQ(navigation->feedbackRequests.size(), c.offered ? 1u : 0u);
    if (c.offered) {
      EXPECT_EQ(navigation->feedbackRequests.front().trigger, TriggerType::handoverConversation);
    }
    if (c.line) {
      EXPECT_TRUE(streamedLine(c.line));
    }
    EXPECT_EQ(Session::handoverState().value(), HandoverStatus{}) << "the reset value is published";
  }
}

TEST_F(ChatBannerTest, ASecondEndWithoutANewStartDoesNotOfferAgain) {
  installFeedbackForms(false, true);
  conversationWithTakeover(3);
  screen->updateHandoverState(HandoverState::ended, std::nullopt);
  advance(2.5);
  ASSERT_EQ(navigation->feedbackRequests.size(), 1u);
  EXPECT_TRUE(screen->handoverFeedbackShown());

  // No hand-over began in between, so the flag set by the first offer still blocks this one. The
  // wait of 2.5 seconds outlasts the delay, so a second offer would have shown up.
  screen->updateHandoverState(HandoverState::ended, std::nullopt);
  advance(2.5);
  EXPECT_EQ(navigation->feedbackRequests.size(), 1u);
  EXPECT_TRUE(streamedLine("Handover feedback already shown, skipping automatic display."));

  // A new request is enough to clear the flag; the hand-over need not have started yet.
  screen->updateHandoverState(HandoverState::requested, std::nullopt);
  EXPECT_FALSE(screen->handoverFeedbackShown()) << "a new hand-over may be offered again";
}

TEST_F(ChatBannerTest, RetryShowsTheCoverAtOnceAndAFailedSettingsLoadBringsTheBannerBack) {
  Session::connectionState().send(ChatConnectionState::failed);
  settle();
  ASSERT_TRUE(shown(*screen->connectionErrorView()));
  configService->answer = Promise<ConfigFetchResult>::rejected(Error(std::runtime_error("settings host down")));
  // With the settings marked as not loaded, the retry has to ask the config service, which now
  // answers with a rejection.
  Session::settingsLoaded().send(false);

  ASSERT_TRUE(ui::Simulator::tap(*screen->connectionErrorView()->retryButton()));
  // No time has passed since the tap: banner and cover must change at once, not when the retry's
  // result arrives.
  EXPECT_FALSE(shown(*screen->connectionErrorView()));
  EXPECT_FALSE(screen->loadingView()->isHidden());
  advance(1);
  EXPECT_EQ(consoleLinesStartingWith("Retry connection failed: ").size(), 1u);
  EXPECT_TRUE(shown(*screen->connectionErrorView())) << "the client reports the failure again";
}

}  // namespace
}  // namespace talvik::testing
