#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Talvik/core/Promise.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/screens/WebView.hpp"

namespace talvik {

class TalvikChatClient;

// The one web view of the web chat, kept for the run (see platform::RunState)
// so that the page keeps its state when the chat is closed and shown again.
// Main thread.
class TalvikWebView {
public:
  // What a script evaluation answers.
  struct Evaluation {
    bool isSuccessful = false;
    std::optional<nlohmann::json> result;
    std::optional<ui::Error> error;
  };

  // The page's host when the configuration names none, and the bot key when
  // no client was started.
  static constexpr const char* defaultPageBaseURL = "https://webchat-dev.talvik.chat";
  static constexpr const char* defaultBotKey = "7d2e41c8-93b5-4f6a-a0e7-58c1f9b3d26e";

  static TalvikWebView& shared();

  // The configured base (else the default), "/talvik.html" and the client's
  // bot key (else the default); nothing when it does not parse.
  static std::optional<platform::URL> chatPageURL(const std::shared_ptr<TalvikChatClient>& client);
  // The page of the running chat's client.
  static std::optional<platform::URL> chatPageURL();
  // The script that forwards the page's five chat events to the "talvik" handler.
  static std::string bridgeScript();

  // Requests the client's page once per process.
  void loadChatPage(const std::shared_ptr<TalvikChatClient>& client);
  Promise<> injectJavaScript();
  Promise<Evaluation> evaluateJavaScript(const std::string& script);

  bool isInitialized = false;
  bool isUserContentControllerInitialized = false;
  bool isJSInjected = false;
  bool isLoaded = false;
  std::shared_ptr<ui::WebViewConfiguration> webConfiguration;
  std::shared_ptr<ui::UserContentController> userContentController;
  std::shared_ptr<ui::WebView> webView;

private:
  TalvikWebView() { setupWebView(); }
  void setupWebView();
};

}  // namespace talvik
