/*
 * Puts the shared web view on screen and answers its navigation and script callbacks. Controllers
 * are kept in the run's storage, so shared() and of() hand out the same one for the same run.
 * loadView() makes the controller the navigation delegate before viewDidLoad() requests the page,
 * so the callbacks of that load arrive here. When a load finishes, the event bridge is injected
 * unless that was done before, and then the page is asked to open its chat.
 */
#include "Talvik/ui/navigation/WebViewController.hpp"

#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/kit/ViewControllerExtensions.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

struct SharedController {
  std::shared_ptr<WebViewController> controller;
};

std::string currentAddress(const ui::WebView& webView) {
  auto url = webView.url();
  return url ? url->absoluteString() : "";
}

}  // namespace

const std::shared_ptr<WebViewController>& WebViewController::shared() {
  auto& controller = platform::RunState::ofCurrent<SharedController>().controller;
  // Needs a current runtime, but only on the first call of a run; later calls return the stored
  // controller.
  if (!controller) controller = std::make_shared<WebViewController>(TalvikRuntime::current()->chatContext());
  return controller;
}

std::shared_ptr<WebViewController> WebViewController::of(const ChatContext& chat) {
  auto run = chat.run.lock();
  if (!run) return shared();
  auto& controller = run->get<SharedController>().controller;
  // The first context of a run decides the controller's chat; later ones get that controller
  // unchanged.
  if (!controller) controller = std::make_shared<WebViewController>(chat);
  return controller;
}

void WebViewController::loadView() {
  ui::ViewController::loadView();
  view()->setBackgroundColor(ui::Color::white());
  // The flag belongs to the web view, not the controller, so the handler name is registered once
  // per web view even if another controller loads its view.
  if (!talvikWebView().isUserContentControllerInitialized) {
    talvikWebView().userContentController->add(sharedAs<WebViewController>(), handlerName);
    talvikWebView().isUserContentControllerInitialized = true;
  }
  auto& webView = talvikWebView().webView;
  webView->setNavigationDelegate(sharedAs<WebViewController>());
  view()->addSubview(webView);
  pinToEdges(*webView, *view(), {8.0, 0, 0, 0});
}

void WebViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  talvikWebView().loadChatPage(chat_.client());
  addBarButtonItem(*this, {.image = ui::Image::systemSymbol("chevron.down"),
                           .isRight = true,
                           .action = [weakSelf = ui::Weak<WebViewController>(this)] {
                             // The screen holds the bar item, so a strong capture would keep the
                             // screen alive through its own button.
                             if (auto self = weakSelf.lock()) self->dismissViewController();
                           }});
}

void WebViewController::dismissViewController() { dismiss(true); }

void WebViewController::didStartProvisionalNavigation(ui::WebView& webView, const ui::Navigation&) {
  platform::Console::print("Page loading started: " + currentAddress(webView));
  // Progress only takes the values 0 and 1; a failed load leaves it at 0.
  loadingProgress = 0;
}

void WebViewController::didFinish(ui::WebView& webView, const ui::Navigation&) {
  platform::Console::print("Page loading finished: " + currentAddress(webView));
  loadingProgress = 1.0;
  if (!talvikWebView().isJSInjected) {
    // The rejection is ignored because injectJavaScript() has already printed the error.
    talvikWebView().injectJavaScript().whenRejected(promisesQueue(), [](const Error&) {});
    talvikWebView().isJSInjected = true;
  }
  runOnMain([] {
    // Requested after the bridge, so its listeners can hear what opening the chat fires.
    talvikWebView().evaluateJavaScript("window.talvikChat.openChat()").whenRejected(promisesQueue(), [](const Error&) {
    });
  });
}

void WebViewController::didFail(ui::WebView&, const ui::Navigation&, const ui::Error& error) {
  platform::Console::print("Navigation error: " + error.localizedDescription);
}

void WebViewController::didFailProvisionalNavigation(ui::WebView&, const ui::Navigation&, const ui::Error& error) {
  platform::Console::print("HTTP error: " + error.localizedDescription);
}

void WebViewController::decidePolicy(ui::WebView&, const ui::NavigationAction& action,
                                     std::function<void(ui::NavigationActionPolicy)> decide) {
  const auto& address = action.url.absoluteString();
  bool blocked = !address.empty() && address.rfind(blockedSitePrefix, 0) == 0;
  decide(blocked ? ui::NavigationActionPolicy::cancel : ui::NavigationActionPolicy::allow);
}

void WebViewController::didReceiveScriptMessage(ui::UserContentController&, const ui::ScriptMessage& message) {
  auto prefix =
      message.name == handlerName ? "JavaScript message received: " : "Non-Talvik JavaScript message received: ";
  platform::Console::print(prefix + message.body.dump());
}

}  // namespace talvik
