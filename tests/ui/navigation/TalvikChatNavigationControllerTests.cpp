/*
 * Checks what the native chat's navigation controller shows as connection states reach it, and how
 * a presentation opens and closes it. The first fixture starts the client with a fake config
 * service, presents the controller from the root screen and sends states straight into Session;
 * the second runs against a backend that is stopped and restarted. Presenting and sending leave
 * work for the main loop, so the tests settle or advance it before they read the screen stack, the
 * bar or the console lines.
 */
#include <gtest/gtest.h>

#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/api/SocketService.hpp"
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "Talvik/ui/navigation/MainCoordinator.hpp"
#include "Talvik/ui/navigation/NavigationChatPresentation.hpp"
#include "Talvik/ui/navigation/TalvikChatNavigationController.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

class ChatNavigationControllerTest : public ScreenTest {
protected:
  ChatNavigationControllerTest() {
    // The factory goes in before start(), so the fake is already in place whenever the starting
    // client asks for a config service.
    TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<FakeConfigService>(); });
    TalvikChatClient::start("bot-key");
    settle();
  }
  ~ChatNavigationControllerTest() override {
    // The active controller is static state that would outlive the fixture, so it is cleared to
    // keep one test's chat from showing up in the next.
    TalvikChatNavigationController::setActiveChatNavigationController(nullptr);
  }

  // Returns before the main loop has run: the controller is presented but its stack is still
  // empty. Callers settle or advance before they look for the chat screen.
  std::shared_ptr<TalvikChatNavigationController> presentChat() {
    auto chat = std::make_shared<TalvikChatNavigationController>(runningChat());
    root->present(chat, true);
    return chat;
  }

  static void sendState(ChatConnectionState state) { Session::connectionState().send(state); }

  // The size is tested first, so front() is not reached on an empty stack.
  static bool hasChatScreenAtRoot(const ui::NavigationController& navigation) {
    return navigation.viewControllers().size() == 1 &&
           std::dynamic_pointer_cast<ChatViewController>(navigation.viewControllers().front());
  }
};

TEST_F(ChatNavigationControllerTest, FirstDeliveredStateInstallsTheChatScreenWithoutAnimation) {
  auto chat = presentChat();
  EXPECT_TRUE(chat->viewControllers().empty());
  settle();

  EXPECT_TRUE(hasChatScreenAtRoot(*chat));
  // The test sends no state itself, so this single line reports the state that already held when
  // the chat appeared.
  EXPECT_EQ(linesStartingWith("Connection state changed: "),
            std::vector<std::string>{"Connection state changed: disconnected"});
  EXPECT_EQ(TalvikChatNavigationController::activeChatNavigationController(), chat);
  EXPECT_TRUE(chat->isModalInPresentation());
  EXPECT_TRUE(Session::isChatDisplayed().value());
}

TEST_F(ChatNavigationControllerTest, ChatScreenAtTheRootStaysAcrossEveryStateWithWhatTheUserTyped) {
  auto chat = presentChat();
  settle();
  // Holding the screen keeps its address from being reused, so the pointer comparisons below prove
  // that it is the same object and not a new one.
  auto first = std::dynamic_pointer_cast<ChatViewController>(chat->viewControllers().front());
  ASSERT_TRUE(first);
  // The draft is the witness for the last check: a rebuilt or cleared composer would lose it.
  first->composer()->setText("half a sentence");

  // An ended conversation too: what the user had stays until the next chat starts.
  for (auto state : {ChatConnectionState::connecting, ChatConnectionState::connected, ChatConnectionState::failed,
                     ChatConnectionState::disconnected, ChatConnectionState::conversationEnded}) {
    sendState(state);
    advance(1);
    EXPECT_EQ(chat->viewControllers().front(), first) << caseName(state);
  }
  EXPECT_EQ(root->presentedViewController(), chat);
  EXPECT_TRUE(Session::isChatDisplayed().value());
  EXPECT_EQ(first->composer()->text(), "half a sentence");
}

TEST_F(ChatNavigationControllerTest, AChatPresentedAfterItsConversationEndedShowsTheChatScreen) {
  // Sent before the controller exists, so the ended conversation is the first state it meets; it
  // must still install its screen rather than close.
  sendState(ChatConnectionState::conversationEnded);
  auto chat = presentChat();
  advance(1);
  EXPECT_EQ(root->presentedViewController(), chat);
  EXPECT_TRUE(hasChatScreenAtRoot(*chat));
}

TEST_F(ChatNavigationControllerTest, ASecondAppearanceHandlesEachStateOnce) {
  auto chat = presentChat();
  advance(1);
  // Covering the chat and uncovering it makes it appear a second time. If each appearance added a
  // subscription, the one state sent below would print two lines.
  chat->present(ui::ViewController::make(), false);
  settle();
  chat->dismiss(false);
  advance(1);
  // Drops the lines printed for earlier states, so that only the state sent next is counted.
  console.clear();

  sendState(ChatConnectionState::connecting);
  settle();
  EXPECT_EQ(linesStartingWith("Connection state changed: "),
            std::vector<std::string>{"Connection state changed: connecting"});
}

TEST_F(ChatNavigationControllerTest, ShowChatViewControllerReplacesAForeignRootAndStateZeroAlwaysReplaces) {
  auto chat = presentChat();
  settle();
  // A plain screen as the root makes state 1 install a chat screen. With that in place a second
  // call with 1 keeps it, while 0 builds a new one.
  chat->setViewControllers({ui::ViewController::make()});
  chat->showChatViewController(1);
  ASSERT_TRUE(hasChatScreenAtRoot(*chat));
  auto installed = chat->viewControllers().front();

  chat->showChatViewController(1);
  EXPECT_EQ(chat->viewControllers().front(), installed);
  chat->showChatViewController(0);
  EXPECT_TRUE(hasChatScreenAtRoot(*chat));
  EXPECT_NE(chat->viewControllers().front(), installed);
}

TEST_F(ChatNavigationControllerTest, BarIsPaintedFromTheThemeAndAgainOnceTheSettingsLoad) {
  ThemeManager::shared()->setUserTheme(CustomTheme(ThemeColors{}));
  // Sent before the chat appears, so the first painting is done with the empty theme and the later
  // true is what brings the second one.
  Session::settingsLoaded().send(false);
  auto chat = presentChat();
  settle();
  // A reference into the controller's bar, valid while chat is held; the checks after the repaint
  // read the same bar again.
  const auto& bar = *chat->navigationBar();
  EXPECT_EQ(bar.standardAppearance()->titleForegroundColor(), ui::Color::black()) << "no navBarText: black title";
  EXPECT_EQ(bar.ownTintColor(), std::nullopt);
  EXPECT_EQ(bar.compactAppearance(), bar.standardAppearance());
  EXPECT_EQ(bar.scrollEdgeAppearance(), bar.standardAppearance());

  // The theme is replaced before true is sent, because the repaint takes its colours from the
  // theme set at that moment.
  ThemeManager::shared()->setUserTheme(
      CustomTheme(ThemeColors{.navBarBackground = ui::Color::systemBlue(), .navBarText = ui::Color::white()}));
  Session::settingsLoaded().send(true);
  settle();
  EXPECT_EQ(bar.ownTintColor(), ui::Color::white());
  EXPECT_EQ(bar.standardAppearance()->backgroundColor(), ui::Color::systemBlue());
  EXPECT_EQ(bar.standardAppearance()->titleForegroundColor(), ui::Color::white());
}

TEST_F(ChatNavigationControllerTest, PresentationShowsTheChatAndCloseDismissesIt) {
  NavigationChatPresentation presentation(runningChat(), MainCoordinator::shared());
  presentation.presentChat(BehaviorTypeEnum::native);
  settle();
  // The native behaviour puts the chat on the root screen itself, not inside the coordinator's
  // navigation controller.
  auto chat = std::dynamic_pointer_cast<TalvikChatNavigationController>(root->presentedViewController());
  ASSERT_TRUE(chat);

  presentation.closeChat();
  advance(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  presentation.closeChat();  // nothing left to dismiss
  settle();
}

TEST_F(ChatNavigationControllerTest, CloseTakesAlongWhatTheChatShowsOverItself) {
  NavigationChatPresentation presentation(runningChat(), MainCoordinator::shared());
  presentation.presentChat(BehaviorTypeEnum::native);
  settle();
  auto chat = std::dynamic_pointer_cast<TalvikChatNavigationController>(root->presentedViewController());
  ASSERT_TRUE(chat);
  // With an alert on top, dismissing only the topmost screen would leave the chat behind, so both
  // are checked to be gone.
  chat->present(ui::AlertController::make("Something", std::nullopt), false);
  settle();

  presentation.closeChat();
  advance(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(ChatNavigationControllerTest, AClosedChatIsNotKeptAliveForALaterClose) {
  std::weak_ptr<TalvikChatNavigationController> closed;
  {
    // The local pointer ends with this block. After that the weak pointer expires only if neither
    // the screens nor the active-controller slot still own the chat.
    auto chat = presentChat();
    settle();
    closed = chat;
    root->dismiss(false);
    advance(1);
  }
  EXPECT_TRUE(closed.expired());
  EXPECT_EQ(TalvikChatNavigationController::activeChatNavigationController(), nullptr);
}

// Works against a backend that can forget a chat by restarting. The helpers read the session and
// the client afresh on each call, which lets them serve as conditions for runUntil.
class ForgottenChatScreenTest : public BackendScreenTest {
protected:
  static std::vector<std::string> texts() {
    std::vector<std::string> result;
    // A message without text counts as an empty string, so positions in the list match those in
    // the session.
    for (const auto& message : Session::shared()->messages()) result.push_back(message->text.value_or(""));
    return result;
  }
  static bool stateIs(ChatConnectionState state) { return TalvikChatClient::connectionState() == state; }
};

TEST_F(ForgottenChatScreenTest, AChatTheRestartedBackendForgotKeepsItsScreenUntilDisplayChatOpensTheNextOne) {
  startAndDisplay();
  ASSERT_TRUE(runUntil([] { return !Session::shared()->messages().empty(); }));
  // The wait above ends at the first message. The loop is run until idle so that the greeting is
  // complete before it is copied, as it is later compared as a whole.
  platform::dispatch::MainLoop::shared().runUntilIdle();
  const auto greeting = texts();
  // Makes the first chat's history longer than the greeting, so the comparison at the end cannot
  // succeed while old messages remain.
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "only in the first chat"}});
  ASSERT_TRUE(runUntil([] { return texts().size() > 0 && texts().back() == "only in the first chat"; }));
  const auto firstChat = texts();
  auto chat = presentedChat();
  auto screen = std::dynamic_pointer_cast<ChatViewController>(chat->viewControllers().front());
  ASSERT_TRUE(screen);
  screen->composer()->setText("half a sentence");

  backend.stop();
  ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::disconnected); }, SocketService::reconnectDelay));
  backend.restart();
  ASSERT_TRUE(
      runUntil([] { return stateIs(ChatConnectionState::conversationEnded); }, PusherSocket::connectionTimeout + 10.0));
  // Longer than an animated dismissal.
  runUntil([] { return false; }, 1.0);
  EXPECT_EQ(presentedChat(), chat);
  EXPECT_EQ(chat->viewControllers().front(), screen);
  EXPECT_EQ(screen->composer()->text(), "half a sentence");
  EXPECT_EQ(texts(), firstChat);

  // The restarted backend counts its ids from the start again: the next
  // chat's greeting takes the old one's ids, and all of it is shown.
  TalvikChatClient::displayChat();
  ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::connected); }));
  // Equality with the bare greeting shows two things at once: the first chat's messages are gone,
  // and no new message was dropped for having an id seen before.
  EXPECT_TRUE(runUntil([&] { return texts() == greeting; }));
  EXPECT_EQ(presentedChat(), chat);
  EXPECT_EQ(backend.requests("connect").size(), 1u);
}

}  // namespace
}  // namespace talvik::testing
