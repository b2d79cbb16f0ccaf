/*
 * Creates the web view that shows the web chat, works out the address of its page and runs scripts
 * in it. The first call to shared() in a run builds and configures the view; loadChatPage() then
 * requests the page, and injectJavaScript() installs listeners that post page events to native
 * code. The flags live on this object rather than on a screen, so a reopened chat can tell which
 * steps are done. Script calls answer through promises that the web view's completion callbacks
 * settle.
 */
#include "Talvik/ui/navigation/TalvikWebView.hpp"

#include <array>
#include <stdexcept>
#include <utility>

#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/Config.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/RunState.hpp"

namespace talvik {

namespace {

struct SharedWebView {
  // The handler holds its controller, which holds the view: let go of both.
  ~SharedWebView() {
    // The view is null if making it failed after the slot was created; otherwise the constructor
    // has set its content controller.
    if (view) view->userContentController->removeAllScriptMessageHandlers();
  }
  std::unique_ptr<TalvikWebView> view;
};

// Page event and the key its detail is posted under, in registration order.
constexpr std::array<std::pair<const char*, const char*>, 5> bridgedEvents{{
    {"talvik:load", "talvikLoaded"},
    {"talvik:message", "newMessage"},
    {"talvik:buttonclick", "buttonClicked"},
    {"talvik:ui", "uiEvent"},
    {"talvik:globalicon", "globalIconEvent"},
}};

std::string botKeyForPage(const std::shared_ptr<TalvikChatClient>& client) {
  // A client with an empty key is treated like no client at all.
  if (client && !client->coreConfig().botKey.empty()) return client->coreConfig().botKey;
  return TalvikWebView::defaultBotKey;
}

std::string printedResult(const std::optional<nlohmann::json>& result) {
  return result ? "Optional(" + result->dump() + ")" : "nil";
}

}  // namespace

TalvikWebView& TalvikWebView::shared() {
  auto& slot = platform::RunState::ofCurrent<SharedWebView>();
  // The private constructor rules out std::make_unique here.
  if (!slot.view) slot.view.reset(new TalvikWebView());
  return *slot.view;
}

void TalvikWebView::setupWebView() {
  userContentController = ui::UserContentController::make();
  webConfiguration = ui::WebViewConfiguration::make();
  webConfiguration->preferences.javaScriptEnabled = true;
  webConfiguration->userContentController = userContentController;
  webView = ui::WebView::make({}, webConfiguration);
  webView->setBackgroundColor(ui::Color::clear());
  webView->setOpaque(false);
  // The view is laid out by the constraints WebViewController::loadView() adds.
  webView->setTranslatesAutoresizingMaskIntoConstraints(false);
  isInitialized = true;
}

std::optional<platform::URL> TalvikWebView::chatPageURL(const std::shared_ptr<TalvikChatClient>& client) {
  auto base = Config::WEB_CHAT_BASE_URL().value_or(defaultPageBaseURL);
  auto url = platform::URL::parse(base + "/talvik.html");
  // A base without a scheme, such as "chat.example.com", gives no address, so nothing is
  // requested.
  if (!url || url->scheme().empty()) return std::nullopt;
  return url->withQueryItems({{"bot_key", botKeyForPage(client)}});
}

std::optional<platform::URL> TalvikWebView::chatPageURL() { return chatPageURL(TalvikChatClient::shared()); }

// For "talvik:message" the listener posts the string {"newMessage": <detail>}, so the receiver
// tells events apart by their key.
std::string TalvikWebView::bridgeScript() {
  std::string script;
  for (const auto& [event, key] : bridgedEvents) {
    script += std::string("document.addEventListener('") + event + "', (event) => {\n";
    script += std::string("\tconst message = { \"") + key + "\": event.detail };\n";
    script += "\twindow.webkit.messageHandlers.talvik.postMessage(JSON.stringify(message));\n";
    // No newline follows, so the semicolon is what separates this listener from the next.
    script += "});";
  }
  return script;
}

void TalvikWebView::loadChatPage(const std::shared_ptr<TalvikChatClient>& client) {
  if (isLoaded) return;
  auto url = chatPageURL(client);
  // Returns with isLoaded still false, so a later call can try again.
  if (!url) return;
  platform::net::URLRequest request(*url, 60.0);
  webView->load(request, ui::URLRequestCachePolicy::useProtocolCachePolicy);
  isLoaded = true;
}

Promise<> TalvikWebView::injectJavaScript() {
  Promise<> done;
  webView->evaluateJavaScript(bridgeScript(), [done](std::optional<nlohmann::json>, std::optional<ui::Error> error) {
    if (error) {
      platform::Console::print("Error injecting JavaScript: " + error->localizedDescription);
      done.reject(std::runtime_error(error->localizedDescription));
      return;
    }
    platform::Console::print("JavaScript injected successfully");
    done.fulfill();
  });
  return done;
}

Promise<TalvikWebView::Evaluation> TalvikWebView::evaluateJavaScript(const std::string& script) {
  Promise<Evaluation> done;
  webView->evaluateJavaScript(script, [done](std::optional<nlohmann::json> result, std::optional<ui::Error> error) {
    if (error) {
      platform::Console::print("JavaScript evaluation error: " + error->localizedDescription);
      done.reject(std::runtime_error(error->localizedDescription));
      return;
    }
    // The result is printed first because the next line moves it away. Failures reject the
    // promise, so a fulfilled Evaluation has isSuccessful true and no error.
    platform::Console::print("JavaScript executed successfully with result: " + printedResult(result));
    done.fulfill(Evaluation{true, std::move(result), std::nullopt});
  });
  return done;
}

}  // namespace talvik
