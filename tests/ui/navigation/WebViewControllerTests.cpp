/*
 * Tests the web chat: the page address, the bridge script, the handling of loads, links and
 * messages, and the ways it is presented and closed. TalvikWebView and WebViewController are
 * reached as shared instances, so one web view, with its recorded loads and scripts, serves
 * repeated presentations within a test. No real page runs; the tests simulate finished loads, link
 * taps, script messages and script results, then read the recorded calls and the console lines.
 */
#include <gtest/gtest.h>

#include "Talvik/ui/navigation/MainCoordinator.hpp"
#include "Talvik/ui/navigation/NavigationChatPresentation.hpp"
#include "Talvik/ui/navigation/TalvikWebView.hpp"
#include "Talvik/ui/navigation/WebViewController.hpp"
#include "platform/ui/screens/NavigationItem.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/ui/navigation/NavigationTestSupport.hpp"
#include "tests/client/RunningChat.hpp"

namespace talvik::testing {
namespace {

class WebChatTest : public ScreenTest {
protected:
  // Shows the shared controller in a navigation controller and closes it again.
  void showAndClose() {
    auto navigation = presentInNavigation(WebViewController::shared());
    settle();
    root->dismiss(false);
    settle();
    // Empties the closed navigation controller, so the shared controller is no longer in its stack
    // when it is shown in another one.
    navigation->setViewControllers({});
  }

  ui::WebView& webView() { return *TalvikWebView::shared().webView; }
};

TEST_F(WebChatTest, BridgeScriptForwardsTheLoadEventExactly) {
  const std::string loadListener =
      "document.addEventListener('talvik:load', (event) => {\n"
      "\tconst message = { \"talvikLoaded\": event.detail };\n"
      "\twindow.webkit.messageHandlers.talvik.postMessage(JSON.stringify(message));\n"
      "});";
  auto script = TalvikWebView::bridgeScript();
  // rfind with position 0 can match only at the start, so this requires the script to begin with
  // exactly this listener, tabs and line breaks included.
  EXPECT_EQ(script.rfind(loadListener, 0), 0u);
  for (const auto* key : {"newMessage", "buttonClicked", "uiEvent", "globalIconEvent"}) {
    EXPECT_NE(script.find(std::string("\"") + key + "\": event.detail"), std::string::npos) << key;
  }
}

TEST_F(WebChatTest, PageAddressTakesTheConfiguredHostAndTheStartedBotKey) {
  // No client has been started yet, so the address is built from the default host and the default
  // bot key.
  EXPECT_EQ(TalvikWebView::chatPageURL()->absoluteString(),
            std::string(TalvikWebView::defaultPageBaseURL) + "/talvik.html?bot_key=" + TalvikWebView::defaultBotKey);

  using Dictionary = platform::plist::Value::Dictionary;
  // The host is looked up under the configuration key, then the environment name, then "host". The
  // page path and the started client's key are appended to it.
  useConfig({{"WEB_CHAT_BASE_URL", Dictionary{{"development", Dictionary{{"host", "https://chat.example.test"}}}}}});
  TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<FakeConfigService>(); });
  TalvikChatClient::start("bot-of-host");
  settle();
  EXPECT_EQ(TalvikWebView::chatPageURL()->absoluteString(),
            "https://chat.example.test/talvik.html?bot_key=bot-of-host");
}

// The run's controller is made before the host starts; the page it loads is
// the one of the client started by then.
TEST_F(WebChatTest, TheLoadedPageIsTheOneOfTheClientStartedBeforeTheFirstShow) {
  // Obtained before start() on purpose: creating the controller must not fix the page address yet.
  auto controller = WebViewController::shared();
  TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<FakeConfigService>(); });
  TalvikChatClient::start("bot-of-host");
  settle();
  showAndClose();

  // Asserted, because front() below needs a recorded load.
  ASSERT_EQ(webView().loads().size(), 1u);
  ASSERT_TRUE(webView().loads().front().url);
  EXPECT_EQ(webView().loads().front().url->absoluteString(),
            std::string(TalvikWebView::defaultPageBaseURL) + "/talvik.html?bot_key=bot-of-host");
}

TEST_F(WebChatTest, SecondPresentationNeitherReloadsNorRegistersAgain) {
  showAndClose();
  showAndClose();

  // Both presentations share one web view, so a reload would show as a second entry, and a
  // repeated registration as a second "talvik" handler.
  ASSERT_EQ(webView().loads().size(), 1u);
  EXPECT_EQ(webView().loads().front().timeoutInterval, 60.0);
  EXPECT_EQ(TalvikWebView::shared().userContentController->handlerNames(), std::vector<std::string>{"talvik"});
  EXPECT_TRUE(webView().configuration()->preferences.javaScriptEnabled);
}

TEST_F(WebChatTest, EveryFinishedLoadOpensTheChatButInjectsTheBridgeOnce) {
  showAndClose();
  webView().simulateCompletedNavigation();
  settle();
  webView().simulateCompletedNavigation();
  settle();

  const auto& scripts = webView().evaluatedScripts();
  // Two finished loads leave the bridge script once and the open call twice, so the injection is
  // tied to the first load while opening is repeated for each.
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), TalvikWebView::bridgeScript()), 1);
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "window.talvikChat.openChat()"), 2);
  EXPECT_EQ(WebViewController::shared()->loadingProgress, 1.0f);
  EXPECT_EQ(linesStartingWith("Page loading finished: ").size(), 2u);

  // The script results are answered one at a time: the first, without an error, gives the
  // injection line, and the second carries an error whose message must reach the console.
  ASSERT_TRUE(webView().finishScript(std::nullopt));
  settle();
  EXPECT_EQ(linesStartingWith("JavaScript injected successfully").size(), 1u);
  ASSERT_TRUE(webView().finishScript(std::nullopt, ui::Error{"page", 1, "no chat"}));
  settle();
  EXPECT_EQ(linesStartingWith("JavaScript evaluation error: no chat").size(), 1u);
}

TEST_F(WebChatTest, LinksIntoTheVideoSiteAreCancelledOthersAllowed) {
  showAndClose();
  struct Case {
    std::string address;
    ui::NavigationActionPolicy expected;
  };
  // The third address is the video site's host cut short by one letter. It must be allowed, so a
  // partial match of the host is not enough to cancel.
  for (const auto& [address, expected] : std::vector<Case>{
           {"https://www.youtube.com/watch?v=1", ui::NavigationActionPolicy::cancel},
           {"https://example.org/page", ui::NavigationActionPolicy::allow},
           {"https://www.youtube.co/", ui::NavigationActionPolicy::allow},
       }) {
    // Stays empty if the handler is not called, so a missing decision fails the comparison just as
    // a wrong one does.
    std::optional<ui::NavigationActionPolicy> decided;
    webView().simulateNavigationAction({*platform::URL::parse(address)},
                                       [&](ui::NavigationActionPolicy policy) { decided = policy; });
    EXPECT_EQ(decided, expected) << address;
  }
}

TEST_F(WebChatTest, PageMessagesAreOnlyPrinted) {
  showAndClose();
  // Registers the same controller under a second name, so that a message from a handler other than
  // "talvik" reaches it too. The two console prefixes differ from their first letter, so each
  // count sees only its own line.
  TalvikWebView::shared().userContentController->add(WebViewController::shared(), "other");

  EXPECT_TRUE(webView().simulateScriptMessage("talvik", "{\"talvikLoaded\":1}"));
  EXPECT_TRUE(webView().simulateScriptMessage("other", 5));
  EXPECT_EQ(linesStartingWith("JavaScript message received: ").size(), 1u);
  EXPECT_EQ(linesStartingWith("Non-Talvik JavaScript message received: 5").size(), 1u);
}

TEST_F(WebChatTest, CloseButtonDismissesTheWebChat) {
  auto navigation = presentInNavigation(WebViewController::shared());
  settle();
  auto close = WebViewController::shared()->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->press());
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(WebChatTest, TheWebBehaviourShowsTheWebChatAloneInTheCoordinatorsNavigation) {
  auto navigation = MainCoordinator::shared()->navigationController();
  // Two screens are put in beforehand to show that the web chat replaces the whole stack; a push
  // would leave three.
  navigation->setViewControllers({ui::ViewController::make(), ui::ViewController::make()});
  NavigationChatPresentation presentation(runningChat(), MainCoordinator::shared());
  presentation.presentChat(BehaviorTypeEnum::web);
  advance(1);

  EXPECT_EQ(root->presentedViewController(), navigation);
  EXPECT_EQ(navigation->viewControllers(),
            std::vector<std::shared_ptr<ui::ViewController>>{WebViewController::shared()});
  EXPECT_EQ(webView().loads().size(), 1u);
  EXPECT_TRUE(root->presentedViewController()->isVisible());
}

TEST_F(WebChatTest, TheDefaultPresentationShowsTheWebChatWhereTheHostsCoordinatorCallsReach) {
  // No coordinator is passed here, so the check is that the default one is the shared coordinator
  // that host code also uses.
  auto presentation = NavigationChatPresentation::makeDefault(runningChat());
  presentation->presentChat(BehaviorTypeEnum::web);
  advance(1);

  EXPECT_EQ(root->presentedViewController(), MainCoordinator::shared()->navigationController());
  EXPECT_EQ(MainCoordinator::shared()->navigationController()->viewControllers(),
            std::vector<std::shared_ptr<ui::ViewController>>{WebViewController::shared()});
}

}  // namespace
}  // namespace talvik::testing
