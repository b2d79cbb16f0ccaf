/*
 * Runs the chat screen as a whole, inside a navigation controller. The tests publish a bot, a
 * handover state or messages through Session, let virtual time pass with settle() or advance(),
 * and then read the title, the table and the console. Session's values outlast a screen, so tests
 * that open it once per case set or clear them between cases. Pushing another controller and
 * popping it again stands for the screen disappearing and coming back.
 */
#include <gtest/gtest.h>

#include "ChatScreenTestSupport.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/screens/NavigationItem.hpp"
#include "platform/ui/controls/StackView.hpp"

namespace talvik::testing {
namespace {

using ChatViewControllerTest = ChatScreenTest;

TEST_F(ChatViewControllerTest, LoadingSetsTheScreenUpInItsFixedOrder) {
  showScreen();

  const std::vector<std::string> expected{
      "ChatViewController: viewDidLoad",
      "StatusBarManager: Setup complete",
      "StatusBarManager: Registered MaintenanceModeView, total registered: 1",
      "StatusBarManager: Registered ConnectionErrorView, total registered: 2",
      "StatusBarManager: Registered HandoverStateView, total registered: 3",
      "StatusBarManager: Registered NoInternetView, total registered: 4",
      "ChatViewController: viewWillAppear",
      "ChatViewController: viewDidAppear",
  };
  long previous = -1;
  // Each line must come strictly after the one before it, though other lines may stand between
  // them.
  for (const auto& line : expected) {
    const long index = consoleIndex(line);
    EXPECT_GT(index, previous) << line;
    previous = index;
  }
  EXPECT_EQ(consoleCount("ChatViewController: viewDidLoad"), 1);

  ASSERT_TRUE(screen->presenter());
  EXPECT_EQ(screen->presenter()->view(), std::static_pointer_cast<ChatView>(screen));
  for (const std::string identifier :
       {"AttachmentCell", "ButtonGroupCell", "ImageCarouselCell", "IncomingMessageCell", "SentMessageCell",
        "TypingIndicatorCell", "VideoCell", "SystemMessageCell", "FormCell"}) {
    EXPECT_TRUE(screen->tableView()->isRegistered(identifier)) << identifier;
  }
  const auto& item = screen->navigationItem();
  ASSERT_TRUE(item->leftBarButtonItem());
  EXPECT_EQ(item->leftBarButtonItem()->title(), "Menu");
  EXPECT_TRUE(item->leftBarButtonItem()->menu());
  ASSERT_TRUE(item->rightBarButtonItem());
  EXPECT_EQ(item->rightBarButtonItem()->title(), "Close");
  EXPECT_EQ(item->backButtonDisplayMode(), ui::BackButtonDisplayMode::minimal);
  // Both composer buttons start hidden, so the text view spans the bar.
  EXPECT_TRUE(screen->pinInputViewToLeftEdge()->isActive());
  EXPECT_TRUE(screen->pinInputViewToEdge()->isActive());
  EXPECT_FALSE(screen->pinInputViewToSubmitButton()->isActive());
  EXPECT_FALSE(screen->pinInputViewToAttachmentButton()->isActive());
}

TEST_F(ChatViewControllerTest, TheTitleFollowsTheBot) {
  Session::bot().send(std::nullopt);
  screen = ChatViewController::make();
  screen->loadViewIfNeeded();
  // The bot's value is delivered only when the queue runs, so up to settle() the title is the one
  // set while loading.
  EXPECT_EQ(screen->title(), "Chat");
  settle();
  EXPECT_EQ(screen->title(), "") << "no bot: the name is empty";

  Session::bot().send(Bot{"Ava", std::nullopt, 0, true});
  settle();
  EXPECT_EQ(screen->title(), "Ava");
}

TEST_F(ChatViewControllerTest, ABotAvatarStandsBesideItsNameUntilTheBotChanges) {
  const auto avatar = *platform::URL::parse("https://cdn.example/ava.png");
  const auto slowAvatar = *platform::URL::parse("https://cdn.example/ava-slow.png");
  const auto broken = *platform::URL::parse("https://cdn.example/broken.png");
  // Six by six pixels at scale 1 give an image of size 6 by 6, by which the check further down
  // recognises the downloaded picture.
  const auto png = ui::Image::fromBitmap(ui::Bitmap::make(6, 6), 1, ui::ImageOrientation::up, "public.png")->pngData();
  ASSERT_TRUE(png);
  auto picture = test::ScriptedReply::status(200);
  picture.body = *png;
  for (const auto& url : {avatar, slowAvatar}) backend->setReply(url.absoluteString(), picture);
  backend->setReply(broken.absoluteString(), test::ScriptedReply::status(404));
  showScreen();
  const auto item = screen->navigationItem();

  Session::bot().send(Bot{"Ava", avatar, 0, true});
  advance(0.5);
  auto stack = std::dynamic_pointer_cast<ui::StackView>(item->titleView());
  ASSERT_TRUE(stack);
  ASSERT_EQ(stack->arrangedSubviews().size(), 2u);
  auto shown = std::dynamic_pointer_cast<ui::ImageView>(stack->arrangedSubviews()[0]);
  ASSERT_TRUE(shown && shown->image());
  EXPECT_EQ(shown->image()->size(), (ui::Size{6, 6}));
  EXPECT_EQ(ui::Inspector::textOf(*stack->arrangedSubviews()[1]), "Ava");
  EXPECT_EQ(item->backButtonTitle(), "Ava");

  struct Case {
    const char* what;
    std::function<void()> change;
    std::string title;
    // The total since the test began, as the console is not cleared between cases. It stays at 1
    // after the broken avatar, so neither a missing nor a dropped avatar is logged as an error.
    long failures;
  };
  const std::vector<Case> cases{
      {"an avatar that fails to load leaves the name alone",
       [&] {
         Session::bot().send(Bot{"Max", broken, 0, true});
       },
       "Max", 1},
      {"a bot without an avatar takes the avatar away",
       [&] {
         // Brings an avatar up first, so that there is a title view for the next bot to take away.
         Session::bot().send(Bot{"Ava", avatar, 0, true});
         advance(0.5);
         ASSERT_TRUE(item->titleView());
         Session::bot().send(Bot{"Lia", std::nullopt, 0, true});
       },
       "Lia", 1},
      {"an avatar arriving after the bot changed is dropped",
       [&] {
         // Holds the reply back so that it lands after the bot has changed to Zed. The URL is used
         // nowhere earlier in the test, so no previous answer to it can step in.
         backend->holdCompletions(true);
         Session::bot().send(Bot{"Ava", slowAvatar, 0, true});
         advance(0.1);
         Session::bot().send(Bot{"Zed", std::nullopt, 0, true});
         advance(0.1);
         backend->holdCompletions(false);
         backend->completeAll();
       },
       "Zed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    advance(0.5);
    EXPECT_EQ(screen->title(), c.title);
    EXPECT_FALSE(item->titleView());
    EXPECT_EQ(consoleCount("Error fetching bot avatar"), c.failures);
  }
}

TEST_F(ChatViewControllerTest, SubscriptionsAndKeyboardObserversAreRenewedOncePerAppearance) {
  showScreen();
  auto center = ui::NotificationCenter::defaultCenter();
  // Three rounds show that the counts do not grow: an observer added again without being removed
  // would give 2 in the second round.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(screen->screenSubscriptionCount(), 4u);
    EXPECT_EQ(center->observerCount(screen.get(), ui::notifications::keyboardWillShow), 1u);
    EXPECT_EQ(center->observerCount(screen.get(), ui::notifications::keyboardWillHide), 1u);

    navigationController->pushViewController(ui::ViewController::make(), false);
    advance(0.5);
    // Covering the screen is enough to end its subscriptions; it need not be closed.
    EXPECT_EQ(screen->screenSubscriptionCount(), 0u);
    EXPECT_EQ(center->observerCount(screen.get(), ui::notifications::keyboardWillShow), 0u);
    // A list published while the screen is hidden does not reach the table.
    const long rows = rowCount();
    addMessages({chatText("hidden" + std::to_string(round), 100 + round, "while away")});
    EXPECT_EQ(rowCount(), rows);

    navigationController->popViewController(false);
    advance(1.0);
    EXPECT_EQ(rowCount(), rows + 1) << "the table is refilled from the session on appearing";
  }
}

TEST_F(ChatViewControllerTest, AnEmptyChatShowsTheTypingRowForThreeSecondsUnlessTheBotTurnsItOff) {
  struct Case {
    const char* name;
    std::optional<Bot> bot;
    bool shown;
  };
  const std::vector<Case> cases{
      {"no bot yet", std::nullopt, true},
      {"a bot with the indicator", Bot{"Ava", std::nullopt, 0, true}, true},
      {"a bot without the indicator", Bot{"Ava", std::nullopt, 0, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Published before the screen is made, as the choice to show the typing row falls when the
    // empty chat appears.
    Session::bot().send(c.bot);
    showScreen();
    EXPECT_EQ(typingRowShown(), c.shown);
    advance(2.5);
    EXPECT_EQ(typingRowShown(), c.shown) << "still within the three seconds";
    // Brings the time since the screen was shown to at least 3.5 s, past the end of the period.
    advance(1.0);
    EXPECT_FALSE(typingRowShown());
    closeScreen();
  }
}

TEST_F(ChatViewControllerTest, EachAppearanceFetchesNewerMessagesOnlyWhileAnAgentChats) {
  auto client = std::make_shared<FakeSessionClient>();
  sessionState()->attachClient(client);
  struct Case {
    HandoverState state;
    // Two while an agent chats: one for showing the screen and one for coming back to it after the
    // pop.
    int fetches;
  };
  for (const auto& c : std::vector<Case>{{HandoverState::none, 0},
                                         {HandoverState::requested, 0},
                                         {HandoverState::started, 2},
                                         {HandoverState::ended, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    Session::handoverState().send(HandoverStatus{c.state, std::nullopt});
    // The same client serves all the cases, so its count starts again for each.
    client->fetches = 0;
    showScreen();
    navigationController->pushViewController(ui::ViewController::make(), false);
    advance(0.5);
    navigationController->popViewController(false);
    advance(0.5);
    EXPECT_EQ(client->fetches.load(), c.fetches);
    closeScreen();
  }
  // Puts the shared client back, so that the fake does not stay attached after the test.
  sessionState()->attachClient(TalvikChatClient::shared());
}

TEST_F(ChatViewControllerTest, ALinkTheSystemCannotOpenIsReportedInAnAlert) {
  showScreen();
  // Refuses every URL, so the outcome does not depend on the link's scheme.
  ui::Application::shared().setCanOpenURLRule([](const platform::URL&) { return false; });
  screen->openLink(*platform::URL::parse("weird://nowhere"));
  settle();
  auto alerts = ui::Inspector::alertsOnScreen();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts.front()->title(), "Failed to open link");
  EXPECT_EQ(alerts.front()->message(), "weird://nowhere");
  ui::Simulator::tapAlertAction("OK");
  advance(0.5);
}

TEST_F(ChatViewControllerTest, ClosingTheChatReleasesTheScreenAndItsPresenter) {
  showScreen();
  addMessages(chatTexts(3));
  // Weak pointers watch the two objects without keeping them alive. A strong one held here would
  // make the test fail by itself.
  std::weak_ptr<ChatViewController> weakScreen = screen;
  std::weak_ptr<ChatPresenter> weakPresenter = screen->presenter();
  closeScreen();
  // Longer than the typing row's three seconds, so a timer of that length has run out before the
  // check.
  advance(4);
  EXPECT_TRUE(weakScreen.expired());
  EXPECT_TRUE(weakPresenter.expired());
  EXPECT_GE(consoleCount("ChatViewController: deinit"), 1);
}

// The next chat may number its messages as the ended one did, and its first
// message may land in the same batch as the ended chat's removal.
TEST_F(ChatViewControllerTest, ANextChatsMessageWithAnEndedChatsIdIsShownInACellOfItsOwn) {
  showScreen();
  addMessages({chatText("msg-1", 0, "of the ended chat")});
  ASSERT_EQ(ui::Inspector::findByText(*screen->tableView(), "of the ended chat").size(), 1u);

  TalvikChatClient::shared()->endChat(false);
  settle();
  // Has the ended chat's id but another text. Were the row taken for the old one because the ids
  // match, its cell would go on showing the old text, which the two searches below would reveal.
  addMessages({chatText("msg-1", 1, "of the next chat")});
  EXPECT_EQ(ui::Inspector::findByText(*screen->tableView(), "of the next chat").size(), 1u);
  EXPECT_TRUE(ui::Inspector::findByText(*screen->tableView(), "of the ended chat").empty());
}

TEST_F(ChatViewControllerTest, NewMessagesFollowAReaderAtTheBottomAndLeaveOneWhoScrolledAway) {
  struct Case {
    const char* name;
    bool scrolledAway;
  };
  for (const auto& c : std::vector<Case>{{"at the bottom", false}, {"scrolled to the top", true}}) {
    SCOPED_TRACE(c.name);
    showScreen();
    addMessages(chatTexts(30));
    advance(1.0);
    // Refers to the table without owning it, so it must not be used once closeScreen() has run.
    const auto& table = *screen->tableView();
    // Without content taller than the table, top and bottom would be the same place and the case
    // would prove nothing.
    ASSERT_GT(table.contentSize().height, table.bounds().size.height);
    ASSERT_TRUE(screen->isAtBottom());
    if (c.scrolledAway) screen->tableView()->setContentOffset({0, 0}, false);

    // A message of the user's own (sent from another device): the presenter
    // leaves the scrolling of those to the table.
    addMessages({chatText("late" + std::to_string(c.scrolledAway), 500, "one more", true)});
    advance(1.0);
    EXPECT_EQ(screen->isAtBottom(), !c.scrolledAway);
    if (c.scrolledAway) {
      EXPECT_EQ(table.contentOffset().y, 0);
    }
    closeScreen();
    // The messages belong to the session, not the screen. An empty replacement keeps the 30 from
    // showing up in the next case.
    Session::submit(MessageOperation::replace({}));
    advance(0.5);
  }
}

TEST_F(ChatViewControllerTest, ANewBotMessageScrollsTheTableOnceAndBringsAReaderWhoScrolledAwayToIt) {
  struct Case {
    const char* name;
    bool scrolledAway;
  };
  for (const auto& c : std::vector<Case>{{"at the bottom", false}, {"scrolled to the top", true}}) {
    SCOPED_TRACE(c.name);
    showScreen();
    addMessages(chatTexts(30));
    advance(1.0);
    const auto& table = *screen->tableView();
    ASSERT_GT(table.contentSize().height, table.bounds().size.height);
    if (c.scrolledAway) screen->tableView()->setContentOffset({0, 0}, false);
    // Taken after the jump to the top, so that only scrolling caused by the new message is
    // counted.
    const auto scrollsBefore = table.animatedOffsetChangeCount();

    addMessages({chatText("bot" + std::to_string(c.scrolledAway), 500, "one more")});
    advance(1.0);
    EXPECT_TRUE(screen->isAtBottom());
    // The table follows new rows and the presenter asks for a scroll to a bot's message. At the
    // bottom both apply, yet they must come down to one animation.
    EXPECT_EQ(table.animatedOffsetChangeCount() - scrollsBefore, 1u);
    closeScreen();
    Session::submit(MessageOperation::replace({}));
    advance(0.5);
  }
}

TEST_F(ChatViewControllerTest, ARefreshAfterAnUploadScrollsOnlyAReaderAtTheBottom) {
  showScreen();
  addMessages(chatTexts(30));
  advance(1.0);
  // Drops what loading the 30 messages printed, so the count below belongs to the refresh alone.
  console.clear();
  screen->refreshMessages();
  advance(0.5);
  EXPECT_EQ(consoleCount("📍 Scrolling for attachment insertion"), 1);

  screen->tableView()->setContentOffset({0, 0}, false);
  console.clear();
  screen->refreshMessages();
  advance(0.5);
  EXPECT_EQ(consoleCount("📍 Scrolling for attachment insertion"), 0);
  // The missing line alone would not rule out a scroll by another path, so the offset is checked
  // too.
  EXPECT_EQ(screen->tableView()->contentOffset().y, 0);
}

}  // namespace
}  // namespace talvik::testing
