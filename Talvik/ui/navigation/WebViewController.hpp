#pragma once

#include <memory>
#include <string>

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/ui/navigation/TalvikWebView.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/screens/WebView.hpp"

namespace talvik {

// The web chat: the shared web view full screen, bridging the page's events
// to the "talvik" handler and asking the page to open its chat after every
// finished load. One per run. Main thread.
class WebViewController : public ui::ViewController,
                          public ui::WebViewNavigationDelegate,
                          public ui::ScriptMessageHandler {
public:
  static constexpr const char* handlerName = "talvik";
  // Links into this site never navigate inside the chat.
  static constexpr const char* blockedSitePrefix = "https://www.youtube.com/";

  // The controller of the run (see platform::RunState), made with the running chat.
  static const std::shared_ptr<WebViewController>& shared();
  // The controller of `chat`'s run, the one shared() answers while that run
  // is current; for a context without a run (made by hand), the current run's.
  static std::shared_ptr<WebViewController> of(const ChatContext& chat);
  // The page it loads is `chat`'s client's.
  explicit WebViewController(ChatContext chat) : chat_(std::move(chat)) {}

  std::string typeName() const override { return "WebViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void dismissViewController();

  void didStartProvisionalNavigation(ui::WebView& webView, const ui::Navigation& navigation) override;
  void didFinish(ui::WebView& webView, const ui::Navigation& navigation) override;
  void didFail(ui::WebView& webView, const ui::Navigation& navigation, const ui::Error& error) override;
  void didFailProvisionalNavigation(ui::WebView& webView, const ui::Navigation& navigation,
                                    const ui::Error& error) override;
  void decidePolicy(ui::WebView& webView, const ui::NavigationAction& action,
                    std::function<void(ui::NavigationActionPolicy)> decide) override;

  void didReceiveScriptMessage(ui::UserContentController& controller, const ui::ScriptMessage& message) override;

  float loadingProgress = 0;
  // The same web view for every controller.
  static TalvikWebView& talvikWebView() { return TalvikWebView::shared(); }

private:
  const ChatContext chat_;
};

}  // namespace talvik
