/*
 * Runs a chat presenter against real status banners and checks which of them end up on the screen.
 * A test changes an input, such as a network path report, Session::handoverState or
 * LifecycleVars::maintenanceAlert, and then lets time pass with settle or advance. The presenter
 * answers with calls on BannerChatView, which passes them to the matching banner and to a
 * StatusBarManager; the tests read the outcome back as a list of identifiers. The other direction
 * is covered too: taps on the banners' buttons lead to requests that a scripted backend answers,
 * fails or holds back. Countdowns are checked just before and just after they run out.
 */
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "Talvik/ui/kit/ConnectionErrorView.hpp"
#include "Talvik/ui/kit/HandoverStateView.hpp"
#include "Talvik/ui/kit/MaintenanceModeView.hpp"
#include "Talvik/ui/kit/NoInternetView.hpp"
#include "Talvik/ui/kit/StatusBarManager.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/client/ChatPresenterTestSupport.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

using platform::net::PathStatus;

// The chat screen as far as its banners go: the presenter's banner calls
// drive the real banners through a StatusBarManager, the way the chat screen does.
class BannerChatView : public RecordingChatView {
public:
  // The table joins root here, before install() hands both to the manager, which ties the top of
  // the table either to the safe area or to the banners.
  BannerChatView() {
    root->setFrame(ui::Rect::make(0, 0, 390, 844));
    root->addSubview(table);
  }

  // Has to run before the presenter makes its first banner call, because a manager asked to show
  // an identifier it does not hold prints a message and shows nothing.
  void install() {
    manager->setup(root, table, *root->safeAreaLayoutGuide());
    // The list type is spelled out because the four pointers have different types, from which the
    // compiler could not deduce one element type.
    for (std::shared_ptr<StatusBarProtocol> banner :
         std::initializer_list<std::shared_ptr<StatusBarProtocol>>{maintenance, connectionError, handover, offline}) {
      manager->registerStatusBar(banner);
    }
  }

  // The alert is applied before the manager is asked to show the banner, so the banner already
  // carries its text when it appears. A null alert leaves the earlier text in place and just
  // changes the visibility.
  void setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) override {
    RecordingChatView::setMaintenanceModeVisible(visible, model);
    if (model) {
      maintenance->model = model;
      maintenance->applyModel();
    }
    if (visible)
      manager->show("MaintenanceModeView");
    else
      manager->hide("MaintenanceModeView");
  }
  void setNoInternetViewVisible(bool visible) override {
    RecordingChatView::setNoInternetViewVisible(visible);
    if (visible)
      manager->show("NoInternetView");
    else
      manager->hide("NoInternetView");
  }
  // The two fields are set first because updateContent() works from them. It runs for states that
  // hide the banner as well, which is how the label gets emptied once the hand-over has ended.
  // Requested and started are the two states that show the banner.
  void updateHandoverState(HandoverState state, std::optional<std::string> agentName) override {
    RecordingChatView::updateHandoverState(state, agentName);
    handover->handoverState = state;
    handover->agentName = agentName;
    handover->updateContent();
    if (state == HandoverState::requested || state == HandoverState::started)
      manager->show("HandoverStateView");
    else
      manager->hide("HandoverStateView");
  }

  // Lists the identifiers from top to bottom as the stack arranges them. Relies on the stack
  // arranging nothing but banners: for another kind of view the cast would give null.
  std::vector<std::string> stacked() const {
    std::vector<std::string> order;
    for (const auto& view : manager->stackView()->arrangedSubviews()) {
      order.push_back(std::dynamic_pointer_cast<StatusBarProtocol>(view)->identifier());
    }
    return order;
  }

  // These defaults are built before the constructor's body runs, so the table exists by the time
  // it is added to root.
  std::shared_ptr<ui::View> table = ui::View::make();
  std::shared_ptr<StatusBarManager> manager = std::make_shared<StatusBarManager>();
  std::shared_ptr<MaintenanceModeView> maintenance = std::make_shared<MaintenanceModeView>(runningChat());
  std::shared_ptr<ConnectionErrorView> connectionError = std::make_shared<ConnectionErrorView>();
  std::shared_ptr<HandoverStateView> handover = std::make_shared<HandoverStateView>(runningChat());
  std::shared_ptr<NoInternetView> offline = std::make_shared<NoInternetView>();
};

// The banners show texts read from the library's files.
class PresenterBannerTest : public ChatPresenterTest {
protected:
  // Registers the banners before the view is handed over. Each test calls makePresenter() itself,
  // so it can still change the network status or the backend's replies first.
  PresenterBannerTest() {
    banners->install();
    view = banners;
  }

  // The same object as view, kept under its own type so that tests can reach stacked() and the
  // single banners.
  std::shared_ptr<BannerChatView> banners = std::make_shared<BannerChatView>();
};

TEST_F(PresenterBannerTest, AFirstReadingSoonAfterStartNeverFlashesTheOfflineBanner) {
  // Before its first reading a monitor knows of no path.
  paths.setInitialStatus(PathStatus::unsatisfied);
  makePresenter();
  auto monitor = paths.latest();
  ASSERT_TRUE(monitor);
  // The good reading comes 5 ms after the start. The 2 s that follow give a banner scheduled by
  // the initial status time to show up.
  advance(0.005);
  monitor->report(PathStatus::satisfied);
  advance(2.0);
  EXPECT_TRUE(banners->stacked().empty());
  // A banner prints a line from its hook when it is about to show. No such line means it did not
  // come and go between two checks either, which the empty stack alone could not tell.
  EXPECT_TRUE(consoleLinesStartingWith("NoInternetView:").empty());
  EXPECT_FALSE(banners->offline->shouldBeVisible());
}

TEST_F(PresenterBannerTest, ALostConnectionShowsTheOfflineBannerForAtLeastItsMinimumTime) {
  makePresenter();
  advance(1.1);
  auto monitor = paths.latest();
  monitor->report(PathStatus::unsatisfied);
  settle();
  EXPECT_EQ(banners->stacked(), std::vector<std::string>{"NoInternetView"});
  // The connection is back after 0.3 s, yet the banner has to stay.
  advance(0.3);
  monitor->report(PathStatus::satisfied);
  settle();
  EXPECT_EQ(banners->stacked(), std::vector<std::string>{"NoInternetView"});
  // Now 0.3 + 1.19 = 1.49 s have been advanced since the banner appeared and it is still up.
  // Another 0.02 s make 1.51 s, and it is gone, so the two checks close in on the moment from both
  // sides.
  advance(1.19);
  EXPECT_EQ(banners->stacked(), std::vector<std::string>{"NoInternetView"});
  advance(0.02);
  EXPECT_TRUE(banners->stacked().empty());
}

TEST_F(PresenterBannerTest, TheMaintenanceNoticeShowsUntilTheUserClosesIt) {
  makePresenter();
  auto alert = std::make_shared<MaintenanceAlert>();
  alert->alertEnabled = true;
  alert->textContent = PerLanguageText{{"en", "Down for maintenance"}};
  LifecycleVars::maintenanceAlert().send(alert);
  settle();
  EXPECT_EQ(banners->stacked(), std::vector<std::string>{"MaintenanceModeView"});
  EXPECT_EQ(banners->maintenance->infoLabel()->text(), "Down for maintenance");
  // The alert carries a flag and a text but nothing for a button to do, and the action button
  // stays hidden.
  EXPECT_TRUE(banners->maintenance->actionButton()->isHidden());

  ASSERT_TRUE(ui::Simulator::tap(*banners->maintenance->closeButton()));
  settle();
  // The tap has two effects: the dismissal is remembered in LifecycleVars, and the banner leaves
  // the stack.
  EXPECT_TRUE(LifecycleVars::maintenanceAlertDismissed());
  EXPECT_TRUE(banners->stacked().empty());
  // The order of the lines counts: the flag is set before the notification is posted, so whoever
  // reacts to the notification can already read the flag.
  EXPECT_EQ(consoleLinesStartingWith("MaintenanceModeView:"),
            (std::vector<std::string>{"MaintenanceModeView: Close button tapped",
                                      "MaintenanceModeView: maintenanceAlertDismissed set to true",
                                      "MaintenanceModeView: Posted maintenanceAlertDismissed notification"}));
}

TEST_F(PresenterBannerTest, TheHandoverBannerFollowsTheSessionAndItsLeaveButtonReachesTheBackend) {
  backend->setReply(endpoint("handover_cancel"), test::ScriptedReply::json("{}"));
  makePresenter();
  Session::handoverState().send(HandoverStatus{HandoverState::requested, std::nullopt});
  settle();
  EXPECT_EQ(banners->stacked(), std::vector<std::string>{"HandoverStateView"});
  EXPECT_EQ(banners->handover->infoLabel()->text(), std::string(defaultText(LocalizationKey::handoverQueueText)));

  ASSERT_TRUE(ui::Simulator::tap(*banners->handover->buttonAction()));
  // The tap starts a countdown instead of sending at once. After 4.9 s nothing has gone out; after
  // 4.9 + 0.2 = 5.1 s there is exactly one request.
  advance(4.9);
  EXPECT_TRUE(requestsTo("handover_cancel").empty());
  advance(0.2);
  EXPECT_EQ(requestsTo("handover_cancel").size(), 1u);
  advance(0.5);
  // Leaving the queue publishes the end, which takes the banner away.
  EXPECT_EQ(Session::handoverState().value().state, HandoverState::ended);
  EXPECT_TRUE(banners->stacked().empty());
  // The text is cleared although the banner is already hidden, so a later hand-over does not start
  // with an old one.
  EXPECT_EQ(banners->handover->infoLabel()->text(), "");
}

TEST_F(PresenterBannerTest, AFailedLeaveBringsTheQueueBackAndNoTapLeavesWithoutItsCountdown) {
  // Status 500 makes each attempt to leave fail, so the session has to stay in the requested state
  // throughout this test.
  backend->setReply(endpoint("handover_cancel"), test::ScriptedReply::status(500));
  makePresenter();
  Session::handoverState().send(HandoverStatus{HandoverState::requested, std::nullopt});
  settle();
  auto& banner = *banners->handover;
  // Reads both texts afresh at each call. Label and button must match together, so a text left
  // over from the leaving state on either one fails the check.
  const auto queueTexts = [&] {
    return banner.infoLabel()->text() == std::string(defaultText(LocalizationKey::handoverQueueText)) &&
           banner.buttonAction()->title() == std::string(defaultText(LocalizationKey::handoverQueueLink));
  };
  ASSERT_TRUE(queueTexts());

  ASSERT_TRUE(ui::Simulator::tap(*banner.buttonAction()));
  // Advancing by exactly the delay is enough to send the request and to have its failure handled,
  // since this first answer is not held back.
  advance(HandoverStateView::leaveQueueDelay);
  ASSERT_EQ(requestsTo("handover_cancel").size(), 1u);
  EXPECT_EQ(Session::handoverState().value().state, HandoverState::requested);
  EXPECT_TRUE(queueTexts());
  // The flag has to fall after a failure, or the banner would still count as leaving while it
  // shows the queue texts.
  EXPECT_FALSE(banner.leaveHandoverQueueInProgress);
  EXPECT_EQ(banners->stacked(), std::vector<std::string>{"HandoverStateView"});

  // Nothing was left running: waiting sends nothing more.
  advance(HandoverStateView::leaveQueueDelay);
  EXPECT_EQ(requestsTo("handover_cancel").size(), 1u);

  // A tap while the request is on its way only brings the queue texts back,
  // and its failure changes nothing more.
  backend->holdCompletions(true);
  ASSERT_TRUE(ui::Simulator::tap(*banner.buttonAction()));
  advance(HandoverStateView::leaveQueueDelay);
  // One request from the first attempt plus this one. Its answer is held, so the banner still
  // shows the leaving text.
  ASSERT_EQ(requestsTo("handover_cancel").size(), 2u);
  EXPECT_EQ(banner.infoLabel()->text(), std::string(defaultText(LocalizationKey::leaveQueueText)));
  ASSERT_TRUE(ui::Simulator::tap(*banner.buttonAction()));
  EXPECT_TRUE(queueTexts());
  // The held failure arrives now, after the user has already gone back to the queue. The further
  // delay shows that it starts no new countdown: the count stays at 2.
  backend->completeAll();
  advance(HandoverStateView::leaveQueueDelay);
  EXPECT_TRUE(queueTexts());
  EXPECT_FALSE(banner.leaveHandoverQueueInProgress);
  EXPECT_EQ(requestsTo("handover_cancel").size(), 2u);
}

TEST_F(PresenterBannerTest, AnAgentTakingOverStopsACountdownToLeaveTheQueue) {
  backend->setReply(endpoint("handover_cancel"), test::ScriptedReply::json("{}"));
  makePresenter();
  Session::handoverState().send(HandoverStatus{HandoverState::requested, std::nullopt});
  settle();
  ASSERT_TRUE(ui::Simulator::tap(*banners->handover->buttonAction()));
  // One second into the countdown the agent takes over. Advancing by the whole delay from there
  // goes a second past the point where the countdown would have sent its request.
  advance(1.0);
  Session::handoverState().send(HandoverStatus{HandoverState::started, std::nullopt});
  advance(HandoverStateView::leaveQueueDelay);
  // Leaving the queue now would end the agent's chat.
  EXPECT_TRUE(requestsTo("handover_cancel").empty());
  EXPECT_EQ(Session::handoverState().value().state, HandoverState::started);
  EXPECT_FALSE(banners->handover->leaveHandoverQueueInProgress);
}

// The user asked to leave the queue and an agent took over within the
// countdown: ending the agent chat is the one request made, and it leaves the
// hand-over to the backend's event.
TEST_F(PresenterBannerTest, ConfirmingTheEndOfTheAgentChatAsksTheBackendToEndTheHandover) {
  backend->setReply(endpoint("handover_cancel"), test::ScriptedReply::json("{}"));
  makePresenter();
  Session::handoverState().send(HandoverStatus{HandoverState::requested, std::nullopt});
  settle();
  auto& banner = *banners->handover;
  ASSERT_TRUE(ui::Simulator::tap(*banner.buttonAction()));
  // Makes sure a countdown really is running before the agent arrives; without one, the single
  // request counted at the end would prove less.
  ASSERT_TRUE(banner.leaveHandoverQueueInProgress);
  advance(1.0);
  TakeoverDTO agent;
  agent.name = "Maria";
  Session::handoverState().send(HandoverStatus{HandoverState::started, agent});
  settle();
  EXPECT_EQ(banner.infoLabel()->text(), std::string(defaultText(LocalizationKey::chattingWithAgentText)) + " Maria");

  // The same button acts differently once an agent is there: it opens a confirmation card instead
  // of starting a countdown, and nothing is sent until the card is confirmed.
  ASSERT_TRUE(ui::Simulator::tap(*banner.buttonAction()));
  auto card = ConfirmationWindow::current();
  ASSERT_TRUE(card);
  EXPECT_TRUE(requestsTo("handover_cancel").empty());
  ASSERT_TRUE(ui::Simulator::tap(*card->button_confirm));
  // Waits longer than a whole countdown, so a request from the first tap, had it survived the
  // takeover, would be counted below as a second one.
  advance(HandoverStateView::leaveQueueDelay + 0.5);
  auto cancels = requestsTo("handover_cancel");
  ASSERT_EQ(cancels.size(), 1u) << "the countdown to leave the queue sent nothing";
  EXPECT_EQ(bodyOf(cancels[0]), (nlohmann::json{{"source", "end-user"}}));
  // The backend's takeover event ends the hand-over, not the answer.
  EXPECT_EQ(Session::handoverState().value().state, HandoverState::started);
  EXPECT_EQ(banner.infoLabel()->text(), std::string(defaultText(LocalizationKey::chattingWithAgentText)) + " Maria");
  // Confirming also closes the card, so no current window is left.
  EXPECT_FALSE(ConfirmationWindow::current());
}

TEST_F(PresenterBannerTest, BannersOfEveryKindStackTogetherInPriorityOrder) {
  makePresenter();
  advance(1.1);
  // The banners are requested in the reverse of the expected order: offline, then hand-over, then
  // maintenance. The result can therefore not come from the order of the calls.
  paths.latest()->report(PathStatus::unsatisfied);
  TakeoverDTO agent;
  agent.name = "Maria";
  Session::handoverState().send(HandoverStatus{HandoverState::started, agent});
  auto alert = std::make_shared<MaintenanceAlert>();
  alert->alertEnabled = true;
  alert->textContent = PerLanguageText{{"en", "Soon back"}};
  LifecycleVars::maintenanceAlert().send(alert);
  settle();
  EXPECT_EQ(banners->stacked(),
            (std::vector<std::string>{"MaintenanceModeView", "HandoverStateView", "NoInternetView"}));
  EXPECT_EQ(banners->handover->infoLabel()->text(),
            std::string(defaultText(LocalizationKey::chattingWithAgentText)) + " Maria");
}

}  // namespace
}  // namespace talvik::testing
