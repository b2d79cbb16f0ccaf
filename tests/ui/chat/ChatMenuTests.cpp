/*
 * Drives the chat screen's navigation bar through its left menu and its right close button, and
 * checks the outcome at the edges: the recorded navigation requests, the user_left calls to the
 * scripted backend, and the presented controllers. The fixture brings up a connected chat; a test
 * then picks an entry by its title and lets the queued work settle before it looks. Which entries
 * exist depends on the configuration list in the resource directory, and whether cancelling asks
 * for feedback first depends on the session's messages, the hand-over state and the installed
 * forms.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ChatScreenTestSupport.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "platform/plist/PropertyList.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik::testing {
namespace {

std::vector<std::string> titles(const std::vector<MenuAction>& actions) {
  std::vector<std::string> result;
  for (const auto& action : actions) result.push_back(action.title);
  return result;
}

class ChatMenuTest : public ChatScreenTest {
protected:
  // The bot is known before the screen is built, and the connected state arrives while the screen
  // is already showing, so the tests begin after that change has been worked through.
  ChatMenuTest() {
    Session::bot().send(Bot{"Ava", std::nullopt, 0, false});
    showScreen();
    Session::connectionState().send(ChatConnectionState::connected);
    settle();
  }

  std::shared_ptr<ui::Menu> barMenu() const { return screen->navigationItem()->leftBarButtonItem()->menu(); }

  // A failed ASSERT_TRUE leaves just this helper, not the calling test, so a missing entry is
  // reported here and the caller's later expectations still run.
  void choose(const std::string& title) {
    auto action = barMenu()->actionTitled(title);
    ASSERT_TRUE(action) << title;
    action->perform();
    settle();
  }

  bool chatEnded() const { return !requestsTo("user_left").empty(); }

  // A configuration list like the test's own, but for the hosted environment.
  void useCloudConfiguration() {
    // Lies under the fixture's own file locations, next to the data of the test that is running.
    cloudDirectory_ = std::filesystem::path(fileLocations.files) / "cloud-config";
    std::filesystem::create_directories(cloudDirectory_);
    using Dictionary = platform::plist::Value::Dictionary;
    Dictionary list{{"ENVIRONMENT", "development"}, {"whereami", "cloud"}};
    std::ofstream(cloudDirectory_ / "Config.plist", std::ios::trunc) << platform::plist::toXML(list);
    ResourceBundle::setDirectory(cloudDirectory_);
  }

private:
  std::filesystem::path cloudDirectory_;
};

TEST_F(ChatMenuTest, TheMenuHoldsTheDebugEntriesOnlyInTheLocalEnvironment) {
  std::vector<std::string> shown;
  for (const auto& child : barMenu()->children()) shown.push_back(child->title());
  EXPECT_EQ(shown, (std::vector<std::string>{"Chat settings", "Cancel chat", "Show Feedback form",
                                             "Trigger form dialogue", "disconnect pusher"}));
  // Index 1 is "Cancel chat", as the list compared above has just established.
  auto cancel = std::dynamic_pointer_cast<ui::Action>(barMenu()->children()[1]);
  EXPECT_EQ(cancel->attributes(), ui::MenuElementAttributes::destructive);

  useCloudConfiguration();
  auto actions = screen->makeMenuActions();
  EXPECT_EQ(titles(actions), (std::vector<std::string>{"Chat settings", "Cancel chat"}));
  EXPECT_EQ(actions[1].style, ui::AlertActionStyle::destructive);
}

TEST_F(ChatMenuTest, SettingsOpenThroughTheNavigationLayerWithTheKeyboardClosed) {
  // Without text typed first, the last expectation could hold for a composer that never had the
  // keyboard.
  ui::Simulator::type(*screen->composer(), "x");
  choose("Chat settings");
  ASSERT_EQ(navigation->settingsRequests.size(), 1u);
  EXPECT_EQ(navigation->settingsRequests.front().lock(), screen);
  EXPECT_FALSE(screen->composer()->isFirstResponder());
}

TEST_F(ChatMenuTest, CancelChatAsksForFeedbackFirstWhenTheConversationWarrantsIt) {
  struct Case {
    const char* name;
    int messages;
    bool botForm;
    bool handoverForm;
    HandoverState handover;
    int handoverFormsShownBefore;
    bool botAfterHandover;
    std::optional<TriggerType> offered;  // none: the chat ends at once
  };
  // Two messages end the chat although both forms exist, while three are enough for an offer. The
  // last two rows differ in one flag: after one hand-over form has been shown, botAfterHandover
  // decides between ending at once and offering the bot form.
  const std::vector<Case> cases{
      {"two messages end at once", 2, true, true, HandoverState::started, 0, true, std::nullopt},
      {"no forms end at once", 5, false, false, HandoverState::none, 0, true, std::nullopt},
      {"a bot form is offered", 3, true, false, HandoverState::none, 0, false, TriggerType::botConversation},
      {"a requested hand-over offers its form", 3, true, true, HandoverState::requested, 0, false,
       TriggerType::handoverConversation},
      {"bot feedback after hand-over feedback is not allowed", 3, true, true, HandoverState::none, 1, false,
       std::nullopt},
      {"bot feedback after hand-over feedback is allowed", 3, true, true, HandoverState::none, 1, true,
       TriggerType::botConversation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    installFeedbackForms(c.botForm, c.handoverForm, c.botAfterHandover);
    // Session and navigation outlive a pass of the loop, so each case sets its own hand-over
    // state, form count, messages and empty request list.
    Session::handoverState().send(HandoverStatus{c.handover, std::nullopt});
    navigation->handoverPresentations = c.handoverFormsShownBefore;
    navigation->feedbackRequests.clear();
    Session::submit(MessageOperation::replace(chatTexts(c.messages)));
    advance(0.3);
    backend->setReply(endpoint("user_left"), test::ScriptedReply::json("{}"));
    // The backend's call log grows over the cases, so the checks are relative: the second case
    // starts with one user_left call and must end with two.
    const auto leftBefore = requestsTo("user_left").size();

    choose("Cancel chat");
    advance(0.5);
    if (c.offered) {
      ASSERT_EQ(navigation->feedbackRequests.size(), 1u);
      EXPECT_EQ(navigation->feedbackRequests.front().trigger, *c.offered);
      EXPECT_EQ(requestsTo("user_left").size(), leftBefore) << "the chat ends after the feedback";
      // Runs the continuation that the recorder stored in place of a finished questionnaire; the
      // chat may send user_left from here on.
      navigation->feedbackRequests.front().first();
      advance(0.5);
    } else {
      EXPECT_TRUE(navigation->feedbackRequests.empty());
    }
    EXPECT_EQ(requestsTo("user_left").size(), leftBefore + 1);
    // The next case needs a conversation with a token again, whatever ending this one did to it.
    Session::setChatToken("chat-token");
  }
}

TEST_F(ChatMenuTest, DisconnectingWithoutAStartedClientDoesNothing) {
  TalvikRuntime::shutdown();
  choose("disconnect pusher");
  EXPECT_TRUE(screen->presenter());
}

TEST_F(ChatMenuTest, CloseDismissesThePresentedChat) {
  auto host = ui::ViewController::make();
  // Takes the navigation controller out of its place as the window's root, so that the host can
  // present it and the close button has a presentation to dismiss.
  window->setRootViewController(host);
  advance(0.5);
  host->present(navigationController, false);
  advance(0.5);
  ASSERT_EQ(host->presentedViewController(), navigationController);
  ASSERT_TRUE(ui::Simulator::tapBarButtonItem(*screen->navigationItem()->rightBarButtonItem()));
  advance(1.0);
  EXPECT_FALSE(host->presentedViewController());
}

}  // namespace
}  // namespace talvik::testing
