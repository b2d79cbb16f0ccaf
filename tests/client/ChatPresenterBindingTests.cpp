/*
 * Checks how a chat presenter, once bound, turns outside changes into calls on its view. The
 * sources are the maintenance alert, a dismissal notification, the handover state, the session's
 * message list and the presenter's own table data. A test sends a value, lets the main queue or
 * the clock run with settle() or advance(), and then compares what the recording view collected.
 * Order matters: what is stored before the presenter is made tests the initial delivery, and what
 * is sent afterwards tests a change.
 */
#include <thread>

#include "platform/system/NotificationCenter.hpp"
#include "tests/client/ChatPresenterTestSupport.hpp"

namespace talvik::testing {
namespace {

// A nullopt switch gives an alert that exists but says nothing about being enabled, which is a
// different case from a null pointer, where no alert is stored.
std::shared_ptr<const MaintenanceAlert> maintenance(std::optional<bool> enabled) {
  MaintenanceAlert alert{};
  alert.alertEnabled = enabled;
  return std::make_shared<const MaintenanceAlert>(alert);
}

// Runs `work` on a thread of its own, as the settings service or a banner would.
void fromAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

using ChatPresenterBindingTest = ChatPresenterTest;

TEST_F(ChatPresenterBindingTest, TheStoredMaintenanceAlertDecidesTheBannerOnTheFirstMainQueueTurn) {
  struct Case {
    const char* name;
    std::shared_ptr<const MaintenanceAlert> stored;
    bool dismissed;
    std::string call;
  };
  // The banner needs a stored alert whose switch is true and that has not been dismissed. The
  // other four rows each lack one of these conditions and end in the same hide call.
  const Case cases[] = {
      {"none stored", nullptr, false, "setMaintenanceModeVisible(false, nil)"},
      {"enabled", maintenance(true), false, "setMaintenanceModeVisible(true, model)"},
      {"enabled but dismissed", maintenance(true), true, "setMaintenanceModeVisible(false, nil)"},
      {"disabled", maintenance(false), false, "setMaintenanceModeVisible(false, nil)"},
      {"without switch", maintenance(std::nullopt), false, "setMaintenanceModeVisible(false, nil)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LifecycleVars::maintenanceAlert().send(c.stored);
    LifecycleVars::setMaintenanceAlertDismissed(c.dismissed);
    // The stored state has to be in place before this point, because the presenter reads it while
    // binding. A fresh view per row also keeps the previous row's calls out of the comparison.
    view = std::make_shared<RecordingChatView>();
    presenter = ChatPresenter::make(view, std::make_shared<AttachmentService>(), Session::shared());
    EXPECT_TRUE(view->calls().empty()) << "view calls wait for the main queue";
    settle();
    EXPECT_EQ(view->callsTo("setMaintenanceModeVisible"), std::vector<std::string>{c.call});
  }
}

TEST_F(ChatPresenterBindingTest, LaterAlertsShowOrHideTheBannerAndTheBannersCloseHidesIt) {
  makePresenter();
  view->clear();
  auto alert = maintenance(true);

  fromAnotherThread([&] { LifecycleVars::maintenanceAlert().send(alert); });
  settle();
  // Only the flag changes between two sends of the same alert, so the second send must consult it
  // on arrival. Setting the flag makes no view call by itself, or the list below would hold three
  // entries.
  LifecycleVars::setMaintenanceAlertDismissed(true);
  fromAnotherThread([&] { LifecycleVars::maintenanceAlert().send(alert); });
  settle();
  EXPECT_EQ(view->calls(), (std::vector<std::string>{"setMaintenanceModeVisible(true, model)",
                                                     "setMaintenanceModeVisible(false, nil)"}));

  view->clear();
  clearStreamedLines();
  fromAnotherThread([] { ui::NotificationCenter::defaultCenter()->post("maintenanceAlertDismissed"); });
  settle();
  EXPECT_EQ(view->calls(), std::vector<std::string>{"setMaintenanceModeVisible(false, nil)"});
  EXPECT_EQ(presenterLines(),
            (std::vector<std::string>{"ChatPresenter: Received maintenanceAlertDismissed notification",
                                      "ChatPresenter: Calling setMaintenanceModeViewVisible(false)"}));
}

TEST_F(ChatPresenterBindingTest, TheHandoverStateAndTheAgentsNameReachTheBanner) {
  makePresenter();
  // Binding already reports the state held at that moment, so the banner gets a defined start
  // without waiting for a change.
  EXPECT_EQ(view->callsTo("updateHandoverState"), std::vector<std::string>{"updateHandoverState(none, nil)"});

  struct Case {
    HandoverStatus status;
    std::string call;
  };
  // A name is passed on only if the takeover carries one. The ended row has a takeover without a
  // name and gives nil, just like the requested row with no takeover.
  const Case cases[] = {
      {{HandoverState::requested, std::nullopt}, "updateHandoverState(requested, nil)"},
      {{HandoverState::started, TakeoverDTO{.takenOver = true, .name = "Alice"}},
       "updateHandoverState(started, Alice)"},
      {{HandoverState::ended, TakeoverDTO{.takenOver = false}}, "updateHandoverState(ended, nil)"},
  };
  for (const auto& c : cases) {
    view->clear();
    fromAnotherThread([&] { Session::handoverState().send(c.status); });
    settle();
    EXPECT_EQ(view->calls(), std::vector<std::string>{c.call});
  }
}

class ChatPresenterMessageListTest : public ChatPresenterTest {
protected:
  // The bot types for 1.5 s; one message is in the list before the screen opens.
  ChatPresenterMessageListTest() {
    // The bot and the message must be in place before makePresenter(), since the wait uses the bot
    // known at binding and the message has to count as part of the initial list, not as a change.
    Session::bot().send(Bot{"Bot", std::nullopt, 1500, true});
    Session::submit(MessageOperation::add(message("bot-0", 0)));
    advance(0.1);
    makePresenter();
    view->clear();
  }

  void add(const std::shared_ptr<ChatMessage>& message) {
    Session::submit(MessageOperation::add(message));
    settle();
  }

  std::size_t hides() const { return view->callsTo("hideTypingIndicator").size(); }
  std::size_t scrolls() const { return view->callsTo("scrollToBottom").size(); }
};

TEST_F(ChatPresenterMessageListTest, TheListAtSubscriptionNeverHidesTheTypingIndicator) {
  // Twice the typing time of 1.5 s, so a hide caused by the initial list would have shown by now.
  advance(3.0);
  EXPECT_EQ(hides(), 0u);
}

TEST_F(ChatPresenterMessageListTest, ChangesWithinTheBotsTypingTimeHideTheIndicatorOnceThenScroll) {
  add(message("bot-1", 1));
  // The first change alone would hide at 1.5 s. The second arrives at 0.5 s and moves the end to
  // 2.0 s, so nothing has happened at 1.99 s, and at 2.01 s a single hide covers both changes.
  advance(0.5);
  add(message("bot-2", 2));
  advance(1.49);
  EXPECT_EQ(hides(), 0u) << "the second change restarted the wait";
  advance(0.02);
  EXPECT_EQ(hides(), 1u);
  EXPECT_EQ(scrolls(), 0u);
  advance(0.1);
  EXPECT_EQ(view->callsTo("scrollToBottom"), std::vector<std::string>{"scrollToBottom(true)"});
}

TEST_F(ChatPresenterMessageListTest, ARepublishedListChangesNothing) {
  add(message("bot-1", 1));
  advance(2.0);
  ASSERT_EQ(hides(), 1u);
  view->clear();
  // The id matches no message, so the list keeps its content. Waiting 2.0 s outlasts the typing
  // time and would reveal a delayed hide or scroll.
  Session::submit(MessageOperation::remove("no-such-message"));
  advance(2.0);
  EXPECT_TRUE(view->calls().empty()) << ::testing::PrintToString(view->calls());
}

TEST_F(ChatPresenterMessageListTest, TheUsersOwnLastMessageHidesTheIndicatorWithoutScrolling) {
  add(message("user-1", 5, true));
  // Long enough for the 1.5 s wait and the short delay before a scroll, so the missing scroll is
  // not merely a late one.
  advance(2.0);
  EXPECT_EQ(hides(), 1u);
  EXPECT_EQ(scrolls(), 0u);
}

TEST_F(ChatPresenterMessageListTest, ALaterBotKeepsTheIntervalTheListWasBoundWith) {
  Session::bot().send(Bot{"Other", std::nullopt, 100, true});
  add(message("bot-1", 1));
  // With the new bot's 100 ms the hide would have come well before 1.0 s. It falls between 1.0 s
  // and 1.6 s instead, which fits the 1500 ms known at binding.
  advance(1.0);
  EXPECT_EQ(hides(), 0u);
  advance(0.6);
  EXPECT_EQ(hides(), 1u);
}

TEST_F(ChatPresenterBindingTest, WithoutAKnownBotNewMessagesAreHandledAtOnce) {
  makePresenter();
  view->clear();
  Session::submit(MessageOperation::add(message("bot-1", 1)));
  // No bot means no typing time to wait for, so running the main queue is enough and the clock
  // need not advance.
  settle();
  EXPECT_EQ(view->calls(), std::vector<std::string>{"hideTypingIndicator()"});
}

TEST_F(ChatPresenterBindingTest, ChangesOfTheTableDataAreSignalled) {
  makePresenter();
  int signals = 0;
  auto subscription = presenter->tableDataAntenna.sink([&](const Void&) { ++signals; });
  // Setting the section signals once and removing it signals once; the removal in between finds
  // nothing to remove, which makes 1 + 0 + 1 = 2.
  presenter->tableData.setValue(ChatSection::main, {ChatRow::typingPlaceholder()});
  presenter->tableData.removeValue(ChatSection::typingIndicator);
  presenter->tableData.removeValue(ChatSection::main);
  EXPECT_EQ(signals, 2) << "removing an absent section changes nothing";
}

TEST_F(ChatPresenterBindingTest, AReleasedPresenterLogsItsEndAndNoLongerReacts) {
  makePresenter();
  view->clear();
  // The fixture still owns the view, so late calls would be recorded. The log line shows that the
  // presenter really ended here, which means that none of its subscriptions keeps it alive.
  presenter.reset();
  EXPECT_TRUE(streamedLine("ChatPresenter: deinit"));

  LifecycleVars::maintenanceAlert().send(maintenance(true));
  Session::handoverState().send({HandoverState::started, std::nullopt});
  ui::NotificationCenter::defaultCenter()->post("maintenanceAlertDismissed");
  Session::submit(MessageOperation::add(message("bot-1", 1)));
  advance(1.0);
  EXPECT_TRUE(view->calls().empty());
}

}  // namespace
}  // namespace talvik::testing
